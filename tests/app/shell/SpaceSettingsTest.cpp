#include "app/AnsweringWorkspace.h"
#include "app/shell/SpaceBar.h"
#include "app/shell/SpacePopover.h"
#include "app/shell/SpaceSettingsView.h"
#include "kit/ChromeScheme.h"
#include "platform/Appearance.h"
#include "spaces/SpaceStore.h"
#include "spaces/views/HueSlider.h"
#include "spaces/views/SpaceBackdrop.h"
#include "spaces/views/SpaceSettingsControls.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"

#include <QApplication>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace kestro;

namespace {

struct Settings {
    test::AnsweringWorkspace p;
    Workspace w{true, p.environment()};
    SpaceSettingsView view{w, p.folder, true};

    Settings() {
        Appearance::shared().setPortalValues(std::nullopt, true);
        view.show();
        EXPECT_TRUE(test::waitExposed(&view));
    }
    ~Settings() { Appearance::shared().setPortalValues(std::nullopt, std::nullopt); }

    Swatch* swatch(const QString& name) const {
        for (Swatch* s : view.swatches())
            if (s->accessibleName() == name)
                return s;
        return nullptr;
    }
    IconCell* cell(const SpaceIcon& icon) const {
        for (IconCell* c : view.iconCells())
            if (c->icon() == icon)
                return c;
        return nullptr;
    }
    int selectedCells() const {
        int n = 0;
        for (IconCell* c : view.iconCells())
            n += c->isSelected();
        return n;
    }
};

} // namespace

TEST(SpaceSettings, NameAndEmojiFieldsWriteAsTyped) {
    Settings s;
    QLineEdit* name = s.view.nameField();
    EXPECT_EQ(name->placeholderText(), "proj");
    QTest::keyClicks(name, "Site");
    EXPECT_EQ(s.w.space().name, std::optional<QString>("Site"));
    EXPECT_EQ(s.view.previewName()->text(), "Site");
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    EXPECT_EQ(s.w.space().name, std::nullopt); // erased: no name
    EXPECT_EQ(s.view.previewName()->text(), "proj");
    QTest::keyClicks(name, "  ");
    EXPECT_EQ(s.w.space().name, std::optional<QString>("  ")); // kept as typed
    EXPECT_EQ(s.view.previewName()->text(), "proj");

    QLineEdit* emoji = s.view.emojiField();
    EXPECT_EQ(emoji->placeholderText(), "Or type an emoji");
    QTest::keyClicks(emoji, "ab");
    EXPECT_EQ(s.w.space().icon, SpaceIcon::emoji("a")); // the first character, unchecked
    EXPECT_EQ(s.selectedCells(), 0);
    emoji->clear();
    EXPECT_EQ(s.w.space().icon, SpaceIcon::emoji("a")); // emptying writes nothing
    emoji->setText(QStringLiteral("👍🏽x")); // one character of two code points and a modifier
    EXPECT_EQ(s.w.space().icon, SpaceIcon::emoji(QStringLiteral("👍🏽")));

    // An icon cell empties the field; the selected cell writes nothing.
    QTest::mouseClick(s.cell(SpaceIcon::symbol("star.fill")), Qt::LeftButton);
    EXPECT_EQ(s.w.space().icon, SpaceIcon::symbol("star.fill"));
    EXPECT_TRUE(emoji->text().isEmpty());
    EXPECT_EQ(s.selectedCells(), 1);
    QSignalSpy changes(&s.w, &Workspace::spaceChanged);
    QTest::mouseClick(s.cell(SpaceIcon::symbol("star.fill")), Qt::LeftButton);
    EXPECT_EQ(changes.size(), 0);
    EXPECT_EQ(s.view.iconCells().size(), 26);
}

// The emoji field is drawn 140 wide, and a large desktop font must not cut
// its placeholder short.
TEST(SpaceSettings, EmojiFieldShowsItsWholePlaceholderAtAnyFontSize) {
    Settings s;
    QLineEdit* emoji = s.view.emojiField();
    QFont font = emoji->font();
    font.setPixelSize(11);
    emoji->setFont(font);
    EXPECT_TRUE(test::waitFor([&] { return emoji->width() == 140; })) << emoji->width();
    for (int pixels : {13, 17, 21}) { // up to a 16 pt desktop font
        font.setPixelSize(pixels);
        emoji->setFont(font);
        const int needed = emoji->fontMetrics().horizontalAdvance(emoji->placeholderText());
        auto room = [&] {
            QStyleOptionFrame option;
            option.initFrom(emoji);
            option.rect = emoji->rect();
            option.lineWidth = emoji->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, emoji);
            const QRect contents = emoji->style()->subElementRect(QStyle::SE_LineEditContents, &option, emoji);
            return contents.marginsRemoved(emoji->textMargins()).width() - 2 * 2;
        };
        EXPECT_TRUE(test::waitFor([&] { return room() >= needed; }))
            << pixels << " px: " << room() << " for " << needed;
        EXPECT_GE(emoji->width(), 140);
    }
}

TEST(SpaceSettings, ColourControlsPaletteHueWellAndReset) {
    Settings s;
    SpaceTheme pebble = s.w.space();
    pebble.color = SpaceColor::pebble;
    pebble.customColor.reset();
    s.w.setSpace(pebble);
    EXPECT_TRUE(s.swatch("Pebble")->isSelected());
    EXPECT_FALSE(s.view.hueSlider()->isCustom());

    // A dull palette colour gets the floors when its hue moves.
    HueSlider* hue = s.view.hueSlider();
    QTest::mouseClick(hue, Qt::LeftButton, {}, QPoint(hue->width() / 2, 11));
    ASSERT_TRUE(s.w.space().customColor.has_value());
    EXPECT_NEAR(s.w.space().customColor->hue, 0.5, 0.01);
    EXPECT_DOUBLE_EQ(s.w.space().customColor->saturation, 0.45);
    EXPECT_NEAR(s.w.space().customColor->brightness, 163 / 255.0, 1e-6); // pebble's own, above the floor
    for (Swatch* sw : s.view.swatches())
        EXPECT_FALSE(sw->isSelected()) << sw->accessibleName().toStdString();
    EXPECT_DOUBLE_EQ(hue->thumbBorder(), 2.5);

    // A swatch: the colour, then no custom colour, two changes.
    QSignalSpy changes(&s.w, &Workspace::spaceChanged);
    QTest::mouseClick(s.swatch("Mint"), Qt::LeftButton);
    EXPECT_EQ(changes.size(), 2);
    EXPECT_EQ(s.w.space().color, SpaceColor::mint);
    EXPECT_FALSE(s.w.space().customColor.has_value());
    EXPECT_TRUE(s.swatch("Mint")->isSelected());

    // A grey from the colour dialog keeps its zero saturation.
    EXPECT_EQ(s.view.colourButton()->accessibleName(), "Custom colour");
    EXPECT_EQ(s.view.colourButton()->toolTip(), "Pick any colour");
    QTest::mouseClick(s.view.colourButton(), Qt::LeftButton);
    ASSERT_NE(s.view.colourDialog(), nullptr);
    EXPECT_FALSE(s.view.colourDialog()->testOption(QColorDialog::ShowAlphaChannel));
    s.view.colourDialog()->setCurrentColor(QColor(128, 128, 128));
    ASSERT_TRUE(s.w.space().customColor.has_value());
    EXPECT_DOUBLE_EQ(s.w.space().customColor->saturation, 0);
    s.view.colourDialog()->accept();

    // The sliders write their value on every change.
    s.view.strengthSlider()->setValue(250);
    EXPECT_DOUBLE_EQ(s.w.space().intensity, 0.25);
    s.view.textureSlider()->setValue(0);
    EXPECT_DOUBLE_EQ(s.w.space().grain, 0);

    // The reset gives the default space, not the folder's automatic one.
    s.view.emojiField()->setText("x");
    QTest::mouseClick(s.view.resetButton(), Qt::LeftButton);
    EXPECT_EQ(s.w.space(), SpaceTheme::defaultTheme());
    EXPECT_TRUE(s.view.emojiField()->text().isEmpty());
    EXPECT_EQ(s.view.strengthSlider()->value(), 500);
}

TEST(SpaceSettings, ButtonsSpringUnlessMotionIsReducedAndPreviewSchemeFollowsTheFrame) {
    Settings s;
    QTest::mouseClick(s.swatch("Rose"), Qt::LeftButton);
    EXPECT_TRUE(s.swatch("Rose")->isSelected());
    EXPECT_LT(s.swatch("Rose")->highlight(), 1.0); // still fading in
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.swatch("Rose")->highlight() == 1.0; }, 10000));

    Appearance::shared().setPortalValues(std::nullopt, false);
    ASSERT_TRUE(Appearance::shared().reduceMotion());
    QTest::mouseClick(s.swatch("Sky"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(s.swatch("Sky")->highlight(), 1.0);
    EXPECT_DOUBLE_EQ(s.swatch("Rose")->highlight(), 0.0);
    EXPECT_TRUE(s.view.previewBackdrop()->isAnimating()); // the preview glides regardless
    QTest::mouseClick(s.view.appearanceButtons().at(1), Qt::LeftButton);
    EXPECT_EQ(s.w.space().appearance, SpaceAppearance::light);
    EXPECT_DOUBLE_EQ(s.view.appearanceButtons().at(1)->highlight(), 1.0);

    // Name and icon take white text on a dark frame, dark text on a light one.
    SpaceTheme dim;
    dim.intensity = 0;
    EXPECT_TRUE(SpaceSettingsView::previewIsDark(dim, true));
    SpaceTheme bright;
    bright.color = SpaceColor::lemon;
    bright.intensity = 1;
    EXPECT_FALSE(SpaceSettingsView::previewIsDark(bright, false));
    s.w.setSpace(bright);
    EXPECT_FALSE(s.view.isPreviewTextDark()); // drawn dark, the lemon frame is light
    s.w.setSpace(dim);
    EXPECT_TRUE(s.view.isPreviewTextDark());
}

TEST(SpaceSettings, PreviewSchemeTieGoesToTheDarkScheme) {
    // White and dark text contrast equally where (L + 0.05)² = 1.05 × 0.0622.
    const double tie = std::sqrt(1.05 * 0.0622) - 0.05;
    EXPECT_TRUE(SpaceSettingsView::previewIsDarkOn(tie));
    EXPECT_TRUE(SpaceSettingsView::previewIsDarkOn(tie - 1e-6));
    EXPECT_FALSE(SpaceSettingsView::previewIsDarkOn(tie + 1e-6));
    EXPECT_TRUE(SpaceSettingsView::previewIsDarkOn(0));
    EXPECT_FALSE(SpaceSettingsView::previewIsDarkOn(1));
}

namespace {

struct SettingsBar {
    test::AnsweringWorkspace p;
    Workspace w;
    QWidget window;
    QWidget* elsewhere;
    SpaceBar* bar;

    explicit SettingsBar(bool spaceApp = true) : w(true, p.environment(spaceApp)) {
        window.resize(300, 400);
        elsewhere = new QWidget(&window);
        elsewhere->setGeometry(0, 0, 300, 300);
        bar = new SpaceBar(w, &window);
        bar->setGeometry(0, 340, 244, 54);
        window.show();
        EXPECT_TRUE(test::waitExposed(&window));
    }
    ~SettingsBar() { w.setEditingSpace(false); }
};

} // namespace

// Made before it is put in the sidebar, the bar shows no window of its own
// (the desktop would map it for a moment), and shows with the sidebar.
TEST(SpaceBar, ShowsOnlyInItsSidebar) {
    test::AnsweringWorkspace p;
    Workspace w(true, p.environment());
    auto* bar = new SpaceBar(w);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(bar->testAttribute(Qt::WA_WState_Created));
    QWidget sidebar;
    bar->setParent(&sidebar);
    sidebar.show();
    EXPECT_TRUE(bar->isVisible());
}

TEST(SpaceBar, ButtonDoubleClickEscapeAndClicksOutside) {
    SettingsBar b;
    EXPECT_EQ(b.bar->shownName(), "proj");
    QAbstractButton* button = b.bar->settingsButton();
    EXPECT_EQ(button->size(), QSize(34, 34));
    EXPECT_EQ(button->toolTip(), "Edit Space (Ctrl+Alt+,)");
    EXPECT_EQ(button->accessibleName(), "Space settings");
    EXPECT_FALSE(b.bar->buttonShowsFill());

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(b.w.isEditingSpace());
    ASSERT_NE(b.bar->popover(), nullptr);
    EXPECT_TRUE(b.bar->popover()->isVisible());
    EXPECT_TRUE(b.bar->buttonShowsFill()); // open, pointer elsewhere

    // A double click on the bar keeps them open; the button closes them.
    QTest::mouseDClick(b.bar, Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_TRUE(b.w.isEditingSpace());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(b.w.isEditingSpace());
    EXPECT_EQ(b.bar->popover(), nullptr);
    EXPECT_FALSE(b.bar->buttonShowsFill());

    // Any writer of the flag opens them; a double click does too.
    QTest::mouseDClick(b.bar, Qt::LeftButton, {}, QPoint(60, 20));
    ASSERT_TRUE(b.w.isEditingSpace());
    ASSERT_NE(b.bar->popover(), nullptr);
    // Escape inside closes them, and what they changed is stored by then.
    SpaceTheme changed = b.w.space();
    changed.grain = 0.9;
    b.w.setSpace(changed);
    QTest::keyClick(b.bar->popover()->settings()->nameField(), Qt::Key_Escape);
    EXPECT_FALSE(b.w.isEditingSpace());
    EXPECT_DOUBLE_EQ(SpaceStore::load(b.p.folder).grain, 0.9);

    // A press outside closes them; one inside does not.
    b.w.setEditingSpace(true);
    ASSERT_NE(b.bar->popover(), nullptr);
    QTest::mouseClick(b.bar->popover()->settings()->nameField(), Qt::LeftButton);
    EXPECT_TRUE(b.w.isEditingSpace());
    QTest::mouseClick(b.elsewhere, Qt::LeftButton);
    EXPECT_FALSE(b.w.isEditingSpace());

    // So does another application taking the focus.
    b.w.setEditingSpace(true);
    ASSERT_NE(b.bar->popover(), nullptr);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(b.w.isEditingSpace());
}

TEST(SpaceBar, PopoverArrowPointsAtTheButton) {
    SettingsBar b;
    b.w.setEditingSpace(true);
    SpacePopover* popover = b.bar->popover();
    ASSERT_NE(popover, nullptr);
    QAbstractButton* button = b.bar->settingsButton();
    const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
    const QPoint tip = popover->mapToGlobal(QPoint(0, int(popover->arrowTipY())));
    ASSERT_TRUE(popover->arrowOnLeft());
    EXPECT_GE(tip.y(), anchor.top());
    EXPECT_LE(tip.y(), anchor.bottom());
    EXPECT_GT(tip.x(), anchor.right());
    EXPECT_LE(tip.x() - anchor.right(), 4);
    // The shape is the body and the arrow: the arrow's tip is in it, the
    // column beside the tip away from the arrow is not, nor a body corner.
    const QPainterPath shape = SpacePopover::outline(popover->size(), true, popover->arrowTipY());
    EXPECT_TRUE(shape.contains(QPointF(2, popover->arrowTipY())));
    EXPECT_FALSE(shape.contains(QPointF(2, popover->arrowTipY() + SpacePopover::kArrowWidth)));
    EXPECT_FALSE(shape.contains(QPointF(SpacePopover::kArrowDepth + 1, 1)));
    EXPECT_TRUE(popover->mask().contains(QPoint(popover->width() / 2, popover->height() / 2)));
}

TEST(SpaceBar, SchemeLongNamesAndNoFolder) {
    SettingsBar b;
    // The window's own scheme, once the root layout hands one over.
    setChromeScheme(&b.window, false);
    EXPECT_FALSE(b.bar->settingsSchemeIsDark());
    setWindowColorScheme(&b.window, true);
    EXPECT_TRUE(b.bar->settingsSchemeIsDark());

    SpaceTheme named = b.w.space();
    named.name = QStringLiteral("A rather long project name that cannot fit in the sidebar");
    b.w.setSpace(named);
    EXPECT_EQ(b.bar->shownName(), *named.name);
    EXPECT_EQ(b.bar->settingsButton()->size(), QSize(34, 34));
    EXPECT_LE(b.bar->settingsButton()->geometry().right(), b.bar->width());

    SettingsBar host(false);
    EXPECT_FALSE(host.w.root().has_value());
    EXPECT_TRUE(host.bar->isHidden());
    host.w.setEditingSpace(true);
    EXPECT_EQ(host.bar->popover(), nullptr);
}

// The window turning dark while the settings are open redraws them dark.
TEST(SpaceBar, OpenSettingsFollowTheWindowsScheme) {
    SettingsBar b;
    setWindowColorScheme(&b.window, false);
    b.w.setEditingSpace(true);
    ASSERT_NE(b.bar->popover(), nullptr);
    EXPECT_FALSE(b.bar->popover()->isDark());
    setWindowColorScheme(&b.window, true);
    Appearance::shared().windowAppearanceChanged();
    ASSERT_TRUE(test::waitFor([&] { return b.bar->popover() && b.bar->popover()->isDark(); }));
    QLineEdit* name = b.bar->popover()->settings()->nameField();
    EXPECT_GT(name->palette().color(QPalette::WindowText).lightness(), 128);
    EXPECT_TRUE(name->isVisible());
}
