#include "platform/VisibleText.h"

#include <gtest/gtest.h>

using namespace kestro;

TEST(VisibleText, WhatShowsNothingIsWrittenOut) {
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {"plain name", "plain name"},
        {"日本 🚀 שלום", "日本 🚀 שלום"},
        {"safe\nTrusted", "safe<U+000A>Trusted"},
        {"a\tb\rc", "a<U+0009>b<U+000D>c"},
        {"\u202Egnp.exe", "<U+202E>gnp.exe"},
        {"a\u2066b\u2069c\u200Fd", "a<U+2066>b<U+2069>c<U+200F>d"},
        {"pay\u200Bpal\u200D\uFEFF\u00AD", "pay<U+200B>pal<U+200D><U+FEFF><U+00AD>"},
        {"a\u2028b\u2029", "a<U+2028>b<U+2029>"},
        {"a\x7f\u0085\u009b", "a<U+007F><U+0085><U+009B>"},
        {QStringLiteral("tag\U000E0041"), "tag<U+E0041>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VisibleText::escaped(c.text), c.shown) << c.text.toStdString();
        EXPECT_EQ(VisibleText::hasHidden(c.text), c.text != c.shown) << c.text.toStdString();
    }
    EXPECT_EQ(VisibleText::name("\u202Egnp.exe"), QStringLiteral("\u2068<U+202E>gnp.exe\u2069"));
}
