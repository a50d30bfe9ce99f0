#include "app/shell/UsageCard.h"

#include "app/shell/SidebarMarks.h"
#include "attention/ClaudeUsage.h"
#include "kit/FontSize.h"
#include "kit/PlainToolTip.h"
#include "kit/SidebarInk.h"
#include "kit/Zoom.h"
#include "platform/Appearance.h"
#include "platform/DateText.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/Symbols.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

const QString kCollapsedKey = QStringLiteral("usageCardCollapsed");

QFont sizedFont(double pixels, QFont::Weight weight) {
    QFont f = FontSize::sized(QFont(), pixels);
    f.setWeight(weight);
    return f;
}

double clamped(double used) { return std::clamp(used, 0.0, 1.0); }

// The card's fill over the sidebar, in a dark or light chrome.
QColor cardFill(bool dark) { return dark ? QColor(255, 255, 255, int(0.08 * 255)) : QColor(0, 0, 0, int(0.06 * 255)); }

// Details on the card: the secondary ink, readable on the card.
QColor detailInk(const QWidget* view) { return SidebarInk::secondary(view, cardFill(SidebarInk::isDark(view))); }

} // namespace

// ------------------------------------------------------------------ UsageBar

QString UsageBar::percent(double used) {
    const int shown = used <= 0 ? 0 : int(std::floor(std::min(used, 1.0) * 100));
    return QString::number(shown) + QLatin1Char('%');
}

std::optional<QColor> UsageBar::warning(double used) {
    if (used > 0.9)
        return MarkColor::red();
    if (used > 0.75)
        return MarkColor::amber();
    return std::nullopt;
}

std::optional<QString> UsageBar::resetText(const UsageLimit& limit, const QDateTime& now, const QLocale& locale) {
    if (!limit.resetsAt)
        return std::nullopt;
    const QDateTime at = limit.resetsAt->toLocalTime();
    if (at.date() == now.toLocalTime().date())
        return DateText::withSkeleton(at, QStringLiteral("jmm"), locale);
    if (limit.label == QLatin1String("Session"))
        return DateText::withSkeleton(at, QStringLiteral("EEEjmm"), locale);
    return DateText::withSkeleton(at, QStringLiteral("EEE"), locale);
}

QString UsageBar::detailText(const UsageLimit& limit, const QDateTime& now, const QLocale& locale) {
    QString text = percent(clamped(limit.used));
    if (const auto reset = resetText(limit, now, locale))
        text += QStringLiteral(" \u00B7 resets ") + *reset;
    return text;
}

double UsageBar::fillWidth(double used, double barWidth, double zoom) {
    const double f = clamped(used);
    return f <= 0 ? 0 : std::min(barWidth, std::max(f * barWidth, 4 * zoom));
}

UsageBar::UsageBar(const UsageLimit& limit, double zoom, std::function<QDateTime()> now, QWidget* parent)
    : QWidget(parent), m_limit(limit), m_zoom(zoom), m_shown(clamped(limit.used)), m_now(std::move(now)),
      m_animation(new QVariantAnimation(this)) {
    m_animation->setDuration(400);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_shown = v.toDouble();
        update();
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    describe();
}

void UsageBar::setLimit(const UsageLimit& limit) {
    const double from = m_shown;
    const double to = clamped(limit.used);
    m_limit = limit;
    m_animation->stop();
    if (from != to && !Appearance::shared().reduceMotion() && isVisible()) {
        m_animation->setStartValue(from);
        m_animation->setEndValue(to);
        m_animation->start();
    } else {
        m_shown = to;
    }
    describe();
    update();
}

void UsageBar::setZoom(double zoom) {
    m_zoom = zoom;
    updateGeometry();
    update();
}

void UsageBar::describe() {
    setAccessibleName(m_limit.label);
    QString value = percent(clamped(m_limit.used)) + QStringLiteral(" used");
    if (const auto reset = resetText(m_limit, m_now()))
        value += QStringLiteral(", resets ") + *reset;
    setAccessibleDescription(value);
}

QSize UsageBar::sizeHint() const {
    const double row = QFontMetricsF(sizedFont(11 * m_zoom, QFont::Medium)).height();
    return QSize(120, int(std::ceil(row + 3 * m_zoom + 4 * m_zoom)));
}

QSize UsageBar::minimumSizeHint() const { return QSize(40, sizeHint().height()); }

void UsageBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = SidebarInk::isDark(this);
    const double z = m_zoom;
    const QFont labelFont = sizedFont(11 * z, QFont::Medium);
    const QFont detailFont = sizedFont(10.5 * z, QFont::Normal);
    const double rowH = QFontMetricsF(labelFont).height();
    const QString detail = detailText(m_limit, m_now());
    const double detailW = QFontMetricsF(detailFont).horizontalAdvance(detail);
    const double w = width();

    p.setFont(detailFont);
    p.setPen(detailInk(this));
    p.drawText(QRectF(w - detailW - 1, 0, detailW + 1, rowH), Qt::AlignRight | Qt::AlignVCenter, detail);
    p.setFont(labelFont);
    p.setPen(SidebarInk::primary(dark));
    const double labelRoom = std::max(0.0, w - detailW - 4);
    p.drawText(QRectF(0, 0, labelRoom, rowH), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(labelFont).elidedText(m_limit.label, Qt::ElideRight, labelRoom));

    const double barH = 4 * z;
    const QRectF bar(0, rowH + 3 * z, w, barH);
    QColor track = SidebarInk::primary(dark);
    track.setAlphaF(0.12f);
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(bar, barH / 2, barH / 2);
    const double fill = fillWidth(m_shown, w, z);
    if (fill > 0) {
        p.setBrush(warning(clamped(m_limit.used)).value_or(palette().color(QPalette::Highlight)));
        p.drawRoundedRect(QRectF(bar.left(), bar.top(), fill, barH), barH / 2, barH / 2);
    }
}

// ------------------------------------------------------------- the header

class UsageChevron : public QAbstractButton {
public:
    double zoom = 1;
    bool collapsed = false;
    using QAbstractButton::QAbstractButton;
    QSize sizeHint() const override { return QSize(int(std::ceil(16 * zoom)), int(std::ceil(16 * zoom))); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = 9 * zoom;
        const QRectF r(width() / 2.0 - s / 2, height() / 2.0 - s / 2, s, s);
        p.translate(r.center());
        if (collapsed)
            p.rotate(180);
        p.translate(-r.center());
        Symbols::paint(p, r, QStringLiteral("chevron.down"),
                       SidebarInk::tertiary(this, cardFill(SidebarInk::isDark(this))));
    }
};

class UsageHeader : public QWidget {
public:
    std::function<void()> clicked;
    UsageChevron* chevron;
    double zoom = 1;
    bool collapsed = false;
    UsageCard::Account account;
    QList<UsageLimit> limits;

    explicit UsageHeader(QWidget* parent) : QWidget(parent), chevron(new UsageChevron(this)) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void apply() {
        chevron->zoom = zoom;
        chevron->collapsed = collapsed;
        chevron->setAccessibleName(collapsed ? QStringLiteral("Show usage bars") : QStringLiteral("Hide usage bars"));
        chevron->resize(chevron->sizeHint());
        placeChevron();
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        const double text = collapsed ? QFontMetricsF(sizedFont(10.5 * zoom, QFont::Medium)).height()
                                      : QFontMetricsF(sizedFont(12 * zoom, QFont::DemiBold)).height();
        return QSize(120, int(std::ceil(std::max(text, 16 * zoom))));
    }

protected:
    void resizeEvent(QResizeEvent*) override { placeChevron(); }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && clicked)
            clicked();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = SidebarInk::isDark(this);
        const double room = std::max(0.0, chevron->x() - 6.0);
        const double h = height();
        if (collapsed) {
            const QFont f = sizedFont(10.5 * zoom, QFont::Medium);
            const QFontMetricsF m(f);
            p.setFont(f);
            double x = 0;
            for (const UsageLimit& limit : limits) {
                const QString pct = UsageBar::percent(limit.used);
                const double lw = m.horizontalAdvance(limit.label);
                const double pw = m.horizontalAdvance(pct);
                if (x + lw + 3 + pw > room)
                    break;
                p.setPen(detailInk(this));
                p.drawText(QRectF(x, 0, lw + 1, h), Qt::AlignVCenter | Qt::AlignLeft, limit.label);
                x += lw + 3;
                p.setPen(UsageBar::warning(limit.used).value_or(SidebarInk::primary(dark)));
                p.drawText(QRectF(x, 0, pw + 1, h), Qt::AlignVCenter | Qt::AlignLeft, pct);
                x += pw + 8;
            }
            return;
        }
        const QFont nameFont = sizedFont(12 * zoom, QFont::DemiBold);
        const QFont planFont = sizedFont(10 * zoom, QFont::DemiBold);
        double planW = 0;
        if (account.plan)
            planW = QFontMetricsF(planFont).horizontalAdvance(*account.plan) + 12;
        const QString name = account.name.value_or(QStringLiteral("Claude"));
        const double nameRoom = std::max(0.0, room - (planW > 0 ? planW + 6 : 0));
        const QString shown = QFontMetricsF(nameFont).elidedText(name, Qt::ElideRight, nameRoom);
        const double nameW = QFontMetricsF(nameFont).horizontalAdvance(shown);
        p.setFont(nameFont);
        p.setPen(SidebarInk::primary(dark));
        p.drawText(QRectF(0, 0, nameW + 1, h), Qt::AlignVCenter | Qt::AlignLeft, shown);
        if (planW > 0) {
            const double ph = QFontMetricsF(planFont).height() + 3;
            const QRectF badge(nameW + 6, (h - ph) / 2, planW, ph);
            QColor fill = SidebarInk::primary(dark);
            fill.setAlphaF(0.09f);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(badge, ph / 2, ph / 2);
            p.setFont(planFont);
            p.setPen(detailInk(this));
            p.drawText(badge, Qt::AlignCenter, *account.plan);
        }
    }

private:
    void placeChevron() { chevron->move(width() - chevron->width(), (height() - chevron->height()) / 2); }
};

// ---------------------------------------------------------------- UsageCard

bool UsageCard::isStale(const std::optional<QDateTime>& updatedAt, const QDateTime& now) {
    return !updatedAt || updatedAt->secsTo(now) > 3600;
}

QString UsageCard::tooltip(const Account& account, const QList<UsageLimit>& limits,
                           const std::optional<QDateTime>& updatedAt, const QDateTime& now, const QLocale& locale) {
    QStringList lines;
    QStringList holder;
    if (account.name)
        holder << *account.name;
    if (account.email)
        holder << QStringLiteral("(") + *account.email + QStringLiteral(")");
    QStringList plan;
    if (account.plan)
        plan << *account.plan;
    if (account.planTier)
        plan << *account.planTier;
    QStringList accountLine;
    if (!holder.isEmpty())
        accountLine << holder.join(QLatin1Char(' '));
    if (!plan.isEmpty())
        accountLine << plan.join(QLatin1Char(' '));
    if (!accountLine.isEmpty())
        lines << accountLine.join(QStringLiteral(" \u00B7 "));
    for (const UsageLimit& limit : limits) {
        QString line = limit.label + QStringLiteral(": ") + UsageBar::percent(limit.used) + QStringLiteral(" used");
        if (limit.resetsAt)
            line += QStringLiteral(", resets ")
                + DateText::withSkeleton(*limit.resetsAt, QStringLiteral("EEEEMMMdjmm"), locale);
        lines << line;
    }
    if (updatedAt) {
        QString line = QStringLiteral("Updated ") + DateText::relative(updatedAt->secsTo(now), locale);
        if (isStale(updatedAt, now))
            line += QStringLiteral(". Run /usage in Claude to refresh.");
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

UsageCard::UsageCard(ClaudeUsage& usage, Defaults& settings, Zoom& zoom, QWidget* parent)
    : QWidget(parent), m_usage(usage), m_settings(settings), m_zoom(zoom),
      m_now([] { return QDateTime::currentDateTime(); }),
      m_collapsed(settings.boolValue(kCollapsedKey, false)), m_stack(new QVBoxLayout(this)),
      m_header(new UsageHeader(this)) {
    setObjectName(QStringLiteral("usageCard"));
    setAccessibleName(QStringLiteral("Plan usage"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_stack->addWidget(m_header);
    m_header->clicked = [this] { toggle(); };
    connect(m_header->chevron, &QAbstractButton::clicked, this, &UsageCard::toggle);
    for (auto signal : {&ClaudeUsage::accountNameChanged, &ClaudeUsage::emailChanged, &ClaudeUsage::planChanged,
                        &ClaudeUsage::planTierChanged, &ClaudeUsage::sessionChanged, &ClaudeUsage::weekChanged,
                        &ClaudeUsage::modelWeeksChanged, &ClaudeUsage::updatedAtChanged})
        connect(&usage, signal, this, &UsageCard::refresh);
    connect(&zoom, &Zoom::levelsChanged, this, &UsageCard::refresh);
    refresh();
}

void UsageCard::setClock(std::function<QDateTime()> now) {
    m_now = std::move(now);
    for (UsageBar* bar : m_bars)
        bar->deleteLater();
    m_bars.clear();
    refresh();
}

QList<UsageBar*> UsageCard::bars() const { return m_bars; }

double UsageCard::zoom() const { return m_zoom.level(Zoom::Area::files); }

UsageCard::Account UsageCard::account() const {
    return {m_usage.accountName(), m_usage.email(), m_usage.plan(), m_usage.planTier()};
}

void UsageCard::toggle() {
    m_collapsed = !m_collapsed;
    warnIfFailed(lcApp, m_settings.setValue(kCollapsedKey, m_collapsed), "store whether the usage card is collapsed");
    refresh();
}

void UsageCard::refresh() {
    const QList<UsageLimit> limits = m_usage.limits();
    const double z = zoom();
    setVisible(!limits.isEmpty());
    m_header->zoom = z;
    m_header->collapsed = m_collapsed;
    m_header->account = account();
    m_header->limits = limits;
    m_header->apply();

    // One bar per limit, kept by label so a moving figure animates.
    QList<UsageBar*> bars;
    for (const UsageLimit& limit : limits) {
        auto found = std::find_if(m_bars.begin(), m_bars.end(),
                                  [&](UsageBar* b) { return b && b->limit().label == limit.label; });
        UsageBar* bar = nullptr;
        if (found != m_bars.end()) {
            bar = *found;
            *found = nullptr;
            bar->setLimit(limit);
            bar->setZoom(z);
        } else {
            bar = new UsageBar(limit, z, m_now, this);
        }
        bars << bar;
    }
    for (UsageBar* old : m_bars)
        if (old)
            old->deleteLater();
    m_bars = bars;
    const bool stale = isStale(m_usage.updatedAt(), m_now());
    for (int i = 0; i < m_bars.size(); ++i) {
        m_stack->insertWidget(i + 1, m_bars[i]);
        m_bars[i]->setVisible(!m_collapsed);
        if (stale) {
            auto* effect = new QGraphicsOpacityEffect(m_bars[i]);
            effect->setOpacity(0.6);
            m_bars[i]->setGraphicsEffect(effect);
        } else {
            m_bars[i]->setGraphicsEffect(nullptr);
        }
    }
    const int topBottom = int(std::lround((m_collapsed ? 6 : 9) * z));
    // The card's own inset lies inside an outer margin of 8 at the sides and 4 on top.
    m_stack->setContentsMargins(8 + 10, 4 + topBottom, 8 + 10, topBottom);
    m_stack->setSpacing(m_collapsed ? 0 : int(std::lround(7 * z)));
    setPlainToolTip(this, tooltip(account(), limits, m_usage.updatedAt(), m_now()));
    updateGeometry();
    update();
}

void UsageCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = SidebarInk::isDark(this);
    const QRectF card = QRectF(rect()).adjusted(8, 4, -8, 0);
    p.setPen(Qt::NoPen);
    p.setBrush(cardFill(dark));
    p.drawRoundedRect(card, 10, 10);
}

bool UsageCard::event(QEvent* event) {
    // The tool tip follows the clock: "Updated …" is written when it shows.
    if (event->type() == QEvent::ToolTip)
        setPlainToolTip(this, tooltip(account(), m_usage.limits(), m_usage.updatedAt(), m_now()));
    return QWidget::event(event);
}

void UsageCard::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(m_collapsed ? QStringLiteral("Show Usage Bars") : QStringLiteral("Hide Usage Bars"), this,
                   &UsageCard::toggle);
    menu.addAction(QStringLiteral("Refresh"), this, [this] { m_usage.refresh(); });
    menu.exec(event->globalPos());
}

} // namespace kestro
