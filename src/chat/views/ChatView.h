#pragma once

#include "chat/views/ChatContext.h"
#include "chat/views/ChatSurface.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace kestro {

class ChatComposer;
class ChatComposerTextView;
class ChatDraftPeer;
class ChatMessageList;
class ChatPanelCard;
class ChatPermissionCard;
class ChatQuestionCard;
class ChatStatusStrip;
class ClaudeChat;
class ClaudeUsage;
class ComposerButton;
class ListeningRow;
class VoiceChat;

// A chat pane's conversation, kept simple: the chat's title and state, its
// messages in a column (the assistant's replies as markdown, everything else
// as text), the cards above the composer (the agent's question, its
// permission request, the open panel), and the composer, where Return sends
// the text. Each time it is shown it starts the usage refresh and, unless the
// chat has failed, the chat's agent. Given the voice, the composer's
// buttons dictate, read aloud and hold a spoken conversation; a turn that
// ends is handed to ChatVoice to be read aloud. Its colours and sizes follow
// the surface its pane gives it (the "chatSurface" property), and it holds the
// chat's context for the views inside: the scale, the chat's folder and
// `links`, what a click on a link does.
class ChatView : public QWidget {
    Q_OBJECT
public:
    ChatView(ClaudeChat& chat, ClaudeUsage& usage, QWidget* parent = nullptr, ChatContext::LinkHandler links = {},
             VoiceChat* voice = nullptr);
    ~ChatView() override;

    ClaudeChat* chat() const;
    ChatComposerTextView* composer() const { return m_composer; }
    ChatComposer* chatComposer() const { return m_composerCard; }
    ChatMessageList* messageList() const { return m_list; }
    ChatContext* context() const { return m_context; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* stateLabel() const { return m_state; }
    // The cards above the composer, each there only while its subject is.
    ChatQuestionCard* questionCard() const;
    ChatPermissionCard* permissionCard() const;
    ChatPanelCard* panelCard() const;
    ChatStatusStrip* statusStrip() const { return m_strip; }
    ComposerButton* dictateButton() const;
    ListeningRow* listeningRow() const;
    QLabel* voiceProblemLabel() const;

    // The conversation as the view shows it.
    static QString transcriptText(const ClaudeChat& chat);
    static QString stateText(const ClaudeChat& chat);

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showCards();
    void showStatusInfo();
    // The chat's title, elided to the room the header gives it.
    void showTitle();
    void applySurface();
    QColor surfaceBackground(const ChatSurface& surface) const;

    QPointer<ClaudeChat> m_chat;
    ClaudeUsage& m_usage;
    ChatContext* m_context = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_state = nullptr;
    ChatMessageList* m_list = nullptr;
    std::shared_ptr<ChatDraftPeer> m_peer;
    QWidget* m_cards = nullptr;
    QPointer<ChatQuestionCard> m_questionCard;
    QPointer<ChatPermissionCard> m_permissionCard;
    QPointer<ChatPanelCard> m_panelCard;
    ChatComposer* m_composerCard = nullptr;
    ChatComposerTextView* m_composer = nullptr;
    QPointer<VoiceChat> m_voice;
    ChatStatusStrip* m_strip = nullptr;
};

} // namespace kestro
