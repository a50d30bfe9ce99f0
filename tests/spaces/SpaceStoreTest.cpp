/*
 * Checks that space themes are kept per folder in one "spaces" dictionary of the shared defaults.
 * The tests save and load through SpaceStore and look at the dictionary directly to see its keys
 * and raw values. A folder without a readable entry loads as its automatic theme, so a missing
 * entry and a bad one look alike to the caller. As all folders share one dictionary, a save has to
 * keep the others' entries, also when two processes save at once.
 */
#include "platform/Defaults.h"
#include "spaces/Shared.h"
#include "spaces/SpaceStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kestro;

namespace {

// The set name keeps this theme from equalling an automatic one, which has none, so a load that
// fell back cannot pass for a stored theme.
SpaceTheme named(const QString& name) {
    SpaceTheme theme;
    theme.name = name;
    theme.color = SpaceColor::sky;
    return theme;
}

// Goes past SpaceStore on purpose: load() hides how an entry is stored and under which key.
QVariantMap storedSpaces() { return Shared::defaults().dictionary("spaces"); }

} // namespace

TEST(SpaceStore, SavesUnderTheStandardizedFolder) {
    test::TempHome home;
    EXPECT_EQ(SpaceStore::load("/p/x"), SpaceTheme::automatic("/p/x"));
    SpaceStore::save(named("X"), "/p/x/");
    for (const char* folder : {"/p/x", "/p/./x", "/p/y/../x"})
        EXPECT_EQ(SpaceStore::load(folder), named("X")) << folder;
    // Saved with a final slash but stored without one. A second key here would mean that two
    // spellings of the folder had drifted apart.
    EXPECT_EQ(storedSpaces().keys(), QStringList{"/p/x"});
    EXPECT_TRUE(Defaults::isData(storedSpaces().value("/p/x")));
    EXPECT_EQ(SpaceTheme::fromJson(storedSpaces().value("/p/x").toByteArray()), named("X"));

    // A theme that cannot be written removes the folder's entry.
    SpaceTheme broken = named("Y");
    // Infinity has no form in JSON, so toJson() yields nothing for this theme.
    broken.grain = INFINITY;
    SpaceStore::save(broken, "/p/x");
    // The earlier theme "X" goes too; it is not kept as a last good value.
    EXPECT_TRUE(storedSpaces().isEmpty());
    EXPECT_EQ(SpaceStore::load("/p/x"), SpaceTheme::automatic("/p/x"));
}

TEST(SpaceStore, ABadEntryCostsOnlyItsOwnFolder) {
    test::TempHome home;
    ASSERT_TRUE(Shared::defaults()
                    .setValue("spaces", QVariantMap{{"/p/good", *named("Good").toJson()},
                                                    {"/p/text", QStringLiteral("not data")},
                                                    {"/p/name", QByteArray(R"({"name":5})")}})
                    .ok());
    EXPECT_EQ(SpaceStore::load("/p/good"), named("Good"));
    EXPECT_EQ(SpaceStore::load("/p/text"), SpaceTheme::automatic("/p/text"));
    EXPECT_EQ(SpaceStore::load("/p/name"), SpaceTheme::automatic("/p/name"));

    SpaceStore::save(named("New"), "/p/new");
    // The save dropped "/p/text", whose value is no data, but kept "/p/name", which is data that
    // does not parse as a theme. Entries are thus carried over by their type, without being read.
    EXPECT_EQ(storedSpaces().keys(), QStringList({"/p/good", "/p/name", "/p/new"}));
    EXPECT_EQ(SpaceStore::load("/p/good"), named("Good"));
    EXPECT_EQ(SpaceStore::load("/p/new"), named("New"));

    // A "spaces" value that is no dictionary reads as empty and is replaced.
    ASSERT_TRUE(Shared::defaults().setValue("spaces", QStringList{"x"}).ok());
    EXPECT_EQ(SpaceStore::load("/p/good"), SpaceTheme::automatic("/p/good"));
    SpaceStore::save(named("Again"), "/p/again");
    EXPECT_EQ(storedSpaces().keys(), QStringList{"/p/again"});
}

// A child of the test below: another instance saving its folders' themes.
TEST(DISABLED_SpaceStoreChild, SaveThemes) {
    // Both values come from the parent through the environment. If the count is not set it reads
    // as 0 and the loop saves nothing.
    const QString prefix = qEnvironmentVariable("KESTRO_CHILD_PREFIX");
    const int count = qEnvironmentVariableIntValue("KESTRO_CHILD_COUNT");
    for (int i = 0; i < count; ++i)
        SpaceStore::save(named(QStringLiteral("%1 %2").arg(prefix).arg(i)), QStringLiteral("/p/%1/%2").arg(prefix).arg(i));
}

// Each save reads the dictionary, adds an entry and writes it back. If two processes did this
// without taking turns, the later write would drop the other's entry.
TEST(SpaceStore, TwoProcessesSavingDifferentFoldersKeepBoth) {
    test::TempHome home;
    // Many saves on each side make it likely that the two children overlap. The folders are all
    // different, so 2 times 40 gives 80 entries.
    constexpr int count = 40;
    const auto results = test::runSelfConcurrently(
        "DISABLED_SpaceStoreChild.SaveThemes",
        {{{"KESTRO_CHILD_PREFIX", "one"}, {"KESTRO_CHILD_COUNT", QString::number(count)}},
         {{"KESTRO_CHILD_PREFIX", "two"}, {"KESTRO_CHILD_COUNT", QString::number(count)}}});
    for (const auto& r : results)
        EXPECT_TRUE(r.exitCode == 0 && !r.crashed && !r.timedOut) << r.out.toStdString();
    EXPECT_EQ(storedSpaces().size(), 2 * count);
    // The count alone would not show a theme stored under the wrong folder, so each name is
    // compared as well.
    for (const char* prefix : {"one", "two"})
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(SpaceStore::load(QStringLiteral("/p/%1/%2").arg(prefix).arg(i)).name,
                      QStringLiteral("%1 %2").arg(prefix).arg(i));
}
