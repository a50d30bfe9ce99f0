// Real programs' output (vim, less, top, htop, git, tmux, dialog, whiptail,
// ls) and hand-written streams for one feature each, replayed into the
// screen model and compared, row by row, with xterm's own screen after the
// same bytes. The streams and xterm's answers are made by scripts/vt-corpus.
#include "vt/TerminalScreen.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// Replays each .bin stream into a TerminalScreen and parses the .screen file of the same base name
// into the same row form, so that the two can be compared with plain equality. Both sides build a
// Rendition, turn it into text, and pass through cellView and trimTrailingSpaces; a change to
// these shared steps alters both sides at once. modelRow makes the rows of the model, readExpected
// those of xterm, and describe puts a differing pair into words. The fixtures macro must be a
// string literal, since it is joined to the path at compile time.
const QString corpusDir = QStringLiteral(KESTRO_FIXTURES_DIR "/vt-corpus");

// What the comparison looks at in one cell: its character (composed, as
// xterm keeps it) and, unless it is a space, its rendition.
struct CellView {
    QString text;
    QString rendition;
    bool operator==(const CellView&) const = default;
};

// A row as both sides give it: the line size and the cells up to the last
// one that is not a space (xterm prints no trailing blanks).
struct RowView {
    int size = 0;
    std::vector<CellView> cells;
    bool operator==(const RowView&) const = default;
};

// The renditions as one canonical text. Bright foreground colours count as
// bold with the base colour, as xterm prints them; every underline style is
// one underline.
struct Rendition {
    bool bold = false, faint = false, italic = false, underline = false, blink = false, inverse = false,
         strike = false;
    QString fg, bg;

    static QString indexed(int index) { return QStringLiteral("i%1").arg(index); }
    static QString rgb(int r, int g, int b) { return QStringLiteral("rgb(%1,%2,%3)").arg(r).arg(g).arg(b); }

    // Only the palette indexes 8 to 15 are folded: index 12 gives bold and "i4". Other colours
    // come with -1 or an index outside that range and are kept as given. Bold is set here but not
    // cleared, so the pen's own bold must be assigned before this call. Backgrounds don't pass
    // through here and keep "i8" to "i15".
    void setFg(const QString& colour, int index = -1) {
        if (index >= 8 && index < 16) {
            bold = true;
            fg = indexed(index - 8);
        } else {
            fg = colour;
        }
    }

    // The fixed order makes equal renditions equal strings, whatever order the attributes arrived
    // in: bold blue gives "bold fg=i4", and a plain cell gives an empty string.
    QString text() const {
        QStringList parts;
        const std::pair<bool, const char*> flags[] = {{bold, "bold"},   {faint, "faint"},   {italic, "italic"},
                                                      {underline, "ul"}, {blink, "blink"},   {inverse, "inverse"},
                                                      {strike, "strike"}};
        for (const auto& [on, name] : flags)
            if (on)
                parts << QString::fromLatin1(name);
        if (!fg.isEmpty())
            parts << QStringLiteral("fg=") + fg;
        if (!bg.isEmpty())
            parts << QStringLiteral("bg=") + bg;
        return parts.join(QLatin1Char(' '));
    }
};

QString colourText(const CellColor& c) {
    switch (c.kind()) {
    case CellColor::Default:
        return {};
    case CellColor::Indexed:
        return Rendition::indexed(c.index());
    case CellColor::Rgb:
        // Red is not masked, so the value must hold nothing above bit 23: 0x010203 gives
        // "rgb(1,2,3)".
        return Rendition::rgb(int(c.rgbValue() >> 16), int((c.rgbValue() >> 8) & 0xFF), int(c.rgbValue() & 0xFF));
    }
    return {};
}

Rendition renditionOf(const Pen& pen) {
    Rendition r;
    r.bold = pen.attrs & CellAttr::Bold;
    r.faint = pen.attrs & CellAttr::Faint;
    r.italic = pen.attrs & CellAttr::Italic;
    r.underline = pen.underline() != 0;
    r.blink = pen.attrs & CellAttr::Blink;
    r.inverse = pen.attrs & CellAttr::Reverse;
    r.strike = pen.attrs & CellAttr::Strike;
    // After the bold flag is set, because a bright colour may turn bold on and a later assignment
    // would undo it.
    r.setFg(colourText(pen.fg), pen.fg.kind() == CellColor::Indexed ? pen.fg.index() : -1);
    r.bg = colourText(pen.bg);
    return r;
}

void trimTrailingSpaces(RowView& row) {
    // A blank row ends up with no cells and so equals a default RowView. A wide character's tail
    // is not a space and stops the trimming.
    while (!row.cells.empty() && row.cells.back().text == QStringLiteral(" "))
        row.cells.pop_back();
}

CellView cellView(QString text, const QString& rendition) {
    // Composing lets a letter and its mark match the single character: e followed by U+0301
    // becomes U+00E9.
    text = text.normalized(QString::NormalizationForm_C);
    return {text, text == QStringLiteral(" ") ? QString() : rendition};
}

RowView modelRow(const TerminalScreen& screen, int r) {
    const TerminalLine& line = screen.row(r);
    RowView row;
    row.size = line.size;
    for (const Cell& cell : line.cells) {
        QString text;
        // The second cell of a wide character keeps its place as U+FFFF, so later cells stay in
        // their columns. It matches a U+FFFF in xterm's text, which readExpected gives a cell of
        // its own.
        if (cell.isWideTail())
            text = QString(QChar(0xFFFF));
        else if (cell.ch == 0 || (cell.pen.attrs & CellAttr::Conceal))
            text = QStringLiteral(" ");
        else
            text = screen.cellText(cell);
        row.cells.push_back(cellView(text, renditionOf(cell.pen).text()));
    }
    trimTrailingSpaces(row);
    return row;
}

// One SGR of xterm's print-out read as a rendition. xterm puts one before
// every character that has a rendition and none before a plain one, so an
// SGR holds for the next character only.
void applySgr(Rendition& r, const QString& params) {
    r = {};
    const QStringList list = params.split(QLatin1Char(';'));
    for (const QString& p : list) {
        // Colours must come in the colon form, as one parameter: "38:5:12" splits into 38, 5 and
        // 12 and ends as bold "i4". With semicolons the 5 and the 12 would be read as codes of
        // their own.
        const QStringList sub = p.split(QLatin1Char(':'));
        const int n = sub.value(0).toInt();
        auto colour = [&]() -> std::pair<QString, int> {
            if (sub.value(1) == QStringLiteral("5"))
                return {Rendition::indexed(sub.value(2).toInt()), sub.value(2).toInt()};
            if (sub.value(1) == QStringLiteral("2")) // 38:2::R:G:B
                return {Rendition::rgb(sub.value(3).toInt(), sub.value(4).toInt(), sub.value(5).toInt()), -1};
            // An unknown colour form gives an empty text and index 0, which leaves the colour at
            // the default.
            return {};
        };
        switch (n) {
        case 1: r.bold = true; break;
        case 2: r.faint = true; break;
        case 3: r.italic = true; break;
        case 4: r.underline = true; break;
        case 5: r.blink = true; break;
        case 7: r.inverse = true; break;
        case 9: r.strike = true; break;
        case 38: {
            const auto [c, index] = colour();
            r.setFg(c, index);
            break;
        }
        case 48: r.bg = colour().first; break;
        default:
            if (n >= 30 && n <= 37)
                r.setFg(Rendition::indexed(n - 30), n - 30);
            else if (n >= 90 && n <= 97)
                r.setFg(Rendition::indexed(n - 90 + 8), n - 90 + 8);
            else if (n >= 40 && n <= 47)
                r.bg = Rendition::indexed(n - 40);
            else if (n >= 100 && n <= 107)
                r.bg = Rendition::indexed(n - 100 + 8);
        }
    }
}

// xterm's answer: the cursor and one row per printed line.
struct Expected {
    int cursorRow = 0, cursorCol = 0;
    std::vector<RowView> rows;
};

Expected readExpected(const QString& path) {
    QFile f(path);
    Expected e;
    // The cursor row stays 0, which no 1-based answer has; the test checks for it.
    if (!f.open(QIODevice::ReadOnly))
        return e;
    const QString all = QString::fromUtf8(f.readAll());
    const qsizetype firstEnd = all.indexOf(QLatin1Char('\n'));
    const QStringList head = all.left(firstEnd).split(QLatin1Char(' '));
    e.cursorRow = head.value(1).toInt();
    e.cursorCol = head.value(2).toInt();
    static const QRegularExpression sgr(QStringLiteral("\\x1b\\[([0-9;:]*)m"));
    static const QRegularExpression size(QStringLiteral("\\x1b#([3456])"));
    for (const QString& printed : all.mid(firstEnd + 1).split(QStringLiteral("\r\n"))) {
        RowView row;
        Rendition r;
        QString cell, cellRendition;
        // Closes the cell being gathered. It does nothing when none is open, so an SGR at the
        // start of a row adds no empty cell.
        auto flush = [&] {
            if (!cell.isEmpty())
                row.cells.push_back(cellView(cell, cellRendition));
            cell.clear();
        };
        for (qsizetype i = 0; i < printed.size();) {
            // Anchored at i: an unanchored match would find a sequence further on, and the text
            // before it would be skipped.
            const auto at = [&](const QRegularExpression& re) {
                return re.match(printed, i, QRegularExpression::NormalMatch,
                                QRegularExpression::AnchorAtOffsetMatchOption);
            };
            if (auto m = at(size); m.hasMatch()) {
                // ESC # 5, 6, 3 and 4 (single width, double width, top and bottom half of double
                // height) become 0 to 3. These must be the numbers TerminalLine uses, since
                // modelRow copies its size unchanged.
                row.size = QMap<QChar, int>{{'5', 0}, {'6', 1}, {'3', 2}, {'4', 3}}.value(m.captured(1).at(0));
                i += m.capturedLength();
            } else if (auto m = at(sgr); m.hasMatch()) {
                flush();
                applySgr(r, m.captured(1));
                i += m.capturedLength();
            } else {
                const char32_t c = printed.at(i).isHighSurrogate() && i + 1 < printed.size()
                                       ? QChar::surrogateToUcs4(printed.at(i), printed.at(i + 1))
                                       : char32_t(printed.at(i).unicode());
                const qsizetype length = QChar::requiresSurrogates(c) ? 2 : 1;
                // A combining mark joins the open cell; with none open, at the start of a row or
                // just after an SGR, it starts its own.
                if (!(QChar::isMark(c) && !cell.isEmpty())) {
                    flush();
                    // The rendition is taken when the cell opens and then cleared, so the next
                    // character is plain unless another SGR comes first.
                    cellRendition = r.text();
                    r = {};
                }
                cell += printed.mid(i, length);
                i += length;
            }
        }
        // No further character follows to close the last cell.
        flush();
        trimTrailingSpaces(row);
        e.rows.push_back(row);
    }
    return e;
}

QString describe(const RowView& row) {
    QString text, renditions;
    QString last;
    for (const CellView& c : row.cells) {
        text += c.text == QString(QChar(0xFFFF)) ? QStringLiteral("·") : c.text;
        // A rendition is named only where it starts: "ab" with a bold b ends in [1:bold]. The
        // position counts UTF-16 units, so it is the column only while the cells before it hold
        // one unit each.
        if (!c.rendition.isEmpty() && c.rendition != last)
            renditions += QStringLiteral(" [%1:%2]").arg(text.size() - 1).arg(c.rendition);
        last = c.rendition;
    }
    return QStringLiteral("size %1 \"%2\"%3").arg(row.size).arg(text, renditions);
}

// Writes the stream, resizing the screen where it asks xterm for a new
// window size, as the recording did.
void replay(TerminalScreen& screen, const QByteArray& stream) {
    static const QRegularExpression resize(QStringLiteral("\\x1b\\[8;(\\d+);(\\d+)t"));
    // Latin-1 makes one character of each byte, so match positions are also byte offsets into the
    // stream; decoding as UTF-8 would shift them.
    const QString latin = QString::fromLatin1(stream);
    qsizetype pos = 0;
    for (auto it = resize.globalMatch(latin); it.hasNext();) {
        const auto m = it.next();
        // The request itself is written before the resize, so output before it meets the old size
        // and output after it the new one.
        screen.write(stream.mid(pos, m.capturedEnd() - pos));
        screen.resize(m.captured(1).toInt(), m.captured(2).toInt());
        pos = m.capturedEnd();
    }
    screen.write(stream.mid(pos));
}

TEST(TerminalCorpus, EveryStreamEndsOnXtermsScreen) {
    const QStringList streams = QDir(corpusDir).entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
    // Without this, a missing or empty corpus folder would pass with nothing compared.
    ASSERT_GE(streams.size(), 16) << corpusDir.toStdString();
    for (const QString& file : streams) {
        const QString name = file.chopped(4);
        SCOPED_TRACE(name.toStdString());
        QFile f(corpusDir + QLatin1Char('/') + file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const Expected expected = readExpected(corpusDir + QLatin1Char('/') + name + QStringLiteral(".screen"));
        // A failed ASSERT ends the whole test, so the streams after this one are not run; the
        // EXPECT checks below let the loop go on.
        ASSERT_GT(expected.cursorRow, 0) << "no xterm answer for " << name.toStdString();

        TerminalScreen screen(24, 80);
        replay(screen, f.readAll());

        // The model counts from 0 and xterm from 1.
        EXPECT_EQ(screen.cursorRow() + 1, expected.cursorRow);
        EXPECT_EQ(screen.cursorCol() + 1, expected.cursorCol);
        int differing = 0;
        for (int r = 0; r < screen.rows(); ++r) {
            const RowView ours = modelRow(screen, r);
            // Rows xterm did not print count as blank, and printed rows beyond the screen's height
            // are not looked at.
            const RowView theirs = r < int(expected.rows.size()) ? expected.rows[std::size_t(r)] : RowView{};
            // The count goes up only for rows that differ, and only the first four are printed:
            // ten differing rows give four descriptions and a total of 10 below.
            if (ours != theirs && ++differing <= 4)
                ADD_FAILURE() << "row " << r + 1 << "\n  model: " << describe(ours).toStdString()
                              << "\n  xterm: " << describe(theirs).toStdString();
        }
        EXPECT_EQ(differing, 0) << name.toStdString() << ": rows differing from xterm";
    }
}

} // namespace
