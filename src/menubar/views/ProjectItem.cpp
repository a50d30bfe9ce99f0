#include "menubar/views/ProjectItem.h"

#include "kit/PlainToolTip.h"
#include "menubar/MenuBarList.h"
#include "menubar/MenuBarModel.h"
#include "menubar/views/MenuBarStyle.h"
#include "platform/DateText.h"
#include "platform/Reveal.h"
#include "platform/Symbols.h"
#include "projects/ProjectSort.h"
#include "spaces/SpaceStore.h"
#include "spaces/views/SpaceIconView.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace kestro {

namespace {

constexpr double kProjectIcon = 24;
constexpr double kProjectInset = 8;
constexpr double kProjectGap = 10;
constexpr double kProjectRadius = 8;
constexpr int kActionHeight = 20;
constexpr int kActionGap = 4;
constexpr int kDot = 6;
constexpr int kMaxPortButtons = 2;

QFont projectPortFont() { return MenuBarStyle::font(10.5, QFont::Medium); }

// A capsule button of the selected row: a port (globe and ":3000") or the
// folder. Named for screen readers by its tooltip.
class ProjectActionButton : public QAbstractButton {
public:
    ProjectActionButton(const QString& symbol, const QString& label, const QString& tip, QWidget* parent)
        : QAbstractButton(parent), m_symbol(symbol) {
        setText(label);
        setPlainToolTip(this, tip);
        setAccessibleName(tip);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        resize(sizeHint());
    }

    QSize sizeHint() const override {
        if (text().isEmpty())
            return {22, kActionHeight};
        const double label = QFontMetricsF(projectPortFont()).horizontalAdvance(text());
        return {int(std::ceil(6 + 9 + 3 + label + 6)), kActionHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRectF bounds(rect());
        MenuBarStyle::fillHighlight(p, bounds, bounds.height() / 2);
        const QColor ink = MenuBarStyle::secondary();
        if (text().isEmpty()) {
            Symbols::paint(p, QRectF(5, 4, 12, 12), m_symbol, ink);
            return;
        }
        Symbols::paint(p, QRectF(6, (bounds.height() - 9) / 2, 9, 9), m_symbol, ink);
        p.setFont(projectPortFont());
        p.setPen(ink);
        p.drawText(QRectF(6 + 9 + 3, 0, bounds.width() - 18 - 6, bounds.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }

private:
    QString m_symbol;
};

// The green dot of a running project.
class RunningDot : public QWidget {
public:
    explicit RunningDot(QWidget* parent) : QWidget(parent) {
        setAccessibleName(QStringLiteral("Running"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(kDot, kDot);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(MenuBarStyle::runningDot());
        p.drawEllipse(QRectF(rect()));
    }
};

// `image` with its colours' saturation scaled by `saturation` (luma kept).
void desaturateProjectIcon(QImage& image, double saturation) {
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            const double gray = 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c);
            const auto mix = [&](int v) { return std::clamp(int(std::lround(gray + saturation * (v - gray))), 0, 255); };
            // Premultiplied: a channel never passes its alpha.
            const int a = qAlpha(c);
            line[x] = qRgba(std::min(mix(qRed(c)), a), std::min(mix(qGreen(c)), a), std::min(mix(qBlue(c)), a), a);
        }
    }
}

} // namespace

ProjectItem::ProjectItem(const MenuBarEntry& entry, bool isSelected, MenuBarModel& model, Services services,
                         QWidget* parent)
    : QAbstractButton(parent), m_model(model), m_services(std::move(services)), m_dot(new RunningDot(this)) {
    setObjectName(QStringLiteral("projectItem"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (!m_services.reveal)
        m_services.reveal = [](const QString& folder) { Reveal::inFileManager(folder); };
    if (!m_services.now)
        m_services.now = [] { return QDateTime::currentDateTime(); };
    connect(this, &QAbstractButton::clicked, this, &ProjectItem::open);
    m_entry = entry;
    m_selected = isSelected;
    rebuildActions();
    set(entry, isSelected);
}

void ProjectItem::set(const MenuBarEntry& entry, bool isSelected) {
    const bool actionsChange = entry.presence.ports != m_entry.presence.ports || entry.isRunning != m_entry.isRunning
                               || entry.name != m_entry.name || entry.folder != m_entry.folder;
    m_entry = entry;
    if (actionsChange)
        rebuildActions();
    setAccessibleName(entry.name);
    setAccessibleDescription(subtitle());
    setPlainToolTip(this, entry.folder);
    m_selected = !isSelected; // so that setSelected shows the right trailing element
    setSelected(isSelected);
}

void ProjectItem::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    for (QAbstractButton* button : m_actions)
        button->setVisible(selected);
    m_dot->setVisible(!selected && m_entry.isRunning);
    update();
}

QList<QAbstractButton*> ProjectItem::actions() const { return m_actions; }

void ProjectItem::rebuildActions() {
    // A button may be the one whose click led here: it goes once that is over.
    for (QAbstractButton* button : m_actions) {
        button->hide();
        button->deleteLater();
    }
    m_actions.clear();
    const QList<qint64>& ports = m_entry.presence.ports;
    for (qsizetype i = 0; i < ports.size() && i < kMaxPortButtons; ++i) {
        const qint64 port = ports[i];
        const QString address = QStringLiteral("Open localhost:") + QString::number(port);
        const QString tip = m_entry.isRunning ? address + QStringLiteral(" in ") + m_entry.name : address;
        auto* button = new ProjectActionButton(QStringLiteral("globe"), u':' + QString::number(port), tip, this);
        connect(button, &QAbstractButton::clicked, this, [this, port] {
            const MenuBarEntry entry = m_entry; // the panel may rebuild this row meanwhile
            m_model.openPort(port, entry);
        });
        m_actions << button;
    }
    auto* folder = new ProjectActionButton(QStringLiteral("folder"), QString(),
                                           QStringLiteral("Reveal in File Manager"), this);
    connect(folder, &QAbstractButton::clicked, this, [this] {
        const QString path = m_entry.folder;
        const auto reveal = m_services.reveal;
        m_model.close();
        reveal(path);
    });
    m_actions << folder;
    for (QAbstractButton* button : m_actions)
        button->setVisible(m_selected);
    placeChildren();
}

QString ProjectItem::subtitle() const {
    if (const auto presence = MenuBarList::summary(m_entry.presence))
        return *presence;
    if (m_entry.isRunning)
        return QStringLiteral("Open in Kestro");
    if (m_entry.lastActivity.isValid() && m_entry.lastActivity > ProjectSorting::distantPast())
        return DateText::relative(m_entry.lastActivity.secsTo(m_services.now()));
    return QStringLiteral(" ");
}

QSize ProjectItem::sizeHint() const { return {308, kHeight}; }

void ProjectItem::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    placeChildren();
}

void ProjectItem::placeChildren() {
    int right = width() - int(kProjectInset);
    for (auto it = m_actions.crbegin(); it != m_actions.crend(); ++it) {
        QAbstractButton* button = *it;
        const QSize size = button->sizeHint();
        button->setGeometry(right - size.width(), (kHeight - size.height()) / 2, size.width(), size.height());
        right -= size.width() + kActionGap;
    }
    m_dot->move(width() - int(kProjectInset) - kDot, (kHeight - kDot) / 2);
}

void ProjectItem::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    Q_EMIT hovered();
}

void ProjectItem::open() {
    const MenuBarEntry entry = m_entry; // closing may rebuild the panel's rows
    m_model.openProject(entry);
}

QImage ProjectItem::fadedIcon(double ratio) const {
    const SpaceTheme space = SpaceStore::load(m_entry.folder);
    const int pixels = int(std::ceil(kProjectIcon * ratio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        SpaceIconView::paint(p, QPointF(0, 0), kProjectIcon, space.icon, space.accent(), m_entry.name);
    }
    desaturateProjectIcon(image, 0.55);
    return image;
}

void ProjectItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    if (m_selected)
        MenuBarStyle::fillHighlight(p, bounds, kProjectRadius);

    const QPointF icon(kProjectInset, (kHeight - kProjectIcon) / 2);
    if (m_entry.isRunning) {
        const SpaceTheme space = SpaceStore::load(m_entry.folder);
        SpaceIconView::paint(p, icon, kProjectIcon, space.icon, space.accent(), m_entry.name);
    } else {
        p.save();
        p.setOpacity(0.7);
        p.drawImage(icon, fadedIcon(devicePixelRatioF()));
        p.restore();
    }

    // The text gives way to the trailing element (6 pixels apart at least).
    double right = bounds.width() - kProjectInset;
    if (m_selected && !m_actions.isEmpty())
        right = m_actions.first()->x();
    else if (m_entry.isRunning)
        right = m_dot->x();
    const double left = kProjectInset + kProjectIcon + kProjectGap;
    const double room = std::max(0.0, right - 6 - left);

    const QFont nameFont = MenuBarStyle::font(13, QFont::Medium);
    const QFont subFont = MenuBarStyle::font(11);
    const double nameH = std::ceil(QFontMetricsF(nameFont).height());
    const double subH = std::ceil(QFontMetricsF(subFont).height());
    const double top = (bounds.height() - nameH - 1 - subH) / 2;
    p.setFont(nameFont);
    p.setPen(m_entry.isRunning ? MenuBarStyle::primary() : MenuBarStyle::secondary());
    p.drawText(QRectF(left, top, room, nameH), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(nameFont).elidedText(m_entry.name.simplified(), Qt::ElideRight, room));
    p.setFont(subFont);
    p.setPen(m_entry.isRunning ? MenuBarStyle::secondary() : MenuBarStyle::tertiary());
    p.drawText(QRectF(left, top + nameH + 1, room, subH), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(subFont).elidedText(subtitle(), Qt::ElideRight, room));
}

} // namespace kestro
