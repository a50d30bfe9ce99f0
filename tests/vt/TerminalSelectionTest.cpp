/*
 * Checks how a press and a drag turn into selected text, which columns of a line are to be
 * painted, and which web link lies under a point. The tests write text to a small screen, start a
 * selection at a line and column, optionally extend it, and read it back from the same screen. The
 * selection is given the screen again on these calls, and the text it returns joins wrapped rows
 * and separates real lines. Points are given as line and column, both from 0.
 */
#include "vt/TerminalSelection.h"

#include "vt/TerminalScreen.h"

#include <gtest/gtest.h>

using namespace kestro;

namespace {

using Unit = TerminalSelection::Unit;

// A screen ten columns wide holding `text`.
struct Screen {
    TerminalScreen screen{6, 10};
    explicit Screen(const char* text) { screen.write(QByteArray(text)); }
    // Acts like a press without a drag, so the result is the one unit found at the point, or
    // nothing when selecting by character.
    QString select(TerminalPoint at, Unit unit) {
        TerminalSelection selection;
        selection.begin(screen, at, unit);
        return selection.text(screen);
    }
};

} // namespace

TEST(TerminalSelection, WordsAndLinesRunOverWrappedRowsAndKeepWideCharactersWhole) {
    struct Case {
        const char* name;
        const char* text;
        TerminalPoint at;
        Unit unit;
        const char* expected;
    };
    // The word cases start from either side of a wrap and must find the same word. The path case
    // shows that ~ / - . and : belong to a word, while a comma does not and is selected alone.
    const Case cases[] = {
        // "hello wond" | "erful worl" | "d"
        {"word, first half", "hello wonderful world", {0, 7}, Unit::word, "wonderful"},
        {"word, second half", "hello wonderful world", {1, 2}, Unit::word, "wonderful"},
        {"word over two wraps", "hello wonderful world", {2, 0}, Unit::word, "world"},
        {"not a word: the character alone", "hello, world", {0, 5}, Unit::word, ","},
        {"path characters", "ls ~/a-b.c:1 x", {0, 5}, Unit::word, "~/a-b.c:1"},
        {"wide characters in a word", "x \u6f22\u5b57ab y", {0, 6}, Unit::word, "\u6f22\u5b57ab"},
        {"pressed on a wide character's right half", "x \u6f22\u5b57ab y", {0, 3}, Unit::word, "\u6f22\u5b57ab"},
        // "123456789" and a padding cell | wide characters that did not fit
        {"word over a padded wrap", "123456789\u6f22\u5b57", {0, 2}, Unit::word, "123456789\u6f22\u5b57"},
        {"word over a padded wrap, from below", "123456789\u6f22\u5b57", {1, 2}, Unit::word, "123456789\u6f22\u5b57"},
        {"line over wrapped rows", "a line that wraps twice\r\nnext", {1, 3}, Unit::line, "a line that wraps twice"},
        {"line of its own", "a line that wraps twice\r\nnext", {3, 1}, Unit::line, "next"},
        {"characters: empty at the press", "hello", {0, 2}, Unit::character, ""},
    };
    for (const Case& c : cases) {
        Screen s(c.text);
        EXPECT_EQ(s.select(c.at, c.unit), QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST(TerminalSelection, ADragKeepsTheFirstWordOrLineAndTakesWholeUnits) {
    Screen s("one two three\r\nfour five");
    TerminalSelection selection;

    selection.begin(s.screen, {0, 5}, Unit::word); // "two"
    selection.extend(s.screen, {2, 1});            // into "four"
    EXPECT_EQ(selection.text(s.screen), "two three\nfour");
    // The drag now lies before the pressed word. The selection turns round but still has to
    // contain that word, so it runs from the start of "one" to the end of "two".
    selection.extend(s.screen, {0, 1}); // back over "one": "two" stays
    EXPECT_EQ(selection.text(s.screen), "one two");

    selection.begin(s.screen, {2, 0}, Unit::line);
    // The point is on the second row of a wrapped line, and dragging upwards by line must take
    // that line from its first row.
    selection.extend(s.screen, {1, 1});
    EXPECT_EQ(selection.text(s.screen), "one two three\nfour five");

    selection.begin(s.screen, {0, 1}, Unit::character);
    EXPECT_TRUE(selection.isEmpty());
    // The end column is not included: a press at column 1 and a drag to column 6 take columns 1 to
    // 5, "ne tw".
    selection.extend(s.screen, {0, 6});
    EXPECT_EQ(selection.text(s.screen), "ne tw");
    // Backwards: the press stays one end.
    selection.extend(s.screen, {0, 0});
    EXPECT_EQ(selection.text(s.screen), "o");
    // Back at the column of the press both ends meet and the selection is empty again.
    selection.extend(s.screen, {0, 1});
    EXPECT_TRUE(selection.isEmpty());
}

TEST(TerminalSelection, ColumnsOnEachLineForPainting) {
    Screen s("hello wonderful world");
    TerminalSelection selection;
    // A pair gives the first column and the one after the last. Equal values mean that there is
    // nothing to paint on that line, as here before a selection was begun.
    EXPECT_EQ(selection.columnsOn(0, 10), std::make_pair(0, 0));
    selection.begin(s.screen, {0, 7}, Unit::word);
    EXPECT_EQ(selection.columnsOn(0, 10), std::make_pair(6, 10));
    EXPECT_EQ(selection.columnsOn(1, 10), std::make_pair(0, 5));
    EXPECT_EQ(selection.columnsOn(2, 10), std::make_pair(0, 0));

    selection.selectAll(s.screen);
    EXPECT_EQ(selection.columnsOn(5, 10), std::make_pair(0, 10));
    EXPECT_TRUE(selection.text(s.screen).startsWith("hello wonderful world"));
    selection.clear();
    EXPECT_TRUE(selection.text(s.screen).isEmpty());
}

TEST(TerminalSelection, OnlyAWebAddressWrittenOrLinkedUnderThePointIsALink) {
    struct Case {
        const char* name;
        const char* text;
        TerminalPoint at;
        const char* expected; // empty: no link
    };
    // Ten columns: "see http:/" | "/a.io/x?q=" | "1. ok"
    const Case cases[] = {
        {"an address over wrapped rows, the period after it left out", "see http://a.io/x?q=1. ok", {1, 3},
         "http://a.io/x?q=1"},
        {"its first character", "see http://a.io/x?q=1. ok", {0, 4}, "http://a.io/x?q=1"},
        {"the word before it", "see http://a.io/x?q=1. ok", {0, 1}, ""},
        {"the blank after it", "https://b.io  z", {1, 4}, ""},
        {"brackets it opened stay", "(https://w.io/a_(b)) x", {1, 8}, "https://w.io/a_(b)"},
        {"brackets around it go", "(https://w.io/a_(b)) x", {1, 9}, ""},
        {"a file address is none", "file:///etc/passwd", {0, 8}, ""},
        {"nor a command", "$(rm -rf ~)", {0, 3}, ""},
        {"nor a deep link", "kestro://open?path=/x", {0, 9}, ""},
        {"nor an address without a host", "http:///etc", {0, 8}, ""},
        // Text a program linked (OSC 8) goes where the link says, if anywhere.
        {"linked text", "\x1b]8;;https://a.io/doc\x1b\\read me\x1b]8;;\x1b\\ x", {0, 2}, "https://a.io/doc"},
        {"wrapped, with its colours reset on the way", "ab \x1b]8;id=1;http://b.io/\x07lo\x1b[0mng text\x1b]8;;\x07",
         {1, 1}, "http://b.io/"},
        {"after the link ends", "\x1b]8;;https://a.io/\x1b\\ab\x1b]8;;\x1b\\ cd", {0, 3}, ""},
        {"text that reads as an address goes where the link says",
         "\x1b]8;;https://real.io/\x1b\\http://shown.io\x1b]8;;\x1b\\", {0, 3}, "https://real.io/"},
        {"a linked file opens nothing", "\x1b]8;;file:///etc/passwd\x1b\\https://x.io\x1b]8;;\x1b\\", {0, 3}, ""},
        {"nor a linked command", "\x1b]8;;$(touch /tmp/x)\x1b\\click\x1b]8;;\x1b\\", {0, 1}, ""},
    };
    for (const Case& c : cases) {
        Screen s(c.text);
        // The link target of the cell takes priority over what the text reads like. A linked file
        // therefore gives no link even where the visible text is a web address, and no fallback to
        // that text takes place.
        EXPECT_EQ(TerminalSelection::webLinkAt(s.screen, c.at).toString(), QString::fromUtf8(c.expected)) << c.name;
    }
}
