#pragma once

#include <QPushButton>

namespace kestro {

// A button of a card above the composer, small, in one of two forms:
// bordered (a faint fill and edge, primary text) or prominent (filled
// with the tint, text in white or black, whichever reads better). Its
// title is its accessible name; a focused button shows a ring in the tint.
class ChatCardButton : public QPushButton {
    Q_OBJECT
public:
    explicit ChatCardButton(const QString& title, QWidget* parent = nullptr);

    void setProminent(bool prominent);
    bool isProminent() const { return m_prominent; }
    // A ring in the tint around the button, 3 pixels out (the keyboard's
    // highlight on it).
    void setRinged(bool ringed);
    bool isRinged() const { return m_ringed; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyScale();

    bool m_prominent = false;
    bool m_ringed = false;
};

} // namespace kestro
