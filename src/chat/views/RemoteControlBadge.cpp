#include "chat/views/RemoteControlBadge.h"

#include "chat/views/ChatContext.h"
#include "chat/views/ChatLinkButton.h"
#include "chat/views/ChatStyle.h"
#include "kit/ClaudeMark.h"
#include "kit/PlainToolTip.h"
#include "platform/ColorMath.h"
#include "platform/Symbols.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace kestro {

RemoteControlBadge::RemoteControlBadge(Opener::Function opener, QWidget* parent)
    : QWidget(parent), m_opener(std::move(opener)) {
    m_open = new ChatLinkButton(this);
    m_open->setTitle(tr("Open"));
    m_copy = new ChatLinkButton(this);
    m_copy->setTitle(tr("Copy Link"));
    connect(m_open, &QAbstractButton::clicked, this, [this] {
        if (m_remote.sessionURL && opens(*m_remote.sessionURL) && m_opener)
            m_opener(m_remote.sessionURL->toString());
    });
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        if (m_remote.sessionURL)
            QGuiApplication::clipboard()->setText(m_remote.sessionURL->toString());
    });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ChatContext::follow(this, [this] { applyScale(); });
    setRemote(m_remote);
}

bool RemoteControlBadge::opens(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1StringView("http") || scheme == QLatin1StringView("https"));
}

bool RemoteControlBadge::isOn() const { return std::holds_alternative<ChatRemoteControl::On>(m_remote.phase); }

QString RemoteControlBadge::text() const {
    return std::visit(
        [this](const auto& phase) -> QString {
            using Phase = std::decay_t<decltype(phase)>;
            if constexpr (std::is_same_v<Phase, ChatRemoteControl::Off>)
                return m_remote.isAvailable ? tr("/rc for Remote Control") : QString();
            else if constexpr (std::is_same_v<Phase, ChatRemoteControl::Starting>)
                return tr("Remote Control starting…");
            else if constexpr (std::is_same_v<Phase, ChatRemoteControl::On>)
                return phase.connected ? tr("Remote Control · connected") : tr("Remote Control");
            else
                return tr("Remote Control: ") + phase.message;
        },
        m_remote.phase);
}

RemoteControlBadge::Symbol RemoteControlBadge::symbol() const {
    if (std::holds_alternative<ChatRemoteControl::Failed>(m_remote.phase))
        return Symbol::warning;
    if (std::holds_alternative<ChatRemoteControl::Off>(m_remote.phase))
        return Symbol::none;
    return Symbol::antenna;
}

void RemoteControlBadge::setRemote(const ChatRemoteControl& remote) {
    m_remote = remote;
    const bool links = isOn() && m_remote.sessionURL.has_value();
    m_open->setVisible(links && opens(*m_remote.sessionURL));
    m_copy->setVisible(links);
    if (m_open->isVisibleTo(this))
        setPlainToolTip(m_open, m_remote.sessionURL->toString());
    if (const auto* failed = std::get_if<ChatRemoteControl::Failed>(&m_remote.phase))
        setPlainToolTip(this, failed->message);
    else
        setPlainToolTip(this, QString());
    setAccessibleName(text());
    setVisible(!text().isEmpty());
    updateGeometry();
    applyScale();
}

void RemoteControlBadge::applyScale() {
    const double z = ChatContext::scaleOf(this);
    const QFont f = ChatStyle::font(12, z);
    setFont(f);
    m_open->setFont(f);
    m_copy->setFont(f);
    placeLinks();
    updateGeometry();
    update();
}

void RemoteControlBadge::placeLinks() {
    const double z = ChatContext::scaleOf(this);
    // The links follow the label, 6 apart.
    double x = labelRect().right() + ChatStyle::length(6, z);
    for (ChatLinkButton* button : {m_open, m_copy}) {
        if (!button->isVisibleTo(this))
            continue;
        const QSize size = button->sizeHint();
        button->setGeometry(qRound(x), (height() - size.height()) / 2, size.width(), size.height());
        x += size.width() + ChatStyle::length(6, z);
    }
}

double RemoteControlBadge::symbolSide() const { return QFontMetricsF(font()).ascent() * 0.9; }

QRectF RemoteControlBadge::labelRect() const {
    const QFontMetricsF metrics(font());
    const double z = ChatContext::scaleOf(this);
    const double symbolWidth = symbol() == Symbol::none ? 0 : symbolSide() + ChatStyle::length(4, z);
    const double natural = symbolWidth + metrics.horizontalAdvance(text());
    const double room = isOn() ? natural : std::min<double>(natural, width());
    return QRectF(0, 0, room, height());
}

QSize RemoteControlBadge::sizeHint() const {
    const QFontMetricsF metrics(font());
    const double z = ChatContext::scaleOf(this);
    const double symbolWidth = symbol() == Symbol::none ? 0 : symbolSide() + ChatStyle::length(4, z);
    double width = symbolWidth + metrics.horizontalAdvance(text());
    for (ChatLinkButton* button : {m_open, m_copy})
        if (button->isVisibleTo(this))
            width += ChatStyle::length(6, z) + button->sizeHint().width();
    return QSize(qCeil(width) + 1, qCeil(metrics.height()));
}

QSize RemoteControlBadge::minimumSizeHint() const {
    // A failure's message is cut to the room there is; the on row is not.
    if (isOn())
        return sizeHint();
    return QSize(0, sizeHint().height());
}

void RemoteControlBadge::resizeEvent(QResizeEvent*) { placeLinks(); }

namespace {

// A dot with two waves on either side, the sign for a link that reaches
// out.
void paintAntenna(QPainter& painter, const QRectF& rect, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = rect.center();
    const double s = rect.width();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(c, s * 0.1, s * 0.1);
    QPen pen(color, std::max(1.0, s * 0.09));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (double r : {s * 0.27, s * 0.46}) {
        const QRectF arc(c - QPointF(r, r), QSizeF(2 * r, 2 * r));
        painter.drawArc(arc, -45 * 16, 90 * 16);
        painter.drawArc(arc, 135 * 16, 90 * 16);
    }
    painter.restore();
}

} // namespace

void RemoteControlBadge::paintEvent(QPaintEvent*) {
    if (text().isEmpty())
        return;
    QPainter painter(this);
    const double z = ChatContext::scaleOf(this);
    // Both are composited and brought to 4.5:1 against the background (the
    // clay itself is too light for the light scheme).
    const QColor color = ColorMath::reaching(isOn() ? ClaudeMark::clay() : ChatStyle::tertiary(this),
                                             palette().color(QPalette::Window), 4.5);
    const QRectF label = labelRect();
    double x = label.left();
    if (symbol() != Symbol::none) {
        const double side = symbolSide();
        const QRectF box(x, (height() - side) / 2, side, side);
        if (symbol() == Symbol::antenna)
            paintAntenna(painter, box, color);
        else
            Symbols::paint(painter, box, QStringLiteral("exclamationmark.triangle.fill"), color);
        x += side + ChatStyle::length(4, z);
    }
    const QFontMetricsF metrics(font());
    painter.setFont(font());
    painter.setPen(color);
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, std::max(0.0, label.right() - x));
    painter.drawText(QRectF(x, 0, label.right() - x + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     shown);
}

} // namespace kestro
