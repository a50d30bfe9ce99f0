/*
 * Shows a terminal's screen in a widget and turns keys, mouse, wheel and input-method events into
 * input for the program or into scrolling, selecting and copying. Output arrives in onDamage,
 * which first fits the selection and the scroll position to the screen as it now is and then asks
 * for repaints; paintEvent hands the touched rows to the painter. Rows of the live screen, rows of
 * the view and absolute lines are counted separately, and the scroll offset and topLine() lead
 * from one to the other. Changes of the shown rows go through shownTextChanged, which drops the
 * cached text and schedules what assistive technology is told.
 */
#include "vt/TerminalWidget.h"

#include "platform/Appearance.h"
#include "platform/FixedFont.h"
#include "vt/Terminal.h"
#include "vt/TerminalKeys.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHideEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

// The painter's own padding, so that repaint rectangles and pointer positions are worked out on
// the same grid the cells are drawn on.
constexpr int kPadX = TerminalPainter::padX;
constexpr int kPadY = TerminalPainter::padY;
constexpr int kBlinkMs = 530;
constexpr int kTextBlinkMs = 600;
// Lines for each wheel notch; on the alternate screen, the arrow presses sent for each notch.
constexpr int kWheelLines = 3;
// Changes of the text reach assistive technology together once they stop
// for a moment, and at most every quarter second while output goes on.
constexpr int kAnnounceGatherMs = 30;
constexpr int kAnnounceMs = 250;

// What assistive technology reads of a terminal view: a terminal whose text
// is the rows the view shows (TerminalViewText), with the caret at the
// cursor. The view reports changes of the text and the caret itself.
class TerminalWidgetAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TerminalWidgetAccessible(TerminalWidget* view);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    TerminalWidget* view() const;
};

TerminalWidgetAccessible::TerminalWidgetAccessible(TerminalWidget* view)
    : QAccessibleWidget(view, QAccessible::Terminal) {}

TerminalWidget* TerminalWidgetAccessible::view() const { return static_cast<TerminalWidget*>(widget()); }

// The text interface is a second base class, so its address inside the object differs from that of
// the first. The cast has to name that base before the pointer becomes a void*, or Qt would call
// through the wrong part.
void* TerminalWidgetAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString TerminalWidgetAccessible::text(QAccessible::Text t) const {
    const QString own = QAccessibleWidget::text(t);
    // A name set on the widget wins; this is only the fallback.
    if (t == QAccessible::Name && own.isEmpty())
        return QStringLiteral("Terminal");
    return own;
}

QAccessible::State TerminalWidgetAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.multiLine = true;
    s.selectableText = true;
    return s;
}

// The view's selection is the mouse's: it is not offered as a text selection.
void TerminalWidgetAccessible::selection(int, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = 0;
}
int TerminalWidgetAccessible::selectionCount() const { return 0; }
void TerminalWidgetAccessible::addSelection(int, int) {}
void TerminalWidgetAccessible::removeSelection(int) {}
void TerminalWidgetAccessible::setSelection(int, int, int) {}

// The cursor is the program's to move.
int TerminalWidgetAccessible::cursorPosition() const { return view()->shownText().caret(); }
void TerminalWidgetAccessible::setCursorPosition(int) {}

QString TerminalWidgetAccessible::text(int startOffset, int endOffset) const {
    const QString& all = view()->shownText().text();
    // A negative end, or one past the text, means the end of the text. It is settled before the
    // start, which is clamped against it: with 10 characters, (12, -1) becomes (10, 10) and gives
    // an empty string.
    if (endOffset < 0 || endOffset > all.size())
        endOffset = int(all.size());
    startOffset = std::clamp(startOffset, 0, endOffset);
    return all.mid(startOffset, endOffset - startOffset);
}

int TerminalWidgetAccessible::characterCount() const { return int(view()->shownText().text().size()); }

QRect TerminalWidgetAccessible::characterRect(int offset) const {
    const TerminalViewText& shown = view()->shownText();
    // An offset equal to the size is let through, as the caret may stand after the last character;
    // cellAt has an answer for that place.
    if (offset < 0 || offset > shown.text().size())
        return {};
    const auto cell = shown.cellAt(offset);
    const QRect local = view()->cellRect(cell.row, cell.col);
    return QRect(view()->mapToGlobal(local.topLeft()), local.size());
}

int TerminalWidgetAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint local = view()->mapFromGlobal(point);
    // Checked here because cellAtPoint clamps to the grid and would name an edge cell for a point
    // outside the view.
    if (!view()->rect().contains(local))
        return -1;
    const auto cell = view()->cellAtPoint(local);
    return view()->shownText().offsetAt(cell.row, cell.col);
}

// The text holds just the rows on show, so there is nothing to scroll to.
void TerminalWidgetAccessible::scrollToSubstring(int, int) {}

QString TerminalWidgetAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = offset;
    return {};
}

QAccessibleInterface* terminalAccessible(const QString&, QObject* object) {
    // Qt asks the installed factories about objects of every kind; a null answer leaves the others
    // to them.
    if (auto* view = qobject_cast<TerminalWidget*>(object))
        return new TerminalWidgetAccessible(view);
    return nullptr;
}

// Whether assistive technology listens: only then are changes of the text
// worked out and told.
class AssistiveTechnology : public QAccessible::ActivationObserver {
public:
    // The observer hears only of changes, so the state at the start has to be asked for.
    AssistiveTechnology() : m_listens(QAccessible::isActive()) { QAccessible::installActivationObserver(this); }
    void accessibilityActiveChanged(bool active) override { m_listens = active; }
    bool listens() const { return m_listens || QAccessible::isActive(); }

private:
    bool m_listens;
};

AssistiveTechnology& assistiveTechnology() {
    // The first call installs the factory and the observer, later calls return the same object. It
    // is never deleted, so a view can ask it at any time.
    static AssistiveTechnology* observer = [] {
        QAccessible::installFactory(terminalAccessible);
        return new AssistiveTechnology;
    }();
    return *observer;
}

} // namespace

TerminalWidget::TerminalWidget(QWidget* parent) : TerminalWidget(nullptr, parent) {}

TerminalWidget::TerminalWidget(Terminal* terminal, QWidget* parent)
    : TerminalWidget(terminal, FixedFont::system(), parent) {}

TerminalWidget::TerminalWidget(Terminal* terminal, const QFont& font, QWidget* parent)
    : QWidget(parent), m_painter(font) {
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background before a paint, so paintEvent has to cover the whole
    // region itself, the padding included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    setCursor(Qt::IBeamCursor);
    // For the link under the pointer with Ctrl held.
    setMouseTracking(true);

    m_blinkTimer = new QTimer(this);
    m_blinkTimer->setInterval(kBlinkMs);
    connect(m_blinkTimer, &QTimer::timeout, this, [this] {
        m_blinkOn = !m_blinkOn;
        // The cursor's row counts from the top of the live screen; a view scrolled back 3 lines
        // shows it 3 rows lower.
        update(rowRect(screen().cursorRow() + scrollOffset()));
    });

    // Clicks that follow within the double-click interval count on: the
    // third selects lines.
    m_clickTimer = new QTimer(this);
    m_clickTimer->setSingleShot(true);
    connect(m_clickTimer, &QTimer::timeout, this, [this] { m_clickCount = 0; });

    // Blinking text: only while some is on show, and steady when motion
    // is reduced.
    m_textBlinkTimer = new QTimer(this);
    m_textBlinkTimer->setObjectName(QStringLiteral("textBlinkTimer"));
    m_textBlinkTimer->setInterval(kTextBlinkMs);
    connect(m_textBlinkTimer, &QTimer::timeout, this, [this] {
        if (!isVisible() || window()->isMinimized()) {
            // Put away: text left in the off phase comes back when next painted.
            m_textBlinkTimer->stop();
            if (m_textBlinkOn)
                return;
            m_textBlinkOn = true;
        } else {
            m_textBlinkOn = !m_textBlinkOn;
        }
        // Only rows flagged in m_blinkRows, which painting keeps up to date, are drawn again.
        for (int r = 0; r < int(m_blinkRows.size()); ++r) {
            if (m_blinkRows[std::size_t(r)])
                update(rowRect(r));
        }
    });
    // The repaint also settles the timer: paintEvent ends in updateTextBlink, which stops it when
    // motion is reduced and starts it again when it no longer is and blinking text is on show.
    connect(&Appearance::shared(), &Appearance::reduceMotionChanged, this, [this] {
        m_textBlinkOn = true;
        update();
    });

    assistiveTechnology(); // answers for every view from now on
    m_announceTimer = new QTimer(this);
    m_announceTimer->setSingleShot(true);
    connect(m_announceTimer, &QTimer::timeout, this, &TerminalWidget::announceShownText);

    // Without a terminal there is nothing to attach: its blank screen is
    // made only if something asks for it.
    if (terminal)
        setTerminal(terminal);
}

TerminalWidget::~TerminalWidget() = default;

// ---- the terminal shown -------------------------------------------------

TerminalScreen& TerminalWidget::screen() const {
    // Callers get a screen in either case and need no check for a missing terminal: with none
    // attached, a blank one of 24 rows and 80 columns stands in, made on the first call and kept.
    if (m_terminal)
        return m_terminal->screen();
    if (!m_emptyScreen)
        const_cast<TerminalWidget*>(this)->m_emptyScreen = std::make_unique<TerminalScreen>(24, 80);
    return *m_emptyScreen;
}

void TerminalWidget::setTerminal(Terminal* terminal) {
    // Only the terminal already attached is skipped. A null one goes on even when there is none,
    // and resets the selection, the scroll position and the shown text.
    if (terminal == m_terminal && terminal)
        return;
    for (auto& connection : m_connections)
        disconnect(connection);
    m_terminal = terminal;
    m_selection.clear();
    m_selecting = false;
    m_viewport.scrollToBottom();
    if (terminal) {
        m_connections[0] = connect(terminal, &Terminal::damaged, this, &TerminalWidget::onDamage);
        m_connections[1] = connect(terminal, &Terminal::bell, this, [] { QApplication::beep(); });
        m_connections[2] = connect(terminal, &Terminal::destroyed, this, [this] {
            // The selection and the scroll position refer to lines of the screen that is going
            // away.
            m_selection.clear();
            m_viewport.scrollToBottom();
            shownTextChanged(0);
            update();
        });
        // A widget not shown yet has had no resize event: size the grid now.
        reflowGrid();
        shareColors();
    }
    // onDamage repaints from the cursor's last row to its new one, so it needs a starting row that
    // belongs to this screen.
    m_lastCursorRow = screen().cursorRow();
    restartBlink();
    shownTextChanged(0);
    update();
}

// ---- frames -------------------------------------------------------------

void TerminalWidget::onDamage(int firstRow, int lastRow, int scrolledOut) {
    const TerminalScreen& s = screen();
    const int cursorRow = s.cursorRow();
    // The selection may hold lines the output has taken away, or belong to
    // the other screen (a full-screen program started or ended).
    const bool hadSelection = hasSelection();
    if (s.altScreen() != m_selectionOnAlt) {
        m_selection.clear();
        m_selecting = false;
    }
    m_selection.keepWithin(s);
    // A lost selection needs the whole view repainted, as its highlight may lie on rows the output
    // did not touch. That is why hadSelection is read before the selection is cleared or trimmed
    // above. follow comes first in the test so that it runs in either case: it also moves the kept
    // offset.
    if (m_viewport.follow(s, scrolledOut) || hadSelection != hasSelection()) {
        // A view scrolled back keeps to the lines it showed, or goes as far
        // back as the scrollback left reaches.
        update();
    } else {
        // The rows that changed, where the view shows them: a view scrolled
        // back shows the top of the screen lower down, or not at all.
        const int offset = scrollOffset();
        // The cursor can move without a change to any row's text (firstRow is then negative), so
        // the row it left and the row it reached are always in the range.
        int first = std::min(m_lastCursorRow, cursorRow);
        int last = std::max(m_lastCursorRow, cursorRow);
        if (firstRow >= 0) {
            first = std::min(first, firstRow);
            last = std::max(last, lastRow);
        }
        // From screen rows to view rows. With 24 rows and an offset of 3, rows 5 to 22 become 8 to
        // 23, the last one cut off at the view's end. With an offset of 30 the first becomes 35,
        // past the last, and nothing is repainted.
        first += offset;
        last = std::min(last + offset, s.rows() - 1);
        if (first <= last) {
            const qreal cellHeight = m_painter.cellHeight();
            // Cells may have a fractional height, so the range is rounded outwards with a pixel to
            // spare on both sides. At 17.5 a row, row 3 spans 52.5 to 70 and the rectangle 51 to
            // 71, before the padding.
            const int top = kPadY + int(std::floor(first * cellHeight)) - 1;
            const int bottom = kPadY + int(std::ceil((last + 1) * cellHeight)) + 1;
            update(QRect(0, top, width(), bottom - top));
        }
    }
    m_lastCursorRow = cursorRow;
    // Output that changed text shows the cursor at once and starts its interval over; a mere move
    // of the cursor leaves the blinking as it is.
    if (firstRow >= 0)
        restartBlink();
    shownTextChanged(scrolledOut);
}

void TerminalWidget::restartBlink() {
    const TerminalScreen& s = screen();
    // All three are needed: without the focus, or with a cursor that is steady or hidden, the
    // timer stops in the on phase and no ticks are spent on it.
    const bool blink = hasFocus() && s.cursorBlinks() && s.cursorVisible();
    m_blinkOn = true;
    if (blink)
        m_blinkTimer->start();
    else
        m_blinkTimer->stop();
}

// ---- appearance ---------------------------------------------------------

void TerminalWidget::setTerminalFont(const QFont& font) {
    m_painter.setFont(font);
    // A new cell size may change how many cells fit. When it does not, reflowGrid returns without
    // repainting, so the update below is needed too.
    reflowGrid();
    update();
}

void TerminalWidget::setNativeBackgroundColor(const QColor& color) {
    m_painter.colors.background = color;
    m_painter.colors.palette = TerminalPalette::forBackground(color);
    // The grounds depend on both colours, so both setters work them out again; the palette follows
    // the background alone.
    m_painter.colors.grounds = TerminalPalette::groundsFor(color, m_painter.colors.foreground);
    shareColors();
    update();
}
void TerminalWidget::setNativeForegroundColor(const QColor& color) {
    m_painter.colors.foreground = color;
    m_painter.colors.grounds = TerminalPalette::groundsFor(m_painter.colors.background, color);
    shareColors();
    update();
}

// Programs that ask for the default colours (to pick light or dark colours
// of their own) are told the view's.
void TerminalWidget::shareColors() {
    if (!m_terminal)
        return; // told when one is attached
    // QRgb carries alpha in its top byte, which the mask removes: opaque white, 0xFFFFFFFF, is
    // passed as 0xFFFFFF.
    screen().setDefaultColors(m_painter.colors.foreground.rgb() & 0xFFFFFF, m_painter.colors.background.rgb() & 0xFFFFFF);
}
void TerminalWidget::setCaretColor(const QColor& color) {
    m_painter.colors.caret = color;
    update();
}
void TerminalWidget::setSelectedTextBackgroundColor(const QColor& color) {
    m_painter.colors.selection = color;
    update();
}

int TerminalWidget::columns() const { return screen().cols(); }
int TerminalWidget::rows() const { return screen().rows(); }

QSize TerminalWidget::sizeHint() const {
    // Rounded up because reflowGrid rounds down: 80 cells of 7.81 need 624.8 pixels, and a width
    // of 624 would leave room for only 79.
    return {int(std::ceil(80 * m_painter.cellWidth())) + 2 * kPadX,
            int(std::ceil(24 * m_painter.cellHeight())) + 2 * kPadY};
}

bool TerminalWidget::reflowGrid() {
    if (!m_terminal)
        return false;
    // Only whole cells count; what is left over at the right and the bottom stays empty.
    const int cols = int((width() - 2 * kPadX) / m_painter.cellWidth());
    const int rows = int((height() - 2 * kPadY) / m_painter.cellHeight());
    // A widget collapsed to nothing keeps its grid (and its text).
    if (cols < 2 || rows < 1)
        return false;
    TerminalScreen& s = screen();
    if (cols == s.cols() && rows == s.rows())
        return false;
    if (cols != s.cols()) {
        // The text re-flows: a selection would point at other text.
        m_selecting = false;
        clearSelection();
    }
    // The resize may move lines into or out of the scrollback, so the scroll offset, the selection
    // and the cursor's row are brought in line only after it. The signal goes out last, when all
    // of them agree with the new grid.
    m_terminal->resize(rows, cols, width(), height());
    m_viewport.clamp(s);
    m_selection.keepWithin(s);
    m_lastCursorRow = s.cursorRow();
    shownTextChanged(0);
    update();
    Q_EMIT gridSizeChanged(cols, rows);
    return true;
}

void TerminalWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    reflowGrid();
}

// ---- painting -----------------------------------------------------------

std::int64_t TerminalWidget::topLine() const {
    return m_viewport.topLine(screen());
}

QRect TerminalWidget::rowRect(int viewRow) const {
    const qreal cellHeight = m_painter.cellHeight();
    // Starts a pixel early and ends at least a pixel late, so a row whose edges fall between
    // pixels is covered in full.
    return {0, kPadY + int(viewRow * cellHeight) - 1, width(), int(std::ceil(cellHeight)) + 2};
}

void TerminalWidget::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const TerminalScreen& s = screen();
    const int rows = s.rows();
    if (rows <= 0) {
        p.fillRect(event->rect(), m_painter.colors.background);
        return;
    }
    // Flags are kept from one paint to the next, as a paint may touch a few rows only; they start
    // over when the number of rows changes.
    if (int(m_blinkRows.size()) != rows)
        m_blinkRows.assign(std::size_t(rows), 0);
    TerminalPainter::RowState state;
    state.scrollOffset = scrollOffset();
    state.selection = &m_selection;
    state.focused = hasFocus();
    state.cursorBlinkOn = m_blinkOn;
    state.textBlinkOn = m_textBlinkOn;
    state.width = width();
    state.hoveredLink = m_hoveredLink;
    // Only the rows the region to paint touches (a cursor that moved from
    // the bottom to the top leaves two rows, not the whole view, to paint),
    // in runs of neighbouring rows. The padding belongs to the rows beside it.
    const qreal cellHeight = m_painter.cellHeight();
    // The clamp gives the padding above to the first row and whatever lies below the grid to the
    // last.
    auto rowAt = [&](int y) { return std::clamp(int(std::floor((y - kPadY) / cellHeight)), 0, rows - 1); };
    std::vector<std::pair<int, int>> runs;
    for (const QRect& r : event->region())
        runs.emplace_back(rowAt(r.top()), rowAt(r.bottom()));
    // Sorted by first row, runs that overlap or touch are neighbours and one pass merges them in
    // place: (20,20), (3,5), (6,8) becomes (3,8), (20,20). A row that several rectangles touch is
    // thus painted once.
    std::sort(runs.begin(), runs.end());
    std::size_t kept = 0;
    for (const auto& run : runs) {
        if (kept > 0 && run.first <= runs[kept - 1].second + 1)
            runs[kept - 1].second = std::max(runs[kept - 1].second, run.second);
        else
            runs[kept++] = run;
    }
    runs.resize(kept);
    auto rowTop = [&](int row) { return kPadY + int(row * cellHeight); };
    for (const auto& [first, last] : runs) {
        // The first run reaches up to the widget's top edge and the last down to its bottom, so
        // the strips outside the grid are painted as well.
        const int top = first == 0 ? 0 : rowTop(first);
        const int bottom = last == rows - 1 ? height() : rowTop(last + 1);
        m_painter.paintRows(p, s, first, last, event->region() & QRect(0, top, width(), bottom - top), state,
                            m_blinkRows);
    }
    // After the rows, as it reads the flags they have just set.
    updateTextBlink();
}

void TerminalWidget::updateTextBlink() {
    const bool blinking = std::find(m_blinkRows.begin(), m_blinkRows.end(), 1) != m_blinkRows.end();
    if (blinking && isVisible() && !window()->isMinimized() && !Appearance::shared().reduceMotion()) {
        // A running timer is left alone. Starting it over at each paint would put off its next
        // tick for as long as output repaints the view faster than the interval.
        if (!m_textBlinkTimer->isActive())
            m_textBlinkTimer->start();
    } else {
        m_textBlinkTimer->stop();
        m_textBlinkOn = true;
    }
}

void TerminalWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_textBlinkTimer->stop();
    m_textBlinkOn = true;
}

// ---- keys ---------------------------------------------------------------

bool TerminalWidget::event(QEvent* event) {
    // Qt sends this event before it looks for a matching shortcut. Accepting it makes the key
    // arrive in keyPressEvent as an ordinary press instead of setting off the application's
    // shortcut.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (TerminalKeys::keepsShortcut(*key, m_altAsMeta)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

// With false, Qt does not spend Tab and Shift+Tab on moving the focus, and they reach
// keyPressEvent like other keys.
bool TerminalWidget::focusNextPrevChild(bool) { return false; }

void TerminalWidget::keyPressEvent(QKeyEvent* event) {
    // Keys of the numeric keypad carry an extra flag that would make the exact comparisons below
    // fail, for Shift+PageUp there, say.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    // A key event has no pointer position, so the cursor's is asked for: a link already under a
    // resting pointer lights up when Ctrl goes down.
    if (key == Qt::Key_Control)
        hoverLink(mapFromGlobal(QCursor::pos()), mods);
    if (mods == Qt::ShiftModifier && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
        // A page is one row less than the view, so a row of the old page stays in sight: 23 lines
        // for 24 rows. A view of one row still moves by one.
        scrollBy((key == Qt::Key_PageUp ? 1 : -1) * std::max(1, rows() - 1));
        return;
    }
    if (mods == Qt::ShiftModifier && key == Qt::Key_Insert) {
        paste();
        return;
    }
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_C) {
        copy();
        return;
    }
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_V) {
        paste();
        return;
    }
    const auto t = TerminalKeys::translate(*event, m_altAsMeta);
    // Keys that stand for nothing in a terminal go to the base class, which leaves them to the
    // parent widget.
    if (t.empty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Typing brings a view that is scrolled back down to the live screen, where the program will
    // answer.
    scrollToBottom();
    if (t.key)
        screen().sendKey(*t.key, t.mods);
    else
        send(t.bytes);
    event->accept();
}

void TerminalWidget::keyReleaseEvent(QKeyEvent* event) {
    // An empty position with no modifier is how callers take the link's highlight away.
    if (event->key() == Qt::Key_Control)
        hoverLink({}, Qt::NoModifier);
    QWidget::keyReleaseEvent(event);
}

void TerminalWidget::inputMethodEvent(QInputMethodEvent* event) {
    // Only text the input method has committed is sent; text still being composed is not.
    if (!event->commitString().isEmpty()) {
        scrollToBottom();
        send(event->commitString().toUtf8());
    }
    event->accept();
}

QVariant TerminalWidget::inputMethodQuery(Qt::InputMethodQuery query) const {
    // Input methods place their candidate window by this rectangle.
    if (query == Qt::ImCursorRectangle) {
        return QRect(int(kPadX + screen().cursorCol() * m_painter.cellWidth()), int(kPadY + screen().cursorRow() * m_painter.cellHeight()),
                     int(m_painter.cellWidth()), int(m_painter.cellHeight()));
    }
    return QWidget::inputMethodQuery(query);
}

void TerminalWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    screen().focusIn();
    restartBlink();
    update();
}

void TerminalWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    screen().focusOut();
    m_blinkTimer->stop();
    m_blinkOn = true;
    update();
}

// ---- scrolling ----------------------------------------------------------

void TerminalWidget::scrollBy(int lines) {
    if (m_viewport.scrollBy(screen(), lines)) {
        shownTextChanged(0);
        update();
    }
}

// Goes through scrollBy rather than straight to the viewport, so that a view that moves is
// repainted and its shown text renewed, and one already at the bottom costs nothing.
void TerminalWidget::scrollToBottom() { scrollBy(-scrollOffset()); }

void TerminalWidget::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 for one notch of a common wheel, so 240 gives 2 steps back and -120 one step
    // forward.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) {
        event->accept();
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // A program that asked for mouse reports gets the wheel first; holding Shift keeps it from the
    // program.
    if (screen().mouseMode() != TerminalScreen::MouseMode::None && !shift) {
        const TerminalPoint pt = pointAt(event->position(), false);
        const int row = int(pt.line - topLine());
        // mouseButton takes no position, so the pointer is moved to the cell first. Each step is
        // then a press of button 4 (up) or 5 (down), with no release.
        screen().mouseMove(row, pt.col, TerminalKeys::modifiers(event->modifiers()));
        for (int i = 0; i < std::abs(steps); ++i)
            screen().mouseButton(steps > 0 ? 4 : 5, true, TerminalKeys::modifiers(event->modifiers()));
    } else if (screen().altScreen()) {
        // Full-screen programs without mouse reports scroll with the arrows.
        for (int i = 0; i < std::abs(steps) * kWheelLines; ++i)
            screen().sendKey(steps > 0 ? TerminalKeys::Key::Up : TerminalKeys::Key::Down, TerminalKeys::NoModifier);
    } else {
        scrollBy(steps * kWheelLines);
    }
    event->accept();
}

// ---- mouse and selection ------------------------------------------------

TerminalPoint TerminalWidget::pointAt(const QPointF& pos, bool roundToNearest) const {
    // Two readings of the same spot. Rounded, it is the nearest edge between cells, from 0 to
    // cols, as a character selection needs; otherwise it is the cell under the pointer, from 0 to
    // cols - 1. At 4.6 cells from the left, the edge is 5 and the cell is 4.
    const qreal fx = (pos.x() - kPadX) / m_painter.cellWidth();
    int col = roundToNearest ? int(std::lround(fx)) : int(std::floor(fx));
    col = std::clamp(col, 0, screen().cols() - (roundToNearest ? 0 : 1));
    // Clamped as well, so a drag that leaves the view still names one of its rows.
    const int row = std::clamp(int(std::floor((pos.y() - kPadY) / m_painter.cellHeight())), 0, screen().rows() - 1);
    return {topLine() + row, col};
}

bool TerminalWidget::sendMouse(QMouseEvent* event, bool pressed, bool released) {
    // False leaves the event to the view: the program wants no mouse, or Shift is held. True means
    // the event is used up, even if no button was reported.
    if (screen().mouseMode() == TerminalScreen::MouseMode::None || (event->modifiers() & Qt::ShiftModifier))
        return false;
    const TerminalPoint pt = pointAt(event->position(), false);
    const int row = int(pt.line - topLine());
    const auto mods = TerminalKeys::modifiers(event->modifiers() & ~Qt::ShiftModifier);
    // The position goes ahead of the button, which is reported without one. With neither a press
    // nor a release, the move is the whole report.
    screen().mouseMove(row, pt.col, mods);
    if (pressed || released) {
        const int button = event->button() == Qt::LeftButton     ? 1
                           : event->button() == Qt::MiddleButton ? 2
                           : event->button() == Qt::RightButton  ? 3
                                                                 : 0;
        if (button)
            screen().mouseButton(button, pressed, mods);
    }
    return true;
}

void TerminalWidget::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    // Ahead of the program's own mouse reports, as the modifier asks for
    // the terminal rather than the program.
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::ControlModifier && onOpenLink) {
        // With no valid link there, the press goes on below like any other.
        if (const QUrl link = TerminalSelection::webLinkAt(screen(), pointAt(event->position(), false));
            link.isValid()) {
            onOpenLink(link);
            event->accept();
            return;
        }
    }
    if (sendMouse(event, true, false)) {
        // Remembers that the program got this press, so that mouseReleaseEvent offers it the
        // release too and does not take it for the end of a selection.
        m_mouseButtons |= int(event->button());
        event->accept();
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        // The selection clipboard, which X11 fills by selecting alone; pasteText drops the empty
        // text a platform without one gives.
        pasteText(QApplication::clipboard()->text(QClipboard::Selection));
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // The press after a double click, within the interval, selects lines.
    if (m_clickCount == 2 && m_clickTimer->isActive()) {
        // Qt delivers the second press as a double click, so a count of 2 comes from
        // mouseDoubleClickEvent. The timer has to stop, or its timeout would set this count back
        // to 0.
        m_clickCount = 3;
        m_clickTimer->stop();
        startSelection(event->position(), TerminalSelection::Unit::line);
        return;
    }
    m_clickCount = 1;
    startSelection(event->position(), TerminalSelection::Unit::character);
}

void TerminalWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (sendMouse(event, true, false))
        return;
    if (event->button() != Qt::LeftButton)
        return;
    m_clickCount = 2;
    m_clickTimer->start(QApplication::doubleClickInterval());
    startSelection(event->position(), TerminalSelection::Unit::word);
}

void TerminalWidget::startSelection(const QPointF& pos, TerminalSelection::Unit unit) {
    const bool whole = unit != TerminalSelection::Unit::character;
    const bool had = hasSelection();
    m_selecting = true;
    // Noted for onDamage, which clears the selection once the screen shows the other buffer.
    m_selectionOnAlt = screen().altScreen();
    // Characters start at the nearest edge between cells, while words and lines are found from the
    // cell under the pointer.
    m_selection.begin(screen(), pointAt(pos, !whole), unit);
    if (whole)
        publishSelection();
    // A press for characters selects nothing yet, so it needs a repaint only to take an older
    // highlight away.
    if (had || whole)
        update();
}

void TerminalWidget::hoverLink(const QPointF& pos, Qt::KeyboardModifiers modifiers) {
    std::uint16_t link = 0;
    // Ctrl alone counts, not Ctrl with Shift. The rectangle is checked because a key press may
    // come while the pointer is elsewhere, and pointAt would clamp it to an edge cell.
    if (modifiers == Qt::ControlModifier && rect().contains(pos.toPoint())) {
        const TerminalPoint point = pointAt(pos, false);
        const TerminalLine& line = screen().lineAt(int(point.line - screen().historyBase()));
        // A line may store fewer cells than the grid has columns; to the right of them there is no
        // link.
        if (point.col < int(line.cells.size()))
            link = line.cells[std::size_t(point.col)].pen.link;
    }
    // Moves within one link end here. Past this point the whole view is repainted, as the cells of
    // a link may lie on several rows.
    if (link == m_hoveredLink)
        return;
    m_hoveredLink = link;
    setCursor(link ? Qt::PointingHandCursor : Qt::IBeamCursor);
    update();
}

void TerminalWidget::leaveEvent(QEvent* event) {
    hoverLink({}, Qt::NoModifier);
    QWidget::leaveEvent(event);
}

void TerminalWidget::mouseMoveEvent(QMouseEvent* event) {
    hoverLink(event->position(), event->modifiers());
    // The program hears of moves while it holds a button, or at any time in Move mode. If
    // sendMouse declines, the move can still extend a selection.
    if (m_mouseButtons || screen().mouseMode() == TerminalScreen::MouseMode::Move) {
        if (sendMouse(event, false, false))
            return;
    }
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    // Rounded the way startSelection did for this unit, so both ends are measured alike.
    const bool characters = m_selection.unit() == TerminalSelection::Unit::character;
    m_selection.extend(screen(), pointAt(event->position(), characters));
    update();
}

void TerminalWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (m_mouseButtons & int(event->button())) {
        m_mouseButtons &= ~int(event->button());
        sendMouse(event, false, true);
        return;
    }
    if (event->button() != Qt::LeftButton || !m_selecting)
        return;
    m_selecting = false;
    // A character selection is empty at the press, so it can be published only when the drag is
    // over; words and lines were published by startSelection.
    if (m_clickCount == 1 && hasSelection())
        publishSelection();
}

void TerminalWidget::publishSelection() {
    if (!hasSelection())
        return;
    auto* clipboard = QApplication::clipboard();
    // This clipboard is apart from the one copy() fills, so selecting text does not replace what
    // the user copied.
    if (clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

QString TerminalWidget::selectedText() const { return m_selection.text(screen()); }

void TerminalWidget::selectAll() {
    m_selection.selectAll(screen());
    // Without this, a selection made on the alternate screen could look like one from the other
    // buffer, and the next output would clear it.
    m_selectionOnAlt = screen().altScreen();
    publishSelection();
    update();
}

void TerminalWidget::clearSelection() {
    if (hasSelection()) {
        m_selection.clear();
        update();
    }
}

void TerminalWidget::copy() {
    if (hasSelection())
        QApplication::clipboard()->setText(selectedText(), QClipboard::Clipboard);
}

void TerminalWidget::paste() { pasteText(QApplication::clipboard()->text(QClipboard::Clipboard)); }

void TerminalWidget::send(const QByteArray& bytes) {
    if (m_terminal)
        m_terminal->send(bytes);
}

void TerminalWidget::pasteText(const QString& text) {
    if (text.isEmpty() || !m_terminal)
        return;
    scrollToBottom();
    m_terminal->paste(text);
}

// ---- what assistive technology reads ------------------------------------

const TerminalViewText& TerminalWidget::shownText() const {
    // Built when first asked for and kept until shownTextChanged drops it, so a row of queries
    // shares one text. The reference returned is good only until then.
    if (!m_shownText) {
        const TerminalScreen& s = screen();
        const int offset = scrollOffset();
        const int cursorRow = s.cursorRow() + offset;
        // The cursor may be below a view that is scrolled back: on a screen of 24 rows, row 20
        // with an offset of 5 would be row 25, so -1 is passed.
        m_shownText.emplace(s, m_viewport.lineIndex(s, 0), cursorRow < s.rows() ? cursorRow : -1);
    }
    return *m_shownText;
}

QRect TerminalWidget::cellRect(int viewRow, int col) const {
    const qreal w = m_painter.cellWidth();
    const qreal h = m_painter.cellHeight();
    return QRect(int(kPadX + col * w), int(kPadY + viewRow * h), int(std::ceil(w)), int(std::ceil(h)));
}

TerminalViewText::CellPosition TerminalWidget::cellAtPoint(const QPoint& pos) const {
    const TerminalPoint pt = pointAt(pos, false);
    return {int(pt.line - topLine()), pt.col};
}

void TerminalWidget::shownTextChanged(int scrolledOut) {
    // Dropped whether or not anyone listens, as the cached text no longer matches the screen.
    m_shownText.reset();
    if (!assistiveTechnology().listens())
        return;
    // Added up until the announcement, which has to take away the lines of all the changes it
    // covers. A timer already running will tell this change too.
    m_unannouncedScroll += scrolledOut;
    if (m_announceTimer->isActive())
        return;
    // 100 ms after the last announcement the wait is 150, which keeps them 250 apart; after 400
    // ms, or before the first one, it is the 30 needed to gather changes.
    const qint64 since = m_sinceAnnounce.isValid() ? m_sinceAnnounce.elapsed() : kAnnounceMs;
    m_announceTimer->start(int(std::max<qint64>(kAnnounceGatherMs, kAnnounceMs - since)));
}

// Tells what changed since the last time: lines that went up out of the
// view leave from the top, then the part between what stayed the same
// before and after is replaced, then the caret moves.
void TerminalWidget::announceShownText() {
    m_sinceAnnounce.restart();
    const TerminalViewText& now = shownText();
    // A copy, as the lines that scrolled away are cut from it below.
    QString before = m_announcedText;
    // Only at the bottom do the rows move up with the output; a view scrolled back stays on its
    // lines, and the comparison below is enough.
    if (m_unannouncedScroll > 0 && scrollOffset() == 0) {
        qsizetype cut = 0;
        // Whole lines are counted off with their line feeds: for "a", "b", "c" on three lines and
        // a scroll of 2, cut is 4 and "c" remains. If more lines went than the text has, all of it
        // goes.
        for (int i = 0; i < m_unannouncedScroll && cut < before.size(); ++i) {
            const qsizetype end = before.indexOf(u'\n', cut);
            cut = end < 0 ? before.size() : end + 1;
        }
        if (cut > 0) {
            QAccessibleTextRemoveEvent gone(this, 0, before.left(cut));
            QAccessible::updateAccessibility(&gone);
            // The listener has just been told these lines are gone, so the rest is compared with
            // what it now holds. Otherwise a scroll by one line would make nearly the whole text
            // look changed.
            before.remove(0, cut);
        }
    }
    m_unannouncedScroll = 0;
    const QString& after = now.text();
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before.at(prefix) == after.at(prefix))
        ++prefix;
    // The common end may not reach into the common start, hence the limit of shorter - prefix.
    // From "cat" to "cart" the prefix is 2 and the suffix 1, so "r" is inserted at 2. From "aa" to
    // "aaa" the prefix takes both characters, the suffix stays 0, and one "a" is inserted.
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    const QString removed = before.mid(prefix, before.size() - prefix - suffix);
    const QString inserted = after.mid(prefix, after.size() - prefix - suffix);
    if (!removed.isEmpty() || !inserted.isEmpty()) {
        QAccessibleTextUpdateEvent changed(this, int(prefix), removed, inserted);
        QAccessible::updateAccessibility(&changed);
    }
    // The caret is told again after any change of the text, even at the same offset, but not when
    // the view does not show it.
    if (now.caret() >= 0 && (now.caret() != m_announcedCaret || !removed.isEmpty() || !inserted.isEmpty())) {
        QAccessibleTextCursorEvent moved(this, now.caret());
        QAccessible::updateAccessibility(&moved);
    }
    // What the listener now knows, and the base for the next comparison.
    m_announcedText = after;
    m_announcedCaret = now.caret();
}

// ---- context menu -------------------------------------------------------

QMenu* TerminalWidget::menuForEvent(QContextMenuEvent*) {
    auto* menu = new QMenu(this);
    QAction* copyAction = menu->addAction(tr("Copy"), this, &TerminalWidget::copy);
    // Settled once, when the menu is made.
    copyAction->setEnabled(hasSelection());
    menu->addAction(tr("Paste"), this, &TerminalWidget::paste);
    menu->addSeparator();
    menu->addAction(tr("Select All"), this, &TerminalWidget::selectAll);
    // popup() returns while the menu is still open, so no caller can delete it; it deletes itself
    // when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

void TerminalWidget::contextMenuEvent(QContextMenuEvent* event) {
    // Only a right click can have gone to the program. A menu asked for from the keyboard opens in
    // any mouse mode, and Shift opens it with the mouse too.
    if (event->reason() == QContextMenuEvent::Mouse && screen().mouseMode() != TerminalScreen::MouseMode::None &&
        !(event->modifiers() & Qt::ShiftModifier)) {
        return; // the right click went to the program
    }
    QMenu* menu = menuForEvent(event);
    if (!menu)
        return;
    menu->popup(event->globalPos());
    event->accept();
}

} // namespace kestro
