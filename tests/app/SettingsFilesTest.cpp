// A FIFO (or another file that is not a regular one) where a settings,
// layout or configuration file belongs is refused at once: opening it to
// read would wait for a writer that never comes, and hang the window.
#include "browser/BrowserControl.h"
#include "chat/engine/ChatProtocol.h"
#include "console/TerminalStore.h"
#include "platform/Defaults.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestro;
using namespace std::chrono_literals;

namespace {

// Runs `read` with a FIFO at `path`; true when it came back by itself. A
// read stuck in the FIFO is set free (a writer opens and closes it) so
// that the test ends.
bool returnsWithAFifoAt(const QString& path, const std::function<void()>& read) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    const QByteArray name = QFile::encodeName(path);
    if (::mkfifo(name.constData(), 0600) != 0) {
        ADD_FAILURE() << "no FIFO at " << path.toStdString();
        return false;
    }
    auto done = std::async(std::launch::async, read);
    if (done.wait_for(20s) == std::future_status::ready)
        return true;
    while (done.wait_for(100ms) != std::future_status::ready) {
        const int writer = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    return false;
}

} // namespace

TEST(SettingsFiles, AFifoInTheirPlaceIsRefusedWithoutWaiting) {
    test::TempHome home;
    const QString project = home.file(QStringLiteral("project"));
    QDir().mkpath(project);

    Defaults& settings = Defaults::domain(QStringLiteral("com.example.fifo"));
    EXPECT_TRUE(returnsWithAFifoAt(settings.filePath(), [&] { EXPECT_FALSE(settings.value("key").isValid()); }))
        << "settings";
    EXPECT_TRUE(returnsWithAFifoAt(TerminalStore::file(project), [&] { EXPECT_FALSE(TerminalStore::load(project)); }))
        << "console layout";
    EXPECT_TRUE(returnsWithAFifoAt(BrowserControl::configFile(), [] { BrowserControl::mcpConfigFlags(QStringLiteral("/bin/sh")); }))
        << "browser tools' configuration";
    EXPECT_TRUE(returnsWithAFifoAt(project + QStringLiteral("/.claude/settings.local.json"), [&] {
        EXPECT_FALSE(ChatProtocol::effort(QStringLiteral("claude"), QUrl::fromLocalFile(project)));
    })) << "the agent's settings";
    EXPECT_TRUE(returnsWithAFifoAt(home.file(QStringLiteral("Info.plist")), [&] {
        EXPECT_FALSE(PropertyList::readFile(home.file(QStringLiteral("Info.plist"))));
    })) << "a property list";
}
