#include "chat/views/CommandList.h"

#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/CommandRow.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kestro {

CommandList::CommandList(std::function<void(const ChatCommand&)> choose, QWidget* parent)
    : QWidget(parent), m_choose(std::move(choose)) {
    setAccessibleName(QStringLiteral("Commands"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_column = new QWidget;
    m_column->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(m_column);
    // One pixel between rows at every scale.
    column->setSpacing(1);
    column->addStretch(1);
    m_scroll->setWidget(m_column);
    layout->addWidget(m_scroll);
    ChatContext::follow(this, [this] { applyScale(); });
}

void CommandList::applyScale() {
    m_z = ChatContext::scaleOf(this);
    const int pad = ChatStyle::pixels(5, m_z);
    m_column->layout()->setContentsMargins(pad, pad, pad, pad);
    updateGeometry();
    update();
}

QList<CommandRow*> CommandList::rows() const { return m_rows.mid(0, m_matches.size()); }

void CommandList::setMatches(const QList<ChatCommand>& matches, int selection) {
    const bool moved = selection != m_selection;
    m_matches = matches;
    m_selection = selection;
    auto* column = static_cast<QVBoxLayout*>(m_column->layout());
    // Rows are kept and reused: typing changes what they show, not the
    // widgets.
    while (m_rows.size() < matches.size()) {
        auto* row = new CommandRow(m_column);
        connect(row, &QAbstractButton::clicked, this, [this, row] {
            if (m_choose)
                m_choose(row->command());
        });
        column->insertWidget(static_cast<int>(m_rows.size()), row);
        m_rows.append(row);
    }
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const bool used = i < matches.size();
        if (used)
            m_rows[i]->setCommand(matches[i], i == selection);
        m_rows[i]->setVisible(used);
    }
    column->activate();
    updateGeometry();
    // The highlighted row comes into view with the least movement, at once.
    if (moved && selection >= 0 && selection < matches.size()) {
        m_column->resize(m_scroll->viewport()->width(), m_column->sizeHint().height());
        column->activate();
        m_scroll->ensureWidgetVisible(m_rows[selection], 0, 0);
    }
}

QSize CommandList::sizeHint() const {
    const int most = ChatStyle::pixels(300, m_z);
    const int content = m_matches.isEmpty() ? 0 : m_column->sizeHint().height();
    return QSize(ChatStyle::pixels(300, m_z), std::min(most, content));
}

QSize CommandList::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void CommandList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ChatStyle::paintGlass(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ChatStyle::length(14, m_z), this);
}

} // namespace kestro
