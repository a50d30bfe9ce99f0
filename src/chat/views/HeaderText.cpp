#include "chat/views/HeaderText.h"

#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "kit/ContinuousCorners.h"

#include <QPainter>

namespace kestro {

namespace {

constexpr qsizetype kMostHeaderCharacters = 1000;

} // namespace

HeaderText::HeaderText(QWidget* parent, Style style) : QWidget(parent), m_style(style) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ChatContext::follow(this, [this] { applyScale(); });
}

void HeaderText::applyScale() {
    const double z = ChatContext::scaleOf(this);
    switch (m_style) {
    case Style::chip:
        setFont(ChatStyle::monospaced(11.5, z));
        break;
    case Style::added:
    case Style::removed:
        // The desktop's interface font sets its digits at one width.
        setFont(ChatStyle::font(11.5, z, QFont::Medium));
        break;
    case Style::secondary:
    case Style::primary:
        setFont(ChatStyle::font(12.5, z));
        break;
    }
    updateGeometry();
}

void HeaderText::setText(const QString& text) {
    // One line (a line break would show as a box), and no more of it than a
    // header can show: measuring a megabyte of text would hold the window.
    QString line = text.left(kMostHeaderCharacters);
    if (line.size() < text.size() && line.back().isHighSurrogate())
        line.chop(1);
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (line == m_text)
        return;
    m_text = line;
    setAccessibleName(line);
    updateGeometry();
    update();
}

QColor HeaderText::color() const {
    switch (m_style) {
    case Style::secondary:
        return ChatStyle::secondary(this);
    case Style::added:
        return ChatStyle::green(this);
    case Style::removed:
        return ChatStyle::red(this);
    case Style::primary:
    case Style::chip:
        break;
    }
    return ChatStyle::primary(this);
}

QMargins HeaderText::padding() const {
    if (m_style != Style::chip)
        return {};
    const int side = ChatStyle::pixels(5, ChatContext::scaleOf(this));
    return QMargins(side, 1, side, 1);
}

QSize HeaderText::sizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins pad = padding();
    // Long texts ask for no more than a wide window has.
    const int text = std::min(metrics.horizontalAdvance(m_text), 4000);
    return QSize(text + pad.left() + pad.right() + 1, metrics.height() + pad.top() + pad.bottom());
}

QSize HeaderText::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins pad = padding();
    const int least = std::min(sizeHint().width(), metrics.horizontalAdvance(QLatin1Char('M')) * 6);
    return QSize(least, metrics.height() + pad.top() + pad.bottom());
}

void HeaderText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).marginsRemoved(padding());
    if (m_style == Style::chip) {
        painter.setPen(Qt::NoPen);
        const QColor fill = ChatStyle::quaternary(this);
        painter.setBrush(ChatStyle::withAlpha(fill, fill.alphaF() * 0.6));
        ContinuousCorners::draw(painter, rect(), 4);
    }
    painter.setFont(font());
    painter.setPen(color());
    const QString shown = QFontMetrics(font()).elidedText(m_text, Qt::ElideMiddle, int(area.width()));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace kestro
