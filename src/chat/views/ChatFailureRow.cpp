/*
 * Shows a failure message in a wrapping, selectable label and paints a warning symbol into the
 * left margin that the layout leaves free. The constructor sets text and colours, then hands
 * applyScale to ChatContext::follow, which runs it at once and again when the scale or folder seen
 * here changes. Margin and symbol are both measured from the label's font, so applyScale sets the
 * font first.
 */
#include "chat/views/ChatFailureRow.h"

#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "platform/ColorMath.h"
#include "platform/Symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace kestro {

namespace {
constexpr double kFailureText = 12.5;
constexpr double kFailureInset = 28;
constexpr double kFailureGap = 6;
} // namespace

ChatFailureRow::ChatFailureRow(const QString& text, QWidget* parent) : QWidget(parent), m_label(new QLabel(this)) {
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_label->setCursor(Qt::IBeamCursor);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_label, 1);
    setText(text);
    applyColor();
    ChatContext::follow(this, [this] { applyScale(); });
}

QString ChatFailureRow::text() const { return m_label->text(); }

void ChatFailureRow::setText(const QString& text) {
    m_label->setText(text);
    m_label->setAccessibleName(text);
}

void ChatFailureRow::applyScale() {
    const double z = ChatContext::scaleOf(this);
    m_label->setFont(ChatStyle::font(kFailureText, z));
    // The symbol is as tall as a line of the text, beside its first line.
    const int symbol = QFontMetrics(m_label->font()).height();
    // The left margin is the inset, a column one text line wide and the gap: at scale 1 with a
    // 15-pixel line, 28 + 15 + 6 = 49 pixels.
    layout()->setContentsMargins(ChatStyle::pixels(kFailureInset, z) + symbol + ChatStyle::pixels(kFailureGap, z), 0,
                                 0, 0);
    updateGeometry();
    update();
}

void ChatFailureRow::applyColor() {
    QPalette palette = m_label->palette();
    const QColor ink = ColorMath::reaching(ChatStyle::red(this), this->palette().color(QPalette::Window), 4.5);
    palette.setColor(QPalette::WindowText, ink);
    // Selectable text is drawn in the text role's colour.
    palette.setColor(QPalette::Text, ink);
    // The ink goes into the label's palette, not this widget's, so setting it brings no further
    // PaletteChange to changeEvent.
    m_label->setPalette(palette);
}

void ChatFailureRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColor();
}

QRectF ChatFailureRow::symbolRect() const {
    const double z = ChatContext::scaleOf(this);
    // A 20-pixel line gives an 18-pixel square that starts 1 pixel below the label's top.
    const double side = QFontMetrics(m_label->font()).height() * 0.9;
    const double line = QFontMetrics(m_label->font()).height();
    return {ChatStyle::length(kFailureInset, z), m_label->y() + (line - side) / 2, side, side};
}

void ChatFailureRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(p, symbolRect(), QStringLiteral("exclamationmark.triangle.fill"), ChatStyle::red(this));
}

} // namespace kestro
