#include "chat/views/StatusCard.h"

#include "chat/views/ChatCardLabel.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace kestro {

StatusCard::StatusCard(const ChatStatusReport& report, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    QList<QVBoxLayout*> blocks;
    QList<QGridLayout*> grids;
    QList<ChatCardLabel*> labels;
    for (const ChatStatusReport::Section& section : report.sections) {
        auto* block = new QVBoxLayout();
        auto* title = new ChatCardLabel(section.title, 11, this, QFont::DemiBold, ChatCardLabel::Shade::tertiary);
        title->setAccessibleName(section.title);
        block->addWidget(title);
        auto* grid = new QGridLayout();
        grid->setColumnStretch(1, 1);
        for (int i = 0; i < section.rows.size(); ++i) {
            const ChatStatusReport::Row& row = section.rows[i];
            auto* label = new ChatCardLabel(row.label, 12, this, QFont::Normal, ChatCardLabel::Shade::secondary);
            label->setWordWrap(true);
            labels.append(label);
            auto* value = new ChatCardLabel(row.value, 12, this);
            value->setWordWrap(true);
            value->setSelectable(true);
            value->setAccessibleName(row.label + QStringLiteral(": ") + row.value);
            grid->addWidget(label, i, 0, Qt::AlignTop | Qt::AlignLeft);
            grid->addWidget(value, i, 1, Qt::AlignTop);
        }
        block->addLayout(grid);
        column->addLayout(block);
        blocks.append(block);
        grids.append(grid);
    }
    ChatContext::follow(this, [this, column, blocks, grids, labels] {
        const double z = ChatContext::scaleOf(this);
        column->setSpacing(ChatStyle::pixels(10, z));
        for (QVBoxLayout* block : blocks)
            block->setSpacing(ChatStyle::pixels(3, z));
        for (QGridLayout* grid : grids) {
            grid->setHorizontalSpacing(ChatStyle::pixels(10, z));
            grid->setVerticalSpacing(ChatStyle::pixels(3, z));
        }
        for (ChatCardLabel* label : labels)
            label->setFixedWidth(ChatStyle::pixels(120, z));
    });
}

} // namespace kestro
