#pragma once

#include "chat/engine/ClaudeChat.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatMessageList.h"
#include "chat/views/ChatSurface.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace kestro {

class ChatComposer;
class ChatComposerTextView;
class ChatDraftPeer;
class ChatPanelCard;
class ChatPermissionCard;
class ChatQuestionCard;
class ChatScrollFollowing;
class ChatStatusStrip;
class ClaudeUsage;
class ComposerButton;
class JumpToBottom;
class ListeningRow;
class VoiceChat;

// The whole surface of a chat pane. From top to bottom: the transcript (the
// banner, the messages, the row that tells the agent is starting or
// thinking, or the failure), with the button that jumps to the newest
// output floating over its bottom edge while that is out of view; then a
// column at most 780 × z wide of the agent's question, its permission
// request and the open panel (each sliding in from below while it waits),
// the composer and the status strip.
//
// Its scale z is the zoom level of the surface's area times the surface's
// own factor (the editor area and 1 without a surface); the background is
// the surface's, else the text background. The view holds the chat's
// context for everything inside it: z, the chat's folder and `links`, what
// a click on a link does. The transcript follows new output while the user
// has not scrolled away (ChatScrollFollowing). Each time it is shown it
// starts the usage refresh and, unless the chat has failed, the chat's
// agent; a turn that ends is handed to ChatVoice to be read aloud.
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
    ChatScrollFollowing* following() const { return m_following; }
    JumpToBottom* jumpButton() const { return m_jump; }
    // The column under the transcript.
    QWidget* lowerColumn() const { return m_column; }
    ChatStatusStrip* statusStrip() const { return m_strip; }
    // The cards above the composer, each there only while its subject is.
    ChatQuestionCard* questionCard() const;
    ChatPermissionCard* permissionCard() const;
    ChatPanelCard* panelCard() const;
    ComposerButton* dictateButton() const;
    ListeningRow* listeningRow() const;
    QLabel* voiceProblemLabel() const;

    // The row after the messages: "Starting Claude…" or "Thinking…" while
    // the agent has yet to show anything of its turn, the failure's text in
    // a failed chat, else none.
    static ChatMessageList::Trailing trailingRow(const QList<ChatMessage>& messages, const ClaudeChat::State& state);

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showCards();
    void showTrailing();
    // The status values, made once for everything that shows them.
    void showStatus();
    void showJumpButton();
    // Takes the transcript's change: a streamed reply's pieces wait for the
    // next frame, everything else shows at once (with them).
    void transcriptChanged(const ChatTranscriptChange& change);
    void showTranscriptChange();
    void placeJumpButton();
    void placeColumn();
    // Bounds the cards above the composer to the room the view has: the
    // transcript keeps its least, the composer and the strip their sizes,
    // and the cards' scrolling parts give way; where that is not enough,
    // the question folds to its header behind the cards the keys reach
    // first.
    void fitCards();
    void applySurface();
    QColor surfaceBackground(const ChatSurface& surface) const;

    QPointer<ClaudeChat> m_chat;
    ClaudeUsage& m_usage;
    ChatContext* m_context = nullptr;
    QWidget* m_transcriptArea = nullptr;
    ChatMessageList* m_list = nullptr;
    ChatScrollFollowing* m_following = nullptr;
    JumpToBottom* m_jump = nullptr;
    std::shared_ptr<ChatDraftPeer> m_peer;
    QWidget* m_column = nullptr;
    QVBoxLayout* m_columnLayout = nullptr;
    QPointer<ChatQuestionCard> m_questionCard;
    QPointer<ChatPermissionCard> m_permissionCard;
    QPointer<ChatPanelCard> m_panelCard;
    ChatComposer* m_composerCard = nullptr;
    ChatComposerTextView* m_composer = nullptr;
    ChatStatusStrip* m_strip = nullptr;
    QPointer<VoiceChat> m_voice;
    bool m_fitQueued = false;
    ChatTranscriptChange m_pendingChange;
    QTimer m_frame;
};

} // namespace kestro
