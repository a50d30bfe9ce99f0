/*
 * Draws a sample of a font straight from its bytes. Showing the widget parses them into a raw font
 * and takes its family name, and painting needs both. Hiding drops the font but keeps the bytes
 * and the name, so the next show parses again.
 */
#include "files/views/FontPreview.h"

#include "kit/FontSize.h"
#include "kit/Shades.h"

#include <QGlyphRun>
#include <QPainter>

namespace kestro {

FontPreview::FontPreview(QByteArray data, QWidget* parent) : QWidget(parent), m_data(std::move(data)) {
    setAccessibleName(QStringLiteral("Font sample"));
}

void FontPreview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_font.isValid())
        return;
    m_font.loadFromData(m_data, 28, QFont::PreferDefaultHinting);
    // A font that loads but has no family name counts as failed too, and is reset so that
    // isLoaded() agrees with the empty family.
    if (!m_font.isValid() || m_font.familyName().isEmpty()) {
        m_font = QRawFont();
        m_family.clear();
        Q_EMIT failed();
        return;
    }
    m_family = m_font.familyName();
    update();
}

void FontPreview::hideEvent(QHideEvent* event) {
    m_font = QRawFont();
    QWidget::hideEvent(event);
}

namespace {

// `text` in `font` at `pixels` with its baseline at `origin`.
void drawLine(QPainter& p, QRawFont font, qreal pixels, const QPointF& origin, const QString& text) {
    font.setPixelSize(pixels);
    const QList<quint32> glyphs = font.glyphIndexesForString(text);
    const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    QPointF pen;
    for (const QPointF& advance : advances) {
        // Each glyph starts where the advances before it end: advances of 10, 12 and 9 give
        // positions 0, 10 and 22.
        positions << pen;
        pen += advance;
    }
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    p.drawGlyphRun(origin, run);
}

} // namespace

void FontPreview::paintEvent(QPaintEvent*) {
    if (m_family.isEmpty() || !m_font.isValid())
        return;
    QPainter p(this);
    p.setPen(Shades::primary(this));
    QFont caption = FontSize::sized(font(), 13);
    int y = 28;
    const int x = 28;
    p.setFont(caption);
    p.drawText(QPoint(x, y), m_family);
    y += 20;
    static const QString lines[] = {
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
        QStringLiteral("abcdefghijklmnopqrstuvwxyz"),
        QStringLiteral("0123456789 !?&@#%()[]{}"),
    };
    QRawFont sample = m_font;
    for (const QString& line : lines) {
        sample.setPixelSize(28);
        // y is a baseline, moved down by one line's height: with ascent 26, descent 7 and no
        // leading, the first goes from 48 to 81.
        y += int(sample.ascent() + sample.descent() + sample.leading());
        drawLine(p, m_font, 28, QPointF(x, y), line);
    }
    for (int px : {12, 18, 24, 36, 48, 64}) {
        sample.setPixelSize(px);
        y += int(sample.ascent() + sample.descent() + sample.leading()) + 6;
        // The baseline is already below the widget, and the larger sizes still to come would land
        // lower yet.
        if (y > height())
            break;
        drawLine(p, m_font, px, QPointF(x, y), QStringLiteral("The quick brown fox jumps over the lazy dog"));
    }
}

} // namespace kestro
