/*
 * Draws the draft's open panel as a card: a title row over a scroll area whose content is built
 * from the panel's value. The draft's two signals lead to `refresh`, which compares what it would
 * show with what the content was made from, and then either rebuilds the content or just moves the
 * list's highlight. A click on a row writes the highlight to the draft and then goes through the
 * draft's key handling, so the selection is kept there and not in the card. The body's height is
 * fitted again after a rebuild, a resize or a change of scale.
 */
#include "chat/views/ChatPanelCard.h"

#include "chat/ChatDraft.h"
#include "chat/views/ChatCardButton.h"
#include "chat/views/ChatCardLabel.h"
#include "chat/views/ChatCardSymbol.h"
#include "chat/views/ChatContext.h"
#include "chat/views/CardKeyRouter.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/ChatUsageCard.h"
#include "chat/views/ContextCard.h"
#include "chat/views/HelpCard.h"
#include "chat/views/Loading.h"
#include "chat/views/MCPCard.h"
#include "chat/views/OptionList.h"
#include "chat/views/RemoteControlCard.h"
#include "chat/views/StatusCard.h"
#include "kit/SlimScrollBar.h"
#include "kit/SymbolButton.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kestro {

// The draft is held weakly, so the methods test `m_draft` before using it. The peer is shared and
// used without a test, so it must not be null.
ChatPanelCard::ChatPanelCard(std::shared_ptr<ChatDraftPeer> chat, ChatDraft& draft, Opener::Function opener,
                             std::function<void()> focusComposer, QWidget* parent)
    : ChatCardFrame(14, 11, parent), m_chat(std::move(chat)), m_draft(&draft), m_opener(std::move(opener)) {
    setAccessibleName(tr("Card"));
    auto* column = new QVBoxLayout(this);
    auto* header = new QHBoxLayout();
    m_title = new ChatCardLabel(QString(), 13, this, QFont::DemiBold);
    m_close = new SymbolButton(QStringLiteral("xmark"), tr("Close (Esc)"), QSize(20, 20), 9, this);
    m_close->setAccessibleName(tr("Close"));
    header->addWidget(m_title, 1);
    header->addWidget(m_close, 0, Qt::AlignVCenter);
    column->addLayout(header);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SlimScrollBar::apply(m_scroll->verticalScrollBar());
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAccessibleName(tr("Card content"));
    // The content's height follows the width the body gives it.
    m_scroll->viewport()->installEventFilter(this);
    column->addWidget(m_scroll);
    connect(m_close, &QAbstractButton::clicked, this, [this] { close(); });
    // Takes `m_chat`, since the parameter `chat` was emptied by the move above.
    m_keys = new CardKeyRouter(this, m_chat, draft, ChatKeyTarget::Panel, std::move(focusComposer));
    connect(&draft, &ChatDraft::panelChanged, this, &ChatPanelCard::refresh);
    connect(&draft, &ChatDraft::panelHighlightChanged, this, &ChatPanelCard::refresh);
    ChatContext::follow(this, [this, column, header] {
        const double z = ChatContext::scaleOf(this);
        column->setSpacing(ChatStyle::pixels(10, z));
        header->setSpacing(ChatStyle::pixels(6, z));
        applyPadding();
        // Comes last, as the padding set just before narrows the width the content is measured at.
        fitBody();
    });
    // Shows a panel that was open before the card was made.
    refresh();
}

ChatPanelCard::~ChatPanelCard() = default;

std::optional<int> ChatPanelCard::highlight() const {
    if (!m_draft || !m_draft->panel())
        return std::nullopt;
    const std::optional<ChatPanel::List> list = m_chat->list(*m_draft->panel());
    if (!list)
        return std::nullopt;
    // Row 0 stands for an empty list. It also keeps the clamp below valid, whose upper bound would
    // be -1 without rows.
    if (list->rows.isEmpty())
        return 0;
    const int h = m_draft->panelHighlight().value_or(ChatPanel::defaultHighlight(list->rows, list->selected));
    // A highlight left from a longer list is pulled in: 7 with three rows gives 2.
    return std::clamp(h, 0, int(list->rows.size()) - 1);
}

// Without a panel it returns early and leaves the last content standing.
void ChatPanelCard::refresh() {
    if (!m_draft || !m_draft->panel())
        return;
    const ChatPanel& panel = *m_draft->panel();
    const std::optional<ChatPanel::List> list = m_chat->list(panel);
    // Read just for the panel that draws it, so switching remote control doesn't rebuild another
    // panel's content.
    const std::optional<ChatRemoteControl> remote =
        panel.is<ChatPanel::RemoteControl>() ? std::optional(m_chat->remoteControl()) : std::nullopt;
    // -1 marks a panel other than help. It can't equal a real size, so help with no commands still
    // differs from it.
    const qsizetype commands = panel.is<ChatPanel::Help>() ? m_chat->commands().size() : -1;
    if (m_shownPanel != panel || m_shownList != list || m_shownRemote != remote || m_shownCommands != commands) {
        // Must be asked before `m_shownPanel` is overwritten on the next line.
        const bool sameCard = panel.isSameCard(m_shownPanel);
        m_shownPanel = panel;
        m_shownList = list;
        m_shownRemote = remote;
        m_shownCommands = commands;
        m_title->setText(panel.title());
        m_title->setAccessibleName(panel.title());
        setAccessibleName(panel.title());
        // Read before the content is replaced, since the scroll bar then belongs to the new
        // content's range.
        const int scrolled = m_scroll->verticalScrollBar()->value();
        // The old list goes with the old content, and `makeContent` sets the pointer again just
        // for panels with rows.
        m_list = nullptr;
        m_content = makeContent(panel, list);
        // The old content goes with it.
        m_scroll->setWidget(m_content);
        // The glass shows through (the scroll area fills what it is given).
        m_content->setAutoFillBackground(false);
        // The body gets its new height before the scroll position is put back, so that the
        // position is applied to the right range.
        fitBody();
        // The same card keeps the reader's place when its data changes. In another card the old
        // offset would mean nothing.
        if (sameCard)
            m_scroll->verticalScrollBar()->setValue(scrolled);
        // A rebuilt list was already given the highlight when it was made.
        return;
    }
    // The content is unchanged here, so at most the highlight moved. Comparing first keeps a plain
    // refresh from scrolling back to the row after the user has scrolled away.
    if (m_list && m_list->highlight() != highlight()) {
        m_list->setHighlight(highlight());
        // Just far enough to show the row, at once.
        if (const std::optional<int> h = highlight(); h && m_list->button(*h))
            m_scroll->ensureWidgetVisible(m_list->button(*h), 0, 0);
    }
}

// Builds the widget for the panel's kind and, where it has rows, sets `m_list` on the way. A value
// that hasn't arrived gives a loading row, and its arrival makes the panel differ from the one
// shown, which brings `refresh` back here.
QWidget* ChatPanelCard::makeContent(const ChatPanel& panel, const std::optional<ChatPanel::List>& list) {
    // Made without a parent: the scroll area takes ownership in `setWidget`.
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto loading = [&](const QString& text) { layout->addWidget(new Loading(text, holder)); };
    const auto secondary = [&](const QString& text, double size) {
        auto* label = new ChatCardLabel(text, size, holder, QFont::Normal, ChatCardLabel::Shade::secondary);
        label->setWordWrap(true);
        label->setAccessibleName(text);
        layout->addWidget(label);
        return label;
    };
    const auto options = [&](const ChatPanel::List& rows) {
        // The first callback just moves the highlight, the second picks the row.
        m_list = new OptionList(
            rows.rows, rows.selected, highlight(),
            [this](int index) {
                if (m_draft)
                    m_draft->setPanelHighlight(index);
            },
            [this](int index) { pick(index); }, holder);
        layout->addWidget(m_list);
    };
    const auto& v = panel.value;
    if (const auto* usage = std::get_if<ChatPanel::Usage>(&v)) {
        if (usage->report)
            layout->addWidget(new ChatUsageCard(*usage->report, holder));
        else
            loading(tr("Checking your limits…"));
    } else if (const auto* context = std::get_if<ChatPanel::Context>(&v)) {
        if (context->report)
            layout->addWidget(new ContextCard(*context->report, holder));
        else
            loading(tr("Measuring the context…"));
    } else if (const auto* mcp = std::get_if<ChatPanel::MCP>(&v)) {
        // The callback holds its own share of the peer and doesn't refer to the card.
        if (mcp->servers)
            layout->addWidget(new MCPCard(*mcp->servers, [chat = m_chat] { chat->runInTerminal(QStringLiteral("/mcp")); },
                                          holder));
        else
            loading(tr("Checking MCP servers…"));
    } else if (const auto* status = std::get_if<ChatPanel::Status>(&v)) {
        if (status->report)
            layout->addWidget(new StatusCard(*status->report, holder));
        else
            loading(tr("Gathering details…"));
    } else if (const auto* cost = std::get_if<ChatPanel::Cost>(&v)) {
        if (cost->text) {
            auto* text = secondary(*cost->text, 12);
            text->setMonospaced(true);
            text->setSelectable(true);
        } else {
            loading(tr("Adding it up…"));
        }
    } else if (const auto* resume = std::get_if<ChatPanel::Resume>(&v)) {
        // No value means still searching, an empty list means nothing was found. The rows are
        // passed on without a selected one.
        if (!resume->sessions)
            loading(tr("Finding earlier conversations…"));
        else if (resume->sessions->isEmpty())
            secondary(tr("No earlier conversations in this project."), 12.5);
        else if (list)
            options(ChatPanel::List{list->rows, std::nullopt});
    } else if (panel.is<ChatPanel::Models>()) {
        // Here an empty list counts as still loading, unlike the sessions above, where empty is an
        // answer.
        if (!list || list->rows.isEmpty())
            loading(tr("Asking Claude which models you have…"));
        else
            options(*list);
    } else if (panel.is<ChatPanel::Effort>() || panel.is<ChatPanel::Permissions>()) {
        // Without a list the body stays empty, with no loading row.
        if (list)
            options(*list);
    } else if (panel.is<ChatPanel::Help>()) {
        layout->addWidget(new HelpCard(m_chat->commands(), holder));
    } else if (panel.is<ChatPanel::RemoteControl>()) {
        layout->addWidget(new RemoteControlCard(
            m_chat->remoteControl(), [chat = m_chat](bool on) { chat->setRemoteControl(on); }, m_opener, holder));
    } else if (const auto* terminal = std::get_if<ChatPanel::Terminal>(&v)) {
        secondary(terminal->commandLine +
                      tr(" uses Claude Code's full terminal screen, so it runs there. This conversation moves to the "
                         "terminal and carries on."),
                  12.5);
        auto* run = new ChatCardButton(tr("Run in Terminal"), holder);
        run->setProminent(true);
        // The command line is copied, since `terminal` points into a panel that may be replaced
        // before the click.
        connect(run, &QAbstractButton::clicked, this, [this, line = terminal->commandLine] {
            // Takes a share of the peer before closing, so that no member of the card is needed
            // once the panel is cleared.
            std::shared_ptr<ChatDraftPeer> chat = m_chat;
            close();
            chat->runInTerminal(line);
        });
        layout->addWidget(run, 0, Qt::AlignLeft);
    } else if (const auto* failed = std::get_if<ChatPanel::Failed>(&v)) {
        auto* row = new QHBoxLayout();
        row->addWidget(new ChatCardSymbol(QStringLiteral("exclamationmark.triangle"), 12.5,
                                          ChatCardLabel::Shade::secondary, holder),
                       0, Qt::AlignTop);
        auto* message = new ChatCardLabel(failed->message, 12.5, holder, QFont::Normal, ChatCardLabel::Shade::secondary);
        message->setWordWrap(true);
        message->setSelectable(true);
        message->setAccessibleName(failed->message);
        row->addWidget(message, 1);
        layout->addLayout(row);
    }
    ChatContext::follow(holder, [holder, layout] {
        layout->setSpacing(ChatStyle::pixels(10, ChatContext::scaleOf(holder)));
    });
    return holder;
}

// At scale 1, content 500 high asks for 320 and gives way down to 48, while content 30 high has 30
// for both.
ChatCardFrame::Scrolling ChatPanelCard::scrolling() const {
    if (!m_content)
        return {};
    const double z = ChatContext::scaleOf(this);
    // A viewport without width yet counts as one pixel wide, so the layout is asked for a valid
    // width.
    const int width = std::max(1, m_scroll->viewport()->width());
    QLayout* layout = m_content->layout();
    // Wrapped text grows taller as it gets narrower, so a layout that depends on width is measured
    // at the viewport's own.
    const int all = layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                          : m_content->sizeHint().height();
    // Short content gives a short card; only what is taller than 320
    // scrolls. At the least, a row or two.
    const int natural = std::min(all, ChatStyle::pixels(320, z));
    return {m_scroll, natural, std::min(natural, ChatStyle::pixels(48, z))};
}

// Does nothing until there is content, which lets the constructor's handlers call it early.
void ChatPanelCard::fitBody() {
    if (const Scrolling part = scrolling(); part.area)
        setScrollingHeight(m_scroll, scrollingHeight(part));
}

void ChatPanelCard::resizeEvent(QResizeEvent* event) {
    ChatCardFrame::resizeEvent(event);
    fitBody();
}

// The viewport can change width after the card's own resize is over, once the layout has run. The
// event is passed on, not consumed.
bool ChatPanelCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        fitBody();
    return ChatCardFrame::eventFilter(watched, event);
}

// The index comes from the rows as they were drawn, so it is checked against the list the chat
// gives now.
void ChatPanelCard::pick(int index) {
    if (!m_draft || !m_draft->panel())
        return;
    const std::optional<ChatPanel::List> list = m_chat->list(*m_draft->panel());
    if (!list || index < 0 || index >= list->rows.size())
        return;
    // Set first, because the key event carries no index and acts on the highlighted row.
    m_draft->setPanelHighlight(index);
    // The same action as Return on the highlighted row.
    m_draft->handle(ChatKey::enter(), *m_chat, ChatKeyTarget::Panel);
}

// Just clears the draft's panel; the card neither hides nor deletes itself here.
void ChatPanelCard::close() {
    if (m_draft)
        m_draft->setPanel(std::nullopt);
}

} // namespace kestro
