#include "chat/views/ChatText.h"

#include "chat/views/ChatContext.h"
#include "chat/views/TextSelection.h"

#include <QAccessibleWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

// A line width no text reaches: laid out on it, text does not wrap.
constexpr int kUnwrappedLineWidth = 10'000'000;

// What a screen reader sees: the text as a label (or a heading) whose
// characters, selection and places can be read.
class ChatTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ChatTextAccessible(ChatText* view)
        : QAccessibleWidget(view, view->isHeading() ? QAccessible::Heading : QAccessible::StaticText) {}

    ChatText* view() const { return static_cast<ChatText*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return view()->text().text;
        return QAccessibleWidget::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    // The place of the text itself, not of the room beside a short line.
    QRect rect() const override {
        const QRectF text = view()->textBounds();
        if (text.isEmpty() || !view()->isVisible())
            return QAccessibleWidget::rect();
        return QRect(view()->mapToGlobal(text.topLeft().toPoint()), text.size().toSize());
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectableText = true;
        s.readOnly = true;
        return s;
    }

    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index == 0 && view()->selectionStart() != view()->selectionEnd()) {
            *start = view()->selectionStart();
            *end = view()->selectionEnd();
        }
    }
    int selectionCount() const override { return view()->selectionStart() != view()->selectionEnd() ? 1 : 0; }
    void addSelection(int start, int end) override { view()->setSelection(start, end); }
    void removeSelection(int) override { view()->setSelection(0, 0); }
    void setSelection(int, int start, int end) override { view()->setSelection(start, end); }
    int cursorPosition() const override { return view()->selectionEnd(); }
    void setCursorPosition(int position) override { view()->setSelection(position, position); }
    QString text(int start, int end) const override { return view()->text().text.mid(start, end - start); }
    int characterCount() const override { return int(view()->text().text.size()); }
    QRect characterRect(int offset) const override {
        const QRectF r = view()->characterRect(offset);
        return QRect(view()->mapToGlobal(r.topLeft().toPoint()), r.size().toSize());
    }
    int offsetAtPoint(const QPoint& point) const override { return view()->offsetAt(view()->mapFromGlobal(point)); }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }
};

QAccessibleInterface* accessibleFactory(const QString&, QObject* object) {
    if (auto* view = qobject_cast<ChatText*>(object))
        return new ChatTextAccessible(view);
    return nullptr;
}

// The text as QTextLayout reads it: a line feed is a line separator, one
// code unit for one, so offsets stay those of the text.
QString laidText(const QString& text) {
    QString laid = text;
    laid.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
    return laid;
}

} // namespace

ChatText::ChatText(QWidget* parent) : QWidget(parent) {
    static const bool factory = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)factory;
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ChatText::~ChatText() = default;

void ChatText::setText(StyledText text) {
    if (text == m_text)
        return;
    const bool kept = text.text == m_text.text;
    m_text = std::move(text);
    if (!kept) {
        m_anchor = m_cursor = 0;
    } else {
        const int size = int(m_text.text.size());
        m_anchor = std::min(m_anchor, size);
        m_cursor = std::min(m_cursor, size);
    }
    invalidate();
    if (!kept && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void ChatText::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ChatText::setLineSpacing(double spacing) {
    if (spacing == m_spacing)
        return;
    m_spacing = spacing;
    invalidate();
}

void ChatText::setWrapping(bool wraps) {
    if (wraps == m_wraps)
        return;
    m_wraps = wraps;
    QSizePolicy p = sizePolicy();
    p.setHeightForWidth(wraps);
    setSizePolicy(p);
    invalidate();
}

void ChatText::invalidate() {
    m_prepared = false;
    m_laidWidth = -1;
    m_unwrappedWidth = -1;
    m_heights.clear();
    updateGeometry();
    update();
}

double ChatText::layOut(int width) const {
    if (!m_wraps)
        width = -2;
    if (m_prepared && width == m_laidWidth)
        return m_laidHeight;
    if (!m_prepared) {
        m_layout.setText(laidText(m_text.text));
        m_layout.setFont(font());
        m_layout.setFormats(m_text.formats);
        QTextOption option;
        option.setWrapMode(m_wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        option.setUseDesignMetrics(true);
        m_layout.setTextOption(option);
        m_layout.setCacheEnabled(true);
        m_prepared = true;
    }
    const double lineWidth = m_wraps ? std::max(width, 1) : kUnwrappedLineWidth;
    double y = 0;
    double natural = 0;
    int lines = 0;
    m_layout.beginLayout();
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        line.setLineWidth(lineWidth);
        if (lines++)
            y += m_spacing;
        line.setPosition(QPointF(0, y));
        y += line.height();
        natural = std::max(natural, line.naturalTextWidth());
    }
    m_layout.endLayout();
    m_laidWidth = width;
    m_laidHeight = std::ceil(y);
    m_naturalWidth = std::ceil(natural);
    return m_laidHeight;
}

int ChatText::heightForWidth(int width) const {
    if (!m_wraps)
        return int(layOut(-1));
    const auto known = m_heights.constFind(width);
    if (known != m_heights.cend())
        return *known;
    const int height = int(layOut(width));
    if (m_heights.size() > 8)
        m_heights.clear();
    m_heights.insert(width, height);
    return height;
}

QSize ChatText::sizeHint() const {
    if (!m_wraps) {
        const double height = layOut(-1);
        return QSize(int(m_naturalWidth) + 1, int(height));
    }
    // The width of the longest line unwrapped, and the height at that
    // width. Laid out on lines too wide to wrap, the text keeps its shaping
    // for the layouts at other widths that follow.
    if (m_unwrappedWidth < 0) {
        layOut(kUnwrappedLineWidth);
        m_unwrappedWidth = int(m_naturalWidth) + 1;
    }
    return QSize(m_unwrappedWidth, heightForWidth(m_unwrappedWidth));
}

QSize ChatText::minimumSizeHint() const {
    if (!m_wraps)
        return sizeHint();
    // Its height follows its width (heightForWidth); at least one line.
    return QSize(0, int(std::ceil(QFontMetricsF(font()).height())));
}

double ChatText::firstBaseline() const {
    layOut(width());
    if (m_layout.lineCount() == 0)
        return QFontMetricsF(font()).ascent();
    const QTextLine first = m_layout.lineAt(0);
    return first.y() + first.ascent();
}

int ChatText::hit(const QPointF& point, QTextLine::CursorPosition mode) const {
    layOut(width());
    const int count = m_layout.lineCount();
    if (count == 0)
        return 0;
    for (int i = 0; i < count; ++i) {
        const QTextLine line = m_layout.lineAt(i);
        const double bottom = i + 1 < count ? m_layout.lineAt(i + 1).y() : line.y() + line.height();
        if (point.y() < bottom || i + 1 == count)
            return line.xToCursor(point.x(), mode);
    }
    return 0;
}

int ChatText::offsetAt(const QPointF& point) const { return hit(point, QTextLine::CursorBetweenCharacters); }

QRectF ChatText::characterRect(int offset) const {
    layOut(width());
    for (int i = 0; i < m_layout.lineCount(); ++i) {
        const QTextLine line = m_layout.lineAt(i);
        if (offset >= line.textStart() && offset <= line.textStart() + line.textLength()) {
            const double x = line.cursorToX(offset);
            const double next = line.cursorToX(std::min(offset + 1, line.textStart() + line.textLength()));
            return QRectF(x, line.y(), std::max(next - x, 1.0), line.height());
        }
    }
    return {};
}

QRectF ChatText::lineRect(int index) const {
    layOut(width());
    if (index < 0 || index >= m_layout.lineCount())
        return {};
    return m_layout.lineAt(index).rect();
}

QRectF ChatText::textBounds() const {
    layOut(width());
    double right = 0;
    for (int i = 0; i < m_layout.lineCount(); ++i)
        right = std::max(right, m_layout.lineAt(i).naturalTextWidth());
    return QRectF(0, 0, std::min<double>(std::ceil(right), width()), height());
}

QUrl ChatText::linkAt(const QPointF& point) const {
    layOut(width());
    // Only over the text itself, not beside a line's end.
    bool over = false;
    for (int i = 0; i < m_layout.lineCount() && !over; ++i) {
        const QTextLine line = m_layout.lineAt(i);
        over = line.rect().contains(point) && point.x() <= line.x() + line.naturalTextWidth();
    }
    if (!over)
        return {};
    const int offset = hit(point, QTextLine::CursorOnCharacter);
    for (const QTextLayout::FormatRange& range : m_text.formats)
        if (range.format.isAnchor() && offset >= range.start && offset < range.start + range.length)
            return QUrl(range.format.anchorHref());
    return {};
}

void ChatText::setSelection(int start, int end) {
    const int size = int(m_text.text.size());
    select(std::clamp(start, 0, size), std::clamp(end, 0, size));
}

void ChatText::select(int anchor, int cursor) {
    if (anchor == m_anchor && cursor == m_cursor)
        return;
    m_anchor = anchor;
    m_cursor = cursor;
    update();
    if (QClipboard* clipboard = QGuiApplication::clipboard(); clipboard && clipboard->supportsSelection() &&
                                                              selectionStart() != selectionEnd())
        clipboard->setText(selectedText(), QClipboard::Selection);
    Q_EMIT selectionChanged();
}

QString ChatText::selectedText() const { return m_text.text.mid(selectionStart(), selectionEnd() - selectionStart()); }

void ChatText::copy() const {
    if (selectionStart() != selectionEnd())
        QGuiApplication::clipboard()->setText(selectedText());
}

void ChatText::paintEvent(QPaintEvent*) {
    layOut(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    QList<QTextLayout::FormatRange> selections;
    if (selectionStart() != selectionEnd()) {
        QTextLayout::FormatRange selected;
        selected.start = selectionStart();
        selected.length = selectionEnd() - selectionStart();
        selected.format.setBackground(TextSelection::highlight(this));
        selections.append(selected);
    }
    m_layout.draw(&painter, QPointF(0, 0), selections);
}

void ChatText::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_gesture.press(event->position(), linkAt(event->position()));
    const int offset = offsetAt(event->position());
    if (event->modifiers() & Qt::ShiftModifier)
        select(m_anchor, offset);
    else
        select(offset, offset);
}

void ChatText::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        setCursor(linkAt(event->position()).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
        return;
    }
    if (!m_gesture.drags(event->position()))
        return;
    select(m_anchor, offsetAt(event->position()));
}

void ChatText::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    if (const QUrl link = m_gesture.release(linkAt(event->position())); !link.isEmpty())
        ChatContext::openLink(this, link);
}

void ChatText::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const auto [start, end] = TextSelection::wordAt(m_text.text, hit(event->position(), QTextLine::CursorOnCharacter));
    if (end > start) {
        m_gesture.selectWord();
        select(start, end);
    }
}

TextSelection::Actions ChatText::actions() {
    return {[this] { return selectionStart() != selectionEnd(); }, [this] { copy(); },
            [this] { select(0, int(m_text.text.size())); }};
}

void ChatText::keyPressEvent(QKeyEvent* event) {
    if (!TextSelection::handleKey(event, actions()))
        QWidget::keyPressEvent(event);
}

void ChatText::contextMenuEvent(QContextMenuEvent* event) { TextSelection::showMenu(this, event, actions()); }

void ChatText::focusOutEvent(QFocusEvent* event) {
    // One selection at a time in the chat: another click elsewhere ends it,
    // a context menu does not.
    if (TextSelection::endsSelection(event))
        select(m_cursor, m_cursor);
    QWidget::focusOutEvent(event);
}

void ChatText::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        invalidate();
    QWidget::changeEvent(event);
}

void ChatText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

} // namespace kestro
