#pragma once

#include "spaces/SpaceIcon.h"

#include <QColor>
#include <QWidget>

class QPainter;

namespace kestro {

// A space's icon as a square tile in the space's colour (corner radius
// 0.24 × size): a symbol or the monogram in the ink that contrasts with the
// tile, an emoji in its own colours over the colour at 22 %, or the mark on
// a square of its own. Every dimension is a fraction of the size.
class SpaceIconView : public QWidget {
    Q_OBJECT
public:
    SpaceIconView(const SpaceIcon& icon, const QColor& color, double size, const QString& name,
                  QWidget* parent = nullptr);

    void setIcon(const SpaceIcon& icon, const QColor& color, const QString& name);
    void setIconSize(double size);
    const SpaceIcon& icon() const { return m_icon; }
    QColor color() const { return m_color; }
    QString name() const { return m_name; }

    // The ink of a symbol or monogram on `color`: the dark ink sRGB
    // (29, 29, 31) when white contrasts less, else white (white on a tie and
    // for a colour that has no sRGB form).
    static QColor ink(const QColor& color);
    // Draws an icon into the `size` square at `topLeft`.
    static void paint(QPainter& painter, const QPointF& topLeft, double size, const SpaceIcon& icon,
                      const QColor& color, const QString& name);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SpaceIcon m_icon;
    QColor m_color;
    double m_size;
    QString m_name;
};

} // namespace kestro
