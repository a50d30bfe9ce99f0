#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace kestro {

// The glass of a card above the composer: a translucent rounded panel of
// radius 18 × z in the widget's scheme. The card lays its parts out inside
// with the paddings it gives (times the chat's scale).
class ChatCardFrame : public QWidget {
    Q_OBJECT
public:
    ChatCardFrame(double horizontalPadding, double verticalPadding, QWidget* parent = nullptr);

    // `shade` as text on a card in `widget`'s scheme: composited and moved
    // until it reads at 4.5:1 on the window, on the glass over it and on
    // `under` (a row's fill, as drawn) when given. Opaque.
    static QColor ink(const QColor& shade, const QWidget* widget, std::optional<QColor> under = {});
    // `fill` as drawn on the glass in `widget`'s scheme. Opaque.
    static QColor onGlass(const QColor& fill, const QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Sets the layout's margins for the chat's scale; cards call it again
    // after replacing their layout.
    void applyPadding();

private:
    double m_horizontal;
    double m_vertical;
};

} // namespace kestro
