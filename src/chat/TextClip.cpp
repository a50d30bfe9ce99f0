#include "chat/TextClip.h"

#include <QTextBoundaryFinder>

namespace kestro::TextClip {

namespace {

// Where the first `count` grapheme clusters end, or -1 when the text has no
// more than that.
qsizetype endOfCharacters(const QString& text, qsizetype count) {
    // A cluster spans at least one UTF-16 unit.
    if (text.size() <= count)
        return -1;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    for (qsizetype seen = 0; seen < count; ++seen) {
        position = finder.toNextBoundary();
        if (position < 0)
            return -1;
    }
    return position < text.size() ? position : -1;
}

} // namespace

qsizetype lineCount(const QString& text) { return text.count(QLatin1Char('\n')) + 1; }

QString firstCharacters(const QString& text, qsizetype count) {
    const qsizetype end = endOfCharacters(text, count);
    return end < 0 ? text : text.left(end);
}

bool isClipped(const QString& text, qsizetype limit) {
    return lineCount(text) > limit || endOfCharacters(text, kCollapsedCharacters) >= 0;
}

QString shown(const QString& text, qsizetype limit, bool expanded) {
    if (expanded)
        return firstCharacters(text, kExpandedCharacters);
    if (!isClipped(text, limit))
        return text;
    qsizetype end = -1;
    for (qsizetype lines = 0; lines < limit; ++lines) {
        end = text.indexOf(QLatin1Char('\n'), end + 1);
        if (end < 0)
            break;
    }
    return firstCharacters(end < 0 ? text : text.left(end), kCollapsedCharacters);
}

} // namespace kestro::TextClip
