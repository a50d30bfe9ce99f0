#include "ConsoleLayout.h"

#include "platform/Uuid.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kestro::test {
namespace {

using Console = ConsoleTest;

struct ConsoleChange : Console, ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ConsoleChange, GivesTheExpectedLayout) {
    const ChangeCase& c = GetParam();
    build(panel, QString::fromUtf8(c.before));
    c.change(panel);
    EXPECT_EQ(picture(panel), QString::fromUtf8(c.after));
}

INSTANTIATE_TEST_SUITE_P(
    RemoveAndFocus, ConsoleChange,
    ::testing::Values(
        ChangeCase{"last pane of a tab that is not active", "a | b | c", removing("a"), "*b | [*c]"},
        ChangeCase{"last pane of the active middle tab", "a | b | c", steps(focusing("b"), removing("b")),
                   "*a | [*c]"},
        ChangeCase{"last pane of the active last tab", "a | b | c", removing("c"), "*a | [*b]"},
        ChangeCase{"focused first pane", "a b c", steps(focusing("a"), removing("a")), "[*b c]"},
        ChangeCase{"focused third pane", "a b c", removing("c"), "[a *b]"},
        ChangeCase{"unfocused pane keeps the focus", "a b c", steps(focusing("b"), removing("c")), "[a *b]"},
        ChangeCase{"a pane of another tab", "a | b", focusing("a"), "[*a] | *b"},
        ChangeCase{"closing the focused pane", "a b | c", [](TerminalPanel& p) { p.closeFocused(); },
                   "[a *b]"}));

INSTANTIATE_TEST_SUITE_P(
    Insert, ConsoleChange,
    ::testing::Values(
        ChangeCase{"negative index", "a b",
                   [](TerminalPanel& p) {
                       auto pane = p.makePane(PaneKind::shell);
                       pane->setName(QStringLiteral("n"));
                       p.activeGroup()->insert(pane, -3);
                   },
                   "[*n a b]"},
        ChangeCase{"past the end", "a b",
                   [](TerminalPanel& p) {
                       auto pane = p.makePane(PaneKind::shell);
                       pane->setName(QStringLiteral("n"));
                       p.activeGroup()->insert(pane, 9);
                   },
                   "[a b *n]"},
        ChangeCase{"add pane right of the first of three", "a b c",
                   [](TerminalPanel& p) {
                       p.markFocused(*named(p, QStringLiteral("a")));
                       p.addPane(PaneKind::shell);
                       p.activeGroup()->focusedPane()->setName(QStringLiteral("n"));
                   },
                   "[a *n b c]"},
        ChangeCase{"add pane with a focus naming no pane", "a b c",
                   [](TerminalPanel& p) {
                       p.activeGroup()->setFocusedPaneID(QUuid::createUuid());
                       p.addPane(PaneKind::shell);
                       p.activeGroup()->focusedPane()->setName(QStringLiteral("n"));
                   },
                   "[a b c *n]"},
        ChangeCase{"add pane with an active id naming no tab", "a | b",
                   [](TerminalPanel& p) {
                       p.setActiveGroupID(QUuid::createUuid());
                       p.addPane(PaneKind::shell);
                       p.activeGroup()->focusedPane()->setName(QStringLiteral("n"));
                   },
                   "*a | *b | [*n]"}));

INSTANTIATE_TEST_SUITE_P(
    Cycling, ConsoleChange,
    ::testing::Values(ChangeCase{"forward from the last tab wraps", "a | b | c",
                                 [](TerminalPanel& p) { p.cycle(true); }, "[*a] | *b | *c"},
                      ChangeCase{"backward from the first tab wraps", "a | b | c",
                                 steps(focusing("a"), [](TerminalPanel& p) { p.cycle(false); }),
                                 "*a | *b | [*c]"},
                      ChangeCase{"backward from the first of three panes", "a b c",
                                 steps(focusing("a"), [](TerminalPanel& p) { p.cycle(false); }), "[a b *c]"},
                      ChangeCase{"forward through panes", "a b c",
                                 steps(focusing("a"), [](TerminalPanel& p) { p.cycle(true); }), "[a *b c]"},
                      ChangeCase{"one pane", "a", [](TerminalPanel& p) { p.cycle(true); }, "[*a]"},
                      ChangeCase{"active id naming no tab", "a | b",
                                 [](TerminalPanel& p) {
                                     p.setActiveGroupID(QUuid::createUuid());
                                     p.cycle(true);
                                 },
                                 "*a | *b"},
                      ChangeCase{"focus naming no pane", "a b",
                                 [](TerminalPanel& p) {
                                     p.activeGroup()->setFocusedPaneID(QUuid::createUuid());
                                     p.cycle(true);
                                 },
                                 "[a b]"}));

TEST_F(Console, ClosingTheOnlyPaneHidesTheConsole) {
    build(panel, QStringLiteral("a"));
    panel.show();
    ASSERT_TRUE(panel.isVisible());
    panel.closePane(named(panel, QStringLiteral("a")));
    EXPECT_TRUE(panel.groups().isEmpty());
    EXPECT_FALSE(panel.activeGroupID());
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(panel.isParked());
    EXPECT_EQ(world.terminals.first()->terminated, 1);
}

TEST_F(Console, AShellsExitReportAfterCloseChangesNothing) {
    build(panel, QStringLiteral("a b"));
    auto a = named(panel, QStringLiteral("a"));
    FakeTerminal* shell = fakeTerminal(a);
    panel.closePane(a);
    EXPECT_EQ(shell->terminated, 1);
    const QString before = picture(panel);
    shell->exit();
    EXPECT_EQ(picture(panel), before);
}

TEST_F(Console, AShellThatEndsByItselfTakesItsPaneAway) {
    build(panel, QStringLiteral("a b"));
    fakeTerminal(named(panel, QStringLiteral("b")))->exit();
    EXPECT_EQ(picture(panel), QStringLiteral("[*a]"));
}

TEST_F(Console, AClickIntoATerminalMarksItsPaneFocused) {
    build(panel, QStringLiteral("a | b"));
    fakeTerminal(named(panel, QStringLiteral("a")))->onFocus();
    EXPECT_EQ(picture(panel), QStringLiteral("[*a] | *b"));
}

TEST_F(Console, ClosingATabEndsEveryPaneBeforeTakingOneOut) {
    build(panel, QStringLiteral("x"));
    panel.addPane(PaneKind::chat);
    panel.addPane(PaneKind::shell);
    panel.addPane(PaneKind::shell);
    const auto tab = panel.activeGroup();
    auto chat = world.chats.first();
    auto first = world.terminals[1];
    auto second = world.terminals[2];
    bool allEndedFirst = true;
    QObject::connect(tab.get(), &TerminalGroup::panesChanged, [&] {
        allEndedFirst = allEndedFirst && chat->stopped == 1 && first->terminated == 1 && second->terminated == 1;
    });
    panel.close(tab);
    EXPECT_TRUE(allEndedFirst);
    EXPECT_TRUE(panel.groups().isEmpty());
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(Console, NewTabInAnotherFolderKeepsTheProject) {
    panel.newTab(QStringLiteral("/tmp/elsewhere"));
    ASSERT_EQ(world.terminals.size(), 1);
    EXPECT_EQ(world.terminals[0]->startDirectory(), QStringLiteral("/tmp/elsewhere"));
    EXPECT_EQ(world.terminals[0]->project, kProject);
    EXPECT_EQ(world.terminals[0]->kind(), PaneKind::shell);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(panel.isParked());
    ASSERT_TRUE(panel.activeGroup());
    EXPECT_EQ(panel.activeGroup()->focusedPane()->terminal(), world.terminals[0].get());
}

TEST_F(Console, MarkFocusedOfAPaneInNoTabChangesNothing) {
    build(panel, QStringLiteral("a"));
    auto stray = panel.makePane(PaneKind::shell);
    const auto active = panel.activeGroupID();
    EXPECT_FALSE(panel.markFocused(*stray));
    EXPECT_EQ(panel.activeGroupID(), active);
    panel.remove(stray);
    EXPECT_EQ(picture(panel), QStringLiteral("[*a]"));
}

TEST_F(Console, FocusIsAnIntentForOnePaneAtATime) {
    build(panel, QStringLiteral("a | b"));
    panel.addPane(PaneKind::chat);
    settle();
    auto a = named(panel, QStringLiteral("a"));
    auto b = named(panel, QStringLiteral("b"));
    FocusIntent& intentOfA = fakeTerminal(a)->focusIntent();
    QSignalSpy requests(&intentOfA, &FocusIntent::requested);

    panel.focus(a);
    EXPECT_TRUE(intentOfA.isPending());
    EXPECT_EQ(requests.count(), 1);
    EXPECT_EQ(panel.activeGroup()->focusedPaneID(), a->id());

    panel.focus(b);
    EXPECT_FALSE(intentOfA.isPending()) << "withdrawn from the pane that had it";
    EXPECT_TRUE(fakeTerminal(b)->focusIntent().isPending());

    auto chatPane = panel.activeGroup()->panes().last();
    panel.focus(chatPane);
    EXPECT_TRUE(fakeChat(chatPane)->focusIntent().isPending());
    EXPECT_FALSE(fakeTerminal(b)->focusIntent().isPending());
}

TEST_F(Console, TitlesAndLabels) {
    panel.addGroup(PaneKind::shell);
    panel.addPane(PaneKind::claude);
    panel.addPane(PaneKind::shell);
    const auto tab = panel.activeGroup();
    EXPECT_EQ(tab->title(), QStringLiteral("zsh + Claude"));

    tab->setName(QStringLiteral("  \t "));
    EXPECT_EQ(tab->title(), QStringLiteral("zsh + Claude"));
    tab->setName(QStringLiteral(" tests "));
    EXPECT_EQ(tab->title(), QStringLiteral("tests"));

    const auto shell = tab->panes().first();
    QSignalSpy titleSpy(tab.get(), &TerminalGroup::titleChanged);
    fakeTerminal(shell)->setTitle(QStringLiteral("vim"));
    EXPECT_EQ(shell->label(), QStringLiteral("vim"));
    EXPECT_EQ(titleSpy.count(), 1);
    shell->setName(QStringLiteral(" build "));
    EXPECT_EQ(shell->label(), QStringLiteral("build"));
    EXPECT_FALSE(shell->claudeSessionID());

    const auto claude = tab->panes()[1];
    EXPECT_EQ(claude->label(), QStringLiteral("Claude"));
    EXPECT_EQ(claude->claudeSessionID(), fakeTerminal(claude)->claudeID);
    EXPECT_EQ(claude->paneKey(), fakeTerminal(claude)->claudeID->key());
    EXPECT_EQ(shell->paneKey(), Uuid::lowercase(fakeTerminal(shell)->id()));
    EXPECT_TRUE(tab->containsClaude());
    EXPECT_EQ(TerminalGroup().title(), QString());
}

TEST_F(Console, ShowOnAnEmptyConsoleOpensAClaudePane) {
    QSignalSpy visibleSpy(&panel, &TerminalPanel::isVisibleChanged);
    panel.show();
    ASSERT_EQ(panel.groups().size(), 1);
    ASSERT_EQ(world.terminals.size(), 1);
    EXPECT_EQ(world.terminals[0]->kind(), PaneKind::claude);
    EXPECT_TRUE(world.terminals[0]->focusIntent().isPending());
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(panel.isParked());
    EXPECT_EQ(visibleSpy.count(), 1);

    settle();
    world.terminals[0]->focusIntent().clear(); // carried out by its view
    panel.show();
    EXPECT_EQ(panel.groups().size(), 1);
    EXPECT_EQ(visibleSpy.count(), 1) << "showing a shown console sends no change";
    EXPECT_TRUE(world.terminals[0]->focusIntent().isPending()) << "but focuses the pane again";
}

TEST_F(Console, HideParksAndHidesTheViews) {
    build(panel, QStringLiteral("a | b"));
    panel.toggleMaximized();
    ASSERT_TRUE(panel.isVisible());
    ASSERT_TRUE(panel.isMaximized());
    world.terminals[1]->setKeyboardFocus(true);
    panel.hide();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(panel.isParked());
    EXPECT_FALSE(panel.isMaximized());
    EXPECT_EQ(world.editorFocused, 1);
    EXPECT_EQ(world.focusCleared, 1);
    for (const auto& t : world.terminals)
        EXPECT_TRUE(t->isViewHidden());

    panel.show();
    EXPECT_FALSE(panel.isParked());
    EXPECT_FALSE(panel.isMaximized()) << "the next show is at normal height";
    for (const auto& t : world.terminals)
        EXPECT_FALSE(t->isViewHidden());
}

TEST_F(Console, HideLeavesOtherFocusAlone) {
    build(panel, QStringLiteral("a"));
    panel.show();
    panel.hide();
    EXPECT_EQ(world.focusCleared, 0);
    world.composerFocus = true;
    panel.show();
    panel.hide();
    EXPECT_EQ(world.focusCleared, 1);
}

TEST_F(Console, ShowBeforeTheParkingStepCancelsIt) {
    world.reduceMotion = false;
    std::function<void()> parking;
    ConsoleServices services = world.services();
    services.motionInFlight = [] { return true; };
    services.whenMotionEnds = [&](std::function<void()> step) { parking = std::move(step); };
    TerminalPanel held(kProject, std::nullopt, services);
    build(held, QStringLiteral("a"));
    held.toggleMaximized();
    held.hide();
    EXPECT_FALSE(held.isVisible());
    EXPECT_FALSE(held.isParked()) << "hiding, not parked yet";
    EXPECT_TRUE(held.isMaximized());
    held.show();
    ASSERT_TRUE(parking);
    parking();
    EXPECT_TRUE(held.isVisible());
    EXPECT_FALSE(held.isParked());
    EXPECT_TRUE(held.isMaximized());
}

TEST_F(Console, ToggleMaximizedOnAHiddenConsoleShowsItFullHeight) {
    panel.toggleMaximized();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(panel.isMaximized());
    EXPECT_EQ(panel.groups().size(), 1);
    panel.toggleMaximized();
    EXPECT_FALSE(panel.isMaximized());
    EXPECT_EQ(world.editorFocused, 1);
}

} // namespace
} // namespace kestro::test
