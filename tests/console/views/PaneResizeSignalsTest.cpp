// What a shell in a pane hears of the layout: one window-size change per
// settled layout, and none at all when its pane is restored or added.
#include "console/PanelSnapshot.h"
#include "console/RealShell.h"
#include "console/TerminalGroup.h"
#include "console/TerminalPanel.h"
#include "console/TerminalSession.h"
#include "console/views/KestroTerminalView.h"
#include "console/views/TerminalPanelView.h"
#include "kit/Motion.h"
#include "platform/Appearance.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"

#include <QDir>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

namespace kestro {
namespace {

using namespace test;

constexpr int kCountingWait = 30000;

TerminalSession& sessionOf(const TerminalPanel::PanePtr& pane) { return *static_cast<TerminalSession*>(pane->terminal()); }

// Login shells that note each window-size change they get (the size the
// pseudo-terminal then has, one line each), after showing the size they
// started with and setting a title, as a shell's prompt does.
struct CountingShells : ::testing::Test {
    TempHome home;
    EnvironmentGuard guard;
    QString project = home.file(QStringLiteral("project"));

    void SetUp() override {
        QDir().mkpath(project);
        guard.set("SHELL", "/bin/sh");
        home.write(QStringLiteral(".profile"), "exec \"$HOME/count-winch\"\n");
        writeScript(home.file(QStringLiteral("count-winch")),
                    "#!/bin/sh\n"
                    "log=\"$HOME/winch-$$\"\n"
                    "trap 'stty size >> \"$log\"' WINCH\n"
                    "printf '\\033]0;counting %s\\007started at %s\\n' $$ \"$(stty size)\"\n"
                    "while :; do sleep 1 & wait $!; done\n");
        Appearance::shared().setPortalValues(std::nullopt, true);
    }
    void TearDown() override { Appearance::shared().setPortalValues(std::nullopt, std::nullopt); }

    static ConsoleServices services() {
        return shellServices([](TerminalSession& session) -> QObject* { return KestroTerminalView::forSession(session); });
    }

    static QString grid(const TerminalPanel::PanePtr& pane) {
        const auto* view = qobject_cast<KestroTerminalView*>(sessionOf(pane).view());
        return view ? QStringLiteral("%1 %2").arg(view->rows()).arg(view->columns()) : QString();
    }
    // The sizes a pane's shell was told of, in order.
    QStringList changes(const TerminalPanel::PanePtr& pane) const {
        const QByteArray text = readAll(home.file(QStringLiteral("winch-%1").arg(sessionOf(pane).processId())));
        return QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
    }
    static QString startSize(const TerminalPanel::PanePtr& pane) {
        const QString text = bufferText(sessionOf(pane));
        const qsizetype at = text.indexOf(QStringLiteral("started at "));
        return at < 0 ? QString() : text.mid(at + 11).section(u'\n', 0, 0).trimmed();
    }
    static bool started(const TerminalPanel::PanePtr& pane) {
        return sessionOf(pane).title().startsWith(QStringLiteral("counting")) && !startSize(pane).isEmpty();
    }
    // Every shell runs and shows its title, no motion runs, and each shell
    // has heard of the grid its view now has.
    bool settled(const TerminalPanel& panel) const {
        return waitFor(
            [&] {
                if (Motion::isInFlight())
                    return false;
                for (const auto& pane : panel.activeGroup()->panes()) {
                    const QStringList told = changes(pane);
                    if (!started(pane) || (told.isEmpty() ? startSize(pane) : told.last()) != grid(pane))
                        return false;
                }
                return true;
            },
            kCountingWait);
    }
};

TEST_F(CountingShells, EachPaneAddedBesideAShellResizesItOnceAtMost) {
    TerminalPanel panel(project, std::nullopt, services());
    auto cleanup = qScopeGuard([&] { endShells(panel); });
    TerminalPanelView view(panel);
    view.resize(1400, 420);
    view.show();
    ASSERT_TRUE(test::waitExposed(&view));
    panel.newTab();
    panel.setVisible(true);
    const auto first = panel.activeGroup()->panes().first();
    ASSERT_TRUE(settled(panel)) << bufferText(sessionOf(first)).toStdString();
    EXPECT_TRUE(changes(first).isEmpty()) << "a new shell starts at the size of its pane";
    const QString wide = grid(first);

    for (int added = 1; added <= 3; ++added) {
        panel.addPane(PaneKind::shell);
        ASSERT_TRUE(settled(panel)) << added;
        const QStringList told = changes(first);
        EXPECT_LE(told.size(), added) << told.join(u',').toStdString();
        EXPECT_TRUE(changes(panel.activeGroup()->focusedPane()).isEmpty())
            << "pane " << added << " started at its settled size";
    }
    EXPECT_NE(grid(first), wide);
}

TEST_F(CountingShells, RestoredPanesStartAtTheirSettledSize) {
    PaneSnapshot shell;
    shell.directory = project;
    shell.scrollback = QStringLiteral("a line from before\n$ ");
    PanelSnapshot saved;
    saved.isVisible = true;
    saved.groups.append(GroupSnapshot{{shell, shell}, 1, std::nullopt});

    TerminalPanel panel(project, saved, services());
    auto cleanup = qScopeGuard([&] { endShells(panel); });
    TerminalPanelView view(panel);
    view.resize(1000, 420);
    view.show();
    ASSERT_TRUE(test::waitExposed(&view));
    ASSERT_EQ(panel.activeGroup()->panes().size(), 2);
    ASSERT_TRUE(settled(panel));
    for (const auto& pane : panel.activeGroup()->panes()) {
        EXPECT_EQ(startSize(pane), grid(pane));
        EXPECT_TRUE(changes(pane).isEmpty()) << changes(pane).join(u',').toStdString();
    }
}

} // namespace
} // namespace kestro
