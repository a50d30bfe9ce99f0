#pragma once

#include <QColor>
#include <QImage>
#include <QString>

class QPainter;

namespace kestro {

// A space app's icon, drawn on a 1024-point square: a rounded plate in the
// accent colour with a soft top-to-bottom gradient, a faint light border and
// a drop shadow, and in its centre the space's glyph (the mark, a monogram,
// a symbol or an emoji). Pure QPainter work on images: safe on any thread.
class AppIconArt {
public:
    static constexpr int kSize = 1024;

    enum class GlyphKind { Mark, Monogram, Symbol, Emoji };
    struct Glyph {
        GlyphKind kind = GlyphKind::Mark;
        // The monogram's letters, the symbol's name or the emoji.
        QString text;
    };

    AppIconArt(QColor accent, Glyph glyph);

    // Draws the icon into the painter's 0…1024 square.
    void paint(QPainter& painter) const;
    // The icon as an image of pixels × pixels (premultiplied ARGB).
    QImage render(int pixels) const;

    // Ink of the symbol and the monogram: the dark ink when white has the
    // lower contrast against the accent, white otherwise (white on a tie).
    static QColor ink(const QColor& accent);

private:
    void paintShadow(QPainter& painter) const;
    void paintGlyph(QPainter& painter) const;

    QColor m_accent;
    Glyph m_glyph;
};

} // namespace kestro
