#include "console/PaneTheme.h"
#include "console/views/ThemeSwatch.h"
#include "menubar/views/FooterSwitch.h"
#include "spaces/views/SpaceSettingsControls.h"

#include <QAccessible>
#include <QSignalSpy>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace kestro {
namespace {

// The checkable buttons whose click is what acts. A screen reader's
// toggle (its default action) or press must click them: a toggle that
// only flips the checked state shows a choice nothing acted on (the space
// settings button checked with no settings open, Launch at Login shown on
// while it is off).
TEST(ClickToggleAccessible, ToggleAndPressClickTheButton) {
    const std::function<std::unique_ptr<QAbstractButton>()> makers[] = {
        [] { return std::make_unique<SpaceSymbolButton>(QStringLiteral("star"), QSize(30, 30), 14, 6); },
        [] { return std::make_unique<FooterSwitch>(QStringLiteral("Launch at Login")); },
        [] { return std::make_unique<ThemeSwatch>(PaneTheme::all().first()); },
    };
    for (const auto& make : makers) {
        for (const bool press : {false, true}) {
            std::unique_ptr<QAbstractButton> button = make();
            SCOPED_TRACE(button->metaObject()->className());
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button.get());
            ASSERT_NE(node, nullptr);
            ASSERT_NE(node->actionInterface(), nullptr);
            EXPECT_EQ(node->role(), QAccessible::CheckBox);
            EXPECT_TRUE(node->state().checkable);
            const QStringList actions = node->actionInterface()->actionNames();
            ASSERT_FALSE(actions.isEmpty());
            EXPECT_EQ(actions.first(), QAccessibleActionInterface::toggleAction());

            QSignalSpy clicks(button.get(), &QAbstractButton::clicked);
            const bool checkedByClick = [&] {
                // What a click would leave: flipped, unless the button
                // leaves its state to its model.
                auto twin = make();
                twin->click();
                return twin->isChecked();
            }();
            node->actionInterface()->doAction(press ? QAccessibleActionInterface::pressAction()
                                                    : QAccessibleActionInterface::toggleAction());
            EXPECT_EQ(clicks.size(), 1);
            EXPECT_EQ(button->isChecked(), checkedByClick);
            EXPECT_EQ(node->state().checked, button->isChecked());
        }
    }
}

} // namespace
} // namespace kestro
