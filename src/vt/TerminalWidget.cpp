#include "vt/TerminalWidget.h"

#include "platform/Appearance.h"
#include "platform/ColorMath.h"
#include "vt/PseudoTerminal.h"
#include "vt/TerminalKeys.h"
#include "vt/TerminalScreen.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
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

constexpr int kPadX = 4;
constexpr int kPadY = 2;
constexpr int kFrameMs = 16;
constexpr int kBlinkMs = 530;
constexpr int kTextBlinkMs = 600;
// Advances within this of one another are the same (fonts keep them in 1/64 px).
constexpr qreal kSameAdvance = 1.0 / 64;
constexpr int kWheelLines = 3;

VTermModifier vtermMods(Qt::KeyboardModifiers mods) {
    int m = VTERM_MOD_NONE;
    if (mods & Qt::ShiftModifier)
        m |= VTERM_MOD_SHIFT;
    if (mods & Qt::AltModifier)
        m |= VTERM_MOD_ALT;
    if (mods & Qt::ControlModifier)
        m |= VTERM_MOD_CTRL;
    return VTermModifier(m);
}

bool isWordChar(const QString& s) {
    if (s.isEmpty())
        return false;
    const QChar c = s.at(0);
    return c.isLetterOrNumber() || QStringLiteral("_-./~:@%+#?&=").contains(c) || c.unicode() > 0x7F;
}

} // namespace

TerminalWidget::TerminalWidget(QWidget* parent) : QWidget(parent), m_screen(std::make_unique<TerminalScreen>(24, 80)) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    setCursor(Qt::IBeamCursor);

    m_screen->onOutput = [this](const char* bytes, std::size_t length) {
        if (m_pty)
            m_pty->write(bytes, length);
    };
    m_screen->onTitle = [this](const QString& title) { Q_EMIT titleChanged(title); };
    m_screen->onBell = [this] {
        QApplication::beep();
        Q_EMIT bell();
    };

    m_frameTimer = new QTimer(this);
    m_frameTimer->setSingleShot(true);
    connect(m_frameTimer, &QTimer::timeout, this, &TerminalWidget::flushFrame);
    m_sinceFrame.start();

    m_blinkTimer = new QTimer(this);
    m_blinkTimer->setInterval(kBlinkMs);
    connect(m_blinkTimer, &QTimer::timeout, this, [this] {
        m_blinkOn = !m_blinkOn;
        update(rowRect(m_screen->cursorRow() + m_scrollOffset));
    });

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
        for (int r = 0; r < int(m_blinkRows.size()); ++r) {
            if (m_blinkRows[std::size_t(r)])
                update(rowRect(r));
        }
    });
    connect(&Appearance::shared(), &Appearance::reduceMotionChanged, this, [this] {
        m_textBlinkOn = true;
        update();
    });

    setTerminalFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

TerminalWidget::~TerminalWidget() = default;

// ---- process ------------------------------------------------------------

Status TerminalWidget::startProcess(const QString& executable, const QStringList& arguments,
                                    const QStringList& environment, const QString& argv0,
                                    const QString& workingDirectory) {
    if (m_pty && m_pty->isRunning())
        return Status::failure(QStringLiteral("a process already runs in this terminal"));
    // A widget not shown yet has had no resize event: size the grid now.
    reflowGrid();
    delete m_pty;
    m_pty = new PseudoTerminal(this);
    m_pty->onData = [this](const char* bytes, std::size_t length) { onOutput(bytes, length); };
    connect(m_pty, &PseudoTerminal::finished, this, [this](int code) {
        flushFrame();
        Q_EMIT processExited(code);
    });
    PseudoTerminal::Options options;
    options.program = executable;
    options.arguments = arguments;
    options.environment = environment;
    options.argv0 = argv0;
    options.workingDirectory = workingDirectory;
    options.rows = m_screen->rows();
    options.cols = m_screen->cols();
    return m_pty->start(options);
}

pid_t TerminalWidget::processId() const { return m_pty ? m_pty->pid() : 0; }

void TerminalWidget::terminate(int graceMs) {
    if (m_pty)
        m_pty->terminate(graceMs);
}

void TerminalWidget::feed(const QByteArray& bytes) { onOutput(bytes.constData(), std::size_t(bytes.size())); }
void TerminalWidget::feed(const QString& text) { feed(text.toUtf8()); }

void TerminalWidget::send(const QByteArray& bytes) {
    if (m_pty)
        m_pty->write(bytes);
}
void TerminalWidget::send(const QString& text) { send(text.toUtf8()); }

QByteArray TerminalWidget::normalBufferText() const { return m_screen->normalBufferText(); }

void TerminalWidget::onOutput(const char* bytes, std::size_t length) {
    m_screen->write(bytes, length);
    scheduleFrame();
}

// ---- frames -------------------------------------------------------------

void TerminalWidget::scheduleFrame() {
    if (m_frameTimer->isActive())
        return;
    const qint64 since = m_sinceFrame.elapsed();
    m_frameTimer->start(since >= kFrameMs ? 0 : int(kFrameMs - since));
}

void TerminalWidget::flushFrame() {
    m_frameTimer->stop();
    m_sinceFrame.restart();
    const auto damage = m_screen->takeDamage();
    const int cursorRow = m_screen->cursorRow();
    if (m_scrollOffset > 0 && damage.scrolledOut > 0) {
        // Keep a view that was scrolled back on the lines it showed.
        m_scrollOffset = std::min(m_scrollOffset + damage.scrolledOut, m_screen->historySize());
        update();
    } else if (m_scrollOffset > 0) {
        // Changes below the view: nothing to draw.
    } else {
        int first = std::min(m_lastCursorRow, cursorRow);
        int last = std::max(m_lastCursorRow, cursorRow);
        if (damage.any()) {
            first = std::min(first, damage.firstRow);
            last = std::max(last, damage.lastRow);
        }
        const int top = kPadY + int(std::floor(first * m_cellHeight)) - 1;
        const int bottom = kPadY + int(std::ceil((last + 1) * m_cellHeight)) + 1;
        update(QRect(0, top, width(), bottom - top));
    }
    m_lastCursorRow = cursorRow;
    if (damage.any())
        restartBlink();
}

void TerminalWidget::restartBlink() {
    const bool blink = hasFocus() && m_screen->cursorBlinks() && m_screen->cursorVisible();
    m_blinkOn = true;
    if (blink)
        m_blinkTimer->start();
    else
        m_blinkTimer->stop();
}

// ---- appearance ---------------------------------------------------------

void TerminalWidget::setTerminalFont(const QFont& font) {
    m_font = font;
    m_font.setKerning(false);
    m_font.setStyleHint(QFont::Monospace);
    m_fontBold = m_font;
    m_fontBold.setBold(true);
    m_fontItalic = m_font;
    m_fontItalic.setItalic(true);
    m_fontBoldItalic = m_fontBold;
    m_fontBoldItalic.setItalic(true);
    updateMetrics();
    reflowGrid();
    update();
}

void TerminalWidget::updateMetrics() {
    const QFontMetricsF fm(m_font);
    m_cellWidth = std::max<qreal>(1.0, fm.horizontalAdvance(QLatin1Char('M')));
    m_cellHeight = std::max<qreal>(1.0, std::ceil(fm.height()));
    m_ascent = fm.ascent();
    m_glyphFits.clear();
}

const QFont& TerminalWidget::fontAt(int fontIndex) const {
    switch (fontIndex) {
    case 1: return m_fontBold;
    case 2: return m_fontItalic;
    case 3: return m_fontBoldItalic;
    default: return m_font;
    }
}

// A character goes into a run of text when the font has it and it advances
// exactly one cell; anything else is drawn by itself in its cells, or the
// rest of the run would drift off the grid.
const TerminalWidget::GlyphFit& TerminalWidget::glyphFit(char32_t ch, int fontIndex, int span) {
    const std::uint64_t key = std::uint64_t(ch) | std::uint64_t(fontIndex) << 32 | std::uint64_t(span) << 34;
    if (auto it = m_glyphFits.find(key); it != m_glyphFits.end())
        return it->second;
    GlyphFit fit;
    const QFontMetricsF fm(fontAt(fontIndex));
    const QString text = m_screen->cellText(Cell{ch, {}});
    const qreal box = span * m_cellWidth;
    const qreal advance = fm.horizontalAdvance(text);
    fit.onGrid = span == 1 && !(ch & Cell::ClusterBit) && fm.inFontUcs4(uint(ch)) &&
                 std::abs(advance - m_cellWidth) < kSameAdvance;
    if (!fit.onGrid) {
        const QRectF ink = fm.tightBoundingRect(text);
        fit.centreX = advance / 2;
        if (advance > box + kSameAdvance && !ink.isEmpty()) {
            fit.centreX = ink.center().x();
            fit.centreY = ink.center().y();
            if (ink.width() > box)
                fit.scale = box / ink.width();
        }
    }
    return m_glyphFits.emplace(key, fit).first->second;
}

void TerminalWidget::setNativeBackgroundColor(const QColor& color) {
    m_background = color;
    update();
}
void TerminalWidget::setNativeForegroundColor(const QColor& color) {
    m_foreground = color;
    update();
}
void TerminalWidget::setCaretColor(const QColor& color) {
    m_caret = color;
    update();
}
void TerminalWidget::setSelectedTextBackgroundColor(const QColor& color) {
    m_selectionColor = color;
    update();
}

int TerminalWidget::columns() const { return m_screen->cols(); }
int TerminalWidget::rows() const { return m_screen->rows(); }

QSize TerminalWidget::sizeHint() const {
    return {int(std::ceil(80 * m_cellWidth)) + 2 * kPadX, int(std::ceil(24 * m_cellHeight)) + 2 * kPadY};
}

bool TerminalWidget::reflowGrid() {
    const int cols = int((width() - 2 * kPadX) / m_cellWidth);
    const int rows = int((height() - 2 * kPadY) / m_cellHeight);
    // A widget collapsed to nothing keeps its grid (and its text).
    if (cols < 2 || rows < 1)
        return false;
    if (cols == m_screen->cols() && rows == m_screen->rows())
        return false;
    if (cols != m_screen->cols()) {
        // The text re-flows: a selection would point at other text.
        m_selecting = false;
        clearSelection();
    }
    m_screen->resize(rows, cols);
    m_scrollOffset = std::min(m_scrollOffset, m_screen->historySize());
    if (m_pty)
        m_pty->setWindowSize(rows, cols, width(), height());
    m_screen->takeDamage();
    m_lastCursorRow = m_screen->cursorRow();
    update();
    Q_EMIT gridSizeChanged(cols, rows);
    return true;
}

void TerminalWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    reflowGrid();
}

// ---- painting -----------------------------------------------------------

QColor TerminalWidget::cellColor(CellColor c, bool foreground) const {
    switch (c.kind()) {
    case CellColor::Indexed: return QColor::fromRgb(TerminalScreen::paletteColor(c.index()));
    case CellColor::Rgb: return QColor::fromRgb(c.rgbValue());
    case CellColor::Default: break;
    }
    return foreground ? m_foreground : m_background;
}

std::int64_t TerminalWidget::topLine() const {
    return m_screen->historyBase() + m_screen->historySize() - m_scrollOffset;
}

QRect TerminalWidget::rowRect(int viewRow) const {
    return {0, kPadY + int(viewRow * m_cellHeight) - 1, width(), int(std::ceil(m_cellHeight)) + 2};
}

void TerminalWidget::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRect clip = event->rect();
    const bool reverse = m_screen->reverseVideo();
    const QColor background = reverse ? m_foreground : m_background;
    p.fillRect(clip, background);
    const int first = std::max(0, int((clip.top() - kPadY) / m_cellHeight));
    const int last = std::min(m_screen->rows() - 1, int((clip.bottom() - kPadY) / m_cellHeight));
    if (int(m_blinkRows.size()) != m_screen->rows())
        m_blinkRows.assign(std::size_t(m_screen->rows()), false);
    for (int r = first; r <= last; ++r)
        paintRow(p, r, clip);
    updateTextBlink();
}

void TerminalWidget::updateTextBlink() {
    const bool blinking = std::find(m_blinkRows.begin(), m_blinkRows.end(), true) != m_blinkRows.end();
    if (blinking && isVisible() && !window()->isMinimized() && !Appearance::shared().reduceMotion()) {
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

void TerminalWidget::paintRow(QPainter& p, int viewRow, const QRect& clip) {
    const TerminalScreen& s = *m_screen;
    const int index = s.historySize() - m_scrollOffset + viewRow;
    const TerminalLine& line = s.lineAt(index);
    const std::int64_t absLine = s.historyBase() + index;
    const int cols = s.cols();
    const qreal y = kPadY + viewRow * m_cellHeight;
    const bool screenReverse = s.reverseVideo();
    const int cellCount = std::min<int>(cols, int(line.cells.size()));
    const qreal scaleX = line.size ? 2.0 : 1.0;

    const bool cursorHere = m_scrollOffset + s.cursorRow() == viewRow && s.cursorVisible();
    const int cursorCol = s.cursorCol();
    const bool focused = hasFocus();
    const bool solidCursor = cursorHere && focused && m_blinkOn && s.cursorShape() == TerminalScreen::CursorShape::Block;

    auto colorsOf = [&](const Cell& cell, int col, QColor& fg, QColor& bg) {
        CellColor fgc = cell.pen.fg, bgc = cell.pen.bg;
        bool rev = (cell.pen.attrs & CellAttr::Reverse) != 0;
        if (screenReverse)
            rev = !rev;
        fg = cellColor(fgc, true);
        bg = cellColor(bgc, false);
        if (screenReverse && fgc.isDefault())
            fg = m_foreground;
        if (screenReverse && bgc.isDefault())
            bg = m_background;
        if (rev)
            std::swap(fg, bg);
        // Faint text: half way from its colour to its background.
        if (cell.pen.attrs & CellAttr::Faint)
            fg = ColorMath::blend(fg, bg, 0.5);
        if (solidCursor && col == cursorCol) {
            bg = m_caret;
            fg = m_background;
        }
    };

    // Backgrounds, in runs of one colour.
    const QColor rowBackground = screenReverse ? m_foreground : m_background;
    int runStart = 0;
    QColor runColor = rowBackground;
    auto flushBackground = [&](int end) {
        if (end > runStart && runColor != rowBackground)
            p.fillRect(QRectF(kPadX + runStart * m_cellWidth * scaleX, y, (end - runStart) * m_cellWidth * scaleX, m_cellHeight), runColor);
    };
    for (int c = 0; c < cols; ++c) {
        QColor fg, bg;
        colorsOf(c < cellCount ? line.cells[std::size_t(c)] : Cell{}, c, fg, bg);
        if (bg != runColor) {
            flushBackground(c);
            runStart = c;
            runColor = bg;
        }
    }
    flushBackground(cols);

    // The selection lies over the backgrounds.
    if (m_hasSelection) {
        const Point a = std::min(m_selStart, m_selEnd), b = std::max(m_selStart, m_selEnd);
        if (absLine >= a.line && absLine <= b.line) {
            const int from = absLine == a.line ? a.col : 0;
            const int to = absLine == b.line ? b.col : cols;
            if (to > from)
                p.fillRect(QRectF(kPadX + from * m_cellWidth * scaleX, y, (to - from) * m_cellWidth * scaleX, m_cellHeight), m_selectionColor);
        }
    }

    // Text, in runs of one colour and font that the main font can draw.
    if (line.size) {
        // Double-width and double-height lines: the text drawn at twice the
        // width (and height; the bottom half shows the lower part).
        p.save();
        p.setClipRect(QRectF(0, y, width(), m_cellHeight));
        p.translate(kPadX, y);
        p.scale(2.0, line.size == 1 ? 1.0 : 2.0);
        p.translate(-kPadX, line.size == 3 ? -y - m_cellHeight / 2 : -y);
    }
    const QFontMetricsF fm(m_font);
    QString run;
    int runCol = 0;
    QColor runFg;
    std::uint16_t runAttrs = 0;
    auto fontIndexOf = [](std::uint16_t attrs) {
        return ((attrs & CellAttr::Bold) ? 1 : 0) | ((attrs & CellAttr::Italic) ? 2 : 0);
    };
    auto fontFor = [&](std::uint16_t attrs) -> const QFont& { return fontAt(fontIndexOf(attrs)); };
    bool rowBlinks = false;
    auto drawDecorations = [&](int col, int count, const QColor& fg, std::uint16_t attrs) {
        const int underline = (attrs & CellAttr::UnderlineMask) >> CellAttr::UnderlineShift;
        const qreal x = kPadX + col * m_cellWidth, w = count * m_cellWidth;
        if (underline) {
            const qreal uy = y + m_ascent + std::max<qreal>(1.0, fm.underlinePos());
            p.fillRect(QRectF(x, uy, w, 1), fg);
            if (underline == 2)
                p.fillRect(QRectF(x, uy + 2, w, 1), fg);
        }
        if (attrs & CellAttr::Strike)
            p.fillRect(QRectF(x, y + m_ascent - fm.strikeOutPos(), w, 1), fg);
    };
    auto flushRun = [&] {
        if (run.isEmpty())
            return;
        p.setFont(fontFor(runAttrs));
        p.setPen(runFg);
        p.drawText(QPointF(kPadX + runCol * m_cellWidth, y + m_ascent), run);
        drawDecorations(runCol, int(run.size()), runFg, runAttrs);
        run.clear();
    };
    constexpr std::uint16_t kTextAttrs = CellAttr::Bold | CellAttr::Italic | CellAttr::UnderlineMask | CellAttr::Strike;
    for (int c = 0; c < cellCount; ++c) {
        const Cell& cell = line.cells[std::size_t(c)];
        if (cell.isWideTail())
            continue;
        QColor fg, bg;
        colorsOf(cell, c, fg, bg);
        const std::uint16_t attrs = cell.pen.attrs & kTextAttrs;
        const bool blank = cell.ch == 0 || cell.ch == U' ';
        if (blank && !(attrs & (CellAttr::UnderlineMask | CellAttr::Strike))) {
            flushRun();
            continue;
        }
        // Blinking text is left out in the off phase; its background stays.
        if (cell.pen.attrs & CellAttr::Blink) {
            rowBlinks = true;
            if (!m_textBlinkOn) {
                flushRun();
                continue;
            }
        }
        const int span = cell.isWide() ? 2 : 1;
        const GlyphFit* fit = cell.ch < 0x7F ? nullptr : &glyphFit(cell.ch, fontIndexOf(attrs), span);
        if (fit && !fit->onGrid) {
            flushRun();
            const QString text = s.cellText(cell);
            const QPointF centre(kPadX + (c + span / 2.0) * m_cellWidth, y + m_ascent);
            p.setFont(fontFor(attrs));
            p.setPen(fg);
            if (fit->scale == 1) {
                p.drawText(QPointF(centre.x() - fit->centreX, centre.y()), text);
            } else {
                p.save();
                p.translate(centre.x(), centre.y() + fit->centreY);
                p.scale(fit->scale, fit->scale);
                p.drawText(QPointF(-fit->centreX, -fit->centreY), text);
                p.restore();
            }
            drawDecorations(c, span, fg, attrs);
            continue;
        }
        if (!run.isEmpty() && (fg != runFg || attrs != runAttrs || runCol + run.size() != c))
            flushRun();
        if (run.isEmpty()) {
            runCol = c;
            runFg = fg;
            runAttrs = attrs;
        }
        if (cell.ch == 0)
            run += QLatin1Char(' ');
        else
            run += QString::fromUcs4(&cell.ch, 1);
    }
    flushRun();
    if (line.size)
        p.restore();
    if (viewRow < int(m_blinkRows.size()))
        m_blinkRows[std::size_t(viewRow)] = rowBlinks;

    // The cursor, when it is not the solid block drawn above.
    if (cursorHere && !solidCursor && (m_blinkOn || !focused)) {
        const QRectF cellRect(kPadX + cursorCol * m_cellWidth, y, m_cellWidth, m_cellHeight);
        if (!focused) {
            p.setPen(QPen(m_caret, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(cellRect.adjusted(0.5, 0.5, -0.5, -0.5));
        } else if (s.cursorShape() == TerminalScreen::CursorShape::Underline) {
            p.fillRect(QRectF(cellRect.left(), cellRect.bottom() - 2, cellRect.width(), 2), m_caret);
        } else if (s.cursorShape() == TerminalScreen::CursorShape::Bar) {
            p.fillRect(QRectF(cellRect.left(), cellRect.top(), 2, cellRect.height()), m_caret);
        }
    }
    Q_UNUSED(clip);
}

// ---- keys ---------------------------------------------------------------

bool TerminalWidget::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (TerminalKeys::keepsShortcut(*key, m_altAsMeta)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

bool TerminalWidget::focusNextPrevChild(bool) { return false; }

void TerminalWidget::keyPressEvent(QKeyEvent* event) {
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (mods == Qt::ShiftModifier && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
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
    if (t.empty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    scrollToBottom();
    if (t.key)
        m_screen->sendKey(*t.key, t.mods);
    else
        send(t.bytes);
    event->accept();
}

void TerminalWidget::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty()) {
        scrollToBottom();
        send(event->commitString());
    }
    event->accept();
}

QVariant TerminalWidget::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImCursorRectangle) {
        return QRect(int(kPadX + m_screen->cursorCol() * m_cellWidth), int(kPadY + m_screen->cursorRow() * m_cellHeight),
                     int(m_cellWidth), int(m_cellHeight));
    }
    return QWidget::inputMethodQuery(query);
}

void TerminalWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    m_screen->focusIn();
    restartBlink();
    update();
}

void TerminalWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    m_screen->focusOut();
    m_blinkTimer->stop();
    m_blinkOn = true;
    update();
}

// ---- scrolling ----------------------------------------------------------

void TerminalWidget::scrollBy(int lines) {
    const int next = std::clamp(m_scrollOffset + lines, 0, m_screen->altScreen() ? 0 : m_screen->historySize());
    if (next != m_scrollOffset) {
        m_scrollOffset = next;
        update();
    }
}

void TerminalWidget::scrollToBottom() { scrollBy(-m_scrollOffset); }

void TerminalWidget::wheelEvent(QWheelEvent* event) {
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) {
        event->accept();
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (m_screen->mouseMode() != TerminalScreen::MouseMode::None && !shift) {
        const Point pt = pointAt(event->position(), false);
        const int row = int(pt.line - topLine());
        m_screen->mouseMove(row, pt.col, vtermMods(event->modifiers()));
        for (int i = 0; i < std::abs(steps); ++i)
            m_screen->mouseButton(steps > 0 ? 4 : 5, true, vtermMods(event->modifiers()));
    } else if (m_screen->altScreen()) {
        // Full-screen programs without mouse reports scroll with the arrows.
        for (int i = 0; i < std::abs(steps) * kWheelLines; ++i)
            m_screen->sendKey(steps > 0 ? VTERM_KEY_UP : VTERM_KEY_DOWN, VTERM_MOD_NONE);
    } else {
        scrollBy(steps * kWheelLines);
    }
    event->accept();
}

// ---- mouse and selection ------------------------------------------------

TerminalWidget::Point TerminalWidget::pointAt(const QPointF& pos, bool roundToNearest) const {
    const qreal fx = (pos.x() - kPadX) / m_cellWidth;
    int col = roundToNearest ? int(std::lround(fx)) : int(std::floor(fx));
    col = std::clamp(col, 0, m_screen->cols() - (roundToNearest ? 0 : 1));
    const int row = std::clamp(int(std::floor((pos.y() - kPadY) / m_cellHeight)), 0, m_screen->rows() - 1);
    return {topLine() + row, col};
}

bool TerminalWidget::sendMouse(QMouseEvent* event, bool pressed, bool released) {
    if (m_screen->mouseMode() == TerminalScreen::MouseMode::None || (event->modifiers() & Qt::ShiftModifier))
        return false;
    const Point pt = pointAt(event->position(), false);
    const int row = int(pt.line - topLine());
    const auto mods = vtermMods(event->modifiers() & ~Qt::ShiftModifier);
    m_screen->mouseMove(row, pt.col, mods);
    if (pressed || released) {
        const int button = event->button() == Qt::LeftButton     ? 1
                           : event->button() == Qt::MiddleButton ? 2
                           : event->button() == Qt::RightButton  ? 3
                                                                 : 0;
        if (button)
            m_screen->mouseButton(button, pressed, mods);
    }
    return true;
}

void TerminalWidget::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (sendMouse(event, true, false)) {
        m_mouseButtons |= int(event->button());
        event->accept();
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        pasteText(QApplication::clipboard()->text(QClipboard::Selection));
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_clickCount = 1;
    m_pressPoint = pointAt(event->position(), true);
    m_selecting = true;
    if (m_hasSelection) {
        m_hasSelection = false;
        update();
    }
    m_selStart = m_selEnd = m_pressPoint;
}

void TerminalWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (sendMouse(event, true, false))
        return;
    if (event->button() != Qt::LeftButton)
        return;
    m_clickCount = 2;
    m_selecting = true;
    selectWordAt(pointAt(event->position(), false));
    // A third click within the interval selects the whole line.
    QTimer::singleShot(QApplication::doubleClickInterval(), this, [this] {
        if (m_clickCount == 2)
            m_clickCount = 0;
    });
}

void TerminalWidget::selectWordAt(const Point& p) {
    const int index = int(p.line - m_screen->historyBase());
    const TerminalLine& line = m_screen->lineAt(index);
    auto textAt = [&](int c) {
        return c >= 0 && c < int(line.cells.size()) ? m_screen->cellText(line.cells[std::size_t(c)]) : QString();
    };
    int from = p.col, to = p.col + 1;
    if (isWordChar(textAt(p.col))) {
        while (from > 0 && (isWordChar(textAt(from - 1)) || line.cells[std::size_t(from - 1)].isWideTail()))
            --from;
        while (to < int(line.cells.size()) && (isWordChar(textAt(to)) || line.cells[std::size_t(to)].isWideTail()))
            ++to;
    }
    m_selStart = {p.line, from};
    m_selEnd = {p.line, to};
    m_hasSelection = true;
    publishSelection();
    update();
}

void TerminalWidget::mouseMoveEvent(QMouseEvent* event) {
    if (m_mouseButtons || m_screen->mouseMode() == TerminalScreen::MouseMode::Move) {
        if (sendMouse(event, false, false))
            return;
    }
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    updateSelection(pointAt(event->position(), true));
}

void TerminalWidget::updateSelection(const Point& p) {
    if (m_clickCount >= 2) {
        // Extend by whole words from the word first chosen.
        m_selEnd = p;
    } else {
        m_selStart = m_pressPoint;
        m_selEnd = p;
    }
    m_hasSelection = !(m_selStart == m_selEnd);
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
    if (m_clickCount == 1 && m_hasSelection)
        publishSelection();
}

void TerminalWidget::publishSelection() {
    if (!m_hasSelection)
        return;
    auto* clipboard = QApplication::clipboard();
    if (clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

QString TerminalWidget::selectedText() const {
    if (!m_hasSelection)
        return {};
    const Point a = std::min(m_selStart, m_selEnd), b = std::max(m_selStart, m_selEnd);
    return m_screen->textBetween(a.line, a.col, b.line, b.col);
}

void TerminalWidget::selectAll() {
    m_selStart = {m_screen->historyBase(), 0};
    m_selEnd = {m_screen->historyBase() + m_screen->historySize() + m_screen->rows() - 1, m_screen->cols()};
    m_hasSelection = true;
    publishSelection();
    update();
}

void TerminalWidget::clearSelection() {
    if (m_hasSelection) {
        m_hasSelection = false;
        update();
    }
}

void TerminalWidget::copy() {
    if (m_hasSelection)
        QApplication::clipboard()->setText(selectedText(), QClipboard::Clipboard);
}

void TerminalWidget::paste() { pasteText(QApplication::clipboard()->text(QClipboard::Clipboard)); }

void TerminalWidget::pasteText(QString text) {
    if (text.isEmpty())
        return;
    scrollToBottom();
    // Line ends are typed as Return; a pasted end-of-paste marker could end
    // bracketed paste early and run what follows, so it is taken out.
    text.replace(QLatin1String("\r\n"), QLatin1String("\r")).replace(QLatin1Char('\n'), QLatin1Char('\r'));
    text.remove(QStringLiteral("\x1b[201~"));
    m_screen->startPaste();
    send(text);
    m_screen->endPaste();
}

// ---- context menu -------------------------------------------------------

QMenu* TerminalWidget::menuForEvent(QContextMenuEvent*) {
    auto* menu = new QMenu(this);
    QAction* copyAction = menu->addAction(tr("Copy"), this, &TerminalWidget::copy);
    copyAction->setEnabled(m_hasSelection);
    menu->addAction(tr("Paste"), this, &TerminalWidget::paste);
    menu->addSeparator();
    menu->addAction(tr("Select All"), this, &TerminalWidget::selectAll);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

void TerminalWidget::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Mouse && m_screen->mouseMode() != TerminalScreen::MouseMode::None &&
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
