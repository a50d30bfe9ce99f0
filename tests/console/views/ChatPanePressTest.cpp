// Chat panes in a shown console: a press anywhere in one focuses it without
// taking the press from the widget under the pointer; the title row's style
// button opens the style editor's popup.
#include "console/ConsolePane.h"
#include "console/PaneChat.h"
#include "console/PaneTheme.h"
#include "console/QuietPanes.h"
#include "console/TerminalGroup.h"
#include "console/TerminalPanel.h"
#include "console/views/ChatPaneContent.h"
#include "console/views/ConsoleColors.h"
#include "console/views/PaneStyleEditor.h"
#include "console/views/PaneStylePopover.h"
#include "console/views/PaneTitleRow.h"
#include "console/views/PaneView.h"
#include "console/views/TerminalPanelView.h"
#include "kit/FollowFocusIntent.h"
#include "kit/SymbolButton.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// A console of one tab holding two chat panes, each showing a text field,
// in a window of its own. With `followIntent` the field follows its chat's
// focus intent, as the application's composer does.
struct ChatConsole {
    test::TempHome home;
    TerminalPanel panel{home.path(), std::nullopt, test::quietServices()};
    QWidget window;
    TerminalPanelView* view = nullptr;

    explicit ChatConsole(bool followIntent = false) {
        ChatPaneContent::setMaker([followIntent](PaneChat& chat, QWidget* parent) {
            auto* box = new QWidget(parent);
            box->setContextMenuPolicy(Qt::PreventContextMenu);
            auto* layout = new QVBoxLayout(box);
            layout->addStretch(1);
            auto* field = new QLineEdit(QStringLiteral("hello world"), box);
            field->setObjectName(QStringLiteral("field"));
            layout->addWidget(field);
            if (followIntent)
                followFocusIntent(field, chat.focusIntent());
            return box;
        });
        panel.addGroup(PaneKind::chat);
        panel.addPane(PaneKind::chat);
        panel.setVisible(true);
        view = new TerminalPanelView(panel, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(760, 460);
        window.show();
    }
    ~ChatConsole() { ChatPaneContent::setMaker({}); }


    TerminalGroup& group() { return *panel.activeGroup(); }
    const std::shared_ptr<ConsolePane>& pane(int i) { return group().panes().at(i); }
    QLineEdit* field(int i) { return view->paneView(pane(i)->id())->findChild<QLineEdit*>(QStringLiteral("field")); }

    // A press and release through the window, as the window system delivers it.
    static void click(QWidget* target, Qt::MouseButton button, QPoint at) {
        QWidget* top = target->window();
        QTest::mouseClick(top->windowHandle(), button, {}, target->mapTo(top, at));
    }
};

} // namespace

TEST(ChatPanePress, PressInAChatPaneFocusesItAndStillReachesTheField) {
    ChatConsole console;
    ASSERT_TRUE(test::waitActive(&console.window));
    ASSERT_EQ(console.group().panes().size(), 2);
    ASSERT_EQ(console.group().focusedPaneID(), console.pane(1)->id());
    QLineEdit* first = console.field(0);
    ASSERT_TRUE(first);

    // A left press on the first pane's field: the pane is focused, and the
    // field takes the keyboard focus and the caret where it was pressed.
    first->setCursorPosition(0);
    ChatConsole::click(first, Qt::LeftButton, QPoint(first->width() - 4, first->height() / 2));
    EXPECT_EQ(console.group().focusedPaneID(), console.pane(0)->id());
    EXPECT_TRUE(test::waitFor([&] { return first->hasFocus(); }, 20000));
    EXPECT_EQ(first->cursorPosition(), first->text().size());

    // A middle press in the second pane leaves the focus where it is; a
    // right press moves it.
    QLineEdit* second = console.field(1);
    ChatConsole::click(second, Qt::MiddleButton, second->rect().center());
    EXPECT_EQ(console.group().focusedPaneID(), console.pane(0)->id());
    ChatConsole::click(second->parentWidget(), Qt::RightButton, QPoint(5, 5));
    EXPECT_EQ(console.group().focusedPaneID(), console.pane(1)->id());

    // A press in another window at the same place reaches no catcher.
    QWidget other;
    other.resize(console.window.size());
    other.move(console.window.pos());
    other.show();
    ASSERT_TRUE(test::waitExposed(&other));
    const QPoint overFirst = first->mapTo(&console.window, first->rect().center());
    QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, overFirst);
    EXPECT_EQ(console.group().focusedPaneID(), console.pane(1)->id());
}

TEST(ChatPanePress, StyleButtonOpensTheEditorUntilThePopupCloses) {
    ChatConsole console;
    ASSERT_TRUE(test::waitExposed(&console.window));
    const auto pane = console.pane(0);
    PaneTitleRow* row = console.view->paneView(pane->id())->titleRow();
    row->styleButton()->click();
    EXPECT_TRUE(pane->isEditingStyle());
    ASSERT_TRUE(test::waitFor([&] { return row->stylePopover() && row->stylePopover()->isVisible(); }, 20000));
    PaneStylePopover* popover = row->stylePopover();
    // Below the row, centred on it.
    const QRect rowOnScreen(row->mapToGlobal(QPoint(0, 0)), row->size());
    EXPECT_GE(popover->geometry().top(), rowOnScreen.bottom());
    EXPECT_NEAR(popover->geometry().center().x(), rowOnScreen.center().x(), 2);
    QTest::keyClicks(popover->editor()->nameField(), QStringLiteral("notes"));
    EXPECT_EQ(pane->name(), QStringLiteral("notes"));

    // Closing the popup ends the editing and keeps the change.
    popover->close();
    EXPECT_FALSE(pane->isEditingStyle());
    EXPECT_TRUE(test::waitFor([&] { return !row->stylePopover(); }, 20000));
    EXPECT_EQ(pane->name(), QStringLiteral("notes"));

    // Ending the editing elsewhere closes it.
    pane->setEditingStyle(true);
    ASSERT_TRUE(test::waitFor([&] { return row->stylePopover() != nullptr; }, 20000));
    pane->setEditingStyle(false);
    EXPECT_TRUE(test::waitFor([&] { return !row->stylePopover(); }, 20000));
}

TEST(ChatPanePress, ChatContentGetsThePanesSurface) {
    ChatConsole console;
    const auto pane = console.pane(0);
    QWidget* content = console.field(0)->parentWidget();
    const auto surface = [&] { return ChatSurface::of(content); };
    ASSERT_TRUE(surface().has_value());
    EXPECT_EQ(surface()->scale, 1.0);
    EXPECT_EQ(surface()->zoom, Zoom::Area::terminal);
    pane->setStyle({QStringLiteral("paper"), std::nullopt, 15.0});
    EXPECT_DOUBLE_EQ(surface()->scale, 1.2);
    EXPECT_EQ(surface()->background, ConsoleColors::background(PaneTheme::named(QStringLiteral("paper"))));
}

// The console's focus of a chat pane puts the keyboard in that pane's
// composer and in no other; stated while the console is out of sight, it
// is carried out when the console shows.
TEST(ChatPanePress, FocusingAChatPaneGivesItsComposerTheKeyboard) {
    ChatConsole console(true);
    ASSERT_TRUE(test::waitActive(&console.window));
    for (const int i : {0, 1, 0}) {
        console.panel.focus(console.pane(i));
        ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == console.field(i); }, 20000)) << i;
        EXPECT_FALSE(console.field(1 - i)->hasFocus()) << i;
    }

    console.window.hide();
    console.panel.focus(console.pane(1));
    EXPECT_EQ(console.window.focusWidget(), console.field(0));
    console.window.show();
    // The window's focus widget is where its keys go once it is active.
    EXPECT_TRUE(test::waitFor([&] { return console.window.focusWidget() == console.field(1); }, 20000));
}
