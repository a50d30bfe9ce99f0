#include "vt/TerminalWidget.h"

#include "platform/Appearance.h"
#include "support/TestSupport.h"
#include "vt/Terminal.h"
#include "vt/TerminalScreen.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QFocusEvent>
#include <QPixmap>
#include <QSignalSpy>
#include <QTimer>

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

using namespace kestro;

TEST(TerminalWidget, GridFollowsTheWidgetSize) {
    Terminal terminal;
    TerminalWidget term(&terminal);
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
    EXPECT_EQ(terminal.screen().cols(), cols + 5);
}

TEST(TerminalWidget, KeysReachTheProcessEncoded) {
    Terminal terminal;
    TerminalWidget term(&terminal);
    term.resize(600, 300);
    ASSERT_TRUE(terminal.start(QStringLiteral("/bin/sh"),
                                  {QStringLiteral("-c"), QStringLiteral("stty raw -echo; echo ready; dd bs=1 count=8 2>/dev/null | od -An -c")},
                                  {QStringLiteral("PATH=/usr/bin:/bin")}, QString(), QString())
                    .ok());
    QSignalSpy exits(&terminal, &Terminal::finished);
    // Type once the terminal is raw.
    ASSERT_TRUE(test::waitFor([&] { return terminal.normalBufferText().contains("ready"); }, 20000));
    auto press = [&](int key, Qt::KeyboardModifiers mods, const QString& text = {}) {
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(&term, &e);
    };
    press(Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    press(Qt::Key_BracketLeft, Qt::ControlModifier);
    press(Qt::Key_Up, Qt::NoModifier);
    press(Qt::Key_X, Qt::AltModifier, QStringLiteral("x"));
    press(Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
    ASSERT_TRUE(test::waitFor([&] { return exits.count() == 1; }, 20000));
    const QByteArray text = terminal.normalBufferText().simplified();
    EXPECT_EQ(text, "ready 003 033 033 [ A 033 x z") << text.toStdString();
}

// While the terminal holds its input (a line typed for the user is on its
// way), every kind of input the view makes waits and follows that line in
// the order it was made, while answers to the program's own queries go at
// once.
TEST(TerminalWidget, EveryKindOfInputWaitsWhileTheTerminalHoldsIt) {
    Terminal terminal;
    TerminalWidget term(&terminal); // never shown: no focus of its own to report
    term.resize(600, 300);
    QApplication::clipboard()->setText(QStringLiteral("p"));
    const QByteArray expected = "X"
                                "a\r\x7f\t\x1b\x1b[A5\x1b[15~\x03\x1bx\x7f\b\x1b[5;5~"
                                "\xc3\xa9"
                                "\x1b[200~p\x1b[201~"
                                "\x1b[<0;1;1M\x1b[<0;1;1m\x1b[<64;1;1M\x1b[I";
    terminal.holdInput();
    // The program turns on pasting markers, focus and mouse reports, asks
    // for the terminal's attributes and reads the answer, then reads what
    // is typed and shows it in hex.
    const QString script =
        QStringLiteral("stty raw -echo; printf '\\033[?2004h\\033[?1004h\\033[?1000h\\033[?1006h\\033[c'; "
                       "dd bs=1 count=7 2>/dev/null | od -An -c; echo answered; "
                       "dd bs=1 count=%1 2>/dev/null | od -An -tx1 | tr -d ' \\n'; echo ' END'; sleep 60")
            .arg(expected.size());
    ASSERT_TRUE(terminal.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script},
                               {QStringLiteral("PATH=/usr/bin:/bin")}, QString(), QString())
                    .ok());
    ASSERT_TRUE(test::waitFor([&] { return terminal.normalBufferText().contains("answered"); }, 20000))
        << terminal.normalBufferText().toStdString();

    auto press = [&](int key, Qt::KeyboardModifiers mods, const QString& text = {}) {
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(&term, &e);
    };
    press(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    press(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    press(Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\x7f"));
    press(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    press(Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    press(Qt::Key_Up, Qt::NoModifier);
    press(Qt::Key_5, Qt::KeypadModifier, QStringLiteral("5"));
    press(Qt::Key_F5, Qt::NoModifier);
    press(Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    press(Qt::Key_X, Qt::AltModifier, QStringLiteral("x"));
    press(Qt::Key_Backspace, Qt::ShiftModifier, QStringLiteral("\x7f"));
    press(Qt::Key_Backspace, Qt::ControlModifier);
    press(Qt::Key_PageUp, Qt::ControlModifier);
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("\u00e9"));
    QApplication::sendEvent(&term, &composed);
    press(Qt::Key_Insert, Qt::ShiftModifier); // pastes
    const QPointF cell(TerminalPainter::padX + 2, TerminalPainter::padY + 2);
    QMouseEvent down(QEvent::MouseButtonPress, cell, term.mapToGlobal(cell), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&term, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, cell, term.mapToGlobal(cell), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(&term, &up);
    QWheelEvent wheel(cell, term.mapToGlobal(cell), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&term, &wheel);
    QFocusEvent focus(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(&term, &focus);

    terminal.releaseInput("X");
    ASSERT_TRUE(test::waitFor([&] { return terminal.normalBufferText().contains(" END"); }, 20000))
        << terminal.normalBufferText().toStdString();
    const QByteArray text = terminal.normalBufferText();
    EXPECT_TRUE(text.contains("033   [   ?   1   ;   2   c")) << text.toStdString();
    EXPECT_TRUE(text.contains(expected.toHex() + " END")) << text.toStdString() << "\nexpected " << expected.toHex().toStdString();
    terminal.terminate(0);
}

// Programs that ask for the default colours (to choose light or dark ones)
// are told the view's, also in a terminal the view is given later.
TEST(TerminalWidget, ProgramsAskingForTheColoursAreToldTheViews) {
    Terminal terminal, other;
    QByteArray answers;
    for (Terminal* t : {&terminal, &other})
        t->screen().onOutput = [&](const char* b, std::size_t n) { answers.append(b, qsizetype(n)); };
    TerminalWidget term(&terminal);
    term.setNativeBackgroundColor(QColor(0xfa, 0xf8, 0xf0));
    term.setNativeForegroundColor(QColor(0x20, 0x22, 0x24));
    terminal.feed(QByteArray("\x1b]10;?\x07\x1b]11;?\x1b\\"));
    EXPECT_EQ(answers, "\x1b]10;rgb:2020/2222/2424\x07\x1b]11;rgb:fafa/f8f8/f0f0\x1b\\");
    answers.clear();
    term.setTerminal(&other);
    other.feed(QByteArray("\x1b]11;?\x07"));
    EXPECT_EQ(answers, "\x1b]11;rgb:fafa/f8f8/f0f0\x07");
}

// A screen reader reads the rows shown and the caret through the view's
// text interface.
TEST(TerminalWidget, AssistiveTechnologyReadsTheScreenAndTheCaret) {
    Terminal terminal;
    TerminalWidget term(&terminal); // never shown: the grid stays as set
    terminal.resize(3, 20, 0, 0);
    term.setAccessibleName(QStringLiteral("Terminal"));
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&term);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->role(), QAccessible::Terminal);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Terminal"));
    QAccessibleTextInterface* text = node->textInterface();
    ASSERT_TRUE(text);

    terminal.feed(QByteArray("one\r\n$ "));
    terminal.flush();
    EXPECT_EQ(text->text(0, -1), QStringLiteral("one\n$ \n"));
    EXPECT_EQ(text->cursorPosition(), 6);
    EXPECT_EQ(text->characterCount(), 7);
    EXPECT_EQ(term.mapFromGlobal(text->characterRect(4).topLeft()), term.cellRect(1, 0).topLeft());
    EXPECT_EQ(text->offsetAtPoint(term.mapToGlobal(term.cellRect(0, 2).center())), 2);

    terminal.feed(QByteArray("ls\r\nfile\r\n$ "));
    terminal.flush();
    EXPECT_EQ(text->text(0, -1), QStringLiteral("$ ls\nfile\n$ "));
    EXPECT_EQ(text->cursorPosition(), 12);
}

TEST(TerminalWidget, ShellControlKeysAreNotTakenAsShortcuts) {
    TerminalWidget term;
    auto overrides = [&](int key, Qt::KeyboardModifiers mods) {
        QKeyEvent e(QEvent::ShortcutOverride, key, mods);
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
    Terminal terminal;
    TerminalWidget term(&terminal);
    term.resize(600, 300);
    term.show();
    terminal.feed(QByteArray("first line\r\n\x1b[31msecond\x1b[0m"));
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
    EXPECT_EQ(terminal.normalBufferText(), "first line\nsecond");
}

// A selection belongs to the screen it was made on: a full-screen program
// that starts or ends takes it away rather than leaving it over other text.
TEST(TerminalWidget, ASelectionGoesWhenTheOtherScreenShows) {
    Terminal terminal;
    TerminalWidget term(&terminal);
    term.resize(600, 300);
    term.show();
    terminal.feed(QByteArray("shell text\r\n"));
    for (const char* change : {"\x1b[?1049h", "\x1b[?1049l", "\x1b[?47h", "\x1b[?1047l"}) {
        term.selectAll();
        ASSERT_TRUE(term.hasSelection()) << change;
        terminal.feed(QByteArray(change));
        terminal.flush();
        EXPECT_FALSE(term.hasSelection()) << change;
    }
    // Output on the same screen keeps it.
    term.selectAll();
    terminal.feed(QByteArray("more\r\n"));
    terminal.flush();
    EXPECT_TRUE(term.hasSelection());
}

// A pasted end-of-paste marker, whole or re-formed around one that is taken
// out, must not end the paste early: bash would run what follows at once.
TEST(TerminalWidget, PastedTextCannotEndABracketedPasteEarly) {
    test::TempHome home;
    const QString inputrc = home.write(QStringLiteral("inputrc"), "set enable-bracketed-paste on\n");
    Terminal terminal;
    TerminalWidget term(&terminal);
    term.resize(600, 300);
    ASSERT_TRUE(terminal.start(QStringLiteral("/bin/bash"), {QStringLiteral("--noprofile"), QStringLiteral("--norc"), QStringLiteral("-i")},
                               {QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("PS1=$ "), QStringLiteral("TERM=xterm-256color"),
                                QStringLiteral("HOME=") + home.path(), QStringLiteral("INPUTRC=") + inputrc},
                               QString(), home.path())
                    .ok());
    ASSERT_TRUE(test::waitFor([&] { return terminal.screen().bracketedPaste(); }, 20000));

    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"marker", QStringLiteral("echo a\x1b[201~\ntouch ran1\n")},
        {"nested marker", QStringLiteral("\x1b[20\x1b[201~1~\ntouch ran2\n")},
        {"twice nested", QStringLiteral("\x1b[2\x1b[20\x1b[201~1~01~\ntouch ran3\n")},
    };
    int round = 0;
    for (const auto& c : cases) {
        ++round;
        QApplication::clipboard()->setText(c.text);
        term.paste();
        // Whatever the paste left on the line is dropped (Ctrl+U); the next
        // command shows that the shell has read everything before it. The
        // shell turns bracketed paste off while a command runs and on again
        // at its next prompt: the next paste waits for that.
        terminal.send(QByteArray("\x15"));
        terminal.send(QStringLiteral("echo done$((%1+1000))\r").arg(round));
        ASSERT_TRUE(test::waitFor(
            [&] {
                return terminal.normalBufferText().contains(QStringLiteral("done%1").arg(round + 1000).toUtf8()) &&
                       terminal.screen().bracketedPaste();
            },
            20000))
            << c.name << ": " << terminal.normalBufferText().toStdString();
        EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("ran%1").arg(round)))) << c.name;
    }
    terminal.terminate(0);
}

namespace {

// The widget's left and top padding around the grid.
constexpr int kPadX = 4;
constexpr int kPadY = 2;

QImage render(TerminalWidget& term) { return term.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Pixels of a rectangle (clipped to the image) that differ from `color`.
int pixelsNot(const QImage& image, QRect rect, QColor color) {
    rect &= image.rect();
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += image.pixelColor(x, y) != color;
    return n;
}

} // namespace

TEST(TerminalWidget, CharactersThatAreNotOneCellWideStayInTheirCells) {
    QFont font(QStringLiteral("Noto Sans Mono"));
    font.setPointSizeF(12.5);
    if (QFontInfo(font).family() != QLatin1String("Noto Sans Mono"))
        GTEST_SKIP() << "Noto Sans Mono is not installed";
    // Its diamond is two cells wide: the case that broke the grid.
    ASSERT_GT(QFontMetricsF(font).horizontalAdvance(QChar(0x25C6)), 1.5 * QFontMetricsF(font).horizontalAdvance(u'M'));

    struct Case {
        const char* name;
        const char* text; // between "AB" and "CD"
        int cells;
    };
    const Case cases[] = {
        {"diamond wider than its cell", "\u25c6", 1},
        {"diamonds in a row", "\u25c6\u25c6\u25c6", 3},
        {"line drawing in the font", "\u2500\u2502", 2},
        {"from a fallback font", "\u2713", 1},
        {"with a combining mark", "e\u0301", 1},
        {"wide character", "\u4e2d", 2},
        {"diamond in bold", "\x1b[1m\u25c6\x1b[0m", 1},
    };
    for (const auto& c : cases) {
        Terminal terminal;
        TerminalWidget term(&terminal);
        term.setTerminalFont(font);
        term.resize(400, 100);
        const qreal cw = term.cellSize().width();
        auto paint = [&](const QByteArray& middle) {
            terminal.feed(QByteArray("\x1b[?25l\x1b[2J\x1b[HAB") + middle + "CD");
            return render(term);
        };
        const QImage with = paint(c.text);
        const QImage without = paint(QByteArray(c.cells, ' '));
        // Everything outside the character's cells is as if it were blank.
        const int left = int(std::floor(kPadX + 2 * cw)) - 1;
        const int right = int(std::ceil(kPadX + (2 + c.cells) * cw)) + 1;
        int outside = 0, inside = 0;
        for (int y = 0; y < with.height(); ++y) {
            for (int x = 0; x < with.width(); ++x) {
                const bool differs = with.pixel(x, y) != without.pixel(x, y);
                (x < left || x > right ? outside : inside) += differs;
            }
        }
        EXPECT_EQ(outside, 0) << c.name;
        EXPECT_GT(inside, 0) << c.name;
    }
}

TEST(TerminalWidget, BlinkingTextBlinksWhileShown) {
    Terminal terminal;
    TerminalWidget term(&terminal);
    term.resize(400, 150);
    term.show();
    auto* timer = term.findChild<QTimer*>(QStringLiteral("textBlinkTimer"));
    ASSERT_TRUE(timer);
    const QColor background = term.nativeBackgroundColor();
    // Text meant lighter than red: red's dark background form.
    const QColor red = term.paintColors().grounds.dark[1];
    const QSizeF cell = term.cellSize();
    auto cells = [&](int row, int from, int to) {
        return QRect(int(std::ceil(kPadX + from * cell.width())), int(std::ceil(kPadY + row * cell.height())),
                     int((to - from) * cell.width()) - 1, int(cell.height()) - 1);
    };
    terminal.feed(QByteArray("\x1b[?25l\x1b[5mBLINK\x1b[0m\r\n\x1b[5;41mRED\x1b[0m\r\nsteady"));
    const QImage on = render(term);
    EXPECT_TRUE(timer->isActive());
    EXPECT_GT(pixelsNot(on, cells(0, 0, 5), background), 0);
    EXPECT_GT(pixelsNot(on, cells(1, 0, 3), red), 0);

    QMetaObject::invokeMethod(timer, "timeout");
    const QImage off = render(term);
    EXPECT_EQ(pixelsNot(off, cells(0, 0, 5), background), 0) << "text hidden";
    EXPECT_EQ(pixelsNot(off, cells(1, 0, 3), red), 0) << "background kept";
    EXPECT_EQ(off.copy(cells(2, 0, 6)), on.copy(cells(2, 0, 6))) << "other text steady";

    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_EQ(render(term), on);

    // No blinking text on show: the timer stops.
    terminal.feed(QByteArray("\x1b[2J"));
    render(term);
    EXPECT_FALSE(timer->isActive());

    // Nor does it run for a hidden view.
    terminal.feed(QByteArray("\x1b[5mBLINK\x1b[0m"));
    render(term);
    EXPECT_TRUE(timer->isActive());
    term.hide();
    EXPECT_FALSE(timer->isActive());
}

TEST(TerminalWidget, BlinkingTextIsSteadyWithReducedMotion) {
    Appearance::shared().setPortalValues(std::nullopt, false);
    ASSERT_TRUE(Appearance::shared().reduceMotion());
    Terminal terminal;
    TerminalWidget term(&terminal);
    term.resize(400, 150);
    term.show();
    terminal.feed(QByteArray("\x1b[?25l\x1b[5mBLINK\x1b[0m"));
    const QImage image = render(term);
    EXPECT_FALSE(term.findChild<QTimer*>(QStringLiteral("textBlinkTimer"))->isActive());
    EXPECT_GT(pixelsNot(image, QRect(kPadX + 1, kPadY + 1, int(term.cellSize().width() * 5) - 2,
                                     int(term.cellSize().height()) - 2),
                        term.nativeBackgroundColor()),
              0);
    Appearance::shared().setPortalValues(std::nullopt, std::nullopt);
}

TEST(TerminalWidget, FaintTextIsDrawnHalfWayToItsBackground) {
    Terminal terminal;
    TerminalWidget term(&terminal);
    term.resize(400, 150);
    terminal.feed(QByteArray("\x1b[?25lMMMM\r\n\x1b[2mMMMM\x1b[22m\r\nMMMM"));
    const QImage image = render(term);
    const QColor background = term.nativeBackgroundColor();
    const QSizeF cell = term.cellSize();
    // The strongest ink of a row: its pixel farthest from the background.
    auto ink = [&](int row) {
        int strongest = 0;
        for (int y = int(kPadY + row * cell.height()); y < int(kPadY + (row + 1) * cell.height()); ++y)
            for (int x = kPadX; x < int(kPadX + 4 * cell.width()); ++x) {
                const QColor c = image.pixelColor(x, y);
                strongest = std::max(strongest, std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                                                    std::abs(c.blue() - background.blue()));
            }
        return strongest;
    };
    const int normal = ink(0), faint = ink(1);
    EXPECT_GT(faint, 0);
    EXPECT_LT(faint, normal * 3 / 4);
    EXPECT_EQ(ink(2), normal) << "SGR 22 ends it";
}

// The view paints only the rows its update region touches: painting a part
// of it, or all of it anywhere in an image, gives the same pixels as the
// whole.
TEST(TerminalWidget, PaintingAPartLooksAsPaintingTheWhole) {
    Terminal terminal;
    TerminalWidget term(&terminal);
    term.resize(700, 520);
    term.show();
    QByteArray bytes;
    const char* pens[] = {"\x1b[0m", "\x1b[31m", "\x1b[1;42m", "\x1b[4;3;36m", "\x1b[7m", "\x1b[38;5;208m"};
    for (int r = 0; r < term.rows(); ++r) {
        bytes += "\x1b[" + QByteArray::number(r + 1) + ";1H";
        for (int i = 0; i < term.columns() / 8; ++i)
            bytes += QByteArray(pens[(r + i) % 6]) + "ab_Wg() ";
    }
    terminal.feed(bytes + "\x1b[0m\x1b[3;4H");
    ASSERT_GE(term.rows(), 24);
    const QImage whole = render(term);

    for (const QPoint offset : {QPoint(0, 0), QPoint(7, 13)}) {
        QImage image(whole.size() + QSize(offset.x(), offset.y()), QImage::Format_RGB32);
        image.fill(Qt::red);
        term.render(&image, offset);
        EXPECT_EQ(image.copy(QRect(offset, whole.size())), whole) << offset.x();
    }
    // Three rows and a bit.
    const qreal cellHeight = term.cellSize().height();
    const QRect rows(0, kPadY + int(5 * cellHeight) - 1, term.width(), int(3 * cellHeight) + 2);
    QImage image(whole.size(), QImage::Format_RGB32);
    image.fill(Qt::red);
    term.render(&image, rows.topLeft(), QRegion(rows));
    EXPECT_EQ(image.copy(rows), whole.copy(rows));
}

// `clear` (ESC [3J) while the view is scrolled back: the next paint, before
// or after the view hears of the change, shows only lines that are there,
// and the view comes back as far as the scrollback still reaches. So for
// the other ways the scrollback shrinks or moves.
TEST(TerminalWidget, AViewScrolledBackOutlivesTheScrollbackGoing) {
    struct Case {
        const char* name;
        std::function<void(Terminal&, TerminalWidget&)> change;
        bool clears; // nothing is left to scroll back to
    };
    const Case cases[] = {
        {"clear", [](Terminal& t, TerminalWidget&) { t.feed(QByteArray("\x1b[H\x1b[2J\x1b[3J")); }, true},
        {"clear, then output", [](Terminal& t, TerminalWidget&) { t.feed(QByteArray("\x1b[3J\r\nmore\r\n")); }, false},
        {"full reset", [](Terminal& t, TerminalWidget&) { t.feed(QByteArray("\x1b" "c")); }, false},
        {"more rows", [](Terminal&, TerminalWidget& v) { v.resize(v.width(), v.height() * 8); }, false},
        {"re-flow to fewer lines", [](Terminal&, TerminalWidget& v) { v.resize(v.width() * 3, v.height()); }, false},
        {"re-flow to more lines", [](Terminal&, TerminalWidget& v) { v.resize(v.width() / 2, v.height()); }, false},
    };
    for (const auto& c : cases) {
        Terminal terminal;
        TerminalWidget term(&terminal);
        term.resize(400, 200);
        term.show();
        QByteArray text;
        for (int i = 1; i <= 120; ++i)
            text += "a line that wraps in a narrow view but not in a wide one, number " + QByteArray::number(i) + "\r\n";
        terminal.feed(text);
        terminal.flush();
        term.scrollBy(200);
        ASSERT_EQ(term.scrollOffset(), 200) << c.name;
        term.selectAll();

        c.change(terminal, term);
        render(term); // before the view has heard of the change
        terminal.flush();
        render(term);
        const TerminalScreen& s = terminal.screen();
        EXPECT_LE(term.scrollOffset(), s.historySize()) << c.name;
        if (c.clears) {
            EXPECT_EQ(term.scrollOffset(), 0) << c.name;
        }
        // Scrolling goes on from there.
        term.scrollBy(1000);
        EXPECT_EQ(term.scrollOffset(), s.historySize()) << c.name;
        render(term);
    }
}

TEST(TerminalWidget, ACtrlClickOnAWebAddressOpensItAndNothingElseDoes) {
    Terminal terminal;
    TerminalWidget term(&terminal);
    term.resize(600, 300);
    term.show();
    // The second row asks for the mouse: the Ctrl+click is still the view's.
    terminal.feed(QByteArray("go to https://example.org/p now\r\nfile:///etc/passwd\x1b[?1000h"));
    terminal.flush();
    QList<QUrl> opened;
    term.onOpenLink = [&](const QUrl& url) { opened.append(url); };
    const auto cell = term.cellSize();
    const auto click = [&](int row, int col, Qt::KeyboardModifiers modifiers) {
        const QPointF at(TerminalPainter::padX + (col + 0.5) * cell.width(),
                         TerminalPainter::padY + (row + 0.5) * cell.height());
        QMouseEvent press(QEvent::MouseButtonPress, at, term.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          modifiers);
        QApplication::sendEvent(&term, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, term.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            modifiers);
        QApplication::sendEvent(&term, &release);
    };
    click(0, 12, Qt::ControlModifier);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front(), QUrl(QStringLiteral("https://example.org/p")));
    click(0, 1, Qt::ControlModifier); // "go" is no address
    click(0, 12, Qt::NoModifier);
    click(1, 8, Qt::ControlModifier); // file:///etc/passwd
    EXPECT_EQ(opened.size(), 1);
}

// With Ctrl held, the link under the pointer shows that a click opens it;
// without Ctrl, or off the link, nothing changes.
TEST(TerminalWidget, ALinkUnderThePointerWithCtrlHeldShowsItOpens) {
    Terminal terminal;
    TerminalWidget term(&terminal);
    term.resize(600, 300);
    term.show();
    terminal.feed(QByteArray("see \x1b]8;;https://example.org/\x1b\\the docs\x1b]8;;\x1b\\ now"));
    terminal.flush();
    const auto cell = term.cellSize();
    const auto moveTo = [&](int col, Qt::KeyboardModifiers modifiers) {
        const QPointF at(TerminalPainter::padX + (col + 0.5) * cell.width(),
                         TerminalPainter::padY + 0.5 * cell.height());
        QMouseEvent move(QEvent::MouseMove, at, term.mapToGlobal(at), Qt::NoButton, Qt::NoButton, modifiers);
        QApplication::sendEvent(&term, &move);
    };
    const QImage before = render(term);
    moveTo(6, Qt::NoModifier);
    EXPECT_EQ(term.cursor().shape(), Qt::IBeamCursor);
    EXPECT_EQ(render(term), before);
    moveTo(1, Qt::ControlModifier); // "see"
    EXPECT_EQ(term.cursor().shape(), Qt::IBeamCursor);
    EXPECT_EQ(render(term), before);

    moveTo(6, Qt::ControlModifier);
    EXPECT_EQ(term.cursor().shape(), Qt::PointingHandCursor);
    const QImage hovered = render(term);
    // Only the link's cells change.
    const int linkLeft = int(TerminalPainter::padX + 4 * cell.width());
    const int linkRight = int(TerminalPainter::padX + 12 * cell.width());
    int changed = 0;
    for (int y = 0; y < hovered.height(); ++y)
        for (int x = 0; x < hovered.width(); ++x)
            if (hovered.pixel(x, y) != before.pixel(x, y)) {
                ++changed;
                EXPECT_TRUE(x >= linkLeft - 1 && x <= linkRight + 1) << x;
            }
    EXPECT_GT(changed, 0);

    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(&term, &release);
    EXPECT_EQ(term.cursor().shape(), Qt::IBeamCursor);
    EXPECT_EQ(render(term), before);
}
