#include "ConsoleLayout.h"


#include <QCoreApplication>

#include <gtest/gtest.h>

namespace kestro::test {
namespace {

using FormSwap = ConsoleTest;

TEST_F(FormSwap, APlainShellPaneDoesNotSwap) {
    build(panel, QStringLiteral("a"));
    auto pane = named(panel, QStringLiteral("a"));
    panel.toggleView(pane);
    EXPECT_FALSE(pane->isSwapping());
    EXPECT_EQ(pane->terminal(), world.terminals[0].get());
    EXPECT_EQ(world.terminals[0]->endedClaude, 0);
}

TEST_F(FormSwap, TerminalToChatKeepsThePaneAndItsSession) {
    build(panel, QStringLiteral("a"));
    panel.addPane(PaneKind::claude);
    panel.addPane(PaneKind::shell);
    auto pane = panel.activeGroup()->panes()[1];
    pane->setName(QStringLiteral("agent"));
    const QUuid id = pane->id();
    auto terminal = world.terminals[1];
    terminal->m_start = QStringLiteral("/srv/work");
    terminal->holdEnd = true;

    panel.toggleView(pane);
    EXPECT_TRUE(pane->isSwapping());
    terminal->exit(); // the shell ends while the agent is being ended
    EXPECT_EQ(panel.activeGroup()->panes().size(), 3) << "the pane stays while it swaps";
    Q_EMIT terminal->released();
    settle();

    EXPECT_FALSE(pane->isSwapping());
    ASSERT_TRUE(pane->chat());
    EXPECT_EQ(pane->id(), id);
    EXPECT_EQ(pane->name(), QStringLiteral("agent"));
    EXPECT_EQ(panel.activeGroup()->panes()[1], pane);
    EXPECT_EQ(pane->chat()->sessionID(), *terminal->claudeID);
    EXPECT_EQ(pane->chat()->folder(), QStringLiteral("/srv/work"));
    EXPECT_EQ(terminal->endedClaude, 1);
    EXPECT_EQ(terminal->terminated, 1);
    EXPECT_EQ(world.attentionCleared, QStringList{terminal->claudeID->key()});
}

TEST_F(FormSwap, ChatToTerminalResumesTheSessionInTheChatsFolder) {
    panel.addGroup(PaneKind::chat, QStringLiteral("/srv/chat"));
    auto pane = panel.activeGroup()->panes().first();
    const PaneStyle style{QStringLiteral("forest"), std::nullopt, 11.0};
    pane->setStyle(style);
    auto chat = world.chats[0];
    panel.toggleView(pane);
    EXPECT_EQ(chat->stopped, 1);
    ASSERT_TRUE(pane->terminal());
    ASSERT_EQ(world.terminals.size(), 1);
    auto terminal = world.terminals[0];
    EXPECT_EQ(terminal->kind(), PaneKind::claude);
    EXPECT_EQ(terminal->claudeSessionID(), chat->sessionID());
    EXPECT_EQ(terminal->startedFrom->directory, QStringLiteral("/srv/chat"));
    EXPECT_FALSE(terminal->startedFrom->scrollback);
    EXPECT_EQ(terminal->project, kProject);
    EXPECT_EQ(pane->style(), style);
    EXPECT_EQ(terminal->style(), style) << "the kept style reaches the new terminal";
    terminal->exit();
    EXPECT_TRUE(panel.groups().isEmpty()) << "the new session is wired to the console";
}

TEST_F(FormSwap, ASecondRequestWhileSwappingIsIgnored) {
    panel.addGroup(PaneKind::claude);
    auto pane = panel.activeGroup()->panes().first();
    world.terminals[0]->holdEnd = true;
    panel.toggleView(pane);
    panel.toggleView(pane);
    Q_EMIT world.terminals[0]->released();
    settle();
    EXPECT_EQ(world.terminals[0]->endedClaude, 1);
    EXPECT_EQ(world.chats.size(), 1);
    EXPECT_TRUE(pane->chat());
}

TEST_F(FormSwap, ClosingThePaneMeanwhileDiscardsTheNewForm) {
    build(panel, QStringLiteral("a"));
    panel.addPane(PaneKind::chat);
    auto pane = panel.activeGroup()->focusedPane();
    world.chats[0]->holdEnd = true;
    panel.toggleView(pane);
    panel.closePane(pane);
    Q_EMIT world.chats[0]->released();
    settle();
    ASSERT_EQ(world.terminals.size(), 2);
    EXPECT_EQ(world.terminals[1]->terminated, 1);
    EXPECT_FALSE(panel.pane(pane->id()));

    panel.addPane(PaneKind::claude);
    pane = panel.activeGroup()->focusedPane();
    world.terminals[2]->holdEnd = true;
    panel.toggleView(pane);
    panel.closePane(pane);
    Q_EMIT world.terminals[2]->released();
    settle();
    ASSERT_EQ(world.chats.size(), 2);
    EXPECT_EQ(world.chats[1]->stopped, 1);
    EXPECT_EQ(picture(panel), QStringLiteral("[*a]"));
}

TEST_F(FormSwap, OnlyTheFocusedPaneTakesTheFocus) {
    panel.addGroup(PaneKind::chat);
    panel.addPane(PaneKind::chat);
    settle();
    auto unfocused = panel.activeGroup()->panes().first();
    auto focused = panel.activeGroup()->panes().last();
    panel.toggleView(unfocused);
    panel.toggleView(focused);
    settle();
    ASSERT_EQ(world.terminals.size(), 2);
    EXPECT_FALSE(world.terminals[0]->focusIntent().isPending());
    EXPECT_TRUE(world.terminals[1]->focusIntent().isPending());
}

} // namespace
} // namespace kestro::test
