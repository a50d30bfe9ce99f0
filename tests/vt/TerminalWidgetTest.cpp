/*
 * Drives the terminal widget as a user and a child process would: real shells run behind it, key
 * events are sent to it, and the results are read back from its text, its signals and the
 * clipboard. Process output arrives while waitFor() waits, so the tests wait for a text or signal
 * before they check or type anything that depends on it. Other tests feed bytes directly and need
 * no process.
 */
#include "vt/TerminalWidget.h"

#include "support/TestSupport.h"
#include "vt/TerminalScreen.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kestro;

TEST(TerminalWidget, RunsAShellFeedsAndSends) {
    TerminalWidget term;
    term.resize(600, 300);
    QSignalSpy titles(&term, &TerminalWidget::titleChanged);
    QSignalSpy exits(&term, &TerminalWidget::processExited);
    term.feed(QStringLiteral("restored text\r\n"));
    ASSERT_TRUE(term.startProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-i")},
                                  {QStringLiteral("PS1=$ "), QStringLiteral("PATH=/usr/bin:/bin")}, QStringLiteral("-sh"),
                                  QString())
                    .ok());
    EXPECT_GT(term.processId(), 0);
    term.send(QStringLiteral("printf '\\033]2;my title\\007'; echo one; echo two\n"));
    // The shell may echo the typed command, but there "one" and "two" stand on one line; only the
    // output of the two echo commands has them on lines of their own.
    ASSERT_TRUE(test::waitFor([&] { return term.normalBufferText().contains("one\ntwo\n"); }, 20000))
        << term.normalBufferText().toStdString();
    ASSERT_TRUE(test::waitFor([&] { return titles.count() > 0; }));
    EXPECT_EQ(titles.last().at(0).toString(), "my title");
    EXPECT_TRUE(term.normalBufferText().startsWith("restored text\n"));

    term.send(QStringLiteral("exit 4\n"));
    ASSERT_TRUE(test::waitFor([&] { return exits.count() == 1; }, 20000));
    EXPECT_EQ(exits.first().at(0).toInt(), 4);
    EXPECT_EQ(term.processId(), 0);
}

TEST(TerminalWidget, GridFollowsTheWidgetSize) {
    TerminalWidget term;
    term.resize(400, 200);
    term.show();
    const auto cell = term.cellSize();
    const int cols = term.columns(), rows = term.rows();
    EXPECT_GT(cols, 10);
    EXPECT_GT(rows, 3);
    QSignalSpy grid(&term, &TerminalWidget::gridSizeChanged);
    term.resize(400 + int(cell.width() * 5), 200 + int(cell.height() * 2));
    EXPECT_EQ(term.columns(), cols + 5);
    EXPECT_EQ(term.rows(), rows + 2);
    EXPECT_EQ(grid.count(), 1);
    // Collapsed to nothing, it keeps its grid.
    term.resize(0, 0);
    EXPECT_EQ(term.columns(), cols + 5);
}

TEST(TerminalWidget, KeysReachTheProcessEncoded) {
    TerminalWidget term;
    term.resize(600, 300);
    // "ready" is printed after stty, so once it shows, Ctrl+C arrives as a byte instead of raising
    // a signal. dd ends after exactly eight bytes, which lets od print them and the process exit.
    ASSERT_TRUE(term.startProcess(QStringLiteral("/bin/sh"),
                                  {QStringLiteral("-c"), QStringLiteral("stty raw -echo; echo ready; dd bs=1 count=8 2>/dev/null | od -An -c")},
                                  {QStringLiteral("PATH=/usr/bin:/bin")}, QString(), QString())
                    .ok());
    QSignalSpy exits(&term, &TerminalWidget::processExited);
    // Type once the terminal is raw.
    ASSERT_TRUE(test::waitFor([&] { return term.normalBufferText().contains("ready"); }, 20000));
    auto press = [&](int key, Qt::KeyboardModifiers mods, const QString& text = {}) {
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(&term, &e);
    };
    // The keys make up the eight bytes dd waits for: one for Ctrl+C, one for Ctrl+[, three for Up
    // (ESC [ A), two for Alt+X (ESC x) and one for z. A key encoded shorter would leave dd waiting
    // and the test would time out.
    press(Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    press(Qt::Key_BracketLeft, Qt::ControlModifier);
    press(Qt::Key_Up, Qt::NoModifier);
    press(Qt::Key_X, Qt::AltModifier, QStringLiteral("x"));
    press(Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
    ASSERT_TRUE(test::waitFor([&] { return exits.count() == 1; }, 20000));
    // Raw mode also stops the terminal from adding carriage returns, so od's output is spread out
    // with blanks; simplified() reduces them to single spaces.
    const QByteArray text = term.normalBufferText().simplified();
    EXPECT_EQ(text, "ready 003 033 033 [ A 033 x z") << text.toStdString();
}

TEST(TerminalWidget, ShellControlKeysAreNotTakenAsShortcuts) {
    TerminalWidget term;
    auto overrides = [&](int key, Qt::KeyboardModifiers mods) {
        QKeyEvent e(QEvent::ShortcutOverride, key, mods);
        // A new event counts as accepted, so it is ignored first: isAccepted() then tells whether
        // the widget claimed the key, which makes Qt deliver it as a key press rather than trigger
        // a shortcut.
        e.ignore();
        QApplication::sendEvent(&term, &e);
        return e.isAccepted();
    };
    EXPECT_TRUE(overrides(Qt::Key_W, Qt::ControlModifier));
    EXPECT_TRUE(overrides(Qt::Key_BracketLeft, Qt::ControlModifier));
    EXPECT_TRUE(overrides(Qt::Key_Backslash, Qt::ControlModifier));
    EXPECT_FALSE(overrides(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_FALSE(overrides(Qt::Key_Plus, Qt::ControlModifier));
}

TEST(TerminalWidget, SelectAllCopiesTheText) {
    TerminalWidget term;
    term.resize(600, 300);
    term.show();
    term.feed(QByteArray("first line\r\n\x1b[31msecond\x1b[0m"));
    term.selectAll();
    EXPECT_TRUE(term.selectedText().startsWith("first line\nsecond\n"));
    term.copy();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("first line\nsecond"));

    // Rows only: the text stays where it is, and so does the selection.
    term.resize(600, 300 + int(term.cellSize().height() * 2));
    EXPECT_TRUE(term.hasSelection());
    // A new width re-flows the text: the selection goes.
    term.resize(400, 300);
    EXPECT_FALSE(term.hasSelection());
    // Re-flowing moves only where rows break; the text itself, without the colour sequences, reads
    // as before.
    EXPECT_EQ(term.normalBufferText(), "first line\nsecond");
}
