#pragma once

#include <QAbstractButton>

namespace kestro {

// A button that reads as a link: its title in the chat's link colour,
// underlined while the pointer is over it, under a pointing hand, with no
// chrome. Its title is its accessible name.
class ChatLinkButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ChatLinkButton(QWidget* parent = nullptr);

    void setTitle(const QString& title);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hovered = false;
};

} // namespace kestro
