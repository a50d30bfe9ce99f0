/*
 * Covers the theme of a space by itself, without any storage: the automatic colour and monogram,
 * the JSON form in both directions, and the colours computed from it. Most tests are tables of
 * inputs and expected results. A theme starts from its defaults, reading replaces the fields that
 * make sense, and accent() gives the colour that frameColor() blends into a dark or light base.
 * The luminance test at the end concerns ColorMath alone.
 */
#include "platform/ColorMath.h"
#include "spaces/SpaceTheme.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>

using namespace kestro;

namespace {

// The tolerance is below one step of an 8-bit channel, 1/255 or about 0.0039, so a colour that is
// off by a single step fails.
void expectColor(const QColor& got, double r, double g, double b, double tolerance = 1e-3) {
    EXPECT_NEAR(got.redF(), r, tolerance);
    EXPECT_NEAR(got.greenF(), g, tolerance);
    EXPECT_NEAR(got.blueF(), b, tolerance);
}

} // namespace

// The last part of the cleaned path decides, without regard to case: "notes" and "Notes/" agree,
// and "/p/x/../b" counts as "b". The other fields must be the defaults whatever the folder.
TEST(SpaceTheme, AutomaticColourComesFromTheFolderName) {
    struct Case {
        const char* folder;
        SpaceColor color;
    } cases[] = {
        {"/home/me/notes", SpaceColor::coral},   {"/elsewhere/Notes/", SpaceColor::coral},
        {"/p/garden", SpaceColor::harbour},      {"/p/web-app", SpaceColor::pebble},
        {"/p/a", SpaceColor::lemon},             {"/p/b", SpaceColor::slate},
        {"/p/x/../b", SpaceColor::slate},
    };
    for (const Case& c : cases) {
        const SpaceTheme theme = SpaceTheme::automatic(c.folder);
        EXPECT_EQ(theme.color, c.color) << c.folder;
        EXPECT_EQ(theme.icon, SpaceIcon::monogram());
        EXPECT_EQ(theme.name, std::nullopt);
        EXPECT_EQ(theme.appearance, SpaceAppearance::dark);
        EXPECT_EQ(theme.intensity, 0.5);
        EXPECT_EQ(theme.grain, 0.4);
        EXPECT_EQ(theme.customColor, std::nullopt);
    }
    EXPECT_EQ(SpaceTheme::automaticColor(""), SpaceColor::mint);
}

// Takes the first character of the first two words, in capitals, where a word starts with a letter
// or digit. Capitals may be longer than their source: "ß" becomes "SS", so "ßig deal" gives three
// letters. A combining mark stays with its letter. A name without a word gives "A".
TEST(SpaceTheme, Monograms) {
    struct Case {
        QString name;
        QString monogram;
    } cases[] = {
        {"my-project", "MP"},
        {"hello big world", "HB"},
        {"2024 plans", "2P"},
        {"x", "X"},
        {QStringLiteral("éclair"), QStringLiteral("É")},
        {QStringLiteral("e\u0301clair  n\u0303and\u00fa"), QStringLiteral("E\u0301N\u0303")},
        {QStringLiteral("straße"), "S"},
        {QStringLiteral("ßig deal"), "SSD"},
        {QStringLiteral("🚀 launch pad"), "LP"},
        {QStringLiteral("🚀"), "A"},
        {"---", "A"},
        {"", "A"},
        {QStringLiteral("日本 語"), QStringLiteral("日語")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpaceTheme::monogram(c.name), c.monogram) << c.name.toStdString();
}

TEST(SpaceTheme, DisplayName) {
    SpaceTheme theme;
    EXPECT_EQ(theme.displayName("/p/my site/"), "my site");
    // White space alone counts as no name, so the folder's last part is shown again.
    theme.name = QStringLiteral("   \n");
    EXPECT_EQ(theme.displayName("/p/my site"), "my site");
    theme.name = QStringLiteral("  Site \t");
    EXPECT_EQ(theme.displayName("/p/my site"), "Site");
}

// A field that cannot be read falls back to its default and the rest is kept. A name of the wrong
// type is the exception: it makes the whole theme unreadable, while a null name is simply no name.
TEST(SpaceTheme, ReadingIsLenientPerField) {
    const auto withColor = [](SpaceColor c) {
        SpaceTheme t;
        t.color = c;
        return t;
    };
    SpaceTheme emoji;
    emoji.icon = SpaceIcon::emoji(QStringLiteral("🚀"));
    emoji.grain = 0.9;
    SpaceTheme full;
    full.name = QStringLiteral("Site");
    full.icon = SpaceIcon::symbol("star.fill");
    full.appearance = SpaceAppearance::light;
    full.intensity = 1;
    full.customColor = CustomColor{0.5, 1, 0.25};
    SpaceTheme monogram;
    monogram.icon = SpaceIcon::monogram();

    // Here std::nullopt means the text was refused as a whole, and SpaceTheme() that it was read
    // but no field was taken. "Sky" fails because case counts. A custom colour lacking one part,
    // or holding it as text, is dropped entirely, and keys that are not known are passed over.
    struct Case {
        const char* json;
        std::optional<SpaceTheme> theme;
    } cases[] = {
        {R"({"color":"sky"})", withColor(SpaceColor::sky)},
        {R"({"appearance":"dim","color":"Sky"})", SpaceTheme()},
        {R"({"customColor":{"hue":0.1,"saturation":0.2}})", SpaceTheme()},
        {R"({"customColor":{"hue":0.1,"saturation":0.2,"brightness":"1"}})", SpaceTheme()},
        {R"({"name":5,"color":"sky"})", std::nullopt},
        {R"({"name":null})", SpaceTheme()},
        {R"({"icon":{"mark":{},"emoji":{"_0":"x"}},"color":"sky"})", withColor(SpaceColor::sky)},
        {R"({"icon":{"flag":{}}})", SpaceTheme()},
        {R"({"icon":{"symbol":{}}})", SpaceTheme()},
        {R"({"icon":{"monogram":[]}})", SpaceTheme()},
        {R"({"icon":{"monogram":{"anything":1},"other":2},"unknown":true})", monogram},
        {R"({"icon":{"emoji":{"_0":"🚀"}},"intensity":"high","grain":0.9})", emoji},
        {R"({"name":"Site","icon":{"symbol":{"_0":"star.fill"}},"color":null,"appearance":"light",)"
         R"("intensity":1,"grain":0.4,"customColor":{"hue":0.5,"saturation":1,"brightness":0.25}})",
         full},
        {"not json", std::nullopt},
        {"[]", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpaceTheme::fromJson(c.json), c.theme) << c.json;
}

TEST(SpaceTheme, WritingGivesTheStoredForm) {
    // Unset optional fields are left out, not written as null. The keys come in alphabetical
    // order, as QJsonObject keeps them, so the bytes can be compared directly.
    EXPECT_EQ(SpaceTheme().toJson(),
              QByteArray(R"({"appearance":"dark","color":"harbour","grain":0.4,"icon":{"mark":{}},"intensity":0.5})"));

    SpaceTheme theme;
    theme.name = QStringLiteral("Ünïcode \"quoted\"");
    theme.icon = SpaceIcon::emoji(QStringLiteral("🦊"));
    theme.color = SpaceColor::plum;
    theme.appearance = SpaceAppearance::system;
    theme.customColor = CustomColor{0.1, 0.2, 0.3};
    const QByteArray json = *theme.toJson();
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(o.value("icon").toObject().value("emoji").toObject().value("_0").toString(), QStringLiteral("🦊"));
    EXPECT_EQ(o.value("color").toString(), "plum");
    EXPECT_EQ(o.value("appearance").toString(), "system");
    EXPECT_EQ(o.value("customColor").toObject().value("brightness").toDouble(), 0.3);
    EXPECT_EQ(SpaceTheme::fromJson(json), theme);

    // Not a number cannot be written in JSON. The caller gets no value at all, which
    // SpaceStore::save() answers by removing the entry.
    theme.intensity = std::nan("");
    EXPECT_EQ(theme.toJson(), std::nullopt);
}

TEST(SpaceTheme, AccentIsTheCustomColourWhenThereIsOne) {
    SpaceTheme theme;
    theme.color = SpaceColor::lemon;
    expectColor(theme.accent(), 217 / 255.0, 178 / 255.0, 50 / 255.0);
    // Hue 0 with full saturation and brightness is pure red. The theme's own colour is only hidden
    // by it, which is why the reset below brings lemon back.
    theme.customColor = CustomColor{0, 1, 1};
    expectColor(theme.accent(), 1, 0, 0);
    EXPECT_EQ(theme.color, SpaceColor::lemon);
    theme.customColor.reset();
    expectColor(theme.accent(), 217 / 255.0, 178 / 255.0, 50 / 255.0);

    // Equal green and blue without red is cyan, 180 of 360 degrees, hence hue 0.5; the largest
    // channel gives brightness 0.5. The alpha of 0.3 is not carried over.
    const CustomColor picked = CustomColor::fromColor(QColor::fromRgbF(0, 0.5f, 0.5f, 0.3f));
    EXPECT_NEAR(picked.hue, 0.5, 1e-4);
    EXPECT_NEAR(picked.saturation, 1, 1e-4);
    EXPECT_NEAR(picked.brightness, 0.5, 1e-4);
    EXPECT_EQ(picked.color().alphaF(), 1.0f);
    // QColor reports a hue of -1 for a grey, which must not get into the stored theme.
    EXPECT_EQ(CustomColor::fromColor(QColor(128, 128, 128)).hue, 0.0);
}

// In the dark the base brightens until intensity 0.5 and then stays: 0.25 lies halfway, so 10 and
// 23 give 16.5. The accent's share grows over the whole range, from 0.04 through 0.49 to 0.70. The
// light base is fixed and only the share changes.
TEST(SpaceTheme, FrameColours) {
    struct Case {
        bool dark;
        double intensity;
        double base[3]; // 0-255
        double fraction;
    } cases[] = {
        {true, 0.0, {10, 10, 11}, 0.04},   {true, 0.25, {16.5, 16.5, 18.5}, 0.265},
        {true, 0.5, {23, 23, 26}, 0.49},   {true, 1.0, {23, 23, 26}, 0.70},
        {false, 0.0, {243, 243, 245}, 0.08}, {false, 0.5, {243, 243, 245}, 0.42},
        {false, 1.0, {243, 243, 245}, 0.62},
    };
    SpaceTheme theme;
    theme.color = SpaceColor::coral;
    const double accent[3] = {224, 88, 79};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.dark ? "dark " : "light ") << c.intensity);
        theme.intensity = c.intensity;
        // A straight blend per channel. For red in the dark at 0.5 this is 0.51 * 23 + 0.49 * 224
        // = 121.49, or about 0.476 after dividing by 255.
        double want[3];
        for (int i = 0; i < 3; ++i)
            want[i] = ((1 - c.fraction) * c.base[i] + c.fraction * accent[i]) / 255;
        expectColor(theme.frameColor(c.dark), want[0], want[1], want[2]);
    }

    theme.intensity = 0.5;
    const QColor plain = theme.frameColor(true);
    // The second argument is added to the brightness in HSV, leaving hue and saturation alone.
    // Sums outside 0 to 1 are held at the ends, as the last two checks show with 2 and -2.
    const QColor lifted = theme.frameColor(true, 0.1);
    EXPECT_NEAR(lifted.valueF(), plain.valueF() + 0.1, 1e-3);
    EXPECT_NEAR(lifted.hsvHueF(), plain.hsvHueF(), 1e-3);
    EXPECT_NEAR(lifted.hsvSaturationF(), plain.hsvSaturationF(), 1e-3);
    EXPECT_EQ(theme.frameColor(true, 2).valueF(), 1.0f);
    EXPECT_EQ(theme.frameColor(false, -2).valueF(), 0.0f);
}

// The weights of red, green and blue add up to 1, which is the value for white. Both branches of
// the curve are met: 10/255 is about 0.0392 and just under the limit, while 128/255 takes the
// power and gives about 0.216. An invalid colour counts as black.
TEST(SpaceTheme, RelativeLuminance) {
    struct Case {
        QColor color;
        double luminance;
    } cases[] = {
        {Qt::white, 1.0},
        {Qt::black, 0.0},
        {QColor(255, 0, 0), 0.2126},
        {QColor(0, 255, 0), 0.7152},
        {QColor(0, 0, 255), 0.0722},
        {QColor(10, 10, 10), 10 / 255.0 / 12.92}, // the linear part below 0.03928
        {QColor(128, 128, 128), std::pow((128 / 255.0 + 0.055) / 1.055, 2.4)},
        {QColor(), 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ColorMath::relativeLuminance(c.color), c.luminance, 1e-4) << c.color.name().toStdString();
}
