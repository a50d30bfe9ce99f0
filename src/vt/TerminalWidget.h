#pragma once

#include "vt/Terminal.h"
#include "vt/TerminalPainter.h"
#include "vt/TerminalScreen.h"
#include "vt/TerminalSelection.h"
#include "vt/TerminalViewText.h"
#include "vt/TerminalViewport.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QTimer;

namespace kestro {


// The view of a Terminal: paints its screen, turns the keyboard, mouse,
// selection and clipboard into the terminal's input, and fits the grid to
// its size. It never owns the terminal: views come and go (a container
// deleted, a pane rebuilt) while the terminal and its process stay.
//
//   Terminal terminal;
//   auto* view = new TerminalWidget(&terminal, parent);
//   terminal.start("/bin/zsh", {"-l"}, env, "-zsh", folder);
//   view->setTerminal(&other);   // shows another terminal
//
// Without a terminal (or once it is gone) the view shows its background.
class TerminalWidget : public QWidget {
    Q_OBJECT
public:
    explicit TerminalWidget(QWidget* parent = nullptr);
    explicit TerminalWidget(Terminal* terminal, QWidget* parent = nullptr);
    // In `font` from the start, rather than the system's fixed-pitch font:
    // a font the view never shows is not loaded and measured for it.
    TerminalWidget(Terminal* terminal, const QFont& font, QWidget* parent);
    ~TerminalWidget() override;

    // Shows `terminal` (none with nullptr) and fits its grid to the view.
    void setTerminal(Terminal* terminal);
    Terminal* terminal() const { return m_terminal; }

    // ---- appearance and behaviour ----
    void setTerminalFont(const QFont& font);
    QFont terminalFont() const { return m_painter.font(); }
    // Alt sends Escape before the key, as a Meta key does (on by default).
    void setAltAsMeta(bool on) { m_altAsMeta = on; }
    bool altAsMeta() const { return m_altAsMeta; }
    // What a Ctrl+click on a web address in the text does with it (see
    // TerminalSelection::webLinkAt); without it the click selects as usual.
    std::function<void(const QUrl&)> onOpenLink;
    void setNativeBackgroundColor(const QColor& color);
    void setNativeForegroundColor(const QColor& color);
    QColor nativeBackgroundColor() const { return m_painter.colors.background; }
    QColor nativeForegroundColor() const { return m_painter.colors.foreground; }
    // Colours 0–15, made readable on the background whenever it is set.
    const TerminalPalette::Colors& standardColors() const { return m_painter.colors.palette; }
    // Every colour the view paints with.
    const TerminalPainter::Colors& paintColors() const { return m_painter.colors; }
    void setCaretColor(const QColor& color);
    QColor caretColor() const { return m_painter.colors.caret; }
    void setSelectedTextBackgroundColor(const QColor& color);
    QColor selectedTextBackgroundColor() const { return m_painter.colors.selection; }

    // The grid (of the terminal shown; 80x24 without one).
    int columns() const;
    int rows() const;
    QSizeF cellSize() const { return m_painter.cellSize(); }

    // ---- selection and clipboard ----
    bool hasSelection() const { return !m_selection.isEmpty(); }
    QString selectedText() const;
    void selectAll();
    void clearSelection();
    void copy();
    void paste();

    // Lines scrolled back from the bottom (0 shows the live screen).
    int scrollOffset() const { return m_viewport.offset(screen()); }
    void scrollBy(int lines);

    QSize sizeHint() const override;

    // ---- what assistive technology reads ----
    // The text of the rows shown, the caret at the cursor.
    const TerminalViewText& shownText() const;
    // The part of the widget cell (viewRow, col) is painted in.
    QRect cellRect(int viewRow, int col) const;
    // The cell under a point of the widget.
    TerminalViewText::CellPosition cellAtPoint(const QPoint& pos) const;

Q_SIGNALS:
    // The grid got a new size (columns, rows).
    void gridSizeChanged(int columns, int rows);

protected:
    // Fits the grid to the widget's current size and tells the process.
    // Answers whether the column or row count changed.
    bool reflowGrid();
    // The menu shown for a right click (deleted when it closes, unless its
    // owner keeps it); the base offers Copy, Paste and Select All.
    virtual QMenu* menuForEvent(QContextMenuEvent* event);

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The screen shown: the terminal's, or an empty one without a terminal.
    TerminalScreen& screen() const;
    void onDamage(int firstRow, int lastRow, int scrolledOut);
    // The part of the widget a row of the view is painted in.
    QRect rowRect(int viewRow) const;
    void updateTextBlink();
    TerminalPoint pointAt(const QPointF& pos, bool roundToNearest) const;
    std::int64_t topLine() const;
    void startSelection(const QPointF& pos, TerminalSelection::Unit unit);
    void publishSelection();
    void pasteText(const QString& text);
    void send(const QByteArray& bytes);
    bool sendMouse(QMouseEvent* event, bool pressed, bool released);
    void scrollToBottom();
    void restartBlink();
    // Follows the link under `pos` while `modifiers` are Ctrl alone.
    void hoverLink(const QPointF& pos, Qt::KeyboardModifiers modifiers);
    void shareColors();
    // The rows shown changed (`scrolledOut` lines went up out of the live
    // screen): assistive technology hears of it, at most a few times a second.
    void shownTextChanged(int scrolledOut);
    void announceShownText();

    QPointer<Terminal> m_terminal;
    std::unique_ptr<TerminalScreen> m_emptyScreen;
    QMetaObject::Connection m_connections[4];

    TerminalPainter m_painter;
    bool m_altAsMeta = true;

    TerminalViewport m_viewport;

    TerminalSelection m_selection;
    bool m_selecting = false;
    // The link under the pointer while Ctrl is held (Pen::link; 0 for none).
    std::uint16_t m_hoveredLink = 0;
    // Whether the selection was made on the alternate screen.
    bool m_selectionOnAlt = false;
    // Presses in a row within the double-click interval: 1, 2 (words), 3 (lines).
    int m_clickCount = 0;
    QTimer* m_clickTimer = nullptr;

    QTimer* m_blinkTimer = nullptr;
    bool m_blinkOn = true;
    // Text with the blink attribute: shown or hidden, and which rows of the
    // view last painted some.
    QTimer* m_textBlinkTimer = nullptr;
    bool m_textBlinkOn = true;
    std::vector<char> m_blinkRows;
    int m_lastCursorRow = 0;
    int m_mouseButtons = 0;

    // The text of the rows shown, made when first asked for after a change.
    mutable std::optional<TerminalViewText> m_shownText;
    // What assistive technology was last told, and the lines that have gone
    // up out of the view since.
    QString m_announcedText;
    int m_announcedCaret = -1;
    int m_unannouncedScroll = 0;
    QTimer* m_announceTimer = nullptr;
    QElapsedTimer m_sinceAnnounce;
};

} // namespace kestro
