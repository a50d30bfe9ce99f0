#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace kestro {

// A round mark 7 × z across in a colour the card picks for the widget's
// scheme (a server's state, a category's colour). Decoration only.
class ChatCardDot : public QWidget {
    Q_OBJECT
public:
    ChatCardDot(std::function<QColor(const QWidget*)> colour, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<QColor(const QWidget*)> m_colour;
};

} // namespace kestro
