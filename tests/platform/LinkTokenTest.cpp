#include "platform/Bus.h"
#include "platform/InstanceService.h"
#include "platform/LinkToken.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <QFuture>
#include <QSignalSpy>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <cstdio>

using namespace kestro;

namespace {
// XDG_RUNTIME_DIR pointed at a folder of the test's home while it lives.
struct PrivateRuntime {
    test::TempHome home;
    QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    bool wasSet = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    PrivateRuntime() {
        QDir().mkpath(home.file("run"));
        qputenv("XDG_RUNTIME_DIR", home.file("run").toUtf8());
    }
    ~PrivateRuntime() {
        if (wasSet)
            qputenv("XDG_RUNTIME_DIR", saved);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
};
} // namespace

// A child that prints the token it finds or makes.
TEST(LinkTokenChild, DISABLED_PrintToken) {
    std::printf("token:%s\n", qPrintable(LinkToken::value().value_or("none")));
    std::fflush(stdout);
}

TEST(LinkToken, OneTokenPerUserMadeOnceAndKeptPrivate) {
    PrivateRuntime runtime;
    QHash<QString, QString> env{{"XDG_RUNTIME_DIR", runtime.home.file("run")}};
    const auto results = test::runSelfConcurrently("LinkTokenChild.DISABLED_PrintToken", {env, env, env, env});
    QSet<QString> seen;
    for (const auto& r : results) {
        const qsizetype at = r.out.indexOf("token:");
        ASSERT_GE(at, 0) << r.out.constData();
        seen.insert(QString::fromLatin1(r.out.mid(at + 6, 64)));
    }
    ASSERT_EQ(seen.size(), 1);
    const QString token = *seen.begin();
    EXPECT_EQ(LinkToken::value(), token);
    EXPECT_TRUE(LinkToken::matches(token));
    EXPECT_FALSE(LinkToken::matches(token.left(63) + (token.endsWith('0') ? "1" : "0")));
    EXPECT_FALSE(LinkToken::matches(""));
    const QString folder = Paths::runtimeFolder() + "/links";
    EXPECT_EQ(test::modeOf(folder), 0700u);
    EXPECT_EQ(test::modeOf(folder + "/token"), 0600u);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"token"});

    // A file someone else could have changed is no token.
    QFile::setPermissions(folder + "/token", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    EXPECT_FALSE(LinkToken::value());
    EXPECT_FALSE(LinkToken::matches(token));
}

TEST(LinkToken, TheVariableIsTakenOutOfTheEnvironment) {
    // takeFromEnvironment reads once per process; this test is the first to ask.
    qputenv(LinkToken::kVariable, "abc");
    EXPECT_EQ(LinkToken::takeFromEnvironment(), "abc");
    EXPECT_FALSE(qEnvironmentVariableIsSet(LinkToken::kVariable));
    EXPECT_EQ(LinkToken::takeFromEnvironment(), "abc");
}

TEST(LinkToken, OpenTrustedIsTrustedOnlyWithTheToken) {
    if (!Bus::isAvailable())
        GTEST_SKIP() << "no session bus";
    PrivateRuntime runtime;
    const QString token = LinkToken::value().value();
    const QString id = "com.quillmoor.kestro.space.00aa11bb22cc";
    InstanceService service(id, "/tmp/x");
    ASSERT_TRUE(service.claim());
    QList<bool> trusted;
    QObject::connect(&service, &InstanceService::openRequested,
                     [&](const QStringList&, bool fromKestro) { trusted << fromKestro; });
    const auto call = [&](const QString& with) {
        QFuture<bool> f = QtConcurrent::run([&] { return Bus::openTrusted(id, {"kestro://open?path=/tmp"}, with); });
        test::waitFor([&] { return f.isFinished(); }, 20000);
        return f.result();
    };
    EXPECT_TRUE(call(token));
    EXPECT_TRUE(call("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"));
    EXPECT_TRUE(call(QString())); // a plain Open
    ASSERT_TRUE(test::waitFor([&] { return trusted.size() == 3; }, 20000));
    EXPECT_EQ(trusted, QList<bool>({true, false, false}));
}
