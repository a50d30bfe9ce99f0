#include "ConsoleLayout.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kestro::test {
namespace {

struct PaneMoves : ConsoleTest, ::testing::WithParamInterface<ChangeCase> {};

TEST_P(PaneMoves, GiveTheExpectedLayout) {
    const ChangeCase& c = GetParam();
    build(panel, QString::fromUtf8(c.before));
    c.change(panel);
    EXPECT_EQ(picture(panel), QString::fromUtf8(c.after));
}

auto moving(const char* pane, const char* intoTabOf, qsizetype index) {
    return [=](TerminalPanel& p) {
        p.move(named(p, QString::fromUtf8(pane)), tabOf(p, QString::fromUtf8(intoTabOf)), index);
    };
}
auto merging(const char* tabOfPane, const char* intoTabOf, qsizetype index) {
    return [=](TerminalPanel& p) {
        p.merge(tabOf(p, QString::fromUtf8(tabOfPane)), tabOf(p, QString::fromUtf8(intoTabOf)), index);
    };
}
auto toNewTab(const char* pane, std::optional<qsizetype> index = std::nullopt) {
    return [=](TerminalPanel& p) { p.moveToNewGroup(named(p, QString::fromUtf8(pane)), index); };
}
auto movingTab(const char* tabOfPane, qsizetype index) {
    return [=](TerminalPanel& p) { p.moveGroup(tabOf(p, QString::fromUtf8(tabOfPane)), index); };
}

INSTANTIATE_TEST_SUITE_P(
    Move, PaneMoves,
    ::testing::Values(
        ChangeCase{"second of three to index 3", "a b c", moving("b", "a", 3), "[a c *b]"},
        ChangeCase{"second of three to index 2 stays", "a b c", moving("b", "a", 2), "[a *b c]"},
        ChangeCase{"second of three to index 0", "a b c", moving("b", "a", 0), "[*b a c]"},
        ChangeCase{"index 99 clamps to the end", "a b | x", moving("a", "x", 99), "*b | [x *a]"},
        ChangeCase{"index -5 clamps to the start", "a b | x", moving("b", "x", -5), "*a | [*b x]"},
        ChangeCase{"only pane of a tab into another", "a | x y", moving("a", "x", 1), "[x *a y]"},
        ChangeCase{"into a tab of another console", "a b", [](TerminalPanel& p) {
                       p.move(named(p, QStringLiteral("a")), std::make_shared<TerminalGroup>(), 0);
                   },
                   "[a *b]"},
        ChangeCase{"a pane in no tab", "a b", [](TerminalPanel& p) {
                       p.move(p.makePane(PaneKind::shell), p.activeGroup(), 0);
                   },
                   "[a *b]"}));

INSTANTIATE_TEST_SUITE_P(
    Merge, PaneMoves,
    ::testing::Values(
        ChangeCase{"keeps the source's focus", "a b | x y", steps(focusing("a"), merging("a", "x", 1)),
                   "[x *a b y]"},
        ChangeCase{"into itself", "a b | x y", merging("a", "b", 0), "a *b | [x *y]"},
        ChangeCase{"index past the end", "a | x y", merging("a", "x", 9), "[x y *a]"}));

INSTANTIATE_TEST_SUITE_P(
    NewTab, PaneMoves,
    ::testing::Values(
        ChangeCase{"one of two panes, no index", "a b | x", toNewTab("a"), "*b | *x | [*a]"},
        ChangeCase{"one of two panes at index 0", "a b | x", toNewTab("a", 0), "[*a] | *b | *x"},
        ChangeCase{"a pane alone moves its tab", "a | x", steps(focusing("x"), toNewTab("a")), "[*x] | *a"},
        ChangeCase{"first of three tabs to 2", "a | b | c", movingTab("a", 2), "*b | *a | [*c]"},
        ChangeCase{"first of three tabs to 3", "a | b | c", movingTab("a", 3), "*b | [*c] | *a"},
        ChangeCase{"first of three tabs to 99", "a | b | c", movingTab("a", 99), "*b | [*c] | *a"},
        ChangeCase{"first of three tabs to 1", "a | b | c", movingTab("a", 1), "*a | *b | [*c]"},
        ChangeCase{"first of three tabs to 0", "a | b | c", movingTab("a", 0), "*a | *b | [*c]"}));

using Rearranging = ConsoleTest;

TEST_F(Rearranging, MergeWithoutASourceFocusFocusesTheLastMergedPane) {
    build(panel, QStringLiteral("a b | x y"));
    const auto source = tabOf(panel, QStringLiteral("a"));
    source->setFocusedPaneID(std::nullopt);
    panel.markFocused(*named(panel, QStringLiteral("x")));
    panel.setActiveGroupID(source->id());
    panel.merge(source, tabOf(panel, QStringLiteral("x")), 1);
    EXPECT_EQ(picture(panel), QStringLiteral("[x a *b y]"));
}

TEST_F(Rearranging, MergeRefocusesTheSourcesFocusedPane) {
    build(panel, QStringLiteral("a b c | x y"));
    panel.markFocused(*named(panel, QStringLiteral("a")));
    panel.merge(tabOf(panel, QStringLiteral("a")), tabOf(panel, QStringLiteral("x")), 1);
    EXPECT_EQ(picture(panel), QStringLiteral("[x *a b c y]"));
}

TEST_F(Rearranging, MovesNeverStartOrEndSessions) {
    build(panel, QStringLiteral("a b | x"));
    QSignalSpy visible(&panel, &TerminalPanel::isVisibleChanged);
    panel.move(named(panel, QStringLiteral("x")), tabOf(panel, QStringLiteral("a")), 0);
    panel.moveToNewGroup(named(panel, QStringLiteral("b")));
    EXPECT_EQ(world.terminals.size(), 3);
    for (const auto& t : world.terminals)
        EXPECT_EQ(t->terminated, 0);
    EXPECT_EQ(visible.count(), 0);
}

} // namespace
} // namespace kestro::test
