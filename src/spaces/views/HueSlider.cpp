#include "spaces/views/HueSlider.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

QColor trackColor(double hue) {
    return QColor::fromHsvF(float(std::clamp(hue, 0.0, 1.0)), 0.6f, 0.85f, 1.0f);
}

// One adjustable element: its value and increment and decrement.
class HueSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit HueSliderAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Slider) {
        addControllingSignal(QStringLiteral("hueEdited(double)"));
    }
    HueSlider* slider() const { return static_cast<HueSlider*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return QStringLiteral("Hue");
        if (t == QAccessible::Value)
            return HueSlider::valueText(slider()->hue());
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        return {increaseAction(), decreaseAction(), setFocusAction()};
    }
    void doAction(const QString& name) override {
        if (name == increaseAction())
            slider()->increment();
        else if (name == decreaseAction())
            slider()->decrement();
        else
            QAccessibleWidget::doAction(name);
    }

    QVariant currentValue() const override { return slider()->hue(); }
    void setCurrentValue(const QVariant&) override {} // only steps adjust it
    QVariant maximumValue() const override { return HueSlider::kMaximum; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return HueSlider::kStep; }
};

QAccessibleInterface* hueSliderAccessible(const QString& key, QObject* object) {
    if (key == QLatin1String("kestro::HueSlider") && object && object->isWidgetType())
        return new HueSliderAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

HueSlider::HueSlider(QWidget* parent) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(hueSliderAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("hueSlider"));
    setAccessibleName(QStringLiteral("Hue"));
    setFixedHeight(kHeight);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize HueSlider::sizeHint() const { return {160, kHeight}; }
QSize HueSlider::minimumSizeHint() const { return {kThumb * 2, kHeight}; }

void HueSlider::setHue(double hue) {
    if (hue == m_hue)
        return;
    m_hue = hue;
    update();
    QAccessibleValueChangeEvent event(this, m_hue);
    QAccessible::updateAccessibility(&event);
}

void HueSlider::setCustom(bool custom) {
    if (custom == m_custom)
        return;
    m_custom = custom;
    update();
}

double HueSlider::thumbX(double width, double hue) {
    return std::max(std::min(width * hue - kThumb / 2.0, width - kThumb), 0.0);
}

double HueSlider::hueAt(double x, double width) {
    if (!(width > 0))
        return 0;
    return std::max(std::min(x / width, kMaximum), 0.0);
}

QString HueSlider::valueText(double hue) {
    // A hand-edited store may hold any number: it reads as its nearest
    // whole turn's worth, held to 0…359.
    const double degrees = std::isfinite(hue) ? std::clamp(std::trunc(hue * 360), 0.0, 359.0) : 0.0;
    return QStringLiteral("%1 degrees").arg(int(degrees));
}

void HueSlider::increment() { edit(std::min(m_hue + kStep, kMaximum)); }
void HueSlider::decrement() { edit(std::max(m_hue - kStep, 0.0)); }

void HueSlider::edit(double hue) {
    setHue(hue);
    Q_EMIT hueEdited(hue);
}

void HueSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const QRectF track(0, (height() - kTrackHeight) / 2.0, w, kTrackHeight);
    QLinearGradient spectrum(track.topLeft(), track.topRight());
    for (int k = 0; k <= 12; ++k)
        spectrum.setColorAt(k / 12.0, trackColor(k / 12.0));
    p.setPen(Qt::NoPen);
    p.setBrush(spectrum);
    p.drawRoundedRect(track, kTrackHeight / 2.0, kTrackHeight / 2.0);

    const QRectF thumb(thumbX(w, m_hue), (height() - kThumb) / 2.0, kThumb, kThumb);
    // A soft shadow one pixel down.
    for (int i = 2; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, int(255 * 0.25 / (i + 1))));
        p.drawEllipse(thumb.translated(0, 1).adjusted(-i * 0.5, -i * 0.5, i * 0.5, i * 0.5));
    }
    p.setBrush(trackColor(m_hue));
    p.drawEllipse(thumb);
    const double border = thumbBorder();
    p.setPen(QPen(Qt::white, border));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(thumb.adjusted(border / 2, border / 2, -border / 2, -border / 2));
    if (hasFocus() && m_keyboardFocus) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        p.drawEllipse(thumb.adjusted(-2, -2, 2, 2));
    }
}

void HueSlider::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QWidget::focusInEvent(event);
}

void HueSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    edit(hueAt(event->position().x(), width()));
}

void HueSlider::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        edit(hueAt(event->position().x(), width()));
}

void HueSlider::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Up:
        increment();
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
        decrement();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace kestro
