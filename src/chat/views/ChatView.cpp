#include "chat/views/ChatView.h"

#include "attention/ClaudeUsage.h"
#include "chat/ChatDraft.h"
#include "chat/ChatReply.h"
#include "chat/ChatVoice.h"
#include "chat/VoiceChat.h"
#include "chat/views/ChatComposer.h"
#include "chat/views/ChatComposerTextView.h"
#include "chat/views/ChatPanelCard.h"
#include "chat/views/ChatPermissionCard.h"
#include "chat/views/ChatQuestionCard.h"
#include "chat/views/ChatScrollFollowing.h"
#include "chat/views/ChatStatusStrip.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/JumpToBottom.h"
#include "kit/Bind.h"
#include "kit/Shades.h"
#include "kit/Transitions.h"
#include "kit/WindowAppearance.h"
#include "platform/Opener.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <utility>

namespace kestro {

namespace {

// How long a streamed reply's pieces wait to show together: a frame.
constexpr int kFrameMs = 16;
// The column under the transcript.
constexpr double kLowerColumnWidth = 780;
constexpr double kLowerColumnSpacing = 8;
constexpr double kLowerColumnSides = 16;
constexpr double kLowerColumnBelow = 10;
// The least the transcript keeps when the cards above the composer need
// the room (unless even their least needs it).
constexpr double kTranscriptLeast = 40;
// The jump button's distance from the transcript's bottom edge.
constexpr double kJumpAbove = 10;
// The cards come and go on these springs: a question or a permission
// request as the agent asks, a panel as a command opens it.
constexpr double kRequestCardResponse = 0.25;
constexpr double kPanelCardResponse = 0.22;

// A card slides in from below its place, fading in.
void slideCardIn(QWidget* card, double response) {
    card->show();
    Transitions::arrive(card, QPoint(0, std::max(card->sizeHint().height(), 1)), response);
}

} // namespace

ClaudeChat* ChatView::chat() const { return m_chat; }
ChatQuestionCard* ChatView::questionCard() const { return m_questionCard; }
ChatPermissionCard* ChatView::permissionCard() const { return m_permissionCard; }
ChatPanelCard* ChatView::panelCard() const { return m_panelCard; }

ChatMessageList::Trailing ChatView::trailingRow(const QList<ChatMessage>& messages, const ClaudeChat::State& state) {
    using Kind = ChatMessageList::Trailing::Kind;
    if (const auto* failed = std::get_if<ClaudeChat::State::Failed>(&state.value)) {
        // An API error reaches the transcript as the reply's text too: it
        // shows once.
        if (!messages.isEmpty() && messages.last().role == ChatMessage::Role::assistant) {
            QStringList texts;
            for (const ChatBlock& block : messages.last().blocks)
                if (const auto* text = block.as<ChatBlock::Text>())
                    texts.append(text->text);
            if (texts.join(u'\n').trimmed() == failed->message.trimmed())
                return {};
        }
        return {Kind::failure, failed->message};
    }
    const bool starting = state.is<ClaudeChat::State::Starting>();
    if ((starting || state.is<ClaudeChat::State::Working>()) && ChatReply::awaitsFirstWords(messages))
        return {Kind::working, starting ? QStringLiteral("Starting Claude…") : QStringLiteral("Thinking…")};
    return {};
}

ChatView::~ChatView() {
    // The question's keys come back with the view that shows it whole.
    if (m_chat)
        ChatDraft::forChat(*m_chat).setQuestionFolded(false);
}

ChatView::ChatView(ClaudeChat& chat, ClaudeUsage& usage, QWidget* parent, ChatContext::LinkHandler links,
                   VoiceChat* voice)
    : QWidget(parent), m_chat(&chat), m_usage(usage), m_voice(voice) {
    setAccessibleName(QStringLiteral("Chat"));
    m_context = ChatContext::install(this);
    m_context->setFolder(chat.folder().isLocalFile() ? chat.folder().toLocalFile() : QString());
    m_context->setLinkHandler(std::move(links));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The transcript, with the jump button over its bottom edge.
    m_transcriptArea = new QWidget(this);
    auto* transcriptLayout = new QVBoxLayout(m_transcriptArea);
    transcriptLayout->setContentsMargins(0, 0, 0, 0);
    m_list = new ChatMessageList(Opener::standard(), m_transcriptArea);
    transcriptLayout->addWidget(m_list);
    m_following = new ChatScrollFollowing(m_list);
    m_jump = new JumpToBottom(m_transcriptArea);
    m_transcriptArea->installEventFilter(this);
    // The transcript gives way to the cards as far as they need (fitCards),
    // down to nothing, whatever its scroll bars would like.
    m_transcriptArea->setMinimumHeight(1);
    layout->addWidget(m_transcriptArea, 1);
    connect(m_jump, &QAbstractButton::clicked, m_following, &ChatScrollFollowing::jumpToBottom);
    connect(m_following, &ChatScrollFollowing::followsBottomChanged, this, &ChatView::showJumpButton);

    for (auto changed : {&ClaudeChat::stateChanged, &ClaudeChat::remoteControlChanged})
        connect(&chat, changed, this, &ChatView::showStatus);
    for (auto changed : {&ClaudeUsage::planChanged, &ClaudeUsage::sessionChanged})
        connect(&usage, changed, this, &ChatView::showStatus);
    bind(&chat, &ClaudeChat::isLoadingHistoryChanged, m_list,
         [this](ClaudeChat& c) { m_list->setLoadingHistory(c.isLoadingHistory()); });
    m_frame.setSingleShot(true);
    m_frame.setInterval(kFrameMs);
    connect(&m_frame, &QTimer::timeout, this, &ChatView::showTranscriptChange);
    connect(&chat, &ClaudeChat::transcriptChanged, this, &ChatView::transcriptChanged);
    m_list->setMessages(chat.transcript().messages);
    m_following->messagesChanged(chat.transcript().messages);
    showTrailing();
    showStatus();

    // The column under the transcript: the cards, the composer, the strip.
    m_column = new QWidget(this);
    m_columnLayout = new QVBoxLayout(m_column);
    layout->addWidget(m_column);
    // What changes in the column may change the room the cards have.
    m_column->installEventFilter(this);

    m_peer = std::shared_ptr<ChatDraftPeer>(ChatDraft::peer(chat));
    // The cards act on the chat through the peer: they go with it.
    connect(&chat, &QObject::destroyed, this, [this] {
        for (QWidget* card : std::initializer_list<QWidget*>{m_questionCard, m_permissionCard, m_panelCard})
            delete card;
    });
    m_composerCard = new ChatComposer(chat, m_voice, m_column);
    m_composer = m_composerCard->textView();
    m_columnLayout->addWidget(m_composerCard);
    // What was sent, and the reply to it, show at the bottom.
    m_composerCard->setDidSend([this] { m_following->didSend(); });
    m_strip = new ChatStatusStrip(chat, ChatStatusInfo(chat, usage), m_column);
    m_columnLayout->addWidget(m_strip);

    connect(&chat, &ClaudeChat::stateChanged, this,
            [this, working = chat.state().is<ClaudeChat::State::Working>()]() mutable {
                showTrailing();
                // A turn that ends is read aloud in a spoken conversation.
                const bool wasWorking = std::exchange(working, m_chat->state().is<ClaudeChat::State::Working>());
                if (wasWorking && m_chat->state().is<ClaudeChat::State::Idle>())
                    ChatVoice::replyFinished(*m_chat, ChatDraft::forChat(*m_chat));
            });
    connect(&chat, &ClaudeChat::pendingPermissionChanged, this, &ChatView::showCards);
    connect(&chat, &ClaudeChat::pendingQuestionChanged, this, &ChatView::showCards);
    connect(&ChatDraft::forChat(chat), &ChatDraft::panelChanged, this, &ChatView::showCards);
    const auto refreshPanel = [this] {
        if (m_panelCard)
            m_panelCard->refresh();
    };
    for (auto changed : {&ClaudeChat::modelsChanged, &ClaudeChat::chosenModelChanged, &ClaudeChat::remoteControlChanged,
                         &ClaudeChat::commandsChanged})
        connect(&chat, changed, this, refreshPanel);
    connect(&chat, &ClaudeChat::transcriptChanged, this, refreshPanel);
    connect(&Zoom::shared(), &Zoom::didChange, this, [this] { applySurface(); });
    showCards();
    applySurface();
    WindowAppearance::follow(this, [this](bool) { applySurface(); });
}

void ChatView::transcriptChanged(const ChatTranscriptChange& change) {
    m_pendingChange.merge(change);
    // The agent hands a streamed reply over in many small pieces, often
    // several a frame: showing each would lay out and copy the reply so far
    // every time. Only pieces of the reply that streams wait.
    const bool inPlace = !change.reset && !change.status && change.prepended == 0 && change.appended.isEmpty() &&
                         change.removed.isEmpty();
    if (inPlace && m_chat && m_chat->transcript().streamingID) {
        if (!m_frame.isActive())
            m_frame.start();
        return;
    }
    showTranscriptChange();
}

void ChatView::showTranscriptChange() {
    m_frame.stop();
    const ChatTranscriptChange change = std::exchange(m_pendingChange, {});
    if (!m_chat)
        return;
    const QList<ChatMessage>& messages = m_chat->transcript().messages;
    m_list->setMessages(messages, change);
    showTrailing();
    m_following->messagesChanged(messages);
    if (change.status || change.reset)
        showStatus();
    showJumpButton();
}

void ChatView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_usage.start();
    if (m_chat && !m_chat->state().is<ClaudeChat::State::Failed>())
        m_chat->launchIfNeeded(false);
}

void ChatView::showStatus() {
    if (!m_chat)
        return;
    // One status for the banner and the strip.
    const ChatStatusInfo status(*m_chat, m_usage);
    m_list->setStatus(status);
    if (m_strip)
        m_strip->setStatus(status);
}

void ChatView::showTrailing() {
    if (m_chat)
        m_list->setTrailing(trailingRow(m_chat->transcript().messages, m_chat->state()));
}

void ChatView::showJumpButton() {
    m_jump->setShown(!m_following->followsBottom() && !m_list->messages().isEmpty());
    placeJumpButton();
}

void ChatView::placeJumpButton() {
    const int above = ChatStyle::pixels(kJumpAbove, m_context->scale());
    m_jump->move((m_transcriptArea->width() - m_jump->width()) / 2,
                 m_transcriptArea->height() - m_jump->height() - above);
}

void ChatView::placeColumn() {
    // At most 780 × z wide, centred, at least 16 × z from either side.
    const double z = m_context->scale();
    const int column = ChatStyle::pixels(kLowerColumnWidth, z);
    const int side = std::max(ChatStyle::pixels(kLowerColumnSides, z), (width() - column) / 2);
    m_columnLayout->setContentsMargins(side, 0, side, ChatStyle::pixels(kLowerColumnBelow, z));
    m_columnLayout->setSpacing(ChatStyle::pixels(kLowerColumnSpacing, z));
}

void ChatView::showCards() {
    if (!m_chat)
        return;
    ChatDraft& draft = ChatDraft::forChat(*m_chat);
    const auto focusComposer = [composer = QPointer(m_composer)] {
        if (composer)
            composer->setFocus(Qt::OtherFocusReason);
    };
    // A card that goes slides out below while it fades; it is hidden first
    // (giving the focus back to the composer if it held it) and deleted once
    // its own events are done.
    const auto drop = [](QWidget* card, double response) {
        if (!card)
            return;
        Transitions::leave(card, QPoint(0, card->height()), response);
        card->hide();
        card->deleteLater();
    };
    // The question first, then the permission, then the open panel. A new
    // question or request replaces its card.
    if (const std::optional<ChatQuestion> question = m_chat->pendingQuestion()) {
        ChatQuestionFlow& flow = draft.flow(*question);
        if (!m_questionCard || m_questionCard->flow() != &flow) {
            drop(m_questionCard, kRequestCardResponse);
            m_questionCard = new ChatQuestionCard(flow, m_peer, draft, focusComposer, m_column);
            m_questionCard->installEventFilter(this);
            m_columnLayout->insertWidget(0, m_questionCard);
            slideCardIn(m_questionCard, kRequestCardResponse);
        }
    } else {
        drop(m_questionCard, kRequestCardResponse);
        m_questionCard = nullptr;
    }
    if (const std::optional<ChatPermission> permission = m_chat->pendingPermission()) {
        if (!m_permissionCard || m_permissionCard->permission().id != permission->id) {
            drop(m_permissionCard, kRequestCardResponse);
            m_permissionCard = new ChatPermissionCard(*permission, m_peer, draft, focusComposer, m_column);
            m_permissionCard->installEventFilter(this);
            m_columnLayout->insertWidget(m_questionCard ? 1 : 0, m_permissionCard);
            slideCardIn(m_permissionCard, kRequestCardResponse);
        }
    } else {
        drop(m_permissionCard, kRequestCardResponse);
        m_permissionCard = nullptr;
    }
    if (draft.panel()) {
        if (!m_panelCard) {
            m_panelCard = new ChatPanelCard(m_peer, draft, Opener::standard(), focusComposer, m_column);
            m_panelCard->installEventFilter(this);
            m_columnLayout->insertWidget(m_columnLayout->indexOf(m_composerCard), m_panelCard);
            slideCardIn(m_panelCard, kPanelCardResponse);
        }
    } else {
        drop(m_panelCard, kPanelCardResponse);
        m_panelCard = nullptr;
    }
    fitCards();
}

void ChatView::fitCards() {
    m_fitQueued = false;
    QList<ChatCardFrame*> cards;
    for (ChatCardFrame* card : std::initializer_list<ChatCardFrame*>{m_questionCard, m_permissionCard, m_panelCard})
        if (card && card->isVisibleTo(this))
            cards.append(card);
    const auto foldQuestion = [this](bool folded) {
        if (m_questionCard)
            m_questionCard->setFolded(folded);
        if (m_chat)
            ChatDraft::forChat(*m_chat).setQuestionFolded(folded && m_questionCard);
    };
    if (cards.isEmpty()) {
        foldQuestion(false);
        return;
    }
    // The room: the view's height less the transcript's least, the
    // composer, the strip and the column's margins and spacing.
    const double z = m_context->scale();
    const QMargins margins = m_columnLayout->contentsMargins();
    const int width = std::max(1, m_column->width() - margins.left() - margins.right());
    const auto heightOf = [width](QWidget* w) {
        const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
        return std::max(h, w->minimumSizeHint().height());
    };
    int room = height() - ChatStyle::pixels(kTranscriptLeast, z) - margins.top() - margins.bottom() -
               heightOf(m_composerCard) - heightOf(m_strip) - m_columnLayout->spacing() * int(cards.size() + 1);
    QList<int> natural, least;
    for (ChatCardFrame* card : cards) {
        natural.append(card->naturalHeight());
        least.append(std::min(card->leastHeight(), natural.last()));
    }
    // Where the cards do not fit even at their least, the question folds
    // to its header: the keys reach the panel and the permission first, so
    // the one they answer keeps its rows in sight, and the question opens
    // again once there is room.
    const qsizetype question = cards.indexOf(m_questionCard);
    const bool fold =
        question >= 0 && cards.size() > 1 && std::accumulate(least.begin(), least.end(), 0) > room;
    foldQuestion(fold);
    if (fold)
        natural[question] = least[question] = m_questionCard->foldedHeight();
    const int allNatural = std::accumulate(natural.begin(), natural.end(), 0);
    const int allLeast = std::accumulate(least.begin(), least.end(), 0);
    // Where even that is too much, the transcript gives its least too:
    // what waits for the user comes first.
    if (allLeast > room)
        room = std::min(allLeast, room + ChatStyle::pixels(kTranscriptLeast, z));
    for (qsizetype i = 0; i < cards.size(); ++i) {
        int most = 0;
        if (allNatural <= room)
            // Each may take what the others leave.
            most = room - (allNatural - natural[i]);
        else if (room >= allLeast)
            // Each gives way in proportion to what it would scroll.
            most = least[i] + int(qint64(room - allLeast) * (natural[i] - least[i]) / std::max(1, allNatural - allLeast));
        else if (fold && i == question)
            most = least[i];
        else {
            // No room for even that: each gives way in proportion to its
            // least (a folded question keeps its line), its rows scrolling
            // in what is left.
            const int kept = fold ? least[question] : 0;
            most = int(qint64(std::max(0, room - kept)) * least[i] / std::max(1, allLeast - kept));
        }
        cards[i]->setMostHeight(most);
    }
}

void ChatView::applySurface() {
    // The chat's scale: the zoom level of the surface's area (the editor's
    // without a surface) times the surface's own factor.
    const std::optional<ChatSurface> given = ChatSurface::of(this);
    const ChatSurface surface = given.value_or(ChatSurface{{}, Zoom::Area::editor, 1.0});
    m_context->setScale(Zoom::shared().level(surface.zoom) * surface.scale);
    // Only the background is the view's own, in the pane's scheme; text,
    // placeholder and controls follow that scheme too.
    const QColor background =
        given ? surfaceBackground(surface) : Shades::textBackground(parentWidget() ? parentWidget() : this);
    if (background != palette().color(QPalette::Window)) {
        QPalette p;
        p.setColor(QPalette::Window, background);
        p.setColor(QPalette::Base, background);
        setPalette(p);
    }
    // An opaque background hides whatever lies behind the view: the pane
    // and the console under it are not painted again with every frame.
    setAttribute(Qt::WA_OpaquePaintEvent, background.alpha() == 255);
    placeColumn();
    placeJumpButton();
    fitCards();
    update();
}

void ChatView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The pane's scheme may change after the surface was applied (a window
    // turning dark repaints the pane after this view heard of it): the
    // background follows.
    if (event->type() == QEvent::PaletteChange) {
        if (const std::optional<ChatSurface> surface = ChatSurface::of(this);
            surface && surfaceBackground(*surface) != palette().color(QPalette::Window))
            applySurface();
    }
}

QColor ChatView::surfaceBackground(const ChatSurface& surface) const {
    // In the pane's scheme, which the pane's palette carries.
    return ChatStyle::resolve(surface.background, parentWidget() ? parentWidget() : this);
}

bool ChatView::event(QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == ChatSurface::kProperty)
        applySurface();
    return QWidget::event(event);
}

ComposerButton* ChatView::dictateButton() const { return m_composerCard->dictateButton(); }

ListeningRow* ChatView::listeningRow() const { return m_composerCard->listeningRow(); }

QLabel* ChatView::voiceProblemLabel() const { return m_composerCard->voiceProblemLabel(); }

bool ChatView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_transcriptArea && event->type() == QEvent::Resize)
        placeJumpButton();
    // A card, the composer or the strip changed its size or what it needs:
    // the cards are fitted again once the changes of this turn are in.
    const bool card = watched == m_questionCard || watched == m_permissionCard || watched == m_panelCard;
    if (!m_fitQueued && ((event->type() == QEvent::LayoutRequest && (card || watched == m_column)) ||
                         (event->type() == QEvent::Resize && card))) {
        m_fitQueued = true;
        QMetaObject::invokeMethod(this, &ChatView::fitCards, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void ChatView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeColumn();
    fitCards();
}

void ChatView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}

} // namespace kestro
