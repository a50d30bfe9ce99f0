#pragma once

#include <QStringList>
#include <QWidget>

class QListWidget;

namespace kestro {

// A small popup grid of emoji (every character the Unicode data marks as
// shown as an emoji by default, in code point order). A click or Return
// on one reports it and closes the popup; Escape or a click outside closes it.
class EmojiPicker : public QWidget {
    Q_OBJECT
public:
    explicit EmojiPicker(QWidget* parent = nullptr);

    // The emoji offered, made once per process.
    static const QStringList& emoji();
    // Opens below `anchor` (global coordinates), kept on its screen.
    void popUp(const QRect& anchor);
    QListWidget* grid() const { return m_grid; }

Q_SIGNALS:
    void chosen(const QString& emoji);

private:
    QListWidget* m_grid;
};

} // namespace kestro
