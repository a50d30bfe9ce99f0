#include "platform/ClaudeSessionID.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace kestro;

TEST(ClaudeSessionID, ParsesOnlyTheHyphenatedFormAndComparesByKey) {
    const QString lower = QStringLiteral("0f6a3c1e-8b2d-4e5f-9a7b-1c2d3e4f5a6b");
    const std::optional<ClaudeSessionID> fromLower = ClaudeSessionID::parse(lower);
    const std::optional<ClaudeSessionID> fromUpper = ClaudeSessionID::parse(lower.toUpper());
    const std::optional<ClaudeSessionID> mixed = ClaudeSessionID::parse(QStringLiteral("0F6a3C1e-8b2D-4e5f-9A7b-1c2d3e4f5a6B"));
    ASSERT_TRUE(fromLower && fromUpper && mixed);
    EXPECT_EQ(*fromLower, *fromUpper);
    EXPECT_EQ(*fromLower, *mixed);
    EXPECT_EQ(QSet<ClaudeSessionID>({*fromLower, *fromUpper}).size(), 1);
    EXPECT_EQ(fromUpper->key(), lower);
    EXPECT_EQ(fromLower->storedForm(), lower.toUpper());

    // Anything else could name another file or reach the agent's command line.
    for (const char* bad : {"", "not-a-uuid", "{0f6a3c1e-8b2d-4e5f-9a7b-1c2d3e4f5a6b}",
                            "0f6a3c1e8b2d4e5f9a7b1c2d3e4f5a6b", "0f6a3c1e-8b2d-4e5f-9a7b-1c2d3e4f5a6", " 0f6a3c1e-8b2d-4e5f-9a7b-1c2d3e4f5a6",
                            "0f6a3c1e-8b2d-4e5f-9a7b-1c2d3e4f5a6g", "0f6a3c1e-8b2d-4e5f-9a7b/1c2d3e4f5a6b", "../../../../etc/passwd.json.x"})
        EXPECT_FALSE(ClaudeSessionID::parse(QString::fromLatin1(bad))) << bad;

    EXPECT_NE(ClaudeSessionID::make(), ClaudeSessionID::make());
}
