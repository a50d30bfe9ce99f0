/*
 * Checks how a request to reveal a Claude pane finds the instance that owns the pane's project. A
 * reveal for the window's own folder is handled in place; for another folder it travels over the
 * session bus as a revealClaudePane signal carrying pane and project, and a folder whose app does
 * not run is opened. Recorder logs what a host was told to do, and RequestSpy logs what crossed
 * the bus. The tests need a running event loop for delivery and skip without a bus.
 */
#include "attention/ClaudeAttention.h"
#include "platform/Bus.h"
#include "platform/InstanceService.h"
#include "spaces/SpaceApps.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <iostream>
#include <unistd.h>

using namespace kestro;
using Item = ClaudeAttention::Item;

namespace {

ClaudeAttention::Environment quiet(const QString& directory) {
    ClaudeAttention::Environment env;
    env.directory = directory;
    return env;
}

Item itemOf(const QString& pane, const QString& project) {
    Item item;
    item.id = pane;
    item.project = project;
    item.message = "m";
    item.kind = "Question";
    return item;
}

// Records what a reveal host was asked to do.
struct Recorder {
    // Empty stands for a host without a folder of its own, so no item counts as local to it.
    std::optional<QString> root;
    QStringList calls;
    // The callbacks capture this, so the Recorder must stay in place for as long as they can be
    // called.
    ClaudeAttention::RevealHost host() {
        return {[this] { return root; }, [this](const QString& pane) { calls << "reveal " + pane; },
                [this](const QString& folder) { calls << "open " + folder; }, [this] { calls << "activate"; }};
    }
};

// Every reveal request seen on the bus, as "pane project".
class RequestSpy : public QObject {
    Q_OBJECT
public:
    QStringList seen;
    RequestSpy() {
        // The empty service name matches every sender, this process included, which lets the spy
        // see the test's own signals.
        QDBusConnection::sessionBus().connect(QString(), Bus::kObjectPath, "com.quillmoor.kestro", "revealClaudePane",
                                              this, SLOT(record(QDBusMessage)));
    }
public Q_SLOTS:
    void record(const QDBusMessage& m) {
        seen << m.arguments().value(0).toString() + " " + m.arguments().value(1).toString();
    }
};

} // namespace

// The second instance: a space app for $REVEAL_FOLDER that prints what it is
// asked to do. Run by the test below as a child process.
TEST(Reveal, DISABLED_SpaceAppInstance) {
    const QString folder = qEnvironmentVariable("REVEAL_FOLDER");
    QTemporaryDir dir;
    ClaudeAttention tracker(quiet(dir.path()));
    InstanceService service(SpaceApps::bundleIdentifier(folder), folder);
    // The claim comes before "ready", so the parent finds this folder's app running once it has
    // read that word.
    ASSERT_TRUE(service.claim());
    QObject::connect(&service, &InstanceService::activateRequested, [] { std::cout << "came forward" << std::endl; });
    ClaudeAttention::RevealHost host;
    host.rootFolder = [folder] { return std::optional(folder); };
    host.revealPane = [](const QString& pane) { std::cout << "reveal " << pane.toStdString() << std::endl; };
    host.activate = [] { std::cout << "activate" << std::endl; };
    tracker.listenForReveals(host);
    // Printed after listenForReveals because a bus signal is not kept for late subscribers. Each
    // line ends in std::endl since a piped stdout would otherwise hold it back.
    std::cout << "ready" << std::endl;
    // The condition is never true, so this just runs the event loop; the limit ends the child if
    // its parent never kills it.
    test::waitFor([] { return false; }, 120000);
}

TEST(Reveal, AnotherInstanceRevealsItsPaneAndComesForward) {
    if (!Bus::isAvailable())
        GTEST_SKIP() << "no session bus";
    QTemporaryDir dir;
    const QString x = dir.path() + "/x";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("REVEAL_FOLDER", x);
    const auto child = test::startSelf("Reveal.DISABLED_SpaceAppInstance", env);
    QByteArray out;
    // Output piles up in out across calls, so a text already read matches again at once. Later
    // checks therefore need a text that has not appeared before, such as a new pane id.
    auto saw = [&](const QByteArray& text) {
        return test::waitFor(
            [&] {
                out += child->readAllStandardOutput();
                return out.contains(text);
            },
            30000);
    };
    ASSERT_TRUE(saw("ready\n")) << out.toStdString();

    ClaudeAttention host(quiet(dir.path()));
    Recorder recorder; // the host: no folder
    host.listenForReveals(recorder.host());
    const QString pane = "aaaaaaaa-0000-4000-8000-000000000001";
    // This host listens too, but it has no folder and must not answer its own broadcast.
    host.reveal(itemOf(pane, x), recorder.host());
    // One search text for both lines proves their order: the window is activated before the pane
    // is revealed.
    EXPECT_TRUE(saw("activate\nreveal " + pane.toUtf8() + "\n")) << out.toStdString();
    EXPECT_TRUE(saw("came forward\n")) << out.toStdString();
    EXPECT_TRUE(recorder.calls.isEmpty()) << recorder.calls.join(", ").toStdString();

    // A trailing slash and "." components still match.
    const QString other = "bbbbbbbb-0000-4000-8000-000000000002";
    host.reveal(itemOf(other, dir.path() + "/./x/"), recorder.host());
    EXPECT_TRUE(saw("reveal " + other.toUtf8() + "\n")) << out.toStdString();

    // A folder whose app does not run is opened.
    host.reveal(itemOf(pane, dir.path() + "/y"), recorder.host());
    // As the whole list is compared, this also shows that the two earlier reveals called nothing
    // on this side.
    EXPECT_EQ(recorder.calls, QStringList{"open " + dir.path() + "/y"});

    child->kill();
    child->waitForFinished(5000);
}

TEST(Reveal, AnItemOfTheWindowsOwnProjectIsRevealedHereWithoutARequest) {
    if (!Bus::isAvailable())
        GTEST_SKIP() << "no session bus";
    QTemporaryDir dir;
    ClaudeAttention tracker(quiet(dir.path()));
    Recorder recorder;
    recorder.root = "/work/own";
    RequestSpy spy;
    tracker.reveal(itemOf("k1", "/work/own/"), recorder.host());
    EXPECT_EQ(recorder.calls, QStringList{"reveal k1"});
    // A request that is sent follows; it must be the only one seen.
    tracker.reveal(itemOf("k2", "/work/elsewhere"), recorder.host());
    // The bus keeps one sender's signals in order, so a request wrongly sent for k1 would have
    // arrived before k2.
    ASSERT_TRUE(test::waitFor([&] { return !spy.seen.isEmpty(); }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.seen, QStringList{"k2 /work/elsewhere"});
}

TEST(Reveal, OnlyRequestsOfOurOwnUserWithTwoStringsAreAnswered) {
    if (!Bus::isAvailable())
        GTEST_SKIP() << "no session bus";
    QTemporaryDir dir;
    ClaudeAttention tracker(quiet(dir.path()));
    Recorder recorder;
    recorder.root = "/work/mine";
    // Starts as a foreign user. The resolver captures it by reference, so the assignment further
    // down changes its answer without a new listener.
    uint senderUid = ::getuid() + 1;
    QStringList askedAbout;
    tracker.setSenderUser([&](const QString& name) {
        askedAbout << name;
        return std::optional(senderUid);
    });
    tracker.listenForReveals(recorder.host());
    RequestSpy spy;
    auto send = [&](const QVariantList& arguments) {
        QDBusMessage m = QDBusMessage::createSignal(Bus::kObjectPath, "com.quillmoor.kestro", "revealClaudePane");
        m.setArguments(arguments);
        QDBusConnection::sessionBus().send(m);
        // Counting after the send works because the spy's slot runs only once waitFor turns the
        // event loop.
        const qsizetype before = spy.seen.size();
        return test::waitFor([&] { return spy.seen.size() > before; }, 20000);
    };

    ASSERT_TRUE(send({"k1", "/work/mine"}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.calls.isEmpty());
    ASSERT_FALSE(askedAbout.isEmpty());
    // The resolver was asked about the signal's real sender, here this process's own unique bus
    // name, so the refusal rests on that user.
    EXPECT_EQ(askedAbout.last(), QDBusConnection::sessionBus().baseService());

    senderUid = ::getuid();
    // Now the user matches, and the content decides: k1 names another project, k2 carries a number
    // instead of a string, k3 has a relative path. Only k4 fits, as "/work/./mine/" reduces to
    // "/work/mine".
    ASSERT_TRUE(send({"k1", "/work/other"}));
    ASSERT_TRUE(send({"k2", 5}));
    ASSERT_TRUE(send({"k3", "work/mine"}));
    ASSERT_TRUE(send({"k4", "/work/./mine/"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.calls, (QStringList{"activate", "reveal k4"}));
}

#include "RevealTest.moc"
