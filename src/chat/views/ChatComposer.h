#pragma once

#include "chat/ChatAttachments.h"
#include "chat/views/ComposerChat.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QVariantAnimation;

namespace kestro {

class AttachmentChips;
class ChatComposerTextView;
class ChatDraft;
class ClaudeChat;
class CommandList;
class ComposerButton;
class ComposerField;
class ListeningRow;
class MentionList;
class SendButton;
class VoiceChat;

// A chat's composer: above it, when a "/" or "@" word is typed, the command
// palette or the list of files (the palette wins); below that the card with
// the attachments' chips, the listening row while dictating, the text field
// over its placeholder, and the row of buttons: attach, mention a file, why
// dictation failed, stop reading aloud (while speaking), conversation mode,
// dictate, and send or stop. Where dictation's failure shows, so does why a
// pasted or dropped image was not attached, until the attachments change. Files and images dropped anywhere on it are
// attached. Everything it shows comes from the chat's draft, the chat and
// the voice; everything it does goes there.
class ChatComposer : public QWidget {
    Q_OBJECT
public:
    ChatComposer(ChatDraft& draft, ComposerChat chat, const QUuid& chatID, VoiceChat* voice = nullptr,
                 QWidget* parent = nullptr);
    // Over a live chat and its draft.
    explicit ChatComposer(ClaudeChat& chat, VoiceChat* voice = nullptr, QWidget* parent = nullptr);
    ~ChatComposer() override;

    // Where the attach button asks for files; without one it does nothing.
    void setChooser(ChatAttachments::Chooser choose) { m_choose = std::move(choose); }
    // Runs after each send from the field or the send button.
    void setDidSend(std::function<void()> didSend) { m_didSend = std::move(didSend); }
    // The chat's folder: the attach dialog starts there and "@" offers its
    // files, loaded once in the background (a load for an older folder is
    // dropped).
    void setFolder(const QString& folder);
    const QString& folder() const { return m_folder; }

    ComposerField* field() const { return m_field; }
    ChatComposerTextView* textView() const;
    CommandList* palette() const { return m_palette; }
    MentionList* mentionList() const { return m_mentions; }
    AttachmentChips* chips() const { return m_chips; }
    ListeningRow* listeningRow() const { return m_listening; }
    QLabel* voiceProblemLabel() const { return m_problem; }
    ComposerButton* attachButton() const { return m_attach; }
    ComposerButton* mentionButton() const { return m_mention; }
    ComposerButton* speakerButton() const { return m_speaker; }
    ComposerButton* conversationButton() const { return m_conversation; }
    ComposerButton* dictateButton() const { return m_dictate; }
    SendButton* sendButton() const { return m_send; }
    QWidget* card() const { return m_card; }
    QString placeholder() const;

    // The button row's actions.
    void attach();
    void mention();
    void toggleConversationMode();
    void dictate();
    void sendOrStop();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void build();
    void applyScale();
    void applyColors();
    void showLists();
    void showState();
    void showVoice();
    void refuseAttachment(const QString& why);
    // Keeps the buttons of the row that fit its width, by worth: send always,
    // then dictate, attach, mention and conversation mode, so that in a
    // narrow column no button lies over another.
    void fitButtons();
    void send();

    QPointer<ChatDraft> m_draft;
    ComposerChat m_chat;
    QUuid m_chatID;
    QPointer<VoiceChat> m_voice;
    ChatAttachments::Chooser m_choose;
    std::function<void()> m_didSend;
    QString m_folder;
    QString m_attachProblem;
    double m_z = 1.0;

    QWidget* m_slot = nullptr;
    CommandList* m_palette = nullptr;
    MentionList* m_mentions = nullptr;
    QWidget* m_card = nullptr;
    AttachmentChips* m_chips = nullptr;
    ListeningRow* m_listening = nullptr;
    ComposerField* m_field = nullptr;
    ComposerButton* m_attach = nullptr;
    ComposerButton* m_mention = nullptr;
    QLabel* m_problem = nullptr;
    ComposerButton* m_speaker = nullptr;
    QVariantAnimation* m_speakerPulse = nullptr;
    ComposerButton* m_conversation = nullptr;
    ComposerButton* m_dictate = nullptr;
    SendButton* m_send = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
    QHBoxLayout* m_sendGap = nullptr;
};

} // namespace kestro
