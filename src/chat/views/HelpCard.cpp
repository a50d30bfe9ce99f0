#include "chat/views/HelpCard.h"

#include "chat/engine/ChatCommands.h"
#include "chat/views/ChatCardLabel.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "platform/KeyNames.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace kestro {

HelpCard::HelpCard(const QList<ChatCommand>& commands, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* intro = new ChatCardLabel(introduction(commands), 12.5, this, QFont::Normal, ChatCardLabel::Shade::secondary);
    intro->setWordWrap(true);
    column->addWidget(intro);
    auto* grid = new QGridLayout();
    grid->setColumnStretch(1, 1);
    QList<ChatCardLabel*> names;
    int line = 0;
    for (const ChatCommand& command : ChatCommands::natives()) {
        auto* name = new ChatCardLabel(QLatin1Char('/') + command.name, 12.5, this, QFont::Medium);
        auto* what = new ChatCardLabel(command.description, 12, this, QFont::Normal, ChatCardLabel::Shade::secondary);
        what->setWordWrap(true);
        grid->addWidget(name, line, 0, Qt::AlignTop | Qt::AlignLeft);
        grid->addWidget(what, line, 1, Qt::AlignTop);
        names.append(name);
        ++line;
    }
    column->addLayout(grid);
    auto* keys = new ChatCardLabel(keyHint(), 11.5, this, QFont::Normal, ChatCardLabel::Shade::tertiary);
    keys->setWordWrap(true);
    column->addWidget(keys);
    ChatContext::follow(this, [this, column, grid, names] {
        const double z = ChatContext::scaleOf(this);
        column->setSpacing(ChatStyle::pixels(8, z));
        grid->setHorizontalSpacing(ChatStyle::pixels(8, z));
        grid->setVerticalSpacing(ChatStyle::pixels(3, z));
        for (ChatCardLabel* name : names)
            name->setFixedWidth(ChatStyle::pixels(90, z));
    });
}

QString HelpCard::introduction(const QList<ChatCommand>& commands) {
    const auto custom = std::count_if(commands.begin(), commands.end(), [](const ChatCommand& c) { return !c.isBuiltin; });
    QString text = tr("Type / for every command");
    if (custom >= 1)
        text += tr(", including your ") + QString::number(custom) + tr(" skills and commands");
    return text + tr(". These open here:");
}

QString HelpCard::keyHint() {
    return KeyNames::visible(QStringLiteral("Esc stops Claude · ⇧Return adds a line · @ brings in a file"));
}

} // namespace kestro
