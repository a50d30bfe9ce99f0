#include "platform/KeyNames.h"

#include <QList>

#include <gtest/gtest.h>

#include <utility>

using namespace kestro;

TEST(KeyNames, GlyphsReadAsKeyNames) {
    const QList<std::pair<QString, QString>> cases{
        // A chord a terminal keeps reads with Shift, so that it works there too.
        {QStringLiteral("Kill Terminal (⌘W)"), QStringLiteral("Kill Terminal (Ctrl+Shift+W)")},
        {QStringLiteral("New Claude Beside: Terminal (⌘\\) or Chat (⌥⌘J)"),
         QStringLiteral("New Claude Beside: Terminal (Ctrl+Shift+\\) or Chat (Ctrl+Alt+Shift+J)")},
        {QStringLiteral("⇧⌘]"), QStringLiteral("Ctrl+Shift+]")},
        {QStringLiteral("New Shell Beside (⌘])"), QStringLiteral("New Shell Beside (Ctrl+Shift+])")},
        {QStringLiteral("Edit Space (⌥⌘,)"), QStringLiteral("Edit Space (Ctrl+Alt+,)")},
        {QStringLiteral("Zoom In (⌘=)"), QStringLiteral("Zoom In (Ctrl+=)")},
        {QStringLiteral("Style…"), QStringLiteral("Style…")},
    };
    for (const auto& [glyphs, names] : cases)
        EXPECT_EQ(KeyNames::visible(glyphs), names) << glyphs.toStdString();
}
