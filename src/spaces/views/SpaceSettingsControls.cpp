#include "spaces/views/SpaceSettingsControls.h"

#include "kit/ClickToggleAccessible.h"
#include "kit/ContinuousCorners.h"
#include "kit/KestroMark.h"
#include "kit/Spring.h"
#include "platform/Symbols.h"

#include <QFocusEvent>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace kestro {

namespace {

QColor controlAlpha(QColor c, double alpha) {
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

QColor mixed(const QColor& a, const QColor& b, double f) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * f),
                            float(a.greenF() + (b.greenF() - a.greenF()) * f),
                            float(a.blueF() + (b.blueF() - a.blueF()) * f),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * f));
}

} // namespace

SelectableButton::SelectableButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    ClickToggleAccessible::apply(this);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
}

void SelectableButton::setSelected(bool selected, std::optional<double> response) {
    const bool changed = selected != isChecked();
    setChecked(selected);
    const double target = selected ? 1.0 : 0.0;
    if (!response) {
        if (m_fade)
            m_fade->stop();
        m_highlight = target;
        update();
        return;
    }
    if (!changed && (!m_fade || m_fade->state() != QAbstractAnimation::Running))
        return;
    if (!m_fade) {
        m_fade = new QVariantAnimation(this);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_highlight = v.toDouble();
            update();
        });
    }
    m_fade->stop();
    Spring::apply(*m_fade, *response);
    m_fade->setStartValue(m_highlight);
    m_fade->setEndValue(target);
    m_fade->start();
}

void SelectableButton::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void SelectableButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SelectableButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

SettingsInk SettingsInk::of(bool dark) {
    const QColor base = dark ? QColor(Qt::white) : QColor(Qt::black);
    return {controlAlpha(base, 0.85), controlAlpha(base, 0.5), controlAlpha(base, 0.1), controlAlpha(base, 0.05)};
}

QPalette SettingsInk::palette(bool dark) {
    if (!dark) {
        QPalette p(QColor(236, 236, 236));
        p.setColor(QPalette::Base, Qt::white);
        p.setColor(QPalette::Text, QColor(0, 0, 0, 217));
        p.setColor(QPalette::WindowText, QColor(0, 0, 0, 217));
        // Placeholders are text: 4.5:1 on the fields' base.
        p.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 143));
        return p;
    }
    QPalette p(QColor(58, 58, 60), QColor(44, 44, 46));
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::AlternateBase, QColor(38, 38, 40));
    p.setColor(QPalette::Text, QColor(255, 255, 255, 235));
    p.setColor(QPalette::WindowText, QColor(255, 255, 255, 235));
    p.setColor(QPalette::ButtonText, QColor(255, 255, 255, 235));
    p.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 128));
    p.setColor(QPalette::Light, QColor(80, 80, 84));
    p.setColor(QPalette::Midlight, QColor(70, 70, 74));
    p.setColor(QPalette::Mid, QColor(50, 50, 52));
    p.setColor(QPalette::Dark, QColor(24, 24, 26));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0));
    p.setColor(QPalette::ToolTipBase, QColor(44, 44, 46));
    p.setColor(QPalette::ToolTipText, Qt::white);
    return p;
}

// ------------------------------------------------------------- icon cell

IconCell::IconCell(const SpaceIcon& icon, QWidget* parent) : SelectableButton(parent), m_icon(icon) {
    setFixedSize(30, 30);
    setAccessibleName(accessibleNameOf(icon));
    setToolTip(accessibleName());
}

QString IconCell::accessibleNameOf(const SpaceIcon& icon) {
    switch (icon.kind()) {
    case SpaceIcon::Kind::mark:
        return QStringLiteral("Mark");
    case SpaceIcon::Kind::monogram:
        return QStringLiteral("Monogram");
    case SpaceIcon::Kind::emoji:
        return icon.text();
    case SpaceIcon::Kind::symbol:
        break;
    }
    QString words = icon.text();
    if (words.endsWith(QLatin1String(".fill")))
        words.chop(5);
    words.replace(u'.', u' ');
    if (!words.isEmpty())
        words[0] = words[0].toUpper();
    return words;
}

void IconCell::setLook(const QColor& accent, const QString& monogram, bool dark) {
    m_accent = accent;
    m_monogram = monogram;
    m_dark = dark;
    update();
}

void IconCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const SettingsInk ink = SettingsInk::of(m_dark);
    const double h = highlight();
    const QRectF r = rect();
    p.setPen(Qt::NoPen);
    p.setBrush(mixed(ink.quinaryFill, controlAlpha(m_accent, 0.3), h));
    ContinuousCorners::draw(p, r, 7);
    const QColor content = mixed(ink.secondary, ink.primary, h);
    switch (m_icon.kind()) {
    case SpaceIcon::Kind::symbol:
        Symbols::paint(p, QRectF(r.center() - QPointF(7, 7), QSizeF(14, 14)), m_icon.text(), content);
        break;
    case SpaceIcon::Kind::mark:
        KestroMark::paint(p, QRectF(r.center() - QPointF(8, 8), QSizeF(16, 16)), content);
        break;
    case SpaceIcon::Kind::monogram: {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPixelSize(11);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(content);
        p.drawText(r, Qt::AlignCenter, m_monogram);
        break;
    }
    case SpaceIcon::Kind::emoji:
        p.setPen(content);
        p.drawText(r, Qt::AlignCenter, m_icon.text());
        break;
    }
    if (showsFocusRing()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        p.setBrush(Qt::NoBrush);
        ContinuousCorners::draw(p, r.adjusted(0.75, 0.75, -0.75, -0.75), 7);
    }
}

// ----------------------------------------------------------------- swatch

Swatch::Swatch(const QColor& color, QWidget* parent) : SelectableButton(parent), m_color(color) { setFixedSize(26, 26); }

void Swatch::setDark(bool dark) {
    m_dark = dark;
    update();
}

void Swatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(QRectF(3, 3, 20, 20));
    const double h = highlight();
    if (h > 0) {
        p.setPen(QPen(controlAlpha(SettingsInk::of(m_dark).primary, 0.8 * h), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(1, 1, 24, 24));
    }
    if (showsFocusRing()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(0.75, 0.75, 24.5, 24.5));
    }
}

// ---------------------------------------------------------- symbol button

SpaceSymbolButton::SpaceSymbolButton(const QString& symbol, QSize size, double symbolPixels, double radius, QWidget* parent)
    : SelectableButton(parent), m_symbol(symbol), m_symbolPixels(symbolPixels), m_radius(radius) {
    setFixedSize(size);
}

void SpaceSymbolButton::setDark(bool dark) {
    m_dark = dark;
    update();
}

void SpaceSymbolButton::setFill(const QColor& fill) {
    m_fill = fill;
    update();
}

void SpaceSymbolButton::setHoverHighlights(bool hover) {
    m_hoverHighlights = hover;
    update();
}

bool SpaceSymbolButton::showsFill() const { return highlight() > 0 || (m_hoverHighlights && m_hovered); }

void SpaceSymbolButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const SettingsInk ink = SettingsInk::of(m_dark);
    const QRectF r = rect();
    const double h = m_hoverHighlights && m_hovered ? 1.0 : highlight();
    if (h > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(controlAlpha(m_fill.isValid() ? m_fill : ink.quaternaryFill, h));
        ContinuousCorners::draw(p, r, m_radius);
    }
    const QColor content = m_hoverHighlights ? ink.secondary : mixed(ink.secondary, ink.primary, highlight());
    const double s = m_symbolPixels;
    Symbols::paint(p, QRectF(r.center() - QPointF(s / 2, s / 2), QSizeF(s, s)), m_symbol, content);
    if (showsFocusRing()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        p.setBrush(Qt::NoBrush);
        ContinuousCorners::draw(p, r.adjusted(0.75, 0.75, -0.75, -0.75), m_radius);
    }
}

} // namespace kestro
