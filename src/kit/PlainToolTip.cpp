#include "kit/PlainToolTip.h"

#include <QStringList>
#include <QTextDocument>

#include <algorithm>

namespace kestro {

namespace {
// A line longer than this may wrap; shorter ones stay whole, as in a plain
// tooltip (which Qt wraps only where it would leave the screen).
constexpr qsizetype kLongLine = 150;
} // namespace

QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text))
        return text;
    // Qt squeezes rich text that may wrap into a narrow block, so the text
    // keeps its lines unless one is long.
    const QStringList lines = text.split(u'\n');
    const bool wraps = std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.size() > kLongLine; });
    return (wraps ? QStringLiteral("<p style=\"white-space:pre-wrap\">") : QStringLiteral("<p style=\"white-space:pre\">"))
        + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace kestro
