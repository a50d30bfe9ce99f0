#pragma once

#include <QPushButton>

class QPainter;
class QRectF;

namespace kestro {

// "Glass": a translucent rounded panel with a faint border, painted (no
// blur), light or dark.
void paintGlass(QPainter& painter, const QRectF& rect, double radius, bool dark);

// A push button drawn as a glass capsule around its text.
class GlassButton : public QPushButton {
    Q_OBJECT
public:
    explicit GlassButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kestro
