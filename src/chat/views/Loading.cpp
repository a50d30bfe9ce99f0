#include "chat/views/Loading.h"

#include "chat/views/ChatCardLabel.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/StatusMark.h"

#include <QHBoxLayout>

namespace kestro {

Loading::Loading(const QString& label, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    auto* spinner = new StatusMark(this);
    spinner->setStatus(ChatToolCall::Status::running);
    m_label = new ChatCardLabel(label, 12.5, this, QFont::Normal, ChatCardLabel::Shade::secondary);
    row->addWidget(spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_label, 1, Qt::AlignVCenter);
    setAccessibleName(label);
    ChatContext::follow(this, [this, row] {
        const double z = ChatContext::scaleOf(this);
        row->setContentsMargins(0, ChatStyle::pixels(4, z), 0, ChatStyle::pixels(4, z));
        row->setSpacing(ChatStyle::pixels(8, z));
    });
}

QString Loading::label() const { return m_label->text(); }

} // namespace kestro
