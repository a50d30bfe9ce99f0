#pragma once

#include <QColor>
#include <QPushButton>

class QColor;
class QPainter;
class QRectF;

namespace kestro {

// "Glass": a translucent rounded panel with a faint border, painted (no
// blur), light or dark.
void paintGlass(QPainter& painter, const QRectF& rect, double radius, bool dark);
// The glass's translucent fill.
QColor glassFill(bool dark);

// A push button drawn as a glass capsule around its text, optionally led
// by a symbol. The prominent form fills the capsule with a tint and writes
// on it in white.
class GlassButton : public QPushButton {
    Q_OBJECT
public:
    explicit GlassButton(const QString& text, QWidget* parent = nullptr);

    void setProminent(const QColor& tint);
    bool isProminent() const { return m_tint.isValid(); }
    // A symbol of the Symbols set before the text; empty for none.
    void setSymbol(const QString& symbol);
    QString symbol() const { return m_symbol; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_tint;
    QString m_symbol;
};

} // namespace kestro
