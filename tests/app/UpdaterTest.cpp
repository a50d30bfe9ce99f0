#include "app/Updater.h"
#include "platform/Defaults.h"
#include "support/TestSupport.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// The rebuild pass with a hand-run clock and a world of paths that exist.
struct Pass {
    Defaults& suite;
    QSet<QString> existing;
    QSet<QString> running;
    QMap<QString, QString> apps;
    QStringList installed;
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> pending;

    void run(const QString& build) {
        static Pass* current = nullptr;
        current = this;
        Updater::Environment e;
        e.build = build;
        e.suite = &suite;
        e.record = [this] { return apps; };
        e.exists = [](const QString& path) { return current->existing.contains(path); };
        e.isRunning = [this](const QString& folder) { return running.contains(folder); };
        e.install = [this](const QString& folder) { installed << folder; };
        e.after = [this](std::chrono::milliseconds d, std::function<void()> f) { pending.emplace_back(d, std::move(f)); };
        e.inBackground = [](std::function<void()> f) { f(); };
        Updater::refreshFolderAppsAfterUpdate(e);
    }
};

} // namespace

TEST(Updater, RebuildsOnlyTheIntactClosedSpaceAppsAfterANewBuild) {
    test::TempHome home;
    Defaults& suite = Defaults::domain("test.updater.rebuild");
    Pass pass{suite, {}, {}, {}, {}, {}};
    pass.apps = {{"/p/open", "/apps/Open.app"}, {"/p/gone", "/apps/Gone.app"}, {"/p/intact", "/apps/Intact.app"},
                 {"/p/nobundle", "/apps/Missing.app"}};
    pass.existing = {"/p/open", "/apps/Open.app", "/apps/Gone.app", "/p/intact", "/apps/Intact.app", "/p/nobundle"};
    pass.running = {"/p/open"};

    // First run: the build is recorded, nothing is rebuilt.
    pass.run("100");
    EXPECT_EQ(suite.string(Updater::kLastBuildKey), "100");
    EXPECT_TRUE(pass.pending.empty());
    // The same build again: nothing.
    pass.run("100");
    EXPECT_TRUE(pass.pending.empty());

    // A new build: 3 s later only the intact, closed one is reinstalled.
    pass.run("101");
    EXPECT_EQ(suite.string(Updater::kLastBuildKey), "101");
    ASSERT_EQ(pass.pending.size(), 1u);
    EXPECT_EQ(pass.pending[0].first, std::chrono::milliseconds(3000));
    EXPECT_TRUE(pass.installed.isEmpty());
    // What the record said when the build changed is what the pass goes over.
    pass.apps.clear();
    pass.pending[0].second();
    EXPECT_EQ(pass.installed, QStringList({"/p/intact"}));
}

TEST(Updater, ABuildWithoutNumberIsComparedLikeAnyOther) {
    test::TempHome home;
    Defaults& suite = Defaults::domain("test.updater.empty");
    Pass pass{suite, {}, {}, {}, {}, {}};
    pass.run("5");
    pass.run("");
    EXPECT_TRUE(suite.contains(Updater::kLastBuildKey));
    EXPECT_EQ(suite.string(Updater::kLastBuildKey), "");
    EXPECT_EQ(pass.pending.size(), 1u);
    pass.run("");
    EXPECT_EQ(pass.pending.size(), 1u);
}
