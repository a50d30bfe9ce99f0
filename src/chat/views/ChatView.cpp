#include "chat/views/ChatView.h"

#include "attention/ClaudeUsage.h"
#include "chat/ChatDraft.h"
#include "chat/ChatVoice.h"
#include "chat/VoiceChat.h"
#include "chat/engine/ClaudeChat.h"
#include "chat/views/ChatComposer.h"
#include "chat/views/ChatComposerTextView.h"
#include "chat/views/ChatMessageList.h"
#include "chat/views/ChatPanelCard.h"
#include "chat/views/ChatPermissionCard.h"
#include "chat/views/ChatQuestionCard.h"
#include "chat/views/ChatStatusStrip.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/ChatTranscriptColumn.h"
#include "chat/views/ComposerButton.h"
#include "chat/views/ListeningRow.h"
#include "kit/Bind.h"
#include "kit/FontSize.h"
#include "kit/WindowAppearance.h"
#include "platform/Opener.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace kestro {

namespace {

constexpr double kTextSize = 13;
constexpr int kPadding = 10;

QLabel* plainLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

ClaudeChat* ChatView::chat() const { return m_chat; }
ChatQuestionCard* ChatView::questionCard() const { return m_questionCard; }
ChatPermissionCard* ChatView::permissionCard() const { return m_permissionCard; }
ChatPanelCard* ChatView::panelCard() const { return m_panelCard; }

QString ChatView::transcriptText(const ClaudeChat& chat) {
    QStringList parts;
    for (const ChatMessage& message : chat.transcript().messages) {
        QStringList blocks;
        for (const ChatBlock& block : message.blocks)
            if (const QString text = ChatTranscriptColumn::blockText(block); !text.isEmpty())
                blocks.append(text);
        if (!blocks.isEmpty())
            parts.append(ChatTranscriptColumn::roleName(message.role) + QStringLiteral(": ") +
                         blocks.join(QLatin1Char('\n')));
    }
    return parts.join(QStringLiteral("\n\n"));
}

QString ChatView::stateText(const ClaudeChat& chat) {
    const ClaudeChat::State& state = chat.state();
    if (const auto* failed = std::get_if<ClaudeChat::State::Failed>(&state.value))
        return failed->message;
    if (state.is<ClaudeChat::State::Starting>())
        return QStringLiteral("Starting…");
    if (state.is<ClaudeChat::State::Working>())
        return QStringLiteral("Working…");
    if (state.is<ClaudeChat::State::Waiting>())
        return QStringLiteral("Waiting for you");
    return QStringLiteral("Ready");
}

ChatView::~ChatView() = default;

ChatView::ChatView(ClaudeChat& chat, ClaudeUsage& usage, QWidget* parent, ChatContext::LinkHandler links,
                   VoiceChat* voice)
    : QWidget(parent), m_chat(&chat), m_usage(usage), m_voice(voice) {
    setAccessibleName(QStringLiteral("Chat"));
    m_context = ChatContext::install(this);
    m_context->setFolder(chat.folder().isLocalFile() ? chat.folder().toLocalFile() : QString());
    m_context->setLinkHandler(std::move(links));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding / 2, kPadding, kPadding);
    layout->setSpacing(6);

    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    m_title = plainLabel(header);
    m_title->setAccessibleName(QStringLiteral("Chat title"));
    m_state = plainLabel(header);
    m_state->setAccessibleName(QStringLiteral("Chat state"));
    m_state->setWordWrap(true);
    // The title takes the room the state leaves and elides in it: a long
    // title must not widen the pane.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->installEventFilter(this);
    headerLayout->addWidget(m_title, 1);
    headerLayout->addWidget(m_state);
    layout->addWidget(header);

    // The banner and the messages; the list keeps the newest in view while
    // it is at the bottom.
    m_list = new ChatMessageList(Opener::standard(), this);
    layout->addWidget(m_list, 1);
    const auto showStatus = [this](auto&) { showStatusInfo(); };
    bind(&chat, &ClaudeChat::stateChanged, m_list, showStatus);
    bind(&chat, &ClaudeChat::remoteControlChanged, m_list, showStatus);
    bind(&usage, &ClaudeUsage::planChanged, m_list, showStatus);
    bind(&usage, &ClaudeUsage::sessionChanged, m_list, showStatus);
    bind(&chat, &ClaudeChat::isLoadingHistoryChanged, m_list,
         [this](ClaudeChat& c) { m_list->setLoadingHistory(c.isLoadingHistory()); });
    connect(&chat, &ClaudeChat::transcriptChanged, m_list, [this](const ChatTranscriptChange& change) {
        if (!m_chat)
            return;
        m_list->setMessages(m_chat->transcript().messages, change);
        if (change.status || change.reset)
            showStatusInfo();
    });
    m_list->setMessages(chat.transcript().messages);

    m_peer = std::shared_ptr<ChatDraftPeer>(ChatDraft::peer(chat));
    // The cards act on the chat through the peer: they go with it.
    connect(&chat, &QObject::destroyed, this, [this] {
        for (QWidget* card : std::initializer_list<QWidget*>{m_questionCard, m_permissionCard, m_panelCard})
            delete card;
    });
    m_cards = new QWidget(this);
    m_cards->setAccessibleName(QStringLiteral("Cards"));
    auto* cardsLayout = new QVBoxLayout(m_cards);
    cardsLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_cards);

    m_composerCard = new ChatComposer(chat, m_voice, this);
    m_composer = m_composerCard->textView();
    layout->addWidget(m_composerCard);
    // What was sent, and the reply to it, show at the bottom.
    m_composerCard->setDidSend([this] { m_list->scrollToBottom(); });
    m_strip = new ChatStatusStrip(chat, ChatStatusInfo(chat, usage), this);
    layout->addWidget(m_strip);

    connect(&chat, &ClaudeChat::titleChanged, this, &ChatView::showTitle);
    connect(&chat, &ClaudeChat::stateChanged, this,
            [this, working = chat.state().is<ClaudeChat::State::Working>()]() mutable {
                m_state->setText(stateText(*m_chat));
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
    showTitle();
    m_state->setText(stateText(chat));
    showCards();
    WindowAppearance::follow(this, [this](bool) { applySurface(); });
}

void ChatView::showStatusInfo() {
    if (!m_chat)
        return;
    // One status for the banner and the strip.
    const ChatStatusInfo status(*m_chat, m_usage);
    m_list->setStatus(status);
    if (m_strip)
        m_strip->setStatus(status);
}

void ChatView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_usage.start();
    if (m_chat && !m_chat->state().is<ClaudeChat::State::Failed>())
        m_chat->launchIfNeeded(false);
}

void ChatView::showCards() {
    if (!m_chat)
        return;
    ChatDraft& draft = ChatDraft::forChat(*m_chat);
    auto* cards = static_cast<QVBoxLayout*>(m_cards->layout());
    const auto focusComposer = [composer = QPointer(m_composer)] {
        if (composer)
            composer->setFocus(Qt::OtherFocusReason);
    };
    // A card that goes is hidden first (giving the focus back to the
    // composer if it held it) and deleted once its own events are done.
    const auto drop = [](QWidget* card) {
        if (!card)
            return;
        card->hide();
        card->deleteLater();
    };
    // The question first, then the permission, then the open panel.
    if (const std::optional<ChatQuestion> question = m_chat->pendingQuestion()) {
        ChatQuestionFlow& flow = draft.flow(*question);
        if (!m_questionCard || m_questionCard->flow() != &flow) {
            drop(m_questionCard);
            m_questionCard = new ChatQuestionCard(flow, m_peer, draft, focusComposer, m_cards);
            cards->insertWidget(0, m_questionCard);
        }
    } else {
        drop(m_questionCard);
        m_questionCard = nullptr;
    }
    if (const std::optional<ChatPermission> permission = m_chat->pendingPermission()) {
        if (!m_permissionCard || m_permissionCard->permission().id != permission->id) {
            drop(m_permissionCard);
            m_permissionCard = new ChatPermissionCard(*permission, m_peer, draft, focusComposer, m_cards);
            cards->insertWidget(m_questionCard ? 1 : 0, m_permissionCard);
        }
    } else {
        drop(m_permissionCard);
        m_permissionCard = nullptr;
    }
    if (draft.panel()) {
        if (!m_panelCard) {
            m_panelCard = new ChatPanelCard(m_peer, draft, Opener::standard(), focusComposer, m_cards);
            cards->addWidget(m_panelCard);
        }
    } else {
        drop(m_panelCard);
        m_panelCard = nullptr;
    }
    m_cards->setVisible(m_questionCard || m_permissionCard || m_panelCard);
}

void ChatView::applySurface() {
    // The chat's scale: the zoom level of the surface's area (the editor's
    // without a surface) times the surface's own factor.
    const std::optional<ChatSurface> given = ChatSurface::of(this);
    const ChatSurface surface = given.value_or(ChatSurface{{}, Zoom::Area::editor, 1.0});
    const double z = Zoom::shared().level(surface.zoom) * surface.scale;
    m_context->setScale(z);
    const double size = kTextSize * z;
    for (QWidget* w : {static_cast<QWidget*>(m_state)})
        w->setFont(FontSize::sized(font(), size));
    QFont title = FontSize::sized(font(), size);
    title.setWeight(QFont::DemiBold);
    m_title->setFont(title);
    if (ChatSurface::of(this)) {
        // Only the background is the view's own, in the pane's scheme;
        // text, placeholder and controls follow that scheme too.
        const QColor background = surfaceBackground(surface);
        QPalette p;
        p.setColor(QPalette::Window, background);
        p.setColor(QPalette::Base, background);
        setPalette(p);
    }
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

void ChatView::showTitle() {
    if (!m_chat)
        return;
    const QString title = m_chat->title();
    m_title->setToolTip(title);
    m_title->setText(m_title->fontMetrics().elidedText(title, Qt::ElideRight, m_title->width()));
}

ComposerButton* ChatView::dictateButton() const { return m_composerCard->dictateButton(); }

ListeningRow* ChatView::listeningRow() const { return m_composerCard->listeningRow(); }

QLabel* ChatView::voiceProblemLabel() const { return m_composerCard->voiceProblemLabel(); }

bool ChatView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_title && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        showTitle();
    return QWidget::eventFilter(watched, event);
}

void ChatView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}

} // namespace kestro
