#include "console/PaneFonts.h"
#include "console/PaneStyle.h"
#include "console/PaneTheme.h"

#include "spaces/Shared.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kestro;

TEST(PaneStyle, DecodesTheJsonForm) {
    struct Case {
        const char* json;
        std::optional<PaneStyle> expected;
    };
    const Case cases[] = {
        {R"({"theme":"ocean"})", PaneStyle{"ocean", std::nullopt, std::nullopt}},
        {R"({"fontSize":14})", std::nullopt},
        {R"({"theme":"ocean","fontFamily":null})", PaneStyle{"ocean", std::nullopt, std::nullopt}},
        {R"({"theme":"ocean","fontSize":"14"})", std::nullopt},
        {R"({"theme":"paper","fontFamily":"Menlo","fontSize":13.5,"other":1})", PaneStyle{"paper", "Menlo", 13.5}},
        {R"({"theme":7})", std::nullopt},
        {R"({"theme":"x","fontFamily":3})", std::nullopt},
        {R"(["theme"])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PaneStyle::fromJson(QByteArray(c.json)), c.expected) << c.json;
}

TEST(PaneStyle, EncodesOnlyWhatIsPresentInFieldOrder) {
    EXPECT_EQ(PaneStyle({"forest", std::nullopt, 14}).toJson(), R"({"theme":"forest","fontSize":14})");
    EXPECT_EQ(PaneStyle({"default", "SF Mono", std::nullopt}).toJson(), R"({"theme":"default","fontFamily":"SF Mono"})");
    const PaneStyle full{"plum", "Fira \"Code\"", 12.5};
    EXPECT_EQ(full.toJson(), R"({"theme":"plum","fontFamily":"Fira \"Code\"","fontSize":12.5})");
    EXPECT_EQ(PaneStyle::fromJson(full.toJson()), full);
}

TEST(PaneStyle, DefaultForNewPanesLivesInTheSharedSuite) {
    test::TempHome home;
    EXPECT_EQ(PaneStyle::newPaneDefault(), PaneStyle::plainDefault());

    const PaneStyle ocean{"ocean", std::nullopt, 14};
    PaneStyle::setNewPaneDefault(ocean);
    EXPECT_EQ(Shared::defaults().value("paneStyleDefault").toByteArray(), ocean.toJson());
    EXPECT_EQ(PaneStyle::newPaneDefault(), ocean);

    // Looks like the plain default, but is not: it is stored.
    const PaneStyle sfMono{"default", "SF Mono", std::nullopt};
    EXPECT_FALSE(sfMono.isPlainDefault());
    PaneStyle::setNewPaneDefault(sfMono);
    EXPECT_EQ(PaneStyle::newPaneDefault(), sfMono);

    PaneStyle::setNewPaneDefault(PaneStyle::plainDefault());
    EXPECT_FALSE(Shared::defaults().contains("paneStyleDefault"));
    EXPECT_EQ(PaneStyle::newPaneDefault(), PaneStyle::plainDefault());

    // Bad stored values read as the plain default and stay stored.
    for (const QVariant& bad : {QVariant(QStringLiteral("{\"theme\":\"ocean\"}")), QVariant(QByteArray("{")),
                                QVariant(QByteArray(R"({"fontSize":14})"))}) {
        EXPECT_TRUE(Shared::defaults().setValue("paneStyleDefault", bad).ok());
        EXPECT_EQ(PaneStyle::newPaneDefault(), PaneStyle::plainDefault());
        EXPECT_TRUE(Shared::defaults().contains("paneStyleDefault"));
    }
}

TEST(PaneTheme, BuiltInThemesAndTheirSchemes) {
    const auto& all = PaneTheme::all();
    ASSERT_EQ(all.size(), 8);
    QStringList ids;
    for (const auto& t : all)
        ids << t.id;
    EXPECT_EQ(ids, (QStringList{"default", "graphite", "midnight", "forest", "clay", "ocean", "plum", "paper"}));
    EXPECT_EQ(PaneTheme::named("ocean").background->name(), "#0d2229");
    EXPECT_EQ(PaneTheme::named("Ocean"), all.front());
    EXPECT_EQ(PaneTheme::named(""), all.front());

    for (const auto& t : all) {
        if (t.id == "default") {
            EXPECT_FALSE(t.colorScheme());
            EXPECT_FALSE(t.accent);
            EXPECT_FALSE(t.background);
        } else {
            EXPECT_EQ(t.colorScheme(), t.id == "paper" ? PaneTheme::ColorScheme::light : PaneTheme::ColorScheme::dark) << t.id.toStdString();
            EXPECT_TRUE(t.accent);
            EXPECT_EQ(t.background->alpha(), 255) << t.id.toStdString();
        }
    }
    EXPECT_EQ(PaneTheme::named("clay").accent->name(), "#e8956f");
}

TEST(PaneFonts, InstalledFamiliesAreFilteredAndSorted) {
    EXPECT_EQ(PaneFonts::curated(), (QStringList{"SF Mono", "Menlo", "Monaco"}));
    const QStringList sorted = PaneFonts::filterAndSort(
        {"Mono 10", ".Hidden", "Menlo", "b mono", "Mono 2", "A Mono", "Monaco", "b mono", "SF Mono"});
    EXPECT_EQ(sorted, (QStringList{"A Mono", "b mono", "Mono 2", "Mono 10"}));
    for (const auto& family : PaneFonts::installed()) {
        EXPECT_FALSE(PaneFonts::curated().contains(family));
        EXPECT_FALSE(family.startsWith('.'));
        EXPECT_EQ(PaneFonts::installed().count(family), 1);
    }
}
