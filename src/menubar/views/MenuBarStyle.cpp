/*
 * Holds the panel's text and highlight drawing helpers: wrapping runs through a QTextLayout and
 * yields plain strings, one per line, for the caller to draw.
 */
#include "menubar/views/MenuBarStyle.h"

#include "kit/ContinuousCorners.h"
#include "kit/FontSize.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace kestro::MenuBarStyle {

QFont font(double pixels, QFont::Weight weight) { return FontSize::weighted(pixels, weight); }

QStringList wrapped(const QString& text, const QFont& font, double width, int maxLines) {
    QString shown = text;
    // CRLF goes first: replaced singly, its two characters would become two separators and add an
    // empty line.
    shown.replace(QLatin1String("\r\n"), QStringLiteral("\n"));
    shown.replace(u'\n', QChar::LineSeparator);
    shown.replace(u'\r', QChar::LineSeparator);
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1.0, width));
        // With `maxLines` 2, "one\ntwo\nthree" gives "one", then the remainder from "two" on as
        // "two three", elided only if that is wider than `width`.
        const bool last = lines.size() + 1 == maxLines;
        const int end = line.textStart() + line.textLength();
        if (last && end < shown.size()) {
            // The rest on one line, cut to the width.
            QString rest = shown.mid(line.textStart());
            rest.replace(QChar::LineSeparator, u' ');
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
        } else {
            QString piece = shown.mid(line.textStart(), line.textLength());
            // The line's range can take in its closing separator and the spaces at the wrap, which
            // would otherwise count in the width a caller measures.
            while (!piece.isEmpty() && (piece.back() == QChar::LineSeparator || piece.back().isSpace()))
                piece.chop(1);
            lines << piece;
        }
    }
    layout.endLayout();
    return lines;
}

void fillHighlight(QPainter& painter, const QRectF& rect, double radius) {
    // The saved state keeps the caller's pen, brush and render hints unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(highlight());
    ContinuousCorners::draw(painter, rect, radius);
    painter.restore();
}

} // namespace kestro::MenuBarStyle
