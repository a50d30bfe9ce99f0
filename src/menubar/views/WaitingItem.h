#pragma once

#include "attention/AttentionItem.h"

#include <QAbstractButton>

namespace kestro {

// One waiting agent in the menu-bar panel: the project's space icon with an
// orange dot on its corner, the project's name and the kind of wait, and the
// agent's message on up to two lines. Its height follows the message. The
// panel makes its click reveal the agent. Agent texts are plain text.
class WaitingItem : public QAbstractButton {
    Q_OBJECT
public:
    WaitingItem(const AttentionItem& item, bool isSelected, QWidget* parent = nullptr);

    void set(const AttentionItem& item, bool isSelected);
    void setSelected(bool selected);

    const AttentionItem& item() const { return m_item; }
    bool isSelected() const { return m_selected; }
    // The shown project name and the message's lines as drawn now.
    QString projectName() const { return m_name; }
    QStringList messageLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    // The pointer entered the row.
    void hovered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    QStringList linesFor(double width) const;
    double textLeft() const;

    AttentionItem m_item;
    bool m_selected = false;
    QString m_name;
};

} // namespace kestro
