// The style editor driven as a person would: each control writes the pane at
// once, the size controls store no size at the default, and the default
// button's saved mark lasts until the style changes.
#include "console/ConsolePane.h"
#include "console/PaneChat.h"
#include "console/PaneFonts.h"
#include "console/PaneTerminal.h"
#include "console/PaneTheme.h"
#include "console/QuietPanes.h"
#include "console/views/PaneStyleEditor.h"
#include "console/views/PaneStylePreview.h"
#include "console/views/ThemeSwatch.h"
#include "kit/Theme.h"
#include "kit/WindowAppearance.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestro;
using test::QuietChat;
using test::QuietTerminal;

namespace {

std::shared_ptr<ConsolePane> terminalPane(PaneKind kind, PaneStyle style = {}) {
    return std::make_shared<ConsolePane>(ConsolePane::Content::ofTerminal(std::make_shared<QuietTerminal>(kind, QStringLiteral("/tmp"))), style);
}

ThemeSwatch* selectedSwatch(const PaneStyleEditor& editor) {
    for (ThemeSwatch* s : editor.swatches())
        if (s->isSelected())
            return s;
    return nullptr;
}

} // namespace

TEST(PaneStyleEditor, SizeControlsRoundToHalfPointsAndStoreNoDefault) {
    const auto pane = terminalPane(PaneKind::shell);
    PaneStyleEditor editor(pane);
    QSlider* slider = editor.sizeSlider();
    QDoubleSpinBox* stepper = editor.sizeStepper();

    // Slider positions in hundredths of a point.
    const struct {
        int position;
        std::optional<double> stored;
        QString text;
    } slides[] = {
        {1275, 13.0, "13 pt"},
        {1274, std::nullopt, "12.5 pt"},
        {920, 9.0, "9 pt"},
        {1776, 18.0, "18 pt"},
        {1724, 17.0, "17 pt"},
        {1725, 17.5, "17.5 pt"},
    };
    for (const auto& c : slides) {
        slider->setValue(c.position);
        EXPECT_EQ(pane->style().fontSize, c.stored) << c.position;
        EXPECT_EQ(stepper->text(), c.text) << c.position;
        EXPECT_EQ(slider->value(), int(pane->style().pointSize() * 100)) << c.position;
    }

    // The stepper stops at both ends; through 12.5 it stores no size.
    stepper->setValue(9);
    stepper->stepDown();
    EXPECT_EQ(pane->style().fontSize, 9.0);
    stepper->setValue(24);
    stepper->stepUp();
    EXPECT_EQ(pane->style().fontSize, 24.0);
    EXPECT_EQ(stepper->text(), QStringLiteral("24 pt"));
    stepper->setValue(12);
    stepper->stepUp();
    EXPECT_EQ(pane->style().fontSize, std::nullopt);
    EXPECT_EQ(stepper->text(), QStringLiteral("12.5 pt"));
    stepper->stepUp();
    EXPECT_EQ(pane->style().fontSize, 13.0);
    EXPECT_EQ(stepper->text(), QStringLiteral("13 pt"));
    EXPECT_EQ(PaneStyleEditor::points(12), QStringLiteral("12 pt"));
    EXPECT_EQ(PaneStyleEditor::points(9.5), QStringLiteral("9.5 pt"));
}

TEST(PaneStyleEditor, FontPickerKeepsTheSystemFontAsSfMono) {
    const auto pane = terminalPane(PaneKind::shell);
    PaneStyleEditor editor(pane);
    QComboBox* picker = editor.fontPicker();
    // Stored as "SF Mono", named as the family actually drawn.
    const QString system = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    EXPECT_EQ(picker->currentText(), system);
    EXPECT_EQ(picker->currentData().toString(), QStringLiteral("SF Mono"));
    EXPECT_FALSE(picker->itemData(0, Qt::ToolTipRole).toString().isEmpty());

    // Curated families first; a separator only before installed ones.
    const QStringList& curated = PaneFonts::curated();
    for (qsizetype i = 0; i < curated.size(); ++i)
        EXPECT_EQ(picker->itemData(int(i)).toString(), curated[i]);
    if (PaneFonts::installed().isEmpty()) {
        EXPECT_EQ(picker->count(), curated.size());
    } else {
        EXPECT_EQ(picker->itemData(int(curated.size()), Qt::AccessibleDescriptionRole).toString(),
                  QStringLiteral("separator"));
        EXPECT_EQ(picker->itemText(int(curated.size()) + 1), PaneFonts::installed().first());
    }

    Q_EMIT picker->activated(picker->findText(QStringLiteral("Menlo")));
    EXPECT_EQ(pane->style().fontFamily, QStringLiteral("Menlo"));
    Q_EMIT picker->activated(picker->findData(QStringLiteral("SF Mono")));
    EXPECT_EQ(pane->style().fontFamily, std::nullopt);
    EXPECT_EQ(picker->currentText(), system);

    // A family in neither list matches no entry.
    pane->setStyle({QStringLiteral("default"), QStringLiteral("No Such Mono"), std::nullopt});
    EXPECT_EQ(picker->currentIndex(), -1);
}

TEST(PaneStyleEditor, NameFieldWritesAsTypedAndResetFollowsIt) {
    const auto pane = terminalPane(PaneKind::claude);
    PaneStyleEditor editor(pane);
    QLineEdit* field = editor.nameField();
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Claude"));
    EXPECT_FALSE(editor.resetButton()->isEnabled());

    QTest::keyClicks(field, QStringLiteral("  api "));
    EXPECT_EQ(pane->name(), QStringLiteral("  api "));
    EXPECT_TRUE(editor.resetButton()->isEnabled());

    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(pane->name(), std::nullopt);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Claude"));
    EXPECT_FALSE(editor.resetButton()->isEnabled());

    // A style of its own enables reset; reset clears style and name.
    pane->setName(QStringLiteral("api"));
    editor.swatches().last()->click();
    EXPECT_EQ(pane->style().theme, PaneTheme::all().last().id);
    editor.resetButton()->click();
    EXPECT_EQ(pane->style(), PaneStyle::plainDefault());
    EXPECT_EQ(pane->name(), std::nullopt);
    EXPECT_FALSE(editor.resetButton()->isEnabled());

    // The other panes' placeholders: a shell's title, a chat's title.
    EXPECT_EQ(PaneStyleEditor(terminalPane(PaneKind::shell)).nameField()->placeholderText(), QStringLiteral("zsh"));
    const auto chat = std::make_shared<ConsolePane>(
        ConsolePane::Content::ofChat(std::make_shared<QuietChat>(QStringLiteral("/tmp"), std::nullopt, QStringLiteral("Fix the build"))), PaneStyle{});
    EXPECT_EQ(PaneStyleEditor(chat).nameField()->placeholderText(), QStringLiteral("Fix the build"));
}

TEST(PaneStyleEditor, SavedAsDefaultLastsUntilTheStyleChanges) {
    test::TempHome home;
    const auto pane = terminalPane(PaneKind::shell, {QStringLiteral("ocean"), std::nullopt, 14.0});
    auto editor = std::make_unique<PaneStyleEditor>(pane);
    QPushButton* button = editor->defaultButton();
    EXPECT_EQ(button->text(), QStringLiteral("Use as Default for New Panes"));
    button->click();
    EXPECT_EQ(PaneStyle::newPaneDefault(), pane->style());
    EXPECT_EQ(button->text(), QStringLiteral("Saved as Default"));
    EXPECT_FALSE(button->isEnabled());

    pane->setName(QStringLiteral("renamed"));
    EXPECT_FALSE(button->isEnabled());

    // Showing the editor again starts unsaved, although nothing changed.
    editor = std::make_unique<PaneStyleEditor>(pane);
    EXPECT_EQ(editor->defaultButton()->text(), QStringLiteral("Use as Default for New Panes"));
    editor->defaultButton()->click();
    editor->sizeSlider()->setValue(1500);
    EXPECT_TRUE(editor->defaultButton()->isEnabled());
    EXPECT_EQ(editor->defaultButton()->text(), QStringLiteral("Use as Default for New Panes"));
    EXPECT_EQ(PaneStyle::newPaneDefault().fontSize, 14.0);
}

TEST(PaneStyleEditor, SwatchesAndPreviewFollowTheTheme) {
    QWidget window;
    const auto pane = terminalPane(PaneKind::shell);
    auto* editor = new PaneStyleEditor(pane, &window);
    ASSERT_EQ(editor->swatches().size(), PaneTheme::all().size());
    EXPECT_EQ(selectedSwatch(*editor)->theme().id, QStringLiteral("default"));

    // A click selects exactly its own theme.
    ThemeSwatch* third = editor->swatches().at(2);
    third->click();
    EXPECT_EQ(pane->style().theme, third->theme().id);
    EXPECT_EQ(selectedSwatch(*editor), third);
    EXPECT_EQ(third->accessibleName(), third->theme().name);

    // An unknown theme selects nothing and previews as Default.
    pane->setStyle({QStringLiteral("no-such-theme"), std::nullopt, std::nullopt});
    EXPECT_EQ(selectedSwatch(*editor), nullptr);
    for (bool dark : {false, true}) {
        WindowAppearance::setWindowAppearance(&window, dark);
        EXPECT_EQ(editor->preview()->background(), Theme::Terminal::background().resolve(dark));
    }

    // Default follows the window; a theme with its own background keeps its
    // own scheme whatever the window's appearance.
    for (bool dark : {false, true}) {
        WindowAppearance::setWindowAppearance(&window, dark);
        // The dimmed text follows the editor's palette, which the window
        // gives it only after the editor was made.
        EXPECT_EQ(editor->sizeStepper()->palette().color(QPalette::Text).lightness() > 128, dark);
        for (const PaneTheme& theme : PaneTheme::all()) {
            pane->setStyle({theme.id, std::nullopt, std::nullopt});
            const bool expected = theme.colorScheme() ? *theme.colorScheme() == PaneTheme::ColorScheme::dark : dark;
            EXPECT_EQ(editor->preview()->isDark(), expected) << theme.id.toStdString() << " in dark " << dark;
        }
    }
    pane->setStyle({QStringLiteral("paper"), std::nullopt, std::nullopt});
    EXPECT_FALSE(editor->preview()->isDark());

    // The block cursor is 0.6 by 1.2 of the size, unzoomed.
    pane->setStyle(PaneStyle::plainDefault());
    EXPECT_EQ(editor->preview()->cursorSize(), QSizeF(7.5, 15));
}

TEST(PaneStyleEditor, PromptLineNamesTheChatsFolder) {
    const auto chat = std::make_shared<ConsolePane>(
        ConsolePane::Content::ofChat(std::make_shared<QuietChat>(QStringLiteral("/Users/a/shop"))), PaneStyle{});
    EXPECT_EQ(PaneStyleEditor(chat).preview()->promptLine(), QStringLiteral("~/shop % claude"));
    const auto trailing = std::make_shared<ConsolePane>(
        ConsolePane::Content::ofChat(std::make_shared<QuietChat>(QStringLiteral("/Users/a/shop/"))), PaneStyle{});
    EXPECT_EQ(PaneStyleEditor(trailing).preview()->promptLine(), QStringLiteral("~/shop % claude"));
    EXPECT_EQ(PaneStyleEditor(terminalPane(PaneKind::claude)).preview()->promptLine(),
              QStringLiteral("~/project % claude"));
}
