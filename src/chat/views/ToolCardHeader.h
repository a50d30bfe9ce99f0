#pragma once

#include "chat/engine/ChatToolCall.h"

#include <QAbstractButton>

class QHBoxLayout;

namespace kestro {

class SpringValue;
class StatusMark;

// The one-line header of a tool card or a tool-run group: a symbol, a title
// row that the card fills, a flexible space, the status mark and a chevron
// that turns down while the card is open. The whole row takes the click;
// for screen readers it is one button (the card sets its name) with the
// hint "Shows details" or "Hides details". A tool card shows the chevron
// only while the pointer is over the row or the card is open; a group
// always does and paints its own fill.
class ToolCardHeader : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToolCardHeader(QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    // Where the card puts its title (verb, object, diff size).
    QHBoxLayout* titleRow() const { return m_title; }
    StatusMark* statusMark() const { return m_status; }
    void setOpen(bool open);
    bool isHovering() const { return m_hovering; }
    // A group's header: the chevron always shows, on a fill of its own.
    void setGroupStyle(bool group);
    bool chevronShown() const { return m_group || m_open || m_hovering; }

Q_SIGNALS:
    void hoverChanged(bool hovering);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void applyScale();

    QWidget* m_symbol;
    QHBoxLayout* m_row;
    QHBoxLayout* m_title;
    StatusMark* m_status;
    QWidget* m_chevron;
    SpringValue* m_turn;
    QString m_symbolName;
    bool m_open = false;
    bool m_hovering = false;
    bool m_group = false;
};

} // namespace kestro
