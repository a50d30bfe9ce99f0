// The switcher's live listing of the project apps on the session bus, with
// project apps acted out by connections of the test's own.
#include "platform/Bus.h"
#include "projects/ProjectSwitcher.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace kestro;

namespace {

// A project app on a bus connection of its own that serves its folder. A
// held one keeps the questions put to it unanswered until told to answer,
// as an app that hangs or is stopped does.
class PeerApp : public QDBusVirtualObject {
public:
    PeerApp(const QString& id, QString folder, bool held)
        : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, id)),
          m_folder(std::move(folder)),
          m_held(held) {
        EXPECT_TRUE(m_connection.registerVirtualObject(QLatin1String(Bus::kObjectPath), this));
        EXPECT_TRUE(m_connection.registerService(Bus::nameFor(QStringLiteral("com.quillmoor.kestro.space.") + id)));
    }
    ~PeerApp() override {
        m_connection.unregisterObject(QLatin1String(Bus::kObjectPath));
        QDBusConnection::disconnectFromBus(m_connection.name());
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        ++questions;
        m_waiting.append(message);
        if (!m_held)
            answer();
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    void answer() {
        for (const QDBusMessage& question : std::as_const(m_waiting))
            m_connection.send(question.createReply(QVariant::fromValue(QDBusVariant(m_folder))));
        m_waiting.clear();
        m_held = false;
    }

    int questions = 0;

private:
    QDBusConnection m_connection;
    QString m_folder;
    bool m_held;
    QList<QDBusMessage> m_waiting;
};

QStringList folders(const QList<ProjectSwitcher::App>& apps) {
    QStringList out;
    for (const ProjectSwitcher::App& app : apps) {
        EXPECT_EQ(app.pid, ::getpid());
        out.append(app.folder.value_or(QStringLiteral("(none)")));
    }
    return out;
}

TEST(ProjectSwitcherLive, AnAppThatDoesNotAnswerIsLeftOutWithoutWaitingAndAskedOnceAtATime) {
    if (!Bus::isAvailable())
        GTEST_SKIP() << "no session bus";
    const auto runningApps = ProjectSwitcher::Environment::live().runningApps;
    PeerApp quick(QStringLiteral("a0"), QStringLiteral("/p/quick/"), false);
    PeerApp held(QStringLiteral("b0"), QStringLiteral("/p/held"), true);

    // The listing asks both and returns; the quick one comes in as soon as
    // the event loop delivers its answer, the held one stays out.
    QStringList listed;
    ASSERT_TRUE(test::waitFor([&] { return (listed = folders(runningApps())).contains("/p/quick"); }, 30000))
        << listed.join(u' ').toStdString();
    EXPECT_EQ(listed, QStringList{"/p/quick"});
    EXPECT_EQ(quick.questions, 1);
    ASSERT_TRUE(test::waitFor([&] { return held.questions == 1; }, 30000));

    // Listings while the question is open ask nothing more.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(folders(runningApps()), QStringList{"/p/quick"});
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(held.questions, 1);
    EXPECT_EQ(quick.questions, 1) << "an answer is kept while the app runs";

    // A late answer is kept and listed beside the others.
    held.answer();
    ASSERT_TRUE(test::waitFor([&] { return (listed = folders(runningApps())).size() == 2; }, 30000));
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"/p/held", "/p/quick"}));
}

TEST(ProjectSwitcherLive, AQuestionLeftUnansweredIsAskedAgainOnceItTimesOut) {
    if (!Bus::isAvailable())
        GTEST_SKIP() << "no session bus";
    const auto runningApps = ProjectSwitcher::Environment::live().runningApps;
    PeerApp held(QStringLiteral("c0"), QStringLiteral("/p/stuck"), true);
    ASSERT_TRUE(test::waitFor(
        [&] {
            runningApps();
            return held.questions == 2;
        },
        30000));
    held.answer();
    ASSERT_TRUE(test::waitFor([&] { return folders(runningApps()) == QStringList{"/p/stuck"}; }, 30000));
}

TEST(ProjectSwitcherLive, AppsAreAskedForTheirFoldersBeforeTheFirstPress) {
    if (!Bus::isAvailable())
        GTEST_SKIP() << "no session bus";
    test::TempHome home;
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg)
                warnings.append(text);
        });
    // No listing: an app running before the switcher watches is asked as
    // it starts to, one that comes later as it takes its name.
    PeerApp before(QStringLiteral("d0"), QStringLiteral("/p/before"), false);
    ProjectSwitcher::Environment environment = ProjectSwitcher::Environment::live();
    ProjectSwitcher switcher(environment);
    environment.observe(switcher);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    ASSERT_TRUE(test::waitFor([&] { return before.questions == 1; }, 30000));
    PeerApp after(QStringLiteral("e0"), QStringLiteral("/p/after"), false);
    ASSERT_TRUE(test::waitFor([&] { return after.questions == 1; }, 30000));
}

} // namespace
