#pragma once

#include "chat/views/ChatCardLabel.h"

#include <QWidget>

namespace kestro {

// A symbol of a card, drawn at a font size (times the chat's scale) in one
// of the text shades. Decoration: screen readers skip it.
class ChatCardSymbol : public QWidget {
    Q_OBJECT
public:
    ChatCardSymbol(const QString& symbol, double size, ChatCardLabel::Shade shade, QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    double m_size;
    ChatCardLabel::Shade m_shade;
};

} // namespace kestro
