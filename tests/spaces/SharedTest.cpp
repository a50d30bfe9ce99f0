/*
 * Checks how settings from a legacy domain are carried over into the shared suite by
 * Shared::migrateIfNeeded(). The tests here run in a temporary home: they put values into the
 * legacy domain, the suite or both, run the migration and then read the suite back. Two marks in
 * the suite steer it: "migrated.v1" stops a second migration, and "firstRun.checked" records that
 * the new-user decision was taken. Seeding therefore has to come before the first migrating call,
 * unless a test is about a later call.
 */
#include "platform/Defaults.h"
#include "spaces/SessionStore.h"
#include "spaces/Shared.h"
#include "support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

Defaults& legacyDomain() { return Defaults::domain(Shared::kLegacyDomainName); }

// ASSERT_TRUE returns from the function it stands in, so a failed write ends this helper but not
// the test that called it. The failure is still recorded, with the key that could not be written.
void fill(Defaults& d, const QVariantMap& values) {
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        ASSERT_TRUE(d.setValue(it.key(), it.value()).ok()) << it.key().toStdString();
}

} // namespace

// A row passes if the keys it names in "expected" come out right; other keys the migration writes
// are not looked at. The second row, for example, says nothing of "firstRun.checked".
TEST(Shared, MigrationCases) {
    const QVariant absent;
    // A list, where the suite's row holds a dictionary under the same key. Had the legacy value
    // won, toMap() on it would give an empty map and the key comparison would fail.
    const QVariantList spacesList{QStringLiteral("legacy")};
    struct Case {
        const char* name;
        QVariantMap legacy;
        QVariantMap suiteBefore;
        QVariantMap expected; // an invalid value: the key must be absent
    } cases[] = {
        {"first start, nothing anywhere",
         {},
         {},
         {{"firstRun.checked", true},
          {"firstRun.newUser", true},
          {"claudeCommand", "claude"},
          {"migrated.v1", true},
          {"migrated.pendingLaunch", absent}}},
        {"a legacy key that is not a known key still makes a new user",
         {{"showHiddenFiles", true}},
         {},
         {{"firstRun.newUser", true}, {"claudeCommand", "claude"}, {"showHiddenFiles", true}}},
        {"a legacy command line makes an existing user",
         {{"claudeCommand", "claude --fast"}},
         {},
         {{"firstRun.checked", true}, {"firstRun.newUser", absent}, {"claudeCommand", "claude --fast"}}},
        {"a known key in the suite makes an existing user",
         {},
         {{"spaceApps", QVariantMap{}}},
         {{"firstRun.newUser", absent}, {"claudeCommand", absent}, {"migrated.v1", true}}},
        {"the suite's value wins over the legacy one",
         {{"spaces", spacesList}, {"autosave", false}},
         {{"spaces", QVariantMap{{"/p", QByteArray("{}")}}}},
         {{"spaces", QVariantMap{{"/p", QByteArray("{}")}}}, {"autosave", false}}},
        {"a root with a final slash and the older plain file lists",
         {{"session.root", "/p/proj/"}, {"session.files", QStringList{"/p/proj/a.txt"}},
          {"session.active", "/p/proj/a.txt"}},
         {},
         {{"session:/p/proj",
           QVariantMap{{"tabs", QStringList{"file:/p/proj/a.txt"}}, {"active", "file:/p/proj/a.txt"}}},
          {"migrated.pendingLaunch", "/p/proj/"}}},
        {"tabs win over files and are taken as they are",
         {{"session.root", "/p/proj"}, {"session.tabs", QStringList{"web:https://x.org", "file:/a"}},
          {"session.files", QStringList{"/b"}}, {"session.activeTab", "web:https://x.org"},
          {"session.active", "/b"}},
         {},
         {{"session:/p/proj", QVariantMap{{"tabs", QStringList{"web:https://x.org", "file:/a"}},
                                          {"active", "web:https://x.org"}}}}},
        {"tabs of the wrong type fall back to files, a bad active tab to the active file",
         {{"session.root", "/p/proj"}, {"session.tabs", QVariantList{1, "x"}}, {"session.files", QStringList{"/b"}},
          {"session.activeTab", 3}, {"session.active", "/b"}},
         {},
         {{"session:/p/proj", QVariantMap{{"tabs", QStringList{"file:/b"}}, {"active", "file:/b"}}}}},
        {"a root alone gives empty tabs and no active tab",
         {{"session.root", "/p/proj"}},
         {},
         {{"session:/p/proj", QVariantMap{{"tabs", QVariantList{}}}}, {"migrated.pendingLaunch", "/p/proj"}}},
        {"an existing session entry is kept, the pending launch written anyway",
         {{"session.root", "/p/proj"}, {"session.tabs", QStringList{"file:/new"}}},
         {{"session:/p/proj", QVariantMap{{"tabs", QStringList{"file:/old"}}}}},
         {{"session:/p/proj", QVariantMap{{"tabs", QStringList{"file:/old"}}}},
          {"migrated.pendingLaunch", "/p/proj"}}},
        {"a root that is not a string converts no session",
         {{"session.root", 5}, {"session.tabs", QStringList{"file:/a"}}},
         {},
         {{"migrated.pendingLaunch", absent}, {"migrated.v1", true}}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row and destroyed at the end of the pass, so that one row's values
        // and its "migrated.v1" mark do not decide the next row.
        test::TempHome home;
        fill(legacyDomain(), c.legacy);
        fill(Shared::defaults(), c.suiteBefore);
        Shared::migrateIfNeeded();
        Defaults& suite = Shared::defaults();
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            if (!it.value().isValid()) {
                EXPECT_FALSE(suite.contains(it.key()));
                continue;
            }
            const QVariant got = suite.value(it.key());
            // Dictionaries are compared piece by piece, because a list of strings may be held as a
            // QStringList or as a QVariantList. asStringList() brings both sides to one form,
            // which lets the row with a root alone write its empty tabs as a QVariantList.
            if (it.value().typeId() == QMetaType::QVariantMap) {
                const QVariantMap want = it.value().toMap();
                const QVariantMap have = got.toMap();
                // Catches a key too many as well as one missing: for a root alone, a stored but
                // empty "active" would give two keys where one is wanted. QMap returns its keys
                // sorted, so the order of writing does not matter.
                EXPECT_EQ(have.keys(), want.keys());
                EXPECT_EQ(Defaults::asStringList(have.value("tabs")), Defaults::asStringList(want.value("tabs")));
                EXPECT_EQ(have.value("active"), want.value("active"));
                for (const QString& k : want.keys()) {
                    // Keys other than the two of a session entry, such as "/p" in the "spaces"
                    // row, must match in full.
                    if (k != "tabs" && k != "active") {
                        EXPECT_EQ(have.value(k), want.value(k));
                    }
                }
            } else {
                EXPECT_EQ(got, it.value());
            }
        }
        // The legacy domain is only read.
        EXPECT_EQ(legacyDomain().dictionaryRepresentation().keys(), c.legacy.keys());
    }
}

TEST(Shared, MigrationRunsOnceAndTheDecisionOnce) {
    test::TempHome home;
    Shared::migrateIfNeeded();
    Defaults& suite = Shared::defaults();
    ASSERT_TRUE(suite.boolValue("migrated.v1"));
    // The first run on an empty home made a new user and wrote this key. With it gone, a decision
    // taken a second time would show by the key coming back.
    ASSERT_TRUE(suite.remove("claudeCommand").ok());

    // After the migration, the legacy domain no longer matters.
    fill(legacyDomain(), {{"session.root", "/p/late"}, {"autosave", true}, {"claudeCommand", "x"}});
    // The legacy domain now holds a root, which in a first run would give a session entry and a
    // pending launch. Since "migrated.v1" is set, none of it may arrive.
    Shared::migrateIfNeeded();
    EXPECT_FALSE(suite.contains("autosave"));
    EXPECT_FALSE(suite.contains("migrated.pendingLaunch"));
    EXPECT_FALSE(suite.contains("session:/p/late"));
    // The new-user decision was taken already.
    Shared::adoptNewUserDefaults({});
    // Covers both ways back: the legacy "x" and the default given to a new user.
    EXPECT_FALSE(suite.contains("claudeCommand"));
}

// Plays an interrupted migration by running a whole one and then taking out the mark and the
// pending launch. What the user changed in between has to survive the second run.
TEST(Shared, AMigrationCutShortRunsAgainWithoutOverwriting) {
    test::TempHome home;
    fill(legacyDomain(), {{"session.root", "/p/proj"}, {"session.tabs", QStringList{"file:/a"}}, {"autosave", true}});
    Shared::migrateIfNeeded();
    Defaults& suite = Shared::defaults();
    ASSERT_TRUE(suite.remove("migrated.v1").ok());
    ASSERT_TRUE(suite.remove("migrated.pendingLaunch").ok());
    // The opposite of the legacy value, so an overwrite would be seen; the session saved next
    // differs from the legacy tabs for the same reason.
    ASSERT_TRUE(suite.setValue("autosave", false).ok());
    SessionStore::save({"file:/changed"}, std::nullopt, "/p/proj");

    Shared::migrateIfNeeded();
    // The fallback is true, so a missing key fails here just as the legacy value would. The check
    // passes if false is really stored.
    EXPECT_FALSE(suite.boolValue("autosave", true));
    EXPECT_EQ(SessionStore::load("/p/proj").tabs, QStringList{"file:/changed"});
    EXPECT_EQ(suite.string("migrated.pendingLaunch"), "/p/proj");
    EXPECT_TRUE(suite.boolValue("migrated.v1"));
}

TEST(Shared, FallsBackToTheOwnDomainWhenTheSuiteCannotBeUsed) {
    test::TempHome home;
    // A lock that cannot be opened as a file makes the suite unusable.
    ASSERT_TRUE(QDir().mkpath(Defaults::domain(Shared::kSuiteName).lockPath()));
    // Asked for after the directory was put at the lock's path, so the suite is already unusable
    // when the choice of domain is made.
    Defaults& d = Shared::defaults();
    EXPECT_EQ(d.name(), Defaults::standardDomainName());
    Shared::migrateIfNeeded();
    // The mark goes to the domain fallen back to, so the migration has somewhere to record that it
    // ran.
    EXPECT_TRUE(Defaults::standard().boolValue("migrated.v1"));
}
