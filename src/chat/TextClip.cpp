#include "chat/TextClip.h"

#include <QTextBoundaryFinder>

namespace kestro::TextClip {

namespace {

// Where the first `count` grapheme clusters end, or -1 when the text has no
// more than that. The boundary finder works out every boundary of what it
// is given before it answers, so it is given a stretch at the start of the
// text that grows until the clusters fit in it: the cost follows what is
// shown, not the length of a huge tool output. Whether a cluster ends at a
// position depends only on the text before it and on the one character
// after it, so a boundary with a whole character after it in the stretch is
// one of the text.
qsizetype endOfCharacters(const QString& text, qsizetype count) {
    // A cluster spans at least one UTF-16 unit.
    if (text.size() <= count)
        return -1;
    for (qsizetype stretch = 2 * count + 16;; stretch *= 2) {
        const bool whole = stretch >= text.size();
        const qsizetype length = whole ? text.size() : stretch;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), length);
        qsizetype position = 0;
        qsizetype seen = 0;
        for (; seen < count; ++seen) {
            position = finder.toNextBoundary();
            if (position < 0 || (!whole && position > length - 2))
                break;
        }
        if (seen == count)
            return position < text.size() ? position : -1;
        if (whole)
            return -1;
    }
}

// Where the text's line feed number `count` stands, or -1 when it has
// fewer; the lines after it are not looked at.
qsizetype endOfLines(const QString& text, qsizetype count) {
    qsizetype end = -1;
    for (qsizetype lines = 0; lines < count; ++lines) {
        end = text.indexOf(QLatin1Char('\n'), end + 1);
        if (end < 0)
            break;
    }
    return end;
}

// The first `end` units of `text`, then what is left out.
QString clipped(const QString& text, qsizetype end) {
    return text.left(end) + QStringLiteral("\n\n\u2026 %1 more characters are not shown here.").arg(text.size() - end);
}

} // namespace

qsizetype lineCount(const QString& text) { return text.count(QLatin1Char('\n')) + 1; }

QString firstCharacters(const QString& text, qsizetype count) {
    const qsizetype end = endOfCharacters(text, count);
    return end < 0 ? text : text.left(end);
}

bool isClipped(const QString& text, qsizetype limit) {
    return limit <= 0 || endOfLines(text, limit) >= 0 || endOfCharacters(text, kCollapsedCharacters) >= 0;
}

QString shown(const QString& text, qsizetype limit, bool expanded) {
    if (expanded)
        return firstCharacters(text, kExpandedCharacters);
    if (!isClipped(text, limit))
        return text;
    const qsizetype end = endOfLines(text, limit);
    return firstCharacters(end < 0 ? text : text.left(end), kCollapsedCharacters);
}

QString drawn(const QString& text, qsizetype units) {
    qsizetype end = std::min(text.size(), units);
    const QStringView head = QStringView(text).left(end);
    qsizetype lines = 0;
    for (qsizetype i = head.indexOf(u'\n'); i >= 0; i = head.indexOf(u'\n', i + 1)) {
        if (++lines == kMostDrawnLines)
            return clipped(text, i);
    }
    if (end == text.size())
        return text;
    // Within the units, after the last whole line when there is one; never
    // between the halves of a surrogate pair.
    if (const qsizetype lineEnd = head.lastIndexOf(u'\n'); lineEnd > 0)
        end = lineEnd;
    else if (text[end - 1].isHighSurrogate())
        --end;
    return clipped(text, end);
}

} // namespace kestro::TextClip
