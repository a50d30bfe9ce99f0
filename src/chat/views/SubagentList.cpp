#include "chat/views/SubagentList.h"

#include "chat/views/ChatContext.h"
#include "chat/views/ChatLinkButton.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/ChatToolCard.h"
#include "chat/views/FoldingArea.h"
#include "chat/views/StatusMark.h"
#include "kit/ContinuousCorners.h"
#include "kit/ListAccessible.h"
#include "kit/SlimScrollBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <utility>

namespace kestro {

namespace {

constexpr double kListWidth = 380;
constexpr double kListMaxHeight = 460;
constexpr double kListInset = 14;
constexpr double kListSpacing = 12;

ChatToolCall::Status markStatus(ChatSubagent::Status status) {
    switch (status) {
    case ChatSubagent::Status::running: return ChatToolCall::Status::running;
    case ChatSubagent::Status::done: return ChatToolCall::Status::done;
    case ChatSubagent::Status::failed: break;
    }
    return ChatToolCall::Status::failed;
}

// The subagent's kind as a small capsule.
class SubagentTypeTag : public ChatCardLabel {
public:
    explicit SubagentTypeTag(QWidget* parent) : ChatCardLabel(QString(), 10.5, parent, QFont::Normal, Shade::secondary) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        ChatContext::follow(this, [this] {
            const double z = ChatContext::scaleOf(this);
            setContentsMargins(ChatStyle::pixels(6, z), ChatStyle::pixels(1.5, z), ChatStyle::pixels(6, z),
                               ChatStyle::pixels(1.5, z));
        });
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ChatStyle::withAlpha(ChatStyle::quaternary(this), ChatStyle::quaternary(this).alphaF() * 0.7));
        ContinuousCorners::draw(painter, QRectF(rect()), height() / 2.0);
        painter.end();
        ChatCardLabel::paintEvent(event);
    }
};

// A hairline between two rows.
class SubagentDivider : public QWidget {
public:
    explicit SubagentDivider(QWidget* parent) : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), ChatStyle::separator(this)); }
};

} // namespace

SubagentText::SubagentText(double size, QFont::Weight weight, Shade shade, int maxLines, QWidget* parent)
    : ChatCardLabel(QString(), size, parent, weight, shade), m_maxLines(maxLines) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void SubagentText::setFullText(const QString& text) {
    if (text == m_full && !QLabel::text().isEmpty())
        return;
    m_full = text;
    setAccessibleName(text);
    clip();
    updateGeometry();
}

QStringList SubagentText::linesAt(int width) const {
    if (m_full.isEmpty())
        return {};
    QString text = m_full;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetricsF metrics(font());
    const double room = std::max(1, width);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room);
        if (lines.size() + 1 == m_maxLines && line.textStart() + line.textLength() < text.size()) {
            // The last line allowed, with more after it: the rest, cut.
            QString rest = text.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            QString cut = metrics.elidedText(rest, Qt::ElideRight, room);
            if (!cut.endsWith(QChar(0x2026)))
                cut = metrics.elidedText(rest + QStringLiteral("…"), Qt::ElideRight, room);
            lines.append(cut);
            break;
        }
        QString piece = text.mid(line.textStart(), line.textLength());
        piece.remove(QChar::LineSeparator);
        lines.append(piece.trimmed());
    }
    layout.endLayout();
    return lines;
}

int SubagentText::heightForWidth(int width) const {
    // Laid out as the label lays out selectable text, which takes a little
    // more than the font's line spacing on fractional sizes.
    QTextDocument document;
    document.setDefaultFont(font());
    document.setDocumentMargin(0);
    QString shown = linesAt(width).join(QLatin1Char('\n'));
    document.setPlainText(shown.isEmpty() ? QStringLiteral(" ") : shown);
    const double text = std::max(document.size().height(), QFontMetricsF(font()).lineSpacing());
    return qCeil(text) + contentsMargins().top() + contentsMargins().bottom();
}

QSize SubagentText::sizeHint() const {
    const int natural = QFontMetrics(font()).horizontalAdvance(m_full) + 1;
    const int width = std::min(natural, ChatStyle::pixels(300, ChatContext::scaleOf(this)));
    return QSize(width, heightForWidth(width));
}

QSize SubagentText::minimumSizeHint() const {
    // One line: the height the text takes comes from its width.
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(QStringLiteral("MMMM")),
                 qCeil(QFontMetricsF(font()).lineSpacing()) + contentsMargins().top() + contentsMargins().bottom());
}

void SubagentText::clip() {
    const QString shown = linesAt(width() > 0 ? width() : sizeHint().width()).join(QLatin1Char('\n'));
    if (shown != QLabel::text())
        QLabel::setText(shown);
}

void SubagentText::resizeEvent(QResizeEvent* event) {
    ChatCardLabel::resizeEvent(event);
    clip();
}

void SubagentText::changeEvent(QEvent* event) {
    ChatCardLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        clip();
        updateGeometry();
    }
}

SubagentRow::SubagentRow(const ChatSubagent& agent, QWidget* parent)
    : QWidget(parent), m_column(new QVBoxLayout(this)), m_head(new QWidget(this)), m_mark(new StatusMark(m_head)),
      m_description(new SubagentText(13, QFont::Medium, ChatCardLabel::Shade::primary, 2, m_head)),
      m_type(new SubagentTypeTag(m_head)),
      m_activity(new SubagentText(12, QFont::Normal, ChatCardLabel::Shade::secondary, 3, this)),
      m_summary(new SubagentText(12, QFont::Normal, ChatCardLabel::Shade::secondary, 4, this)),
      m_toolsButton(new ChatLinkButton(this)), m_cards(nullptr), m_cardsColumn(nullptr) {
    m_column->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout(m_head);
    head->setContentsMargins(0, 0, 0, 0);
    head->addWidget(m_mark, 0, Qt::AlignVCenter);
    head->addWidget(m_description, 1, Qt::AlignVCenter);
    head->addWidget(m_type, 0, Qt::AlignVCenter);
    m_summary->setSelectable(true);
    m_column->addWidget(m_head);
    m_column->addWidget(m_activity);
    m_column->addWidget(m_summary);
    m_column->addWidget(m_toolsButton, 0, Qt::AlignLeft);
    // The cards open below the button; each time they open they start
    // collapsed.
    auto* fold = new FoldingArea(
        [this](QWidget* parent) {
            auto* cards = new QWidget(parent);
            auto* column = new QVBoxLayout(cards);
            column->setContentsMargins(0, 0, 0, 0);
            m_cards = cards;
            m_cardsColumn = column;
            connect(cards, &QObject::destroyed, this, [this, cards] {
                if (m_cards == cards) {
                    m_cards = nullptr;
                    m_cardsColumn = nullptr;
                }
            });
            showTools();
            return cards;
        },
        this);
    fold->setObjectName(QStringLiteral("toolsFold"));
    m_column->addWidget(fold);
    connect(m_toolsButton, &QAbstractButton::clicked, this, [this] { setShowsTools(!m_showsTools); });
    ChatContext::follow(this, [this] { applyScale(); });
    m_agent = agent;
    show_();
}

QList<ChatToolCall> SubagentRow::toolCalls(const ChatSubagent& agent) {
    QList<ChatToolCall> calls;
    for (const ChatMessage& message : agent.messages)
        for (const ChatBlock& block : message.blocks)
            if (const ChatToolCall* call = block.toolCall())
                calls.append(*call);
    return calls;
}

QString SubagentRow::toolsTitle(bool shown, qsizetype count) {
    return (shown ? tr("Hide %1 tool calls") : tr("Show %1 tool calls")).arg(count);
}

void SubagentRow::setAgent(const ChatSubagent& agent) {
    if (agent == m_agent)
        return;
    m_agent = agent;
    show_();
}

void SubagentRow::setShowsTools(bool shows) {
    if (shows == m_showsTools)
        return;
    m_showsTools = shows;
    m_toolsButton->setTitle(toolsTitle(m_showsTools, m_calls.size()));
    findChild<FoldingArea*>(QStringLiteral("toolsFold"))->setOpen(m_showsTools && !m_calls.isEmpty());
}

QList<ChatToolCard*> SubagentRow::toolCards() const {
    return m_cards ? m_cards->findChildren<ChatToolCard*>(Qt::FindDirectChildrenOnly) : QList<ChatToolCard*>{};
}

void SubagentRow::show_() {
    m_mark->setStatus(markStatus(m_agent.status));
    m_description->setFullText(m_agent.description);
    m_type->setText(m_agent.type.value_or(QString()));
    m_type->setVisible(m_agent.type.has_value());
    m_activity->setFullText(m_agent.activity.value_or(QString()));
    m_activity->setVisible(m_agent.activity.has_value());
    // The report is the subagent's last word: not while it still runs.
    const bool finished = m_agent.status != ChatSubagent::Status::running;
    m_summary->setFullText(m_agent.summary.value_or(QString()));
    m_summary->setVisible(finished && m_agent.summary.has_value());
    m_calls = toolCalls(m_agent);
    m_toolsButton->setTitle(toolsTitle(m_showsTools, m_calls.size()));
    m_toolsButton->setVisible(!m_calls.isEmpty());
    findChild<FoldingArea*>(QStringLiteral("toolsFold"))->setOpen(m_showsTools && !m_calls.isEmpty());
    showTools();
}

void SubagentRow::showTools() {
    if (!m_cards)
        return;
    // One card per call, kept by the call's id so that an open card stays
    // open while its call runs on.
    QHash<QString, ChatToolCard*> old;
    for (ChatToolCard* card : toolCards())
        old.insert(card->call().id, card);
    for (qsizetype i = 0; i < m_calls.size(); ++i) {
        ChatToolCard* card = old.take(m_calls[i].id);
        if (card)
            card->setCall(m_calls[i]);
        else
            card = new ChatToolCard(m_calls[i], m_cards);
        if (m_cardsColumn->indexOf(card) != int(i)) {
            m_cardsColumn->removeWidget(card);
            m_cardsColumn->insertWidget(int(i), card);
        }
    }
    for (ChatToolCard* gone : std::as_const(old))
        delete gone;
}

void SubagentRow::applyScale() {
    const double z = ChatContext::scaleOf(this);
    m_column->setSpacing(ChatStyle::pixels(5, z));
    static_cast<QHBoxLayout*>(m_head->layout())->setSpacing(ChatStyle::pixels(7, z));
    m_toolsButton->setFont(ChatStyle::font(11.5, z));
    if (m_cardsColumn)
        m_cardsColumn->setSpacing(ChatStyle::pixels(4, z));
}

SubagentList::SubagentList(const QList<ChatSubagent>& agents, QWidget* parent)
    : QScrollArea(parent), m_content(new QWidget), m_column(new QVBoxLayout(m_content)) {
    setAccessibleName(QStringLiteral("Subagents"));
    ListAccessible::apply(m_content, QAccessible::List, [this] { return rows(); });
    m_content->setAccessibleName(QStringLiteral("Subagents"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    SlimScrollBar::apply(verticalScrollBar());
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    m_content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_column->setAlignment(Qt::AlignTop);
    setWidget(m_content);
    // Rows that open or grow make the list taller, up to its limit.
    m_content->installEventFilter(this);
    ChatContext::follow(this, [this] { applyScale(); });
    setAgents(agents);
}

bool SubagentList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        Q_EMIT contentChanged();
    }
    return QScrollArea::eventFilter(watched, event);
}

QList<QWidget*> SubagentList::dividers() const { return m_dividers; }

void SubagentList::setAgents(const QList<ChatSubagent>& agents) {
    m_agents = agents;
    // Rows by id: a row that stays keeps whether its cards show.
    const auto change = m_rows.sync(
        agents, [](const ChatSubagent& agent) { return agent.id; },
        [this](const ChatSubagent& agent) { return new SubagentRow(agent, m_content); });
    qDeleteAll(m_dividers);
    m_dividers.clear();
    while (m_column->count() > 0)
        delete m_column->takeAt(0);
    qDeleteAll(change.removed);
    for (const ChatSubagent& agent : agents) {
        SubagentRow* row = m_rows.value(agent.id);
        if (m_column->indexOf(row) >= 0)
            continue; // an id told twice has one row
        // A divider between rows, none after the last one.
        if (m_column->count() > 0) {
            auto* divider = new SubagentDivider(m_content);
            m_column->addWidget(divider);
            m_dividers.append(divider);
        }
        row->setAgent(agent);
        m_column->addWidget(row);
    }
    updateGeometry();
}

QSize SubagentList::sizeHint() const {
    const double z = ChatContext::scaleOf(this);
    const int width = ChatStyle::pixels(kListWidth, z);
    const int content = m_column->hasHeightForWidth() ? m_column->totalHeightForWidth(width)
                                                      : m_column->totalSizeHint().height();
    return QSize(width, std::min(content, ChatStyle::pixels(kListMaxHeight, z)));
}

void SubagentList::applyScale() {
    const double z = ChatContext::scaleOf(this);
    const int inset = ChatStyle::pixels(kListInset, z);
    m_column->setContentsMargins(inset, inset, inset, inset);
    m_column->setSpacing(ChatStyle::pixels(kListSpacing, z));
    updateGeometry();
}

} // namespace kestro
