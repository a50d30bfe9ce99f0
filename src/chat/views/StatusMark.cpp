#include "chat/views/StatusMark.h"

#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "kit/ScaleEffect.h"
#include "kit/Shades.h"
#include "platform/ColorMath.h"
#include "platform/Symbols.h"

#include <QPainter>
#include <QTimer>

namespace kestro {

namespace {

constexpr int kSpinnerFrameMs = 80;

// One clock turns every spinner shown: they step together, in one turn of
// the event loop and so in one paint, where a timer each would paint each
// apart.
class SpinnerClock : public QObject {
public:
    static SpinnerClock& shared() {
        static auto* clock = new SpinnerClock;
        return *clock;
    }

    int angle() const { return m_angle; }
    void add(StatusMark* mark) {
        if (!m_marks.contains(mark))
            m_marks.append(mark);
        if (!m_timer.isActive())
            m_timer.start();
    }
    void remove(StatusMark* mark) {
        m_marks.removeAll(mark);
        if (m_marks.isEmpty())
            m_timer.stop();
    }

private:
    SpinnerClock() {
        m_timer.setInterval(kSpinnerFrameMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            for (StatusMark* mark : std::as_const(m_marks)) {
                mark->update();
                ScaleEffect::refresh(mark);
            }
        });
    }

    QTimer m_timer;
    QList<StatusMark*> m_marks;
    int m_angle = 0;
};

} // namespace

StatusMark::StatusMark(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(name(m_status));
    ChatContext::follow(this, [this] { updateGeometry(); });
    spin();
}

StatusMark::~StatusMark() { SpinnerClock::shared().remove(this); }

QString StatusMark::name(ChatToolCall::Status status) {
    switch (status) {
    case ChatToolCall::Status::running:
        return QStringLiteral("Running");
    case ChatToolCall::Status::done:
        return QStringLiteral("Done");
    case ChatToolCall::Status::noResult:
        return QStringLiteral("No result");
    case ChatToolCall::Status::failed:
        break;
    }
    return QStringLiteral("Failed");
}

void StatusMark::setStatus(ChatToolCall::Status status) {
    if (status == m_status)
        return;
    m_status = status;
    setAccessibleName(name(status));
    // The dash alone says little: the pointer tells what it means.
    setToolTip(status == ChatToolCall::Status::noResult
                   ? QStringLiteral("No result: the turn ended before the tool answered")
                   : QString());
    spin();
    update();
}

void StatusMark::spin() {
    if (m_status == ChatToolCall::Status::running && isVisible())
        SpinnerClock::shared().add(this);
    else
        SpinnerClock::shared().remove(this);
}

QColor StatusMark::doneInk(const QWidget* widget) {
    // The fill is the further from the ink of the two in either scheme.
    const QColor window = widget->palette().color(QPalette::Window);
    return Shades::thinMark(ChatStyle::tertiary(widget), ColorMath::over(ChatStyle::quinary(widget), window));
}

QSize StatusMark::sizeHint() const {
    const int side = ChatStyle::pixels(14, ChatContext::scaleOf(this));
    return QSize(side, side);
}

void StatusMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double z = ChatContext::scaleOf(this);
    const double side = ChatStyle::length(9.5, z);
    const QRectF mark(QPointF(width() - side, height() - side) / 2, QSizeF(side, side));
    switch (m_status) {
    case ChatToolCall::Status::running: {
        // Twelve spokes, the newest strongest, turning a step each frame.
        const QPointF centre = QRectF(rect()).center();
        const double outer = std::min(width(), height()) / 2.0 - 0.5;
        const QColor base = ChatStyle::secondary(this);
        for (int i = 0; i < 12; ++i) {
            painter.save();
            painter.translate(centre);
            painter.rotate(SpinnerClock::shared().angle() + i * 30);
            QPen pen(ChatStyle::withAlpha(base, 0.2 + 0.8 * i / 11.0));
            pen.setWidthF(std::max(1.2, outer / 4));
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            painter.drawLine(QPointF(0, -outer * 0.45), QPointF(0, -outer));
            painter.restore();
        }
        break;
    }
    case ChatToolCall::Status::done:
        Symbols::paint(painter, mark, QStringLiteral("checkmark"), doneInk(this));
        break;
    case ChatToolCall::Status::failed:
        Symbols::paint(painter, mark, QStringLiteral("xmark"), ChatStyle::red(this));
        break;
    case ChatToolCall::Status::noResult: {
        // A short dash in the done mark's faint ink: the call simply ended.
        QPen pen(doneInk(this));
        pen.setWidthF(std::max(1.5, side / 6));
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const double y = mark.center().y();
        painter.drawLine(QPointF(mark.left() + side * 0.2, y), QPointF(mark.right() - side * 0.2, y));
        break;
    }
    }
}

void StatusMark::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    spin();
}

void StatusMark::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    spin();
}

} // namespace kestro
