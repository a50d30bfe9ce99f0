#include "chat/views/CommandList.h"

#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/CommandRow.h"
#include "kit/SlimScrollBar.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kestro {

CommandList::CommandList(std::function<void(const ChatCommand&)> choose, QWidget* parent)
    : QWidget(parent), m_choose(std::move(choose)), m_scroll(new QScrollArea(this)), m_column(new QWidget),
      m_rows(m_column, new QVBoxLayout(m_column), [this](qsizetype i) {
          if (m_choose)
              m_choose(m_matches.at(i));
      }) {
    setAccessibleName(QStringLiteral("Commands"));
    // Screen readers hear the rows' own parent as the list.
    ListAccessible::apply(m_column, QAccessible::List, [this] { return rows(); });
    m_column->setAccessibleName(QStringLiteral("Commands"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    SlimScrollBar::apply(m_scroll->verticalScrollBar());
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_column->setAutoFillBackground(false);
    auto* column = static_cast<QVBoxLayout*>(m_column->layout());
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

QList<CommandRow*> CommandList::rows() const { return m_rows.used(); }

void CommandList::setMatches(const QList<ChatCommand>& matches, int selection) {
    const bool moved = selection != m_selection;
    m_matches = matches;
    m_selection = selection;
    m_rows.show(matches.size(), selection,
                [&](CommandRow* row, qsizetype i) { row->setCommand(matches[i], i == selection); });
    auto* column = m_column->layout();
    column->activate();
    updateGeometry();
    // The highlighted row comes into view with the least movement, at once.
    if (moved && selection >= 0 && selection < matches.size()) {
        m_column->resize(m_scroll->viewport()->width(), m_column->sizeHint().height());
        column->activate();
        m_scroll->ensureWidgetVisible(m_rows.at(selection), 0, 0);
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
