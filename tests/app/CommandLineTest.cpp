#include "app/KestroCommandLine.h"
#include "attention/HookConsent.h"
#include "spaces/Shared.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>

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

} // namespace

TEST(CommandLine, ModesRunInOrderWithExactOutputAndStatus) {
    test::TempHome home;
    // Qt warns on standard error when there is no runtime folder.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
    const QByteArray apps = QFile::encodeName(home.file(".local/share/kestro/Applications/"));
    const QString icon = home.file("i.icns");
    const ModeCase cases[] = {
        {"mcp alone serves until its input ends", {"--mcp"}, 0, "", ""},
        {"mcp wins over install", {"--install-space", "/tmp/p", "--mcp"}, 0, "", ""},
        {"install", {"--install-space", "/tmp/p"}, 0, apps + "p.app\n", ""},
        {"install path is normalised", {"--install-space", "/tmp/p/../q/"}, 0, apps + "q.app\n", ""},
        {"only the first install", {"--install-space", "/tmp/a", "--install-space", "/tmp/b"}, 0,
         apps + "a.app\n", ""},
        {"install wins over icon", {"--install-space", "/tmp/a", "--render-icon", icon}, 0, apps + "a.app\n", ""},
        {"install as last word is ignored", {"--render-icon", icon, "--install-space"}, 0, "", ""},
        {"icon failure still exits 0", {"--render-icon", "/nonexistent/folder/icon.icns"}, 0, "",
         kIconPrefix, true},
    };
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
    EXPECT_FALSE(QFileInfo::exists(home.file(".local/share/kestro/Applications/b.app")));
    EXPECT_TRUE(QFileInfo(icon).size() > 0);
    qputenv("XDG_RUNTIME_DIR", runtime);
}

// Installing a space app first still leaves a user who was never asked a new
// one: the space app asks before it adds hooks to Claude's settings.
TEST(CommandLine, InstallingASpaceAppFirstKeepsTheUserNew) {
    test::TempHome home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", home.path());
    const test::ProcessResult r = test::run(QStringLiteral(KESTRO_BINARY), {"--install-space", "/tmp/p"}, environment);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    Defaults& suite = Shared::defaults();
    EXPECT_TRUE(suite.contains(QStringLiteral("spaceApps")));
    EXPECT_TRUE(suite.boolValue(QStringLiteral("firstRun.newUser")));
    EXPECT_FALSE(suite.contains(QLatin1String(HookConsent::kConsentKey)));
    // The space app's first start takes the decision again: still "ask".
    Shared::migrateIfNeeded();
    EXPECT_EQ(HookConsent::decide(suite.string(QLatin1String(HookConsent::kConsentKey)), false,
                                  suite.boolValue(QStringLiteral("firstRun.newUser"))),
              HookConsent::Decision::ask);
}

TEST(CommandLine, AFailedInstallSaysWhyAndExitsOne) {
    test::TempHome home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", "/dev/null/data");
    environment.insert("XDG_RUNTIME_DIR", home.path());
    const test::ProcessResult r =
        test::run(QStringLiteral(KESTRO_BINARY), {"--install-space", "/tmp/p"}, environment);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kInstallPrefix + "Couldn\xE2\x80\x99t create /dev/null/data/kestro/Applications\n");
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
