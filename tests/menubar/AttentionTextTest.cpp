#include "menubar/AttentionText.h"
#include "spaces/SpaceStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kestro;

TEST(AttentionText, AgeIsCompactAndCutTowardZero) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    struct Case {
        qint64 waited; // seconds from `since` to now
        const char* shown;
    };
    const Case cases[] = {
        {0, "now"},         {59, "now"},          {-30, "now"},   {60, "1m"},    {119, "1m"},
        {3599, "59m"},      {3600, "1h"},         {86399, "23h"}, {86400, "1d"}, {12 * 86400, "12d"},
        {400 * 86400, "400d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AttentionText::age(now.addSecs(-c.waited), now), QString::fromLatin1(c.shown)) << c.waited;
    EXPECT_EQ(AttentionText::age(QDateTime(), now), QStringLiteral("now"));
}

TEST(AttentionText, HereOnlyForTheWindowsOwnFolder) {
    struct Case {
        std::optional<QString> window;
        const char* project;
        bool here;
    };
    const Case cases[] = {
        {QStringLiteral("/work/app"), "/work/app", true},
        {QStringLiteral("/work/app/"), "/work/app", true},
        {QStringLiteral("/work/x/../app"), "/work/app", true},
        {QStringLiteral("/work/app"), "/work/app/", true},
        {QStringLiteral("/work/app"), "/work/apple", false},
        {QStringLiteral("/work/app"), "/work", false},
        {std::nullopt, "/work/app", false},
        {QString(), "/work/app", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AttentionText::isHere(c.window, QString::fromLatin1(c.project)), c.here)
            << c.window.value_or("(no folder)").toStdString() << " / " << c.project;
}

TEST(AttentionText, SenderIsClaudeHereElseTheSpaceOrFolderName) {
    test::TempHome home;
    SpaceTheme named;
    named.name = QStringLiteral("  Billing  ");
    SpaceStore::save(named, "/work/billing");
    SpaceTheme blank;
    blank.name = QStringLiteral("   ");
    SpaceStore::save(blank, "/work/R&D");

    AttentionItem item;
    item.project = QStringLiteral("/work/billing");
    EXPECT_EQ(AttentionText::sender(item, true), QStringLiteral("Claude"));
    EXPECT_EQ(AttentionText::sender(item, false), QStringLiteral("Billing"));
    item.project = QStringLiteral("/work/R&D");
    EXPECT_EQ(AttentionText::sender(item, false), QStringLiteral("R&D"));
    item.project = QStringLiteral("/work/never-named");
    EXPECT_EQ(AttentionText::sender(item, false), QStringLiteral("never-named"));
}

TEST(AttentionText, OneLineTurnsBreaksAndTabsIntoSpaces) {
    EXPECT_EQ(AttentionText::oneLine(QStringLiteral("a\nb\tc\r\nd\u2028e")), QStringLiteral("a b c  d e"));
    EXPECT_EQ(AttentionText::oneLine(QStringLiteral("<b>x</b> &y")), QStringLiteral("<b>x</b> &y"));
}
