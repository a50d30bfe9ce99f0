#include "ConsoleLayout.h"

#include "console/TerminalStore.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace kestro::test {
namespace {

struct Layout : ConsoleTest {
    // The console rebuilt from its saved form, through the JSON of the file.
    std::unique_ptr<TerminalPanel> reopened(FakeWorld& into) {
        const auto decoded = PanelSnapshot::fromJsonBytes(panel.snapshot().toJsonBytes());
        EXPECT_TRUE(decoded.ok()) << decoded.error().toStdString();
        return std::make_unique<TerminalPanel>(kProject, decoded.value(), into.services());
    }
    static std::unique_ptr<TerminalPanel> restored(FakeWorld& into, const PanelSnapshot& layout) {
        return std::make_unique<TerminalPanel>(kProject, layout, into.services());
    }
};

TEST_F(Layout, RoundTripRestartsTheSameLayout) {
    TempHome home;
    const QString chatFolder = home.file(QStringLiteral("chats"));
    QDir().mkpath(chatFolder);

    panel.newTab(QStringLiteral("/srv/a"));
    auto shell = panel.activeGroup()->panes().first();
    shell->setName(QStringLiteral("build"));
    fakeTerminal(shell)->scrollback = QStringLiteral("$ make\nok");
    panel.addPane(PaneKind::claude);
    auto claude = panel.activeGroup()->focusedPane();
    panel.addGroup(PaneKind::chat, chatFolder);
    panel.activeGroup()->setName(QStringLiteral("talk"));
    panel.markFocused(*claude);
    panel.setEditorFraction(0.25);

    FakeWorld next;
    const auto again = reopened(next);
    EXPECT_EQ(picture(*again), QStringLiteral("[build *] | *"));
    EXPECT_TRUE(again->isVisible());
    EXPECT_FALSE(again->isParked());
    EXPECT_EQ(again->editorFraction(), 0.25);
    EXPECT_EQ(again->groups()[1]->name(), QStringLiteral("talk"));
    EXPECT_NE(again->groups()[0]->id(), panel.groups()[0]->id()) << "tabs and panes get new ids";

    ASSERT_EQ(next.terminals.size(), 2);
    EXPECT_EQ(next.terminals[0]->kind(), PaneKind::shell);
    EXPECT_EQ(next.terminals[0]->startedFrom->directory, QStringLiteral("/srv/a"));
    EXPECT_EQ(next.terminals[0]->startedFrom->scrollback, QStringLiteral("$ make\nok"));
    EXPECT_EQ(next.terminals[0]->project, kProject);
    EXPECT_EQ(next.terminals[1]->kind(), PaneKind::claude);
    EXPECT_EQ(next.terminals[1]->claudeSessionID(), fakeTerminal(claude)->claudeID);
    EXPECT_FALSE(next.terminals[1]->startedFrom->scrollback);
    ASSERT_EQ(next.chats.size(), 1);
    EXPECT_EQ(next.chats[0]->sessionID(), world.chats[0]->sessionID());
    EXPECT_EQ(next.chats[0]->folder(), chatFolder);

    next.terminals[1]->exit();
    EXPECT_EQ(again->groups()[0]->panes().size(), 1) << "restored sessions are wired to the console";
}

TEST_F(Layout, AClaudePaneWhoseAgentEndedIsSavedAsAShell) {
    panel.addGroup(PaneKind::claude);
    FakeTerminal* claude = world.terminals[0].get();
    claude->scrollback = QStringLiteral("bye");
    PaneSnapshot running = panel.snapshot().groups[0].panes[0];
    EXPECT_EQ(running.kind, PaneKind::claude);
    EXPECT_EQ(running.claudeSessionID, claude->claudeID);
    EXPECT_FALSE(running.scrollback);

    claude->agentRunning = false;
    PaneSnapshot ended = panel.snapshot().groups[0].panes[0];
    EXPECT_EQ(ended.kind, PaneKind::shell);
    EXPECT_FALSE(ended.claudeSessionID);
    EXPECT_EQ(ended.scrollback, QStringLiteral("bye"));
}

TEST_F(Layout, AnEmptyConsoleStaysHiddenAndParked) {
    panel.setVisible(true);
    const PanelSnapshot saved = panel.snapshot();
    EXPECT_TRUE(saved.groups.isEmpty());
    EXPECT_EQ(saved.activeGroupIndex, 0);
    FakeWorld next;
    const auto again = reopened(next);
    EXPECT_TRUE(again->groups().isEmpty());
    EXPECT_FALSE(again->activeGroupID());
    EXPECT_FALSE(again->isVisible());
    EXPECT_TRUE(again->isParked());
}

PaneSnapshot shellAt(const QString& name) {
    PaneSnapshot pane;
    pane.directory = QStringLiteral("/");
    pane.name = name;
    return pane;
}

PanelSnapshot layoutOf(const QList<QStringList>& tabs, int active, const QList<int>& focused = {}) {
    PanelSnapshot layout;
    layout.isVisible = true;
    layout.activeGroupIndex = active;
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        GroupSnapshot tab;
        for (const QString& name : tabs[i])
            tab.panes.append(shellAt(name));
        tab.focusedIndex = i < focused.size() ? focused[i] : 0;
        layout.groups.append(tab);
    }
    return layout;
}

TEST_F(Layout, IndicesOutOfRangeAreTolerated) {
    const QList<QStringList> tabs{{QStringLiteral("a")}, {QStringLiteral("b")}};
    for (const int active : {2, 7, -1}) {
        FakeWorld next;
        EXPECT_EQ(picture(*restored(next, layoutOf(tabs, active))), QStringLiteral("[*a] | *b")) << active;
    }
    FakeWorld next;
    EXPECT_EQ(picture(*restored(next, layoutOf({{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                                                {QStringLiteral("x"), QStringLiteral("y")}},
                                               1, {9, -4}))),
              QStringLiteral("a b *c | [*x y]"));
}

TEST_F(Layout, ChatPanesWithoutASessionAreDroppedWithTheirTab) {
    PanelSnapshot layout = layoutOf({{QStringLiteral("a")}, {}, {QStringLiteral("c")}, {QStringLiteral("d")}}, 2);
    PaneSnapshot lost;
    lost.kind = PaneKind::chat;
    lost.directory = kProject;
    layout.groups[1].panes.append(lost);
    PaneSnapshot upper;
    upper.kind = PaneKind::chat;
    upper.directory = QStringLiteral("/no/such/folder");
    upper.claudeSessionID = ClaudeSessionID::make();
    upper.name = QStringLiteral("chat");
    layout.groups[2].panes.append(upper);

    FakeWorld next;
    const auto again = restored(next, layout);
    EXPECT_EQ(picture(*again), QStringLiteral("*a | *c chat | [*d]")) << "the index now points one tab further";
    ASSERT_EQ(next.chats.size(), 1);
    EXPECT_EQ(next.chats[0]->sessionID(), *upper.claudeSessionID);
    EXPECT_EQ(next.chats[0]->folder(), kProject) << "a missing chat folder falls back to the project";
}

// Two agents must not share a session: a layout naming one session in two
// panes (by hand, or from an older version) restores it in the first only.
// A chat whose saved folder is now a file starts in the project.
TEST_F(Layout, OneAgentSessionInTwoPanesIsRestoredOnce) {
    TempHome home;
    const ClaudeSessionID shared = ClaudeSessionID::make();
    PanelSnapshot layout = layoutOf({{QStringLiteral("a")}, {QStringLiteral("b")}}, 0);
    auto agent = [&](PaneKind kind, const QString& name, const ClaudeSessionID& session) {
        PaneSnapshot pane;
        pane.kind = kind;
        pane.claudeSessionID = session;
        pane.directory = home.write(QStringLiteral("now-a-file"), "x");
        pane.name = name;
        return pane;
    };
    layout.groups[0].panes.append(agent(PaneKind::claude, QStringLiteral("agent"), shared));
    layout.groups[1].panes.append(agent(PaneKind::claude, QStringLiteral("again"), shared));
    layout.groups[1].panes.append(agent(PaneKind::chat, QStringLiteral("chat"), shared));
    layout.groups[1].panes.append(agent(PaneKind::chat, QStringLiteral("other"), ClaudeSessionID::make()));

    FakeWorld next;
    const auto again = restored(next, layout);
    EXPECT_EQ(picture(*again), QStringLiteral("[*a agent] | *b other"));
    ASSERT_EQ(next.chats.size(), 1);
    EXPECT_EQ(next.chats[0]->folder(), kProject);
}

TEST_F(Layout, StylesAreSavedUnlessPlainAndRestoredToTheTerminal) {
    panel.addGroup(PaneKind::shell);
    panel.addPane(PaneKind::shell);
    auto styled = panel.activeGroup()->panes().first();
    auto plain = panel.activeGroup()->panes().last();
    EXPECT_EQ(fakeTerminal(styled)->style(), world.newPaneStyle) << "a new pane gets the default for new panes";
    plain->setStyle(PaneStyle::plainDefault());
    const QJsonObject saved = panel.snapshot().toJson();
    const QJsonArray panes = saved[QStringLiteral("groups")][0][QStringLiteral("panes")].toArray();
    EXPECT_EQ(panes[0][QStringLiteral("style")][QStringLiteral("theme")].toString(), QStringLiteral("ocean"));
    EXPECT_EQ(panes[0][QStringLiteral("style")][QStringLiteral("fontSize")].toDouble(), 14.0);
    EXPECT_FALSE(panes[1].toObject().contains(QStringLiteral("style")));

    FakeWorld next;
    next.newPaneStyle = PaneStyle{QStringLiteral("paper"), QStringLiteral("Iosevka"), std::nullopt};
    const auto again = reopened(next);
    EXPECT_EQ(again->groups()[0]->panes()[0]->style(), world.newPaneStyle);
    EXPECT_EQ(next.terminals[0]->style(), world.newPaneStyle);
    EXPECT_EQ(again->groups()[0]->panes()[1]->style(), PaneStyle::plainDefault())
        << "no style means the plain default, not the user's default for new panes";

    const int pushed = fakeTerminal(styled)->stylesPushed;
    styled->setStyle(styled->style());
    EXPECT_EQ(fakeTerminal(styled)->stylesPushed, pushed) << "an equal style does not touch the view";
}

TEST_F(Layout, AConsoleThatCannotMakeChatsLeavesThemOut) {
    ConsoleServices services = world.services();
    services.makeChat = nullptr;
    TerminalPanel bare(kProject, std::nullopt, services);
    bare.addPane(PaneKind::chat);
    EXPECT_TRUE(bare.groups().isEmpty());
    bare.addGroup(PaneKind::claude);
    bare.addPane(PaneKind::chat);
    bare.adoptChats({ClaudeSessionID::make()});
    EXPECT_EQ(bare.groups().size(), 1);
    EXPECT_EQ(bare.groups()[0]->panes().size(), 1);
    const auto claude = bare.groups()[0]->panes()[0];
    bare.toggleView(claude);
    EXPECT_FALSE(claude->isSwapping());
    EXPECT_EQ(world.terminals[0]->endedClaude, 0);

    PanelSnapshot layout;
    GroupSnapshot tab;
    PaneSnapshot chat;
    chat.kind = PaneKind::chat;
    chat.claudeSessionID = ClaudeSessionID::make();
    chat.directory = kProject;
    tab.panes.append(chat);
    layout.groups.append(tab);
    EXPECT_TRUE(TerminalPanel(kProject, layout, services).groups().isEmpty());
}

TEST_F(Layout, EmptyNamesAreNotStored) {
    build(panel, QStringLiteral("a"));
    panel.activeGroup()->panes().first()->setName(QString());
    panel.activeGroup()->setName(QString());
    const PanelSnapshot saved = panel.snapshot();
    EXPECT_FALSE(saved.groups[0].name);
    EXPECT_FALSE(saved.groups[0].panes[0].name);
}

TEST_F(Layout, AdoptChatsOpensOnlySessionsNotShown) {
    panel.addGroup(PaneKind::chat);
    panel.addPane(PaneKind::claude);
    const ClaudeSessionID chatSession = world.chats[0]->sessionID();
    const ClaudeSessionID claudeSession = *ClaudeSessionID::parse(world.terminals[0]->claudeID->storedForm());
    const QString before = picture(panel);

    panel.setVisible(false);
    panel.park();
    panel.adoptChats({});
    panel.adoptChats({chatSession, claudeSession});
    EXPECT_EQ(picture(panel), before);
    EXPECT_FALSE(panel.isVisible());

    const ClaudeSessionID one = ClaudeSessionID::make();
    const ClaudeSessionID two = ClaudeSessionID::make();
    panel.adoptChats({one, two, one});
    ASSERT_EQ(panel.groups().size(), 3);
    ASSERT_EQ(world.chats.size(), 3);
    EXPECT_EQ(world.chats[1]->sessionID(), one);
    EXPECT_EQ(world.chats[1]->folder(), kProject);
    EXPECT_EQ(world.chats[2]->sessionID(), two);
    EXPECT_EQ(panel.activeGroupID(), panel.groups()[2]->id());
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(panel.isParked());
}

TEST_F(Layout, ResumeClaudeFocusesTheShownSessionOrOpensATerminal) {
    panel.addGroup(PaneKind::chat);
    const ClaudeSessionID shown = world.chats[0]->sessionID();
    panel.addPane(PaneKind::shell);
    panel.resumeClaude(shown);
    EXPECT_EQ(panel.activeGroup()->focusedPane()->chat(), world.chats[0].get());
    EXPECT_EQ(world.terminals.size(), 1) << "nothing is created";
    EXPECT_TRUE(panel.isVisible());

    const ClaudeSessionID unknown = ClaudeSessionID::make();
    panel.resumeClaude(unknown);
    ASSERT_EQ(world.terminals.size(), 2);
    EXPECT_EQ(world.terminals[1]->kind(), PaneKind::claude);
    EXPECT_EQ(world.terminals[1]->claudeSessionID(), unknown);
    EXPECT_EQ(world.terminals[1]->startedFrom->directory, kProject);
    EXPECT_EQ(panel.activeGroup()->panes()[1]->terminal(), world.terminals[1].get())
        << "right of the focused chat pane";

    FakeWorld other;
    TerminalPanel empty(kProject, std::nullopt, other.services());
    empty.resumeClaude(unknown);
    ASSERT_EQ(empty.groups().size(), 1);
    EXPECT_TRUE(empty.isVisible());
    EXPECT_EQ(other.terminals[0]->claudeSessionID(), unknown);
}

} // namespace
} // namespace kestro::test
