#include "chat/views/MCPCard.h"

#include "chat/views/ChatCardDot.h"
#include "chat/views/ChatCardLabel.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatLinkButton.h"
#include "chat/views/ChatStyle.h"
#include "kit/PlainToolTip.h"
#include "kit/SystemColors.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kestro {

MCPCard::MCPCard(const QList<ChatMCPServer>& servers, std::function<void()> manage, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (servers.isEmpty())
        column->addWidget(new ChatCardLabel(tr("No MCP servers are set up."), 12.5, this, QFont::Normal,
                                            ChatCardLabel::Shade::secondary));
    QList<QHBoxLayout*> rows;
    for (const ChatMCPServer& server : servers) {
        auto* row = new QHBoxLayout();
        row->addWidget(new ChatCardDot(
                           [tone = colour(server.status)](const QWidget* w) {
                               switch (tone) {
                               case Tone::green: return ChatStyle::green(w);
                               case Tone::orange: return ChatStyle::resolve(SystemColors::orange(), w);
                               case Tone::red: return ChatStyle::red(w);
                               case Tone::secondary: break;
                               }
                               return ChatStyle::secondary(w);
                           },
                           this),
                       0, Qt::AlignVCenter);
        auto* name = new ChatCardLabel(server.name, 12.5, this, QFont::Medium);
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setPlainToolTip(name, server.name);
        row->addWidget(name, 1);
        auto* state = new ChatCardLabel(detail(server), 11.5, this, QFont::Normal, ChatCardLabel::Shade::secondary);
        state->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        state->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (server.error)
            setPlainToolTip(state, *server.error);
        row->addWidget(state, 1);
        rows.append(row);
        column->addLayout(row);
    }
    m_manage = new ChatLinkButton(this);
    m_manage->setTitle(tr("Manage in Terminal…"));
    connect(m_manage, &QAbstractButton::clicked, this, [manage = std::move(manage)] {
        if (manage)
            manage();
    });
    // 6 more above the link.
    auto* gap = new QSpacerItem(0, 6, QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->addItem(gap);
    column->addWidget(m_manage, 0, Qt::AlignLeft);
    ChatContext::follow(this, [this, column, rows, gap] {
        const double z = ChatContext::scaleOf(this);
        column->setSpacing(ChatStyle::pixels(4, z));
        m_manage->setFont(ChatStyle::font(12, z));
        gap->changeSize(0, ChatStyle::pixels(6, z), QSizePolicy::Minimum, QSizePolicy::Fixed);
        column->invalidate();
        for (QHBoxLayout* row : rows)
            row->setSpacing(ChatStyle::pixels(8, z));
    });
}

MCPCard::Tone MCPCard::colour(const QString& status) {
    if (status == QLatin1StringView("connected"))
        return Tone::green;
    if (status == QLatin1StringView("needs-auth") || status == QLatin1StringView("pending"))
        return Tone::orange;
    if (status == QLatin1StringView("failed"))
        return Tone::red;
    return Tone::secondary;
}

QString MCPCard::detail(const ChatMCPServer& server) {
    const QString& status = server.status;
    if (status == QLatin1StringView("connected"))
        return server.toolCount == 1 ? tr("1 tool") : QString::number(server.toolCount) + tr(" tools");
    if (status == QLatin1StringView("needs-auth"))
        return tr("Needs sign-in");
    if (status == QLatin1StringView("pending"))
        return tr("Connecting…");
    if (status == QLatin1StringView("failed"))
        return server.error && !server.error->isEmpty() ? *server.error : tr("Failed");
    if (status == QLatin1StringView("disabled"))
        return tr("Off");
    if (status.isEmpty())
        return status;
    // Upper-cased by its first character (a whole code point).
    const qsizetype first = status.at(0).isHighSurrogate() && status.size() > 1 ? 2 : 1;
    return status.left(first).toUpper() + status.mid(first);
}

} // namespace kestro
