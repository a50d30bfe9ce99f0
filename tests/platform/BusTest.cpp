#include "platform/Bus.h"
#include "platform/InstanceService.h"
#include "support/TestSupport.h"

#include <QFuture>
#include <QSignalSpy>
#include <QThread>
#include <QtConcurrent>

#include <gtest/gtest.h>

using namespace kestro;

namespace {
// Bus calls to this process's own service are made from a worker thread
// while the main thread serves them.
template <typename F>
auto fromWorker(F f) {
    QFuture<decltype(f())> future = QtConcurrent::run(f);
    test::waitFor([&] { return future.isFinished(); }, 20000);
    return future.result();
}
} // namespace

TEST(Bus, SpaceNamesGetAPrefixSoTheyAreValidBusNames) {
    EXPECT_EQ(Bus::nameFor("com.quillmoor.kestro.space.0123456789ab"), "com.quillmoor.kestro.space.s0123456789ab");
    EXPECT_EQ(Bus::nameFor("com.quillmoor.kestro"), "com.quillmoor.kestro");
}

TEST(Bus, AnInstanceOwnsItsNameAndAnswersActivateOpenAndProperties) {
    if (!Bus::isAvailable())
        GTEST_SKIP() << "no session bus";
    const QString id = "com.quillmoor.kestro.space.0123456789ab";
    EXPECT_FALSE(Bus::isRunning(id));
    {
        InstanceService service(id, "/tmp/some folder");
        ASSERT_TRUE(service.claim());
        InstanceService second(id, "/tmp/other");
        EXPECT_FALSE(second.claim());

        QSignalSpy activated(&service, &InstanceService::activateRequested);
        QSignalSpy opened(&service, &InstanceService::openRequested);
        EXPECT_TRUE(fromWorker([&] { return Bus::isRunning(id); }));
        EXPECT_EQ(fromWorker([&] { return Bus::property(id, "Folder"); }).toString(), "/tmp/some folder");
        EXPECT_EQ(fromWorker([&] { return Bus::property(id, "BundleId"); }).toString(), id);
        EXPECT_TRUE(fromWorker([&] { return Bus::activate(id); }));
        EXPECT_TRUE(test::waitFor([&] { return activated.count() == 1; }, 20000));
        const QStringList urls{"file:///tmp/a b.txt", "http://127.0.0.1:3000/"};
        EXPECT_TRUE(fromWorker([&] { return Bus::open(id, urls); }));
        ASSERT_TRUE(test::waitFor([&] { return opened.count() == 1; }, 20000));
        EXPECT_EQ(opened.first().first().toStringList(), urls);

        // The answer does not wait for what the request starts: a handler
        // busier than the caller's patience still counts as answered.
        QObject::connect(&service, &InstanceService::openRequested, [] { QThread::msleep(1500); });
        EXPECT_TRUE(fromWorker([&] { return Bus::open(id, urls, 500); }));
        EXPECT_TRUE(test::waitFor([&] { return opened.count() == 2; }, 20000));
    }
    EXPECT_TRUE(test::waitFor([&] { return !Bus::isRunning(id); }));
    EXPECT_FALSE(Bus::activate(id, 1000));
}
