/*
 * Checks that a folder's open tabs and active token survive a save and a load, and that damaged
 * entries load as empty parts instead of failing. The tests go through the store and also read or
 * write the shared defaults directly, under the key "session:" plus the folder's cleaned path, so
 * they pin the stored format as well.
 */
#include "platform/Defaults.h"
#include "spaces/SessionStore.h"
#include "spaces/Shared.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kestro;

TEST(SessionStore, SavesAndLoadsUnderTheStandardizedFolder) {
    test::TempHome home;
    SessionStore::save({"file:/p/x/a.txt", "web:https://example.org/", "chat:ABC"}, QStringLiteral("file:/p/x/a.txt"),
                       "/p/x/");
    // The save used a trailing slash; each of these spellings also reduces to /p/x and must find
    // the same entry.
    for (const char* folder : {"/p/x", "/p/./x", "/p/y/../x/"}) {
        const auto s = SessionStore::load(folder);
        EXPECT_EQ(s.tabs, QStringList({"file:/p/x/a.txt", "web:https://example.org/", "chat:ABC"})) << folder;
        EXPECT_EQ(s.active, QStringLiteral("file:/p/x/a.txt")) << folder;
    }
    EXPECT_TRUE(Shared::defaults().contains("session:/p/x"));

    // A save without an active token drops the stored one.
    SessionStore::save({}, std::nullopt, "/p/x");
    const QVariantMap entry = Shared::defaults().dictionary("session:/p/x");
    // An empty tab list is still stored, while the missing active token leaves no key behind.
    EXPECT_EQ(entry.keys(), QStringList{"tabs"});
    EXPECT_EQ(Defaults::asStringList(entry.value("tabs")), QStringList());
    EXPECT_EQ(SessionStore::load("/p/x").active, std::nullopt);
}

TEST(SessionStore, EachPartOfAnEntryIsReadOnItsOwn) {
    test::TempHome home;
    struct Case {
        const char* name;
        QVariant stored;
        QStringList tabs;
        std::optional<QString> active;
    } cases[] = {
        {"never saved", {}, {}, std::nullopt},
        {"not a dictionary", QStringLiteral("file:/a"), {}, std::nullopt},
        {"tabs a string, active a string", QVariantMap{{"tabs", "file:/a"}, {"active", "file:/a"}}, {}, "file:/a"},
        {"tabs with a number, active a number", QVariantMap{{"tabs", QVariantList{"file:/a", 2}}, {"active", 1}}, {},
         std::nullopt},
        {"good tabs, no active", QVariantMap{{"tabs", QStringList{"file:/a"}}}, {"file:/a"}, std::nullopt},
    };
    // Every case overwrites the same key. One wrong element voids the whole tab list: "file:/a"
    // beside the number 2 loads as no tabs, and an active of 1 is not turned into text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Shared::defaults().setValue("session:/q", c.stored).ok());
        const auto s = SessionStore::load("/q");
        EXPECT_EQ(s.tabs, c.tabs);
        EXPECT_EQ(s.active, c.active);
    }
}
