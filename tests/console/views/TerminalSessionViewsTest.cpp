// A live session's terminal view: it outlives its containers with the shell
// and follows the session's state.
#include "console/RealShell.h"
#include "console/TerminalSession.h"
#include "console/views/KestroTerminalView.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace kestro {
namespace {

using namespace test;

// The session's view as the pane terminal view.
KestroTerminalView* viewOf(TerminalSession& session) { return qobject_cast<KestroTerminalView*>(session.view()); }

// Whether a view shows `text` on its screen.
bool shows(KestroTerminalView* view, const QString& text) {
    view->selectAll();
    const bool found = view->selectedText().contains(text);
    view->clearSelection();
    return found;
}

// An Up arrow pressed while a Claude pane's shell starts (to recall a
// command, as in any terminal) follows the claude line: it recalls nothing
// into that line, and the line runs as typed.
TEST_F(RealShell, AnUpArrowPressedWhileAClaudePaneStartsRecallsNothingIntoItsLine) {
    guard.set("SHELL", "/bin/bash");
    guard.unset("HISTFILE");
    home.write(".bash_history", "echo PREVIOUS\n");
    TerminalSession session(PaneKind::claude, home.path(), std::nullopt, std::nullopt, KestroTerminalView::forSession);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(viewOf(session), &up);
    ASSERT_TRUE(test::waitFor([&] { return QFile::exists(out) || bufferText(session).contains(QStringLiteral("PREVIOUS")); },
                              kShellWait))
        << bufferText(session).toStdString();
    EXPECT_TRUE(QFile::exists(out)) << bufferText(session).toStdString();
    // The Up arrow came after: it recalls the claude line itself.
    ASSERT_TRUE(test::waitFor([&] { return bufferText(session).count(QStringLiteral("--session-id")) == 2; }, kShellWait))
        << bufferText(session).toStdString();
    EXPECT_FALSE(bufferText(session).contains(QStringLiteral("PREVIOUS"))) << bufferText(session).toStdString();
    finish(session);
}

TEST_F(RealShell, TheShellOutlivesTheContainersOfItsViewsAndItsEndIsStillReported) {
    guard.set("SHELL", "/bin/bash");
    TerminalSession session(PaneKind::shell, home.path(), std::nullopt, std::nullopt, KestroTerminalView::forSession);
    int exits = 0;
    session.onExit = [&] { ++exits; };
    ASSERT_TRUE(waitForShell(session));
    const pid_t shell = session.terminal().processId();
    session.terminal().send(QStringLiteral("echo marker-$((6*7))\n"));
    ASSERT_TRUE(test::waitFor([&] { return bufferText(session).contains(QStringLiteral("marker-42")); }, kShellWait));

    // Put into a container, the container deleted: the view goes with it,
    // the shell stays, and the session makes a new view of the same screen.
    QPointer<KestroTerminalView> first = viewOf(session);
    ASSERT_TRUE(first);
    auto* container = new QWidget;
    first->setParent(container);
    container->show();
    EXPECT_TRUE(first->isVisible());
    delete container;
    EXPECT_FALSE(first);
    EXPECT_TRUE(running(shell));
    EXPECT_EQ(session.terminal().processId(), shell);
    QPointer<KestroTerminalView> second = viewOf(session);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->terminal(), &session.terminal());
    EXPECT_TRUE(shows(second, QStringLiteral("marker-42")));

    // Moved from one container to another, the first deleted: the view stays.
    auto* from = new QWidget;
    auto* to = new QWidget;
    second->setParent(from);
    from->show();
    second->setParent(to);
    to->show();
    delete from;
    ASSERT_TRUE(second);
    EXPECT_EQ(viewOf(session), second.data());
    EXPECT_TRUE(second->isVisible());
    delete to;
    EXPECT_FALSE(second);
    EXPECT_TRUE(running(shell));

    // The shell still takes input, shows output in the newest view, and
    // its end reaches the session.
    KestroTerminalView* third = viewOf(session);
    ASSERT_TRUE(third);
    session.terminal().send(QStringLiteral("echo after-$((2*3))\n"));
    ASSERT_TRUE(test::waitFor([&] { return shows(third, QStringLiteral("after-6")); }, kShellWait));
    EXPECT_TRUE(shows(third, QStringLiteral("marker-42")));
    ASSERT_TRUE(test::waitFor([&] { return session.outlivedStart(); }, kShellWait));
    session.terminal().send(QStringLiteral("exit\n"));
    ASSERT_TRUE(test::waitFor([&] { return exits > 0; }, kShellWait));
    EXPECT_EQ(exits, 1);
}

TEST_F(RealShell, TheViewFollowsTheSessionsStyleParkingAndFocus) {
    guard.set("SHELL", "/bin/sh");
    TerminalSession session(PaneKind::shell, home.path(), std::nullopt, std::nullopt, KestroTerminalView::forSession);
    KestroTerminalView* view = viewOf(session);
    ASSERT_TRUE(view);
    const PaneStyle ocean{QStringLiteral("ocean"), std::nullopt, 15.0};
    session.setStyle(ocean);
    EXPECT_EQ(view->style(), ocean);

    // The view's focus report reaches the session's owner.
    int focused = 0;
    session.onFocus = [&] { ++focused; };
    view->onFocus();
    EXPECT_EQ(focused, 1);

    // The focus asked for while the view is in no window is taken once it is shown.
    QWidget window;
    window.resize(700, 400);
    view->setParent(&window);
    session.focusIntent().request();
    EXPECT_TRUE(session.focusIntent().isPending());
    window.show();
    EXPECT_EQ(window.focusWidget(), view);
    EXPECT_FALSE(session.focusIntent().isPending());

    // Parked: hidden; and a focus asked for then waits for the view to show.
    session.setViewHidden(true);
    EXPECT_TRUE(view->isHidden());
    view->clearFocus();
    session.focusIntent().request();
    EXPECT_NE(window.focusWidget(), view);
    session.setViewHidden(false);
    EXPECT_EQ(window.focusWidget(), view);
    EXPECT_FALSE(session.focusIntent().isPending());
    finish(session);
}

} // namespace
} // namespace kestro
