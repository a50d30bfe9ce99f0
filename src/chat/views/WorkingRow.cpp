#include "chat/views/WorkingRow.h"

#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "kit/ClaudeMark.h"
#include "kit/Pulse.h"
#include "platform/ColorMath.h"

#include <QPainter>

namespace kestro {

namespace {
constexpr double kWorkingMark = 18;
constexpr double kWorkingSpacing = 10;
constexpr double kWorkingText = 13;
} // namespace

WorkingRow::WorkingRow(const QString& label, QWidget* parent)
    : QWidget(parent), m_label(label), m_mark(new ClaudeMark(ClaudeMark::clay(), this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(label);
    m_mark->setAccessibleName(QString());
    symbolPulse(m_mark, true);
    ChatContext::follow(this, [this] { applyScale(); });
}

void WorkingRow::setLabel(const QString& label) {
    if (label == m_label)
        return;
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void WorkingRow::applyScale() {
    const double z = ChatContext::scaleOf(this);
    setFont(ChatStyle::font(kWorkingText, z));
    placeMark();
    updateGeometry();
}

void WorkingRow::placeMark() {
    const int side = ChatStyle::pixels(kWorkingMark, ChatContext::scaleOf(this));
    m_mark->setGeometry(0, (height() - side) / 2, side, side);
}

void WorkingRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeMark();
}

QSize WorkingRow::sizeHint() const {
    const double z = ChatContext::scaleOf(this);
    const QFontMetrics metrics(font());
    const int side = ChatStyle::pixels(kWorkingMark, z);
    return QSize(side + ChatStyle::pixels(kWorkingSpacing, z) + metrics.horizontalAdvance(m_label),
                 std::max(side, metrics.height()));
}

void WorkingRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double z = ChatContext::scaleOf(this);
    painter.setFont(font());
    painter.setPen(ColorMath::reaching(ChatStyle::secondary(this), palette().color(QPalette::Window), 4.5));
    const int x = ChatStyle::pixels(kWorkingMark, z) + ChatStyle::pixels(kWorkingSpacing, z);
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

} // namespace kestro
