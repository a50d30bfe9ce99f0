#pragma once

#include "platform/Expected.h"
#include "vt/TerminalCell.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QWidget>

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class QMenu;
class QTimer;

namespace kestro {

class PseudoTerminal;
class TerminalScreen;

// A terminal emulator in a widget: a process on a pseudo-terminal, its
// output interpreted by a TerminalScreen and painted here, the keyboard,
// mouse, selection and clipboard turned into the process's input.
//
//   auto* term = new TerminalWidget(parent);
//   connect(term, &TerminalWidget::titleChanged, this, &Session::setTitle);
//   connect(term, &TerminalWidget::processExited, this, &Session::ended);
//   term->startProcess("/bin/zsh", {"-l"}, env, "-zsh", folder);
//   term->send("ls\n");                        // typed into the shell
//   term->feed("\x1b[2mrestored\x1b[0m\r\n");  // shown, never sent
//   QByteArray text = term->normalBufferText();
//   term->terminate();                         // SIGHUP, then SIGKILL
//
// Signals are delivered on the main thread. The child is reaped when it
// ends, and terminated (and reaped in the background) when the widget goes
// away first.
class TerminalWidget : public QWidget {
    Q_OBJECT
public:
    explicit TerminalWidget(QWidget* parent = nullptr);
    ~TerminalWidget() override;

    // ---- the process ----
    // Starts `executable` in a new pseudo-terminal of the widget's grid
    // size, with `arguments` after argument zero `argv0` (the executable's
    // path when empty), `environment` as "NAME=value" strings (our own
    // environment when empty) and `workingDirectory` as its folder.
    Status startProcess(const QString& executable, const QStringList& arguments, const QStringList& environment,
                        const QString& argv0, const QString& workingDirectory);
    // The process id of the running process; 0 when none runs.
    pid_t processId() const;
    // SIGHUP to the process group, SIGKILL after `graceMs` if still running.
    void terminate(int graceMs = 2000);

    // Interprets text as if the process had written it; nothing reaches the process.
    void feed(const QByteArray& bytes);
    void feed(const QString& text);
    // Writes text to the process as if typed (before the process reads it,
    // the pseudo-terminal keeps it).
    void send(const QByteArray& bytes);
    void send(const QString& text);

    // The normal (primary) buffer with its scrollback as UTF-8 text, lines
    // separated by line feeds, also while a program shows the alternate screen.
    QByteArray normalBufferText() const;

    // ---- appearance and behaviour ----
    void setTerminalFont(const QFont& font);
    QFont terminalFont() const { return m_font; }
    // Alt sends Escape before the key, as a Meta key does (on by default).
    void setAltAsMeta(bool on) { m_altAsMeta = on; }
    bool altAsMeta() const { return m_altAsMeta; }
    void setNativeBackgroundColor(const QColor& color);
    void setNativeForegroundColor(const QColor& color);
    QColor nativeBackgroundColor() const { return m_background; }
    QColor nativeForegroundColor() const { return m_foreground; }
    void setCaretColor(const QColor& color);
    QColor caretColor() const { return m_caret; }
    void setSelectedTextBackgroundColor(const QColor& color);
    QColor selectedTextBackgroundColor() const { return m_selectionColor; }

    // The grid.
    int columns() const;
    int rows() const;
    QSizeF cellSize() const { return {m_cellWidth, m_cellHeight}; }
    TerminalScreen& screen() { return *m_screen; }
    const TerminalScreen& screen() const { return *m_screen; }

    // ---- selection and clipboard ----
    bool hasSelection() const { return m_hasSelection; }
    QString selectedText() const;
    void selectAll();
    void clearSelection();
    void copy();
    void paste();

    // Lines scrolled back from the bottom (0 shows the live screen).
    int scrollOffset() const { return m_scrollOffset; }
    void scrollBy(int lines);

    QSize sizeHint() const override;

Q_SIGNALS:
    void titleChanged(const QString& title);
    void processExited(int exitCode);
    void bell();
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
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Point {
        std::int64_t line = 0; // absolute line (see TerminalScreen)
        int col = 0;
        bool operator<(const Point& o) const { return line < o.line || (line == o.line && col < o.col); }
        bool operator==(const Point& o) const = default;
    };

    void onOutput(const char* bytes, std::size_t length);
    void scheduleFrame();
    void flushFrame();
    void updateMetrics();
    // Where a character is drawn when it does not take exactly its cells
    // in the font: its ink centred in its cells, scaled down when wider.
    struct GlyphFit {
        bool onGrid = true; // drawn in a run of text
        qreal scale = 1;
        qreal centreX = 0; // the point of the glyph put in the middle of its cells,
        qreal centreY = 0; // from its origin on the baseline
    };
    const GlyphFit& glyphFit(char32_t ch, int fontIndex, int span);
    const QFont& fontAt(int fontIndex) const;
    void paintRow(QPainter& p, int viewRow, const QRect& clip);
    // The part of the widget a row of the view is painted in.
    QRect rowRect(int viewRow) const;
    void updateTextBlink();
    QColor cellColor(CellColor color, bool foreground) const;
    Point pointAt(const QPointF& pos, bool roundToNearest) const;
    std::int64_t topLine() const;
    bool inSelection(std::int64_t line, int col) const;
    void selectWordAt(const Point& p);
    void updateSelection(const Point& p);
    void publishSelection();
    void pasteText(QString text);
    bool sendMouse(QMouseEvent* event, bool pressed, bool released);
    void scrollToBottom();
    void restartBlink();

    std::unique_ptr<TerminalScreen> m_screen;
    PseudoTerminal* m_pty = nullptr;

    QFont m_font;
    QFont m_fontBold;
    QFont m_fontItalic;
    QFont m_fontBoldItalic;
    qreal m_cellWidth = 8;
    qreal m_cellHeight = 16;
    qreal m_ascent = 12;
    bool m_altAsMeta = true;

    QColor m_background{Qt::black};
    QColor m_foreground{Qt::white};
    QColor m_caret{Qt::white};
    QColor m_selectionColor{128, 128, 128, 90};

    int m_scrollOffset = 0;

    bool m_hasSelection = false;
    bool m_selecting = false;
    int m_clickCount = 0;
    Point m_selStart;
    Point m_selEnd;
    Point m_pressPoint;

    QTimer* m_frameTimer = nullptr;
    QElapsedTimer m_sinceFrame;
    QTimer* m_blinkTimer = nullptr;
    bool m_blinkOn = true;
    // Text with the blink attribute: shown or hidden, and which rows of the
    // view last painted some.
    QTimer* m_textBlinkTimer = nullptr;
    bool m_textBlinkOn = true;
    std::vector<bool> m_blinkRows;
    // Per font (regular, bold, italic, bold italic) and character.
    std::unordered_map<std::uint64_t, GlyphFit> m_glyphFits;
    int m_lastCursorRow = 0;
    int m_mouseButtons = 0;
};

} // namespace kestro
