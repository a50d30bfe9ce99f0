#include "chat/views/RemoteControlCard.h"

#include "chat/views/ChatCardButton.h"
#include "chat/views/ChatCardLabel.h"
#include "chat/views/ChatCardSymbol.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/RemoteControlBadge.h"
#include "kit/PlainToolTip.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kestro {

RemoteControlCard::RemoteControlCard(const ChatRemoteControl& remote, std::function<void(bool)> setRemoteControl,
                                     Opener::Function opener, QWidget* parent)
    : QWidget(parent), m_setRemoteControl(std::move(setRemoteControl)), m_opener(std::move(opener)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout();
    m_symbol = new ChatCardSymbol(symbol(remote.phase), 12.5, ChatCardLabel::Shade::secondary, this);
    m_label = new ChatCardLabel(QString(), 12.5, this, QFont::Normal, ChatCardLabel::Shade::secondary);
    m_label->setWordWrap(true);
    m_label->setSelectable(true);
    top->addWidget(m_symbol, 0, Qt::AlignTop);
    top->addWidget(m_label, 1);
    column->addLayout(top);
    auto* buttons = new QHBoxLayout();
    m_open = new ChatCardButton(tr("Open in Browser"), this);
    m_copy = new ChatCardButton(tr("Copy Link"), this);
    m_switch = new ChatCardButton(QString(), this);
    buttons->addWidget(m_open);
    buttons->addWidget(m_copy);
    buttons->addStretch(1);
    buttons->addWidget(m_switch);
    column->addLayout(buttons);
    connect(m_open, &QAbstractButton::clicked, this, [this] {
        if (m_remote.sessionURL && RemoteControlBadge::opens(*m_remote.sessionURL) && m_opener)
            m_opener(m_remote.sessionURL->toString());
    });
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        if (m_remote.sessionURL)
            QGuiApplication::clipboard()->setText(m_remote.sessionURL->toString());
    });
    connect(m_switch, &QAbstractButton::clicked, this, [this] {
        if (const auto button = switchButton(m_remote); button && m_setRemoteControl)
            m_setRemoteControl(button->second);
    });
    ChatContext::follow(this, [this, column, top, buttons] {
        const double z = ChatContext::scaleOf(this);
        column->setSpacing(ChatStyle::pixels(10, z));
        top->setSpacing(ChatStyle::pixels(6, z));
        buttons->setSpacing(ChatStyle::pixels(8, z));
    });
    setRemote(remote);
}

void RemoteControlCard::setRemote(const ChatRemoteControl& remote) {
    m_remote = remote;
    m_symbol->setSymbol(symbol(remote.phase));
    m_label->setText(text(remote.phase));
    m_label->setAccessibleName(text(remote.phase));
    const bool url = remote.sessionURL.has_value();
    m_open->setVisible(url && RemoteControlBadge::opens(*remote.sessionURL));
    m_copy->setVisible(url);
    if (url)
        setPlainToolTip(m_open, remote.sessionURL->toString());
    const auto button = switchButton(remote);
    m_switch->setVisible(button.has_value());
    if (button) {
        m_switch->setText(button->first);
        m_switch->setAccessibleName(button->first);
        m_switch->updateGeometry();
    }
}

QString RemoteControlCard::text(const ChatRemoteControl::Phase& phase) {
    return std::visit(
        [](const auto& p) -> QString {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, ChatRemoteControl::On>)
                return p.connected ? tr("On, and open somewhere else")
                                   : tr("On. Open the link anywhere you're signed in.");
            else if constexpr (std::is_same_v<P, ChatRemoteControl::Starting>)
                return tr("Starting…");
            else if constexpr (std::is_same_v<P, ChatRemoteControl::Failed>)
                return p.message;
            else
                return tr("Off. Turn it on to carry on from claude.ai/code or the Claude app.");
        },
        phase);
}

QString RemoteControlCard::symbol(const ChatRemoteControl::Phase& phase) {
    if (std::holds_alternative<ChatRemoteControl::Failed>(phase))
        return QStringLiteral("exclamationmark.triangle");
    if (std::holds_alternative<ChatRemoteControl::Off>(phase))
        return QStringLiteral("antenna.radiowaves.left.and.right.slash");
    return QStringLiteral("antenna.radiowaves.left.and.right");
}

std::optional<std::pair<QString, bool>> RemoteControlCard::switchButton(const ChatRemoteControl& remote) {
    if (std::holds_alternative<ChatRemoteControl::On>(remote.phase) ||
        std::holds_alternative<ChatRemoteControl::Starting>(remote.phase))
        return std::pair(tr("Turn Off"), false);
    if (std::holds_alternative<ChatRemoteControl::Failed>(remote.phase) || remote.isAvailable)
        return std::pair(tr("Turn On"), true);
    return std::nullopt;
}

} // namespace kestro
