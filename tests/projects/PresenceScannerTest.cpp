#include "projects/PresenceScanner.h"

#include "platform/ProcessInspector.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kestro {
namespace {

using PresenceScanner::ListingPair;

TEST(PresenceScanner, ParsesListings) {
    struct Case {
        const char* listing;
        QList<ListingPair> pairs;
    };
    const Case cases[] = {
        {"p123\nn*:3000\n", {{123, 3000}}},
        {"p123\nn[::1]:5173\nn*:5173\n", {{123, 5173}, {123, 5173}}},
        {"n*:3000\np1\n", {}},
        {"pabc\nn*:80\n", {}},
        {"pabc\nn*:80\np9\nn127.0.0.1:81\n", {{9, 81}}},
        {"p7\nnlocalhost\n", {}},
        {"p7\nn*:\n", {}},
        {"p7\nn*:abc\n", {}},
        {"p7\nf3\nn*:22\n", {{7, 22}}},
        {"p+7\nn*:22\np 8\nn*:23\np99999999999\nn*:24\n", {{7, 22}}},
        {"\n\np7\n\nn*:-1\nn*:+2\nn*:2 \n", {{7, -1}, {7, 2}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PresenceScanner::parseLsof(QString::fromLatin1(c.listing)), c.pairs) << c.listing;
}

// Temporary projects with processes working in them: copies of sleep under
// chosen names, and a server listening on one port over IPv4 and IPv6.
class PresenceScan : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        for (const char* folder : {"w/a/b/src", "w/a/web", "w/a-old", "w/elsewhere", "tools"})
            ASSERT_TRUE(QDir().mkpath(path(folder)));
        ASSERT_TRUE(QFile::link(path("w/a"), path("linked")));
        for (const char* name : {"claude", "claude-code", "Claude", "claude.exe"}) {
            ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), path("tools/") + QLatin1String(name)));
            QFile::setPermissions(path("tools/") + QLatin1String(name), QFile::ReadOwner | QFile::ExeOwner);
        }
    }
    void TearDown() override {
        for (auto& process : processes) {
            process->kill();
            process->waitForFinished(10000);
        }
    }
    QString path(const char* relative) const { return root.filePath(QLatin1String(relative)); }

    QProcess& start(const char* program, const char* folder, const QStringList& arguments = {QStringLiteral("300")}) {
        auto& process = processes.emplace_back(std::make_unique<QProcess>());
        process->setWorkingDirectory(path(folder));
        process->start(QString::fromLatin1(program).startsWith(u'/') ? QString::fromLatin1(program)
                                                                       : path("tools/") + QLatin1String(program),
                       arguments);
        EXPECT_TRUE(process->waitForStarted(30000)) << program;
        return *process;
    }

    // A server in `folder` listening on 127.0.0.1 and ::1 on one free port.
    qint64 startServer(const char* folder) {
        static const QString script = QStringLiteral(
            "import socket, sys, time\n"
            "a = socket.socket(socket.AF_INET); a.bind(('127.0.0.1', 0)); a.listen()\n"
            "port = a.getsockname()[1]\n"
            "b = socket.socket(socket.AF_INET6); b.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)\n"
            "b.bind(('::1', port)); b.listen()\n"
            "print(port, flush=True)\n"
            "time.sleep(300)\n");
        QProcess& server = start("/usr/bin/python3", folder, {QStringLiteral("-c"), script});
        EXPECT_TRUE(test::waitFor([&] { return server.canReadLine() || server.state() == QProcess::NotRunning; }, 30000));
        const qint64 port = server.readLine().trimmed().toLongLong();
        EXPECT_GT(port, 0) << server.readAllStandardError().toStdString();
        return port;
    }

    QTemporaryDir root;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(PresenceScan, AttributesProcessesToTheirProjects) {
    start("claude", "w/a/b/src");
    start("claude.exe", "w/a");
    start("claude-code", "w/a");
    start("Claude", "w/a");
    start("claude", "w/a-old");
    start("claude", "w/elsewhere");
    const qint64 port = startServer("w/a/web");
    const QString a = path("w/a"), ab = path("w/a/b"), old = path("w/a-old");

    // The nesting order decides; the server's two sockets give its port once.
    auto found = PresenceScanner::scan({a, ab, old});
    EXPECT_EQ(found.value(a), (ProjectPresence{2, {port}}));
    EXPECT_FALSE(found.contains(ab));
    EXPECT_EQ(found.value(old), (ProjectPresence{1, {}}));
    EXPECT_EQ(found.size(), 2);
    // The kernel's text tables give the same as its netlink answer.
    PresenceScanner::Options tables;
    tables.askKernel = false;
    EXPECT_EQ(PresenceScanner::scan({a, ab, old}, tables), found);

    found = PresenceScanner::scan({ab, a});
    EXPECT_EQ(found.value(ab), (ProjectPresence{1, {}}));
    EXPECT_EQ(found.value(a), (ProjectPresence{1, {port}}));

    // A project reached through a link is found by its real path and keyed
    // as given.
    const QString linked = path("linked");
    found = PresenceScanner::scan({linked});
    EXPECT_EQ(found.keys(), QStringList{linked});
    EXPECT_EQ(found.value(linked), (ProjectPresence{2, {port}}));

    EXPECT_TRUE(PresenceScanner::scan({}).isEmpty());
}

// Without the kernel's socket tables the ports come from the listing
// program; one that never ends is cut off and the Claude counts still come.
TEST_F(PresenceScan, FallsBackToTheListingProgram) {
    start("claude", "w/a");
    const qint64 port = startServer("w/a/web");
    const QString a = path("w/a");
    const QString listing = root.filePath(QStringLiteral("lsof"));
    const auto writeListing = [&](const QByteArray& body) {
        QFile file(listing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\n" + body);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    };

    PresenceScanner::Options options;
    options.askKernel = false;
    options.socketTables = {root.filePath(QStringLiteral("no-such-table"))};
    options.listingProgram = listing;
    options.listingTimeoutMs = 500;
    writeListing("echo p" + QByteArray::number(processes.back()->processId()) + "; echo 'n*:" + QByteArray::number(port)
                 + "'; echo p1; echo 'n*:1'\n");
    EXPECT_EQ(PresenceScanner::scan({a}, options).value(a), (ProjectPresence{1, {port}}));

    writeListing("echo p1\nexec sleep 600\n");
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(PresenceScanner::scan({a}, options).value(a), (ProjectPresence{1, {}}));
    EXPECT_LT(clock.elapsed(), 30000);

    options.listingProgram = root.filePath(QStringLiteral("missing"));
    EXPECT_EQ(PresenceScanner::scan({a}, options).value(a), (ProjectPresence{1, {}}));
}

// The pinned agent CLI, waiting on a Messages API that never answers.
TEST_F(PresenceScan, CountsTheAgentCommandLine) {
    const QString cli = QStringLiteral(KESTRO_FIXTURES_DIR "/../chat/recorder/node_modules/.bin/claude");
    if (!QFile::exists(cli))
        GTEST_SKIP() << "the pinned agent CLI is not installed (npm ci in tests/chat/recorder)";
    QTcpServer api;
    ASSERT_TRUE(api.listen(QHostAddress::LocalHost, 0));
    test::TempHome home;
    QProcess agent;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ANTHROPIC_BASE_URL"), QStringLiteral("http://127.0.0.1:%1").arg(api.serverPort()));
    environment.insert(QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("sk-ant-offline-test"));
    environment.insert(QStringLiteral("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"), QStringLiteral("1"));
    environment.insert(QStringLiteral("DISABLE_AUTOUPDATER"), QStringLiteral("1"));
    agent.setProcessEnvironment(environment);
    agent.setWorkingDirectory(path("w/a/b"));
    agent.start(cli, {QStringLiteral("-p"), QStringLiteral("hello")});
    ASSERT_TRUE(agent.waitForStarted(30000));
    EXPECT_TRUE(test::waitFor([&] { return api.hasPendingConnections() || api.waitForNewConnection(100); }, 60000));
    EXPECT_EQ(ProcessInspector::name(static_cast<pid_t>(agent.processId())), QStringLiteral("claude"));
    const QString a = path("w/a");
    EXPECT_EQ(PresenceScanner::scan({a}).value(a).claudes, 1);
    agent.kill();
    agent.waitForFinished(10000);
}

} // namespace
} // namespace kestro
