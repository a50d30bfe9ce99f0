#pragma once

#include "kit/PopoverWindow.h"

#include <QStringList>

class QListWidget;

namespace kestro {

// A small popup grid of emoji (every character the Unicode data marks as
// shown as an emoji by default, in code point order) below the control that
// opens it, at its left edge. A click or Return on one reports it and closes
// the popup; Escape or a click outside closes it.
class EmojiPicker : public PopoverWindow {
    Q_OBJECT
public:
    explicit EmojiPicker(QWidget* anchor);

    // The emoji offered, made once per process.
    static const QStringList& emoji();
    // Opens below the anchor (above it when the screen has no room below)
    // with the keyboard in the grid.
    void popUp();
    QListWidget* grid() const { return m_grid; }

Q_SIGNALS:
    void chosen(const QString& emoji);

private:
    QListWidget* m_grid;
};

} // namespace kestro
