#include "chat/views/ChatComposer.h"

#include "chat/ChatDraft.h"
#include "chat/ChatFileIndex.h"
#include "chat/ChatVoice.h"
#include "chat/VoiceChat.h"
#include "chat/engine/ClaudeChat.h"
#include "chat/views/AttachmentChips.h"
#include "chat/views/ChatComposerTextView.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/CommandList.h"
#include "chat/views/ComposerButton.h"
#include "chat/views/ComposerField.h"
#include "chat/views/ListeningRow.h"
#include "chat/views/MentionList.h"
#include "chat/views/SendButton.h"
#include "kit/PlainToolTip.h"
#include "kit/Transitions.h"
#include "platform/Appearance.h"

#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kestro {

namespace {

constexpr double kListResponse = 0.2;

const QString kIdlePlaceholder = QStringLiteral("Ask Claude anything, or type / for commands");
const QString kWorkingPlaceholder = QStringLiteral("Add to the conversation…");

// The composer's card: a glass panel with corners of 20 × z.
class ComposerCardPanel : public QWidget {
public:
    explicit ComposerCardPanel(QWidget* parent) : QWidget(parent) { setAccessibleName(QStringLiteral("Composer")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const double z = ChatContext::scaleOf(this);
        ChatStyle::paintGlass(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ChatStyle::length(20, z), this);
    }
};

QList<ChatAttachments::Item> pathItems(const QStringList& paths) {
    QList<ChatAttachments::Item> items;
    for (const QString& path : paths)
        items.append(ChatAttachments::Item::path(path));
    return items;
}

} // namespace

ChatComposer::ChatComposer(ChatDraft& draft, ComposerChat chat, const QUuid& chatID, VoiceChat* voice,
                           QWidget* parent)
    : QWidget(parent), m_draft(&draft), m_chat(std::move(chat)), m_chatID(chatID), m_voice(voice) {
    build();
}

ChatComposer::ChatComposer(ClaudeChat& chat, VoiceChat* voice, QWidget* parent)
    : ChatComposer(ChatDraft::forChat(chat), ComposerChat::of(chat), chat.id(), voice, parent) {
    setFolder(chat.folder().isLocalFile() ? chat.folder().toLocalFile() : QString());
    // The peer acts on the chat: it must not outlive it.
    connect(&chat, &QObject::destroyed, this, [this] {
        m_chat = {};
        m_field->forgetChat();
    });
}

ChatComposer::~ChatComposer() = default;

ChatComposerTextView* ChatComposer::textView() const { return m_field->textView(); }

void ChatComposer::build() {
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_slot = new QWidget(this);
    auto* slot = new QVBoxLayout(m_slot);
    slot->setContentsMargins(0, 0, 0, 0);
    m_palette = new CommandList([this](const ChatCommand& command) { m_field->pick(command); }, m_slot);
    m_mentions = new MentionList(
        [this](const QString& path) {
            if (m_draft)
                m_draft->insertMention(path);
        },
        m_slot);
    slot->addWidget(m_palette);
    slot->addWidget(m_mentions);
    m_palette->hide();
    m_mentions->hide();
    m_slot->hide();
    layout->addWidget(m_slot);

    m_card = new ComposerCardPanel(this);
    auto* card = new QVBoxLayout(m_card);
    m_chips = new AttachmentChips(*m_draft, m_card);
    card->addWidget(m_chips);
    m_listening = new ListeningRow(QString(), m_card);
    m_listening->hide();
    card->addWidget(m_listening);
    m_field = new ComposerField(*m_draft, m_chat, m_chatID, m_voice, m_card);
    m_field->setSend([this] { send(); });
    m_field->textView()->setOnRefuse([this](const QString& why) { refuseAttachment(why); });
    card->addWidget(m_field);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    m_attach = new ComposerButton(QStringLiteral("paperclip"), QStringLiteral("Attach Files…"), false,
                                  [this] { attach(); }, m_card);
    m_mention = new ComposerButton(QStringLiteral("at"), QStringLiteral("Mention a File (@)"), false,
                                   [this] { mention(); }, m_card);
    m_problem = new QLabel(m_card);
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_problem->hide();
    m_speaker = new ComposerButton(QStringLiteral("speaker.wave.2.fill"), QStringLiteral("Stop Reading Aloud"), true,
                                   [this] {
                                       if (m_voice)
                                           m_voice->stopSpeaking();
                                   },
                                   m_card);
    m_speaker->hide();
    // The symbol's pulse while speech plays: a slow breathing of its
    // opacity, still under Reduce Motion.
    auto* opacity = new QGraphicsOpacityEffect(m_speaker);
    opacity->setOpacity(1.0);
    m_speaker->setGraphicsEffect(opacity);
    m_speakerPulse = new QVariantAnimation(m_speaker);
    m_speakerPulse->setStartValue(1.0);
    m_speakerPulse->setKeyValueAt(0.5, 0.35);
    m_speakerPulse->setEndValue(1.0);
    m_speakerPulse->setDuration(1400);
    m_speakerPulse->setLoopCount(-1);
    connect(m_speakerPulse, &QVariantAnimation::valueChanged, opacity,
            [opacity](const QVariant& value) { opacity->setOpacity(value.toDouble()); });
    m_conversation = new ComposerButton(QStringLiteral("bubble.left.and.bubble.right"),
                                        QStringLiteral("Conversation Mode: talk back and forth"), false,
                                        [this] { toggleConversationMode(); }, m_card);
    m_dictate = new ComposerButton(QStringLiteral("mic"), QStringLiteral("Dictate"), false, [this] { dictate(); },
                                   m_card);
    m_send = new SendButton(false, false, [this] { sendOrStop(); }, m_card);
    row->addWidget(m_attach);
    row->addWidget(m_mention);
    row->addWidget(m_problem, 2);
    row->addStretch(1);
    row->addWidget(m_speaker);
    row->addWidget(m_conversation);
    // The send button stands 2 × z further off than the row's spacing.
    m_sendGap = new QHBoxLayout();
    m_sendGap->setContentsMargins(0, 0, 0, 0);
    m_sendGap->addWidget(m_dictate);
    m_sendGap->addWidget(m_send);
    row->addLayout(m_sendGap);
    m_buttonRow = row;
    card->addLayout(row);
    layout->addWidget(m_card);

    // The field has matched the queries first: it is made, and connected, before.
    for (auto field : {&ChatDraft::commandChanged, &ChatDraft::commandIndexChanged, &ChatDraft::mentionChanged,
                       &ChatDraft::mentionIndexChanged})
        connect(m_draft, field, this, &ChatComposer::showLists);
    connect(m_draft, &ChatDraft::textChanged, this, &ChatComposer::showState);
    connect(m_draft, &ChatDraft::attachmentsChanged, this, &ChatComposer::showState);
    connect(m_draft, &ChatDraft::attachmentsChanged, this, [this] { refuseAttachment(QString()); });
    connect(m_field, &ComposerField::listsChanged, this, &ChatComposer::showLists);
    if (m_chat.watch)
        m_chat.watch(this, [this] { showState(); });
    if (m_voice) {
        connect(m_voice, &VoiceChat::listeningChanged, this, &ChatComposer::showVoice);
        connect(m_voice, &VoiceChat::transcriptChanged, this, &ChatComposer::showVoice);
        connect(m_voice, &VoiceChat::problemChanged, this, &ChatComposer::showVoice);
        connect(m_voice, &VoiceChat::speakingChanged, this, &ChatComposer::showVoice);
        connect(m_voice, &VoiceChat::conversationModeChanged, this, &ChatComposer::showVoice);
    }
    connect(&Appearance::shared(), &Appearance::reduceMotionChanged, this, &ChatComposer::showVoice);
    connect(&Appearance::shared(), &Appearance::changed, this, &ChatComposer::applyColors);
    ChatContext::follow(this, [this] { applyScale(); });
    showState();
    showVoice();
    showLists();
}

void ChatComposer::applyScale() {
    m_z = ChatContext::scaleOf(this);
    const double z = m_z;
    static_cast<QVBoxLayout*>(layout())->setSpacing(ChatStyle::pixels(6, z));
    auto* card = static_cast<QVBoxLayout*>(m_card->layout());
    card->setSpacing(ChatStyle::pixels(8, z));
    card->setContentsMargins(ChatStyle::pixels(14, z), ChatStyle::pixels(11, z), ChatStyle::pixels(14, z),
                             ChatStyle::pixels(8, z));
    m_buttonRow->setSpacing(ChatStyle::pixels(4, z));
    m_sendGap->setSpacing(ChatStyle::pixels(6, z));
    m_field->setFontSize(14 * z);
    m_problem->setFont(ChatStyle::font(11, z));
    m_problem->setContentsMargins(ChatStyle::pixels(4, z), 0, 0, 0);
    applyColors();
    fitButtons();
    m_card->update();
}

void ChatComposer::fitButtons() {
    const QMargins margins = m_card->layout()->contentsMargins();
    const int room = m_card->width() - margins.left() - margins.right();
    const int spacing = m_buttonRow->spacing();
    int needed = m_send->sizeHint().width();
    if (m_speaker->isVisibleTo(m_card))
        needed += m_speaker->sizeHint().width() + spacing;
    const bool listening = m_voice && m_voice->isListening();
    for (QWidget* button : {m_dictate, m_attach, m_mention, m_conversation}) {
        const int width = button->sizeHint().width() + (button == m_dictate ? m_sendGap->spacing() : spacing);
        // A dictation under way keeps its button: it is how it stops.
        const bool fits = needed + width <= room || (button == m_dictate && listening);
        if (button->isVisibleTo(m_card) != fits)
            button->setVisible(fits);
        if (fits)
            needed += width;
    }
}

void ChatComposer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitButtons();
}

void ChatComposer::applyColors() {
    QPalette text = m_field->textView()->palette();
    text.setColor(QPalette::Text, ChatStyle::primary(this));
    text.setColor(QPalette::PlaceholderText, ChatStyle::readableOnGlass(ChatStyle::tertiary(this), this));
    m_field->textView()->setPalette(text);
    QPalette ink = m_problem->palette();
    ink.setColor(QPalette::WindowText, ChatStyle::readableOnGlass(ChatStyle::secondary(this), this));
    m_problem->setPalette(ink);
}

QString ChatComposer::placeholder() const { return m_field->textView()->placeholderText(); }

void ChatComposer::setFolder(const QString& folder) {
    m_folder = folder;
    if (folder.isEmpty()) {
        m_field->setFiles({});
        return;
    }
    ChatFileIndex::files(folder, this, [this, folder](const QStringList& files) {
        // A list that arrives for a folder the chat has left is dropped.
        if (folder == m_folder)
            m_field->setFiles(files);
    });
}

void ChatComposer::showLists() {
    if (!m_draft)
        return;
    const bool palette = m_field->paletteShown();
    const bool mentions = !palette && m_field->mentionShown();
    if (palette)
        m_palette->setMatches(m_field->commands(), m_draft->commandIndex());
    if (mentions)
        m_mentions->setMatches(m_field->matches(), m_draft->mentionIndex());
    const auto showOne = [this](QWidget* list, bool shown) {
        if (list->isVisibleTo(this) == shown)
            return;
        if (!shown && isVisible())
            Transitions::leave(list, QPoint(0, ChatStyle::pixels(8, m_z)), kListResponse);
        list->setVisible(shown);
        if (shown && isVisible())
            Transitions::enter(list, 0.96, kListResponse);
    };
    showOne(m_palette, palette);
    showOne(m_mentions, mentions);
    m_slot->setVisible(palette || mentions);
}

void ChatComposer::showState() {
    if (!m_draft)
        return;
    const bool working = m_chat.isWorking && m_chat.isWorking();
    const QString placeholder = working ? kWorkingPlaceholder : kIdlePlaceholder;
    if (m_field->textView()->placeholderText() != placeholder) {
        m_field->textView()->setPlaceholderText(placeholder);
        // The field repaints for the placeholder only when it comes or
        // goes, not when its words change while it shows.
        m_field->textView()->viewport()->update();
    }
    m_send->setState(working, m_draft->canSend());
    m_chips->setVisible(!m_draft->attachments().isEmpty());
}

void ChatComposer::showVoice() {
    const bool listening = m_voice && m_voice->isListening();
    m_dictate->setSymbol(listening ? QStringLiteral("mic.fill") : QStringLiteral("mic"));
    m_dictate->setHelp(listening ? QStringLiteral("Stop Dictation") : QStringLiteral("Dictate"));
    m_dictate->setTinted(listening);
    m_listening->setTranscript(listening ? m_voice->transcript() : QString());
    if (m_listening->isVisibleTo(this) != listening) {
        m_listening->setVisible(listening);
        if (listening && isVisible())
            Transitions::enter(m_listening, 1.0, kListResponse);
    }

    QString problem = m_voice ? m_voice->problem().value_or(QString()) : QString();
    if (problem.isEmpty())
        problem = m_attachProblem;
    m_problem->setText(problem);
    setPlainToolTip(m_problem, problem);
    m_problem->setAccessibleName(problem);
    m_problem->setVisible(!problem.isEmpty());

    const bool speaking = m_voice && m_voice->isSpeaking();
    m_speaker->setVisible(speaking);
    const bool pulse = speaking && !Appearance::shared().reduceMotion();
    if (pulse && m_speakerPulse->state() != QAbstractAnimation::Running)
        m_speakerPulse->start();
    if (!pulse) {
        m_speakerPulse->stop();
        static_cast<QGraphicsOpacityEffect*>(m_speaker->graphicsEffect())->setOpacity(1.0);
    }
    fitButtons();

    const bool conversation = m_voice && m_voice->conversationMode();
    m_conversation->setSymbol(conversation ? QStringLiteral("bubble.left.and.bubble.right.fill")
                                           : QStringLiteral("bubble.left.and.bubble.right"));
    m_conversation->setHelp(conversation
                                ? QStringLiteral("Conversation Mode On: replies are read aloud, then Kestro listens")
                                : QStringLiteral("Conversation Mode: talk back and forth"));
    m_conversation->setTinted(conversation);
}

void ChatComposer::refuseAttachment(const QString& why) {
    if (m_attachProblem == why)
        return;
    m_attachProblem = why;
    showVoice();
}

void ChatComposer::attach() {
    if (!m_choose || !m_draft)
        return;
    const QStringList chosen = m_choose(m_folder);
    QPointer<ChatDraft> draft = m_draft;
    ChatAttachments::load(pathItems(chosen), this, [draft](QList<ChatAttachment> made) {
        if (draft)
            draft->attach(made);
    });
}

void ChatComposer::mention() {
    ChatComposerTextView* text = m_field->textView();
    if (text->window())
        text->setFocus(Qt::OtherFocusReason);
    QTextCursor cursor = text->textCursor();
    cursor.insertText(QStringLiteral("@"));
    text->setTextCursor(cursor);
}

void ChatComposer::toggleConversationMode() {
    if (!m_voice)
        return;
    const bool on = !m_voice->conversationMode();
    m_voice->setConversationMode(on);
    if (!on)
        m_voice->stopSpeaking();
}

void ChatComposer::dictate() {
    if (!m_voice || !m_draft)
        return;
    if (m_voice->isListening())
        return m_voice->finish();
    QPointer<ChatDraft> draft = m_draft;
    if (ChatVoice::voice() && m_chat.peer) {
        // The voice bridge appends what was heard and, in a spoken
        // conversation, sends it at once.
        std::weak_ptr<ChatDraftPeer> peer = m_chat.peer;
        ChatVoice::listen(*m_draft, [draft, peer] {
            if (auto chat = peer.lock(); chat && draft)
                draft->send(*chat);
        });
        return;
    }
    m_voice->startListening([draft](const QString& heard) {
        if (draft)
            draft->append(heard);
    });
}

void ChatComposer::send() {
    if (!m_draft)
        return;
    refuseAttachment(QString());
    if (m_chat.peer)
        m_draft->send(*m_chat.peer);
    if (m_didSend)
        m_didSend();
}

void ChatComposer::sendOrStop() {
    if (!m_draft)
        return;
    const bool working = m_chat.isWorking && m_chat.isWorking();
    if (working && !m_draft->canSend()) {
        if (m_chat.interrupt)
            m_chat.interrupt();
        return;
    }
    send();
}

void ChatComposer::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The pane's scheme came down: text and placeholder follow it.
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

void ChatComposer::dragEnterEvent(QDragEnterEvent* event) {
    if (!ChatComposerTextView::offerCopy(*event))
        QWidget::dragEnterEvent(event);
}

void ChatComposer::dragMoveEvent(QDragMoveEvent* event) {
    if (!ChatComposerTextView::offerCopy(*event))
        QWidget::dragMoveEvent(event);
}

void ChatComposer::dropEvent(QDropEvent* event) {
    QPointer<ChatDraft> draft = m_draft;
    if (event->mimeData())
        ChatAttachments::load(
            ChatAttachments::items(*event->mimeData()), this,
            [draft](QList<ChatAttachment> made) {
                if (draft)
                    draft->attach(made);
            },
            [this](const QString& why) { refuseAttachment(why); });
    // Taken, whatever it held.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

} // namespace kestro
