#include "chat/views/ChatText.h"

#include "chat/views/ChatContext.h"
#include "chat/views/TextSelection.h"

#include <QAccessibleWidget>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

// What a screen reader sees: the text as a label (or a heading) whose
// characters, selection and places can be read.
class ChatTextAccessible : public QAccessibleWidget, public PieceTextInterface<int> {
public:
    explicit ChatTextAccessible(ChatText* view)
        : QAccessibleWidget(view, view->isHeading() ? QAccessible::Heading : QAccessible::StaticText),
          PieceTextInterface(view, 0) {}

    ChatText* view() const { return static_cast<ChatText*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return view()->text().text;
        return QAccessibleWidget::text(t);
    }
    using PieceTextInterface::text;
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

    // The caret stays where the last press put it, with or without a
    // selection.
    int cursorPosition() const override { return view()->selectionEnd(); }
};

QAccessibleInterface* accessibleFactory(const QString&, QObject* object) {
    if (auto* view = qobject_cast<ChatText*>(object))
        return new ChatTextAccessible(view);
    return nullptr;
}

} // namespace

ChatText::ChatText(QWidget* parent) : TextPiecesAt(parent) {
    static const bool factory = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)factory;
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
    if (!kept)
        keepSelection(0, 0);
    else
        keepSelection(clamped(anchor()), clamped(cursor()));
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
        m_layout.setText(LaidText::lines(m_text.text));
        m_layout.setFont(font());
        m_layout.setFormats(m_text.formats);
        m_layout.setTextOption(LaidText::option(m_wraps));
        m_layout.setCacheEnabled(true);
        m_prepared = true;
    }
    double natural = 0;
    const double y = LaidText::layOut(m_layout, m_wraps ? std::max(width, 1) : LaidText::kUnwrappedLineWidth, m_spacing, &natural);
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
        layOut(LaidText::kUnwrappedLineWidth);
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
    return LaidText::hit(m_layout, point, mode);
}

int ChatText::positionAt(const QPointF& point) const { return hit(point, QTextLine::CursorBetweenCharacters); }

QRectF ChatText::characterRect(int offset) const {
    layOut(width());
    return LaidText::characterRect(m_layout, offset);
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
    if (!LaidText::isOverText(m_layout, point))
        return {};
    return LaidText::anchorAt(m_text, hit(point, QTextLine::CursorOnCharacter));
}

std::pair<int, int> ChatText::wordAt(const QPointF& point) const {
    return TextSelection::wordAt(m_text.text, hit(point, QTextLine::CursorOnCharacter));
}

QString ChatText::selectedText() const { return m_text.text.mid(selectionStart(), selectionEnd() - selectionStart()); }

void ChatText::paintEvent(QPaintEvent*) {
    layOut(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    m_layout.draw(&painter, QPointF(0, 0), LaidText::selection(selectionStart(), selectionEnd(), TextSelection::highlight(this)));
}

void ChatText::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        invalidate();
    TextPieces::changeEvent(event);
}

void ChatText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

} // namespace kestro
