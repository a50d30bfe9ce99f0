#include "menubar/views/AttentionPill.h"

#include "kit/ChromeScheme.h"
#include "kit/ContinuousCorners.h"
#include "kit/FontSize.h"
#include "kit/PlainToolTip.h"
#include "kit/PulseClock.h"
#include "kit/ScaleEffect.h"
#include "kit/Spring.h"
#include "kit/WindowAppearance.h"
#include "menubar/AttentionText.h"
#include "platform/Appearance.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace kestro {

namespace {

constexpr int kDot = 7;
constexpr double kTransitionResponse = 0.3;
const QColor kOrange(255, 149, 0);

QColor orange(double alpha) {
    QColor c = kOrange;
    c.setAlphaF(float(alpha));
    return c;
}

bool darkAt(const QWidget* view) { return chromeScheme(view).value_or(WindowAppearance::isDark(view)); }

// A line as a menu entry shows it: "&" is no mnemonic, and a tab would
// start the shortcut column.
QString menuTitle(const QString& text) { return AttentionText::oneLine(text).replace(u'&', QStringLiteral("&&")); }

// The dot and the label, on the capsule the pill draws.
class LabelButton : public QAbstractButton {
public:
    LabelButton(const AttentionPill& pill, QWidget* parent) : QAbstractButton(parent), m_pill(pill) {
        setObjectName(QStringLiteral("attentionPillButton"));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setFont(FontSize::weighted(11.5, QFont::DemiBold));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const int text = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_pill.label()))) + 1;
        return {9 + kDot + 6 + text + m_pill.trailingPadding(), AttentionPill::kHeight};
    }
    QSize minimumSizeHint() const override { return {9 + kDot + 6 + m_pill.trailingPadding(), AttentionPill::kHeight}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The dot, about its centre: 0.85 and dim at rest, 1.2 and full at
        // the pulse's other end.
        const double phase = m_pill.pulse();
        const double scale = 0.85 + (1.2 - 0.85) * phase;
        const double d = kDot * scale;
        const QPointF centre(9 + kDot / 2.0, height() / 2.0);
        p.setPen(Qt::NoPen);
        p.setBrush(orange(0.55 + 0.45 * phase));
        p.drawEllipse(centre, d / 2, d / 2);
        p.setPen(primaryInk(darkAt(this)));
        const QRect text = rect().adjusted(9 + kDot + 6, 0, -m_pill.trailingPadding(), 0);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(m_pill.label(), Qt::ElideRight, text.width()));
    }

private:
    const AttentionPill& m_pill;
};

// "+N", opening the menu of every waiting agent.
class CountButton : public QAbstractButton {
public:
    explicit CountButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("attentionPillCount"));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setFont(FontSize::weighted(10.5, QFont::Bold));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const int w = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 1;
        return {w + 9, AttentionPill::kHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(primaryInk(darkAt(this)));
        p.drawText(rect().adjusted(0, 0, -9, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

} // namespace

AttentionPill::AttentionPill(ClaudeAttention& attention, ClaudeAttention::RevealHost host, QWidget* parent)
    : QWidget(parent), m_attention(attention), m_host(std::move(host)) {
    setObjectName(QStringLiteral("attentionPill"));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_main = new LabelButton(*this, this);
    row->addWidget(m_main, 1);
    m_countButton = new CountButton(this);
    row->addWidget(m_countButton);
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("attentionPillMenu"));

    // The main button reveals the agent that has waited longest, and only it.
    connect(m_main, &QAbstractButton::clicked, this, [this] {
        if (!m_attention.items().isEmpty())
            m_attention.reveal(m_attention.items().constFirst(), m_host);
    });
    connect(m_countButton, &QAbstractButton::clicked, this, [this] {
        fillMenu();
        m_menu->popup(m_countButton->mapToGlobal(QPoint(0, m_countButton->height())));
    });
    connect(&attention, &ClaudeAttention::itemsChanged, this, &AttentionPill::refresh);
    WindowAppearance::follow(this, [this](bool) { update(); });
    hide(); // until an agent waits
    refresh();
}

AttentionPill::~AttentionPill() = default;

bool AttentionPill::isHere(const AttentionItem& item) const {
    return AttentionText::isHere(m_host.rootFolder ? m_host.rootFolder() : std::nullopt, item.project);
}

int AttentionPill::trailingPadding() const { return m_attention.items().size() >= 2 ? 4 : 10; }

bool AttentionPill::isPulsing() const {
    return m_pulseRun && m_pulseRun->isRunning();
}

void AttentionPill::refresh() {
    const QList<AttentionItem>& items = m_attention.items();
    if (items.isEmpty()) {
        m_label.clear();
        if (m_shown)
            transition(false);
        return;
    }
    const AttentionItem& first = items.constFirst();
    const QString name = AttentionText::projectName(first.project);
    m_label = isHere(first) ? QStringLiteral("Claude asks") : AttentionText::oneLine(name) + QStringLiteral(" asks");
    const QString tip = name + QStringLiteral(": ") + first.message;
    setPlainToolTip(m_main, tip);
    m_main->setAccessibleName(QStringLiteral("Claude is waiting: ") + first.message);
    m_main->setAccessibleDescription(tip);

    const qsizetype count = items.size();
    const QString others = QStringLiteral("+%1").arg(count - 1);
    m_countButton->setText(others);
    m_countButton->setAccessibleName(others);
    m_countButton->setToolTip(QStringLiteral("%1 Claudes are waiting").arg(count));
    m_countButton->setAccessibleDescription(m_countButton->toolTip());
    m_countButton->setVisible(count >= 2);
    m_menu->setTitle(others);
    m_menu->setAccessibleName(others);
    if (!m_menu->isVisible())
        fillMenu();
    m_main->updateGeometry();
    m_main->update();
    if (!m_shown)
        transition(true);
}

void AttentionPill::fillMenu() {
    m_menu->clear();
    for (const AttentionItem& item : m_attention.items()) {
        QAction* action = m_menu->addAction(
            menuTitle(AttentionText::projectName(item.project) + QStringLiteral(": ") + item.message));
        connect(action, &QAction::triggered, this, [this, item] { m_attention.reveal(item, m_host); });
    }
}

void AttentionPill::transition(bool in) {
    m_shown = in;
    if (m_transition)
        m_transition->stop();
    const bool animate = isVisible() || (in && parentWidget() && parentWidget()->isVisible());
    if (!animate || Appearance::shared().reduceMotion()) {
        setGraphicsEffect(nullptr);
        if (parentWidget() || !in) // never a window of its own
            setVisible(in);
        return;
    }
    auto* effect = new ScaleEffect(QPointF(0.5, 0.5), this);
    effect->setScale(in ? 0.8 : 1);
    effect->setOpacity(in ? 0 : 1);
    setGraphicsEffect(effect);
    setVisible(true);
    auto* run = new QVariantAnimation(this);
    run->setStartValue(0.0);
    run->setEndValue(1.0);
    Spring::apply(*run, kTransitionResponse);
    connect(run, &QVariantAnimation::valueChanged, effect, [effect, in](const QVariant& v) {
        const double t = in ? v.toDouble() : 1 - v.toDouble();
        effect->setScale(0.8 + 0.2 * t);
        effect->setOpacity(t);
    });
    connect(run, &QAbstractAnimation::finished, this, [this, in] {
        setGraphicsEffect(nullptr);
        setVisible(in);
    });
    m_transition = run;
    run->start(QAbstractAnimation::DeleteWhenStopped);
}

void AttentionPill::startPulse() {
    if (m_pulseRun)
        m_pulseRun->stop();
    if (Appearance::shared().reduceMotion()) {
        // Still, at its large end.
        m_pulse = 1;
        m_main->update();
        return;
    }
    // 0.9 s out, 0.9 s back, eased each way, without end.
    if (!m_pulseRun) {
        m_pulseRun = new PulseClock(kPulseMs, QEasingCurve::InOutSine, [this](double v) {
            m_pulse = v;
            m_main->update(QRect(0, 0, 9 + kDot + 6, kHeight));
        }, this);
    }
    m_pulseRun->start();
}

void AttentionPill::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    startPulse();
}

void AttentionPill::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_pulseRun)
        m_pulseRun->stop();
}

void AttentionPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(orange(0.16));
    ContinuousCorners::draw(p, capsule, capsule.height() / 2);
    // The stroke lies inside the edge.
    p.setPen(QPen(orange(0.5), 1));
    p.setBrush(Qt::NoBrush);
    const QRectF inner = capsule.adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawPath(ContinuousCorners::path(inner, inner.height() / 2));
}

} // namespace kestro
