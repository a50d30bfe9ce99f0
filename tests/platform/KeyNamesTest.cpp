#include "platform/KeyNames.h"

#include <QList>

#include <gtest/gtest.h>

#include <utility>

using namespace kestro;

TEST(KeyNames, GlyphsReadAsKeyNames) {
    const QList<std::pair<QString, QString>> cases{
        {QStringLiteral("Kill Terminal (⌘W)"), QStringLiteral("Kill Terminal (Ctrl+W)")},
        {QStringLiteral("New Claude Beside: Terminal (⌘\\) or Chat (⌥⌘J)"),
         QStringLiteral("New Claude Beside: Terminal (Ctrl+\\) or Chat (Ctrl+Alt+J)")},
        {QStringLiteral("⇧⌘]"), QStringLiteral("Ctrl+Shift+]")},
        {QStringLiteral("Style…"), QStringLiteral("Style…")},
    };
    for (const auto& [glyphs, names] : cases)
        EXPECT_EQ(KeyNames::visible(glyphs), names) << glyphs.toStdString();
}
