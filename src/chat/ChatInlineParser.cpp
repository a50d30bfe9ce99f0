/*
 * Turns inline markdown into its shown text and runs of look. Parser::step() reads left to right
 * and gives each delimiter run and opening bracket a piece of its own, so its characters can be
 * taken away later without moving other text. processEmphasis() runs for the inside of each link
 * or image as it closes, and once more at the end for what is left. markup() has to come last, as
 * only then are the used markers gone from the pieces. The state builds up during run(), so a
 * Parser serves one text.
 */
#include "chat/ChatInline.h"

#include <QHash>

#include <algorithm>
#include <vector>

// The inline parser: the CommonMark algorithm for inline content (a list of
// text pieces, a stack of delimiter runs and a stack of brackets, emphasis
// resolved by "process emphasis"), with one-or-two-tilde strikethrough, over
// the text as written. Instead of building a tree, each match records the
// range of pieces it covers; the looks are summed over the ranges at the end,
// which keeps the work linear however deep emphasis nests.

namespace kestro::ChatInline {

namespace {

constexpr int kNone = -1;

bool isAsciiPunctuation(char32_t c) {
    return (c >= 0x21 && c <= 0x2f) || (c >= 0x3a && c <= 0x40) || (c >= 0x5b && c <= 0x60) ||
           (c >= 0x7b && c <= 0x7e);
}

// Space in the sense of the flanking rules. Beyond ASCII it takes the Unicode space separators, so
// a no-break space next to a "*" counts as well.
bool isSpace(char32_t c) {
    return c == 9 || c == 10 || c == 12 || c == 13 || c == 32 ||
           (c > 0x7f && QChar::category(c) == QChar::Separator_Space);
}

// ASCII symbols such as "$" and "+" count as punctuation here, but beyond ASCII only the Unicode
// punctuation categories do, so a euro sign is treated like a letter when flanking is tested.
bool isPunctuation(char32_t c) {
    if (c < 0x80)
        return isAsciiPunctuation(c);
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return true;
    default:
        return false;
    }
}

// Names are matched with their case, and a name that is not in the table stays in the text as
// written, "&" and ";" included.
const QHash<QString, QString>& namedEntities() {
    static const QHash<QString, QString> table{
        {"amp", "&"},       {"lt", "<"},        {"gt", ">"},         {"quot", "\""},      {"apos", "'"},
        {"nbsp", "\u00a0"}, {"copy", "\u00a9"}, {"reg", "\u00ae"},   {"trade", "\u2122"}, {"hellip", "\u2026"},
        {"mdash", "\u2014"}, {"ndash", "\u2013"}, {"lsquo", "\u2018"}, {"rsquo", "\u2019"}, {"ldquo", "\u201c"},
        {"rdquo", "\u201d"}, {"laquo", "\u00ab"}, {"raquo", "\u00bb"}, {"middot", "\u00b7"}, {"bull", "\u2022"},
        {"times", "\u00d7"}, {"divide", "\u00f7"}, {"deg", "\u00b0"},  {"plusmn", "\u00b1"}, {"para", "\u00b6"},
        {"sect", "\u00a7"}, {"larr", "\u2190"}, {"rarr", "\u2192"},  {"uarr", "\u2191"},  {"darr", "\u2193"},
        {"harr", "\u2194"}, {"euro", "\u20ac"}, {"pound", "\u00a3"}, {"yen", "\u00a5"},   {"cent", "\u00a2"},
        {"ne", "\u2260"},   {"le", "\u2264"},   {"ge", "\u2265"},    {"infin", "\u221e"}, {"check", "\u2713"},
    };
    return table;
}

// An entity at `i` (which holds "&"): its text and length, or none.
std::optional<std::pair<QString, qsizetype>> entity(QStringView s, qsizetype i) {
    qsizetype j = i + 1;
    if (j < s.size() && s[j] == u'#') {
        ++j;
        const bool hex = j < s.size() && (s[j] == u'x' || s[j] == u'X');
        if (hex)
            ++j;
        const qsizetype digits = j;
        char32_t value = 0;
        // At most 6 hex or 7 decimal digits are read, so `value` cannot overflow. One digit more
        // leaves `j` on a digit instead of the ";", and the whole entity is refused. For "&#x41;"
        // the digits give 65, the letter A, and a length of 6.
        while (j < s.size() && j - digits < (hex ? 6 : 7)) {
            const QChar c = s[j];
            int d = -1;
            if (c >= u'0' && c <= u'9')
                d = c.unicode() - u'0';
            else if (hex && c >= u'a' && c <= u'f')
                d = c.unicode() - u'a' + 10;
            else if (hex && c >= u'A' && c <= u'F')
                d = c.unicode() - u'A' + 10;
            if (d < 0)
                break;
            value = value * (hex ? 16 : 10) + char32_t(d);
            ++j;
        }
        if (j == digits || j >= s.size() || s[j] != u';')
            return std::nullopt;
        // Zero, surrogates and values past the end of Unicode are not characters that can be
        // shown, so they become the replacement character instead of malformed text.
        if (value == 0 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            value = 0xfffd;
        return std::pair{QString::fromUcs4(&value, 1), j + 1 - i};
    }
    while (j < s.size() && j - i <= 32 && s[j].isLetterOrNumber() && s[j].unicode() < 0x80)
        ++j;
    if (j == i + 1 || j >= s.size() || s[j] != u';')
        return std::nullopt;
    const auto found = namedEntities().constFind(s.mid(i + 1, j - i - 1).toString());
    if (found == namedEntities().cend())
        return std::nullopt;
    return std::pair{*found, j + 1 - i};
}

// Resolves backslash escapes and entities, as in link targets.
QString unescaped(QStringView s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        if (s[i] == u'\\' && i + 1 < s.size() && isAsciiPunctuation(s[i + 1].unicode())) {
            out += s[i + 1];
            i += 2;
        } else if (s[i] == u'&') {
            if (const auto e = entity(s, i)) {
                out += e->first;
                i += e->second;
            } else {
                out += s[i++];
            }
        } else {
            out += s[i++];
        }
    }
    return out;
}

// A stretch of text that shares one look. Pieces are only appended, never inserted or erased, so
// the indexes held by delimiters, brackets and spans stay valid; a used marker is emptied in place
// instead.
struct Piece {
    QString text;
    bool code = false;
    QString link; // an autolink's own target
};

// One run of "*", "_" or "~" that may open or close. `previous` and `next` link the live runs by
// index inside the vector, and a removed run keeps its slot, so no other index shifts.
struct Delimiter {
    int piece;
    char16_t character;
    bool canOpen;
    bool canClose;
    int length; // as scanned; the piece's text shrinks as it is used
    int previous = kNone;
    int next = kNone;
};

// An opening "[" or "![" still waiting for its "]". `previousDelimiter` is the last delimiter
// before it, the floor below which emphasis inside the brackets may not reach.
struct Bracket {
    int piece;
    bool image;
    bool active = true;
    int previousDelimiter;
};

// A range of pieces [from, to) with a look.
struct Span {
    int from;
    int to;
    enum Kind { emphasis, strong, strikethrough, link } kind;
    QString target;
};

class Parser {
public:
    explicit Parser(QStringView text) : s(text) {}

    Markup run() {
        while (pos < s.size())
            step();
        processEmphasis(kNone);
        return markup();
    }

private:
    // Outside the text both lookups answer with a line break, so the start and the end count as
    // space for the flanking rules. Surrogate pairs are joined first, as the category of a lone
    // half says nothing about the character.
    char32_t codePointBefore(qsizetype i) const {
        if (i <= 0)
            return U'\n';
        if (s[i - 1].isLowSurrogate() && i >= 2 && s[i - 2].isHighSurrogate())
            return QChar::surrogateToUcs4(s[i - 2], s[i - 1]);
        return s[i - 1].unicode();
    }
    char32_t codePointAt(qsizetype i) const {
        if (i >= s.size())
            return U'\n';
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            return QChar::surrogateToUcs4(s[i], s[i + 1]);
        return s[i].unicode();
    }

    int add(QString text, bool code = false, QString link = {}) {
        pieces.push_back({std::move(text), code, std::move(link)});
        return int(pieces.size()) - 1;
    }
    void addText(QStringView text) {
        // Text joins the last piece only if that piece came from addText(). Joining a marker's
        // piece would let emphasize() chop off real text, or closeBracket() clear it.
        if (!pieces.empty() && !pieces.back().code && pieces.back().link.isEmpty() && lastIsPlain)
            pieces.back().text += text;
        else
            add(text.toString());
        lastIsPlain = true;
    }
    int addPiece(QString text, bool code = false, QString link = {}) {
        lastIsPlain = false;
        return add(std::move(text), code, std::move(link));
    }

    static bool isSpecial(QChar c) {
        switch (c.unicode()) {
        case u'\n':
        case u'\\':
        case u'`':
        case u'&':
        case u'<':
        case u'*':
        case u'_':
        case u'~':
        case u'[':
        case u']':
        case u'!':
            return true;
        default:
            return false;
        }
    }

    // Consumes one construct at `pos`. Each branch moves `pos` on by at least one character, also
    // where the markup turns out to be literal, which is what ends the loop in run().
    void step() {
        const QChar c = s[pos];
        switch (c.unicode()) {
        case u'\\':
            backslash();
            return;
        case u'`':
            backticks();
            return;
        case u'&':
            if (const auto e = entity(s, pos)) {
                addText(e->first);
                pos += e->second;
            } else {
                addText(s.mid(pos++, 1));
            }
            return;
        case u'<':
            pointyBrace();
            return;
        case u'*':
        case u'_':
        case u'~':
            delimiterRun(c.unicode());
            return;
        case u'[':
            brackets.push_back({addPiece(QStringLiteral("[")), false, true, lastDelimiter});
            ++pos;
            return;
        case u'!':
            // "![^" does not start an image: the "!" becomes plain text, and the "[" is then read
            // by the next step as an ordinary bracket.
            if (pos + 1 < s.size() && s[pos + 1] == u'[' && !(pos + 2 < s.size() && s[pos + 2] == u'^')) {
                brackets.push_back({addPiece(QStringLiteral("![")), true, true, lastDelimiter});
                pos += 2;
            } else {
                addText(s.mid(pos++, 1));
            }
            return;
        case u']':
            closeBracket();
            return;
        default:
            break;
        }
        qsizetype end = pos + 1;
        while (end < s.size() && !isSpecial(s[end]))
            ++end;
        addText(s.mid(pos, end - pos));
        pos = end;
    }

    void backslash() {
        if (pos + 1 < s.size() && isAsciiPunctuation(s[pos + 1].unicode())) {
            addText(s.mid(pos + 1, 1));
            pos += 2;
        } else if (pos + 1 < s.size() && s[pos + 1] == u'\n') {
            // A hard line break: the line break stays, the backslash goes.
            addText(s.mid(pos + 1, 1));
            pos += 2;
        } else {
            addText(s.mid(pos++, 1));
        }
    }

    void backticks() {
        qsizetype open = pos;
        while (open < s.size() && s[open] == u'`')
            ++open;
        const qsizetype length = open - pos;
        // A closing run of the same length. Once a scan has reached the end,
        // where each length's last run lies is known, so a run with no closer
        // does not scan again.
        const bool known = scannedToEnd && (length >= qsizetype(lastRun.size()) || lastRun[length] < open);
        for (qsizetype i = open; !known && i < s.size();) {
            if (s[i] != u'`') {
                ++i;
                continue;
            }
            qsizetype j = i;
            while (j < s.size() && s[j] == u'`')
                ++j;
            if (j - i >= qsizetype(lastRun.size()))
                lastRun.resize(j - i + 1, -1);
            lastRun[j - i] = i;
            if (j >= s.size())
                scannedToEnd = true;
            if (j - i == length) {
                // The content is copied raw, so backslashes, entities and asterisks in a code span
                // stay as written. One space is taken from each end when both are there, which
                // lets code begin or end with a backtick: "`` `a` ``" shows `a` with its
                // backticks. Content made of spaces alone is kept whole.
                QString code = s.mid(open, i - open).toString();
                code.replace(u'\n', u' ');
                const bool onlySpaces = std::all_of(code.begin(), code.end(), [](QChar c) { return c == u' '; });
                if (!onlySpaces && code.size() >= 2 && code.front() == u' ' && code.back() == u' ')
                    code = code.mid(1, code.size() - 2);
                addPiece(code, true);
                pos = j;
                return;
            }
            i = j;
        }
        scannedToEnd = true;
        // Without a closer the whole run becomes text at once. Moving on by a single backtick
        // would let the rest of the run open a shorter code span.
        addText(s.mid(pos, length));
        pos = open;
    }

    static bool isSchemeChar(QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'+' ||
               c == u'.' || c == u'-';
    }

    void pointyBrace() {
        const qsizetype start = pos + 1;
        // <scheme:target>
        qsizetype i = start;
        while (i < s.size() && isSchemeChar(s[i]))
            ++i;
        const qsizetype scheme = i - start;
        // A scheme has 2 to 32 characters and starts with an ASCII letter, so "<a:b>" is no
        // autolink while "<ab:c>" is one, with "ab:c" as both text and target. Spaces, control
        // characters and a second "<" end the attempt.
        if (scheme >= 2 && scheme <= 32 && s[start].isLetter() && s[start].unicode() < 0x80 && i < s.size() &&
            s[i] == u':') {
            ++i;
            while (i < s.size() && s[i] != u'>' && s[i] != u'<' && s[i].unicode() > 0x20)
                ++i;
            if (i < s.size() && s[i] == u'>') {
                const QString target = s.mid(start, i - start).toString();
                addPiece(target, false, target);
                pos = i + 1;
                return;
            }
        }
        // <address@host>
        if (const qsizetype end = emailEnd(start); end > 0) {
            const QString address = s.mid(start, end - start).toString();
            addPiece(address, false, QStringLiteral("mailto:") + address);
            pos = end + 1;
            return;
        }
        // Neither form matched, so only the "<" is literal; what follows it is still read as
        // markup.
        addText(s.mid(pos++, 1));
    }

    // The position of the ">" closing an e-mail autolink that starts at
    // `start`, or 0.
    qsizetype emailEnd(qsizetype start) const {
        static const QString local = QStringLiteral(".!#$%&'*+/=?^_`{|}~-");
        const auto alnum = [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        };
        qsizetype i = start;
        while (i < s.size() && (alnum(s[i]) || local.contains(s[i])))
            ++i;
        if (i == start || i >= s.size() || s[i] != u'@')
            return 0;
        ++i;
        for (;;) {
            const qsizetype label = i;
            while (i < s.size() && (alnum(s[i]) || s[i] == u'-') && i - label < 63)
                ++i;
            if (i == label || s[label] == u'-' || s[i - 1] == u'-')
                return 0;
            if (i < s.size() && s[i] == u'.') {
                ++i;
                continue;
            }
            return i < s.size() && s[i] == u'>' ? i : 0;
        }
    }

    void delimiterRun(char16_t c) {
        const char32_t before = codePointBeforeSkipping(pos, c);
        qsizetype end = pos;
        while (end < s.size() && s[end] == c)
            ++end;
        const int count = int(end - pos);
        const char32_t after = c == u'~' ? codePointAt(end) : codePointAfterSkipping(end);
        // A run can open when it leans on the text to its right and close when it leans on the
        // text to its left. Next to punctuation this holds only if the other side is space or
        // punctuation as well.
        const bool leftFlanking =
            !isSpace(after) && (!isPunctuation(after) || isSpace(before) || isPunctuation(before));
        const bool rightFlanking =
            !isSpace(before) && (!isPunctuation(before) || isSpace(after) || isPunctuation(after));
        bool canOpen = leftFlanking, canClose = rightFlanking;
        // An underscore inside a word must stay literal. In "snake_case" the run leans both ways
        // with letters around it, so it can neither open nor close, while a "*" in the same place
        // could do both.
        if (c == u'_') {
            canOpen = leftFlanking && (!rightFlanking || isPunctuation(before));
            canClose = rightFlanking && (!leftFlanking || isPunctuation(after));
        }
        const int piece = addPiece(s.mid(pos, count).toString());
        pos = end;
        // Three or more tildes are no strikethrough. Their piece is already added, so they show as
        // text, but they never enter the delimiter list.
        const bool eligible = c != u'~' || count <= 2;
        if ((canOpen || canClose) && eligible) {
            delimiters.push_back({piece, c, canOpen, canClose, count, lastDelimiter, kNone});
            const int index = int(delimiters.size()) - 1;
            if (lastDelimiter != kNone)
                delimiters[lastDelimiter].next = index;
            lastDelimiter = index;
        }
    }

    // Emphasis runs look past tildes to the character beyond them.
    char32_t codePointBeforeSkipping(qsizetype i, char16_t c) const {
        if (c == u'~')
            return codePointBefore(i);
        while (i > 1 && s[i - 1] == u'~')
            --i;
        // If tildes reach back to the start of the text, the loop stops at the first one, which
        // then counts as the start. In "~~*a*~~" the first "*" thus sees a line break before it
        // and can open.
        const char32_t before = codePointBefore(i);
        return before == U'~' ? U'\n' : before;
    }
    char32_t codePointAfterSkipping(qsizetype i) const {
        while (i < s.size() && s[i] == u'~')
            ++i;
        return codePointAt(i);
    }

    // Takes a run off the live list, not out of the vector, and leaves its piece alone: characters
    // not used by then show as text. Bracket floors stay valid, since processEmphasis() removes
    // only runs above its own floor.
    void removeDelimiter(int index) {
        Delimiter& d = delimiters[index];
        if (d.next == kNone)
            lastDelimiter = d.previous;
        else
            delimiters[d.next].previous = d.previous;
        if (d.previous != kNone)
            delimiters[d.previous].next = d.next;
    }

    // Pairs the delimiters above `bottom`, closers from left to right, each with the nearest
    // opener that fits. On return none is left above `bottom`; those at or below it have not been
    // paired or removed.
    void processEmphasis(int bottom) {
        int openersBottom[3][3];
        for (auto& row : openersBottom)
            std::fill(std::begin(row), std::end(row), bottom);
        const auto slot = [](char16_t c) { return c == u'*' ? 0 : c == u'_' ? 1 : 2; };

        int closer = lastDelimiter;
        // Finds the first delimiter above `bottom`. When there is none, the walk passes `bottom`
        // itself and runs down to kNone, so nothing is paired.
        while (closer != kNone && delimiters[closer].previous != bottom)
            closer = delimiters[closer].previous;
        while (closer != kNone) {
            const Delimiter& close = delimiters[closer];
            if (!close.canClose) {
                closer = close.next;
                continue;
            }
            int opener = close.previous;
            bool found = false;
            while (opener != kNone && opener != bottom &&
                   opener != openersBottom[close.length % 3][slot(close.character)]) {
                const Delimiter& open = delimiters[opener];
                // If either run could both open and close, their scanned lengths must not add up
                // to a multiple of 3, unless both are multiples of 3. In "*foo**bar*" the "**"
                // could close the first "*", but 1 + 2 = 3 forbids it, so it stays literal and the
                // last "*" closes the emphasis. Testing only the closer for a multiple of 3 is
                // enough, because the sum then depends on the opener alone.
                if (open.canOpen && open.character == close.character &&
                    (!(close.canOpen || open.canClose) || close.length % 3 == 0 ||
                     (open.length + close.length) % 3 != 0)) {
                    found = true;
                    break;
                }
                opener = open.previous;
            }
            const int old = closer;
            if (!found) {
                closer = close.next;
                // Notes the failed search by character and scanned length modulo 3, so that a
                // later closer of the same kind can stop at this mark instead of trying the same
                // openers again.
                openersBottom[delimiters[old].length % 3][slot(delimiters[old].character)] = delimiters[old].previous;
                // A run that can also open stays on the list, as a later closer may still pair
                // with it.
                if (!delimiters[old].canOpen)
                    removeDelimiter(old);
                continue;
            }
            closer = close.character == u'~' ? strike(opener, closer) : emphasize(opener, closer);
        }
        // Runs without a partner leave the list. For a link this keeps a delimiter inside it from
        // pairing with one after it.
        while (lastDelimiter != kNone && lastDelimiter != bottom)
            removeDelimiter(lastDelimiter);
    }

    // Uses up one or two characters on each side and returns the closer to go on with. "***a***"
    // first takes two from each for strong, then comes back with the same closer and takes the
    // last one for emphasis; both spans cover the piece "a".
    int emphasize(int opener, int closer) {
        QString& open = pieces[delimiters[opener].piece].text;
        QString& close = pieces[delimiters[closer].piece].text;
        const int use = open.size() >= 2 && close.size() >= 2 ? 2 : 1;
        open.chop(use);
        close.chop(use);
        // Delimiters between the pair can no longer match anything without crossing it, so they
        // go.
        for (int d = delimiters[closer].previous; d != kNone && d != opener;) {
            const int previous = delimiters[d].previous;
            removeDelimiter(d);
            d = previous;
        }
        spans.push_back({delimiters[opener].piece + 1, delimiters[closer].piece, use == 1 ? Span::emphasis : Span::strong, {}});
        if (open.isEmpty())
            removeDelimiter(opener);
        // A closer with characters left is returned again, as it may pair with an opener further
        // out; an empty one gives way to the next.
        if (close.isEmpty()) {
            const int next = delimiters[closer].next;
            removeDelimiter(closer);
            return next;
        }
        return closer;
    }

    // Tildes match whole runs only, so "~~a~" stays as written. Whether they match or not, both
    // runs and all those between them leave the list, which is why `next` is read first.
    int strike(int opener, int closer) {
        const int next = delimiters[closer].next;
        QString& open = pieces[delimiters[opener].piece].text;
        QString& close = pieces[delimiters[closer].piece].text;
        if (open.size() == close.size()) {
            spans.push_back({delimiters[opener].piece + 1, delimiters[closer].piece, Span::strikethrough, {}});
            open.clear();
            close.clear();
        }
        for (int d = closer; d != kNone && d != opener;) {
            const int previous = delimiters[d].previous;
            removeDelimiter(d);
            d = previous;
        }
        removeDelimiter(opener);
        return next;
    }

    // Whitespace, line breaks included, from `i`.
    qsizetype spaces(qsizetype i) const {
        while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\n' || s[i] == u'\v' || s[i] == u'\f' ||
                                s[i] == u'\r'))
            ++i;
        return i;
    }

    // A link destination at `i`: its end and its raw text.
    std::optional<std::pair<qsizetype, QStringView>> destination(qsizetype i) const {
        if (i < s.size() && s[i] == u'<') {
            qsizetype j = i + 1;
            while (j < s.size()) {
                if (s[j] == u'>')
                    return std::pair{j + 1, s.mid(i + 1, j - i - 1)};
                if (s[j] == u'\\')
                    j += 2;
                else if (s[j] == u'\n' || s[j] == u'<')
                    return std::nullopt;
                else
                    ++j;
            }
            return std::nullopt;
        }
        qsizetype j = i;
        int depth = 0;
        while (j < s.size()) {
            const QChar c = s[j];
            if (c == u'\\' && j + 1 < s.size() && isAsciiPunctuation(s[j + 1].unicode())) {
                j += 2;
            } else if (c == u'(') {
                if (++depth > 32)
                    return std::nullopt;
                ++j;
            } else if (c == u')') {
                if (depth == 0)
                    break;
                --depth;
                ++j;
            } else if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r') {
                if (j == i)
                    return std::nullopt;
                break;
            } else {
                ++j;
            }
        }
        if (j >= s.size())
            return std::nullopt;
        return std::pair{j, s.mid(i, j - i)};
    }

    // The end of a link title at `i`, or `i` when there is none.
    qsizetype title(qsizetype i) const {
        if (i >= s.size())
            return i;
        const QChar open = s[i];
        const QChar close = open == u'(' ? QChar(u')') : open;
        if (open != u'"' && open != u'\'' && open != u'(')
            return i;
        for (qsizetype j = i + 1; j < s.size(); ++j) {
            if (s[j] == u'\\' && j + 1 < s.size() && isAsciiPunctuation(s[j + 1].unicode()))
                ++j;
            else if (s[j] == close)
                return j + 1;
            else if (open == u'(' && s[j] == u'(')
                return i;
        }
        return i;
    }

    void closeBracket() {
        ++pos;
        if (brackets.empty()) {
            addText(u"]");
            return;
        }
        const Bracket opener = brackets.back();
        if (!opener.active) {
            brackets.pop_back();
            addText(u"]");
            return;
        }
        if (pos < s.size() && s[pos] == u'(') {
            const qsizetype start = spaces(pos + 1);
            if (const auto target = destination(start)) {
                const qsizetype endUrl = target->first;
                const qsizetype startTitle = spaces(endUrl);
                // A title has to be set off from the target by whitespace; without it the title is
                // not read, and the test for ")" below fails on its quote.
                const qsizetype endTitle = startTitle == endUrl ? startTitle : title(startTitle);
                const qsizetype endAll = spaces(endTitle);
                if (endAll < s.size() && s[endAll] == u')') {
                    pos = endAll + 1;
                    const QString url = unescaped(target->second.trimmed());
                    // Clearing the piece hides the "[" or "![". For an image no span is recorded,
                    // so its description stays as ordinary text and its address is dropped.
                    pieces[opener.piece].text.clear();
                    if (!opener.image)
                        spans.push_back({opener.piece + 1, int(pieces.size()), Span::link, url});
                    // The link's span ends at the current number of pieces, so text after the ")"
                    // must start a new piece; joined to the last one it would become part of the
                    // link.
                    lastIsPlain = false;
                    // Settles emphasis inside the brackets now and only there. In "*a [b*](x)" the
                    // second "*" is dropped unpaired, so emphasis cannot begin outside a link and
                    // end within it.
                    processEmphasis(opener.previousDelimiter);
                    brackets.pop_back();
                    if (!opener.image) {
                        // Links do not nest, so each "[" still open around this one is switched
                        // off and its "]" will be literal. Image brackets are passed over, since a
                        // description may hold a link. The walk can stop at the first "[" already
                        // off, because all those below it were switched off at the same time.
                        for (auto it = brackets.rbegin(); it != brackets.rend(); ++it) {
                            if (it->image)
                                continue;
                            if (!it->active)
                                break;
                            it->active = false;
                        }
                    }
                    return;
                }
            }
        }
        // No target follows, so the brackets stay as text. `pos` is just past the "]", and a "("
        // after it is read as ordinary text.
        brackets.pop_back();
        addText(u"]");
    }

    Markup markup() const {
        const int n = int(pieces.size());
        // One entry more than there are pieces, because a span may end at `n`. Each span adds 1
        // where it starts and takes 1 away where it ends, and the running sums below tell how many
        // cover a piece: [1, 3) counts for pieces 1 and 2.
        std::vector<int> emphasis(n + 1), strong(n + 1), struck(n + 1);
        std::vector<const QString*> links(n, nullptr);
        for (const Span& span : spans) {
            if (span.from >= span.to)
                continue;
            if (span.kind == Span::link) {
                // As links never nest, this loop visits a piece at most once over all the spans.
                for (int i = span.from; i < span.to; ++i)
                    if (!links[i])
                        links[i] = &span.target;
                continue;
            }
            std::vector<int>& counts = span.kind == Span::emphasis ? emphasis : span.kind == Span::strong ? strong : struck;
            ++counts[span.from];
            --counts[span.to];
        }
        Markup out;
        int e = 0, st = 0, k = 0;
        for (int i = 0; i < n; ++i) {
            e += emphasis[i];
            st += strong[i];
            k += struck[i];
            const Piece& piece = pieces[i];
            // Used markers are empty by now; skipping them avoids runs of length 0 and lets equal
            // looks on both sides join.
            if (piece.text.isEmpty())
                continue;
            Run run;
            run.start = out.text.size();
            run.length = piece.text.size();
            run.emphasized = e > 0;
            run.strong = st > 0;
            run.strikethrough = k > 0;
            run.code = piece.code;
            // An autolink keeps its own target even inside the text of another link.
            run.link = !piece.link.isEmpty() ? piece.link : links[i] ? *links[i] : QString();
            out.text += piece.text;
            if (!out.runs.isEmpty() && out.runs.last().sameLook(run))
                out.runs.last().length += run.length;
            else
                out.runs.append(run);
        }
        return out;
    }

    QStringView s;
    qsizetype pos = 0;
    std::vector<Piece> pieces;
    std::vector<Delimiter> delimiters;
    std::vector<Bracket> brackets;
    std::vector<Span> spans;
    int lastDelimiter = kNone;
    bool lastIsPlain = false;
    // Where the last run of backticks of each length starts.
    std::vector<qsizetype> lastRun;
    bool scannedToEnd = false;
};

} // namespace

Markup parse(QStringView text) { return Parser(text).run(); }

} // namespace kestro::ChatInline
