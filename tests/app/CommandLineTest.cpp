#include "app/KestroCommandLine.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kestro;

namespace {

struct ModeCase {
    const char* name;
    QStringList arguments;
    int exitCode;
    QByteArray out;
    QByteArray err; // exact, or a prefix when errPrefix is set
    bool errPrefix = false;
};

const QByteArray kInstallPrefix = "Couldn\xE2\x80\x99t install the folder app: ";
const QByteArray kIconPrefix = "Couldn\xE2\x80\x99t render icon: ";

QByteArray installFailure(const char* folder) {
    return kInstallPrefix + "space apps are not built into this version (" + folder + ")\n";
}
QByteArray iconFailure(const char* file) {
    return kIconPrefix + "the icon renderer is not built into this version (" + file + ")\n";
}

} // namespace

TEST(CommandLine, ModesRunInOrderWithExactOutputAndStatus) {
    const QByteArray mcpNotBuilt = "Kestro: the MCP server is not built into this version.\n";
    const ModeCase cases[] = {
        {"mcp alone", {"--mcp"}, 1, "", mcpNotBuilt},
        {"mcp wins over install", {"--install-space", "/tmp/p", "--mcp"}, 1, "", mcpNotBuilt},
        {"install", {"--install-space", "/tmp/p"}, 1, "", installFailure("/tmp/p")},
        {"install path is normalised", {"--install-space", "/tmp/p/../q/"}, 1, "", installFailure("/tmp/q")},
        {"only the first install", {"--install-space", "/tmp/a", "--install-space", "/tmp/b"}, 1, "",
         installFailure("/tmp/a")},
        {"install wins over icon", {"--install-space", "/tmp/a", "--render-icon", "/tmp/i.icns"}, 1, "",
         installFailure("/tmp/a")},
        {"install as last word is ignored", {"--render-icon", "/tmp/i.icns", "--install-space"}, 0, "",
         iconFailure("/tmp/i.icns")},
        {"icon failure still exits 0", {"--render-icon", "/nonexistent/folder/icon.icns"}, 0, "",
         kIconPrefix, true},
    };
    test::TempHome home;
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList arguments = c.arguments;
        const test::ProcessResult r = test::run(QStringLiteral(KESTRO_BINARY), arguments);
        ASSERT_FALSE(r.timedOut);
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, c.out);
        if (c.errPrefix)
            EXPECT_TRUE(r.err.startsWith(c.err)) << r.err.constData();
        else
            EXPECT_EQ(r.err, c.err);
    }
}

TEST(CommandLine, UnrecognisedWordsStartTheApplication) {
    const QStringList vectors[] = {
        {},
        {"/usr/bin/kestro"},
        {"/usr/bin/kestro", "--MCP"},
        {"/usr/bin/kestro", "--mcp=1"},
        {"/usr/bin/kestro", "--install-space"},
        {"/usr/bin/kestro", "--render-icon"},
        {"/usr/bin/kestro", "--install-space=/tmp/p"},
        {"/usr/bin/kestro", "--Render-Icon", "/tmp/i.icns"},
        {"/usr/bin/kestro", "some", "extra", "words"},
        // The program path is not an argument: an option word there is not looked at.
        {"--mcp"},
    };
    for (const QStringList& arguments : vectors) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        EXPECT_FALSE(KestroCommandLine::handle(arguments));
    }
}
