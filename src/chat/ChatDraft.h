#pragma once

#include "chat/ChatKey.h"
#include "chat/ChatPanel.h"
#include "chat/engine/ChatAttachment.h"
#include "chat/engine/ChatCommand.h"
#include "chat/engine/ChatPermission.h"
#include "chat/engine/ChatQuestion.h"
#include "chat/engine/ChatRemoteControl.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kestro {

class ChatDraft;
class ChatQuestionFlow;
class ClaudeChat;

// The composer's text view as the draft sees it: its text, its caret and an
// undoable replacement of a range (UTF-16 units).
class ChatDraftTextView {
public:
    virtual QString draftText() const = 0;
    virtual qsizetype caret() const = 0;
    virtual void replaceUndoably(qsizetype start, qsizetype length, const QString& text) = 0;

protected:
    ~ChatDraftTextView() = default;
};

// What a draft reads from its chat and asks of it. `ChatDraft` answers it
// from a `ClaudeChat`; tests hand in their own.
class ChatDraftPeer {
public:
    virtual std::optional<ChatPermission> pendingPermission() const = 0;
    virtual std::optional<ChatQuestion> pendingQuestion() const = 0;
    // The rows of `panel` for this chat, if it is a list card.
    virtual std::optional<ChatPanel::List> list(const ChatPanel& panel) const = 0;
    virtual const QList<ChatCommand>& commands() const = 0;
    virtual ChatRemoteControl remoteControl() const = 0;

    virtual void send(const QString& text, const QList<ChatAttachment>& attachments) = 0;
    virtual void respond(const ChatPermission& permission, bool allow) = 0;
    virtual void answer(const ChatQuestion& question, const QMap<QString, QString>& answers) = 0;
    virtual void setModel(const QString& value) = 0;
    virtual void setEffort(const QString& value) = 0;
    virtual void setPermissionMode(const QString& value) = 0;
    virtual void setRemoteControl(bool enabled) = 0;
    // The command runner's part; a chat without one sends a native
    // command's line to the agent as text.
    virtual bool runsNative() const = 0;
    virtual void runNative(ChatNativeCommand command, const QString& arguments, ChatDraft& draft) = 0;
    virtual void resume(const QString& sessionID, ChatDraft& draft) = 0;
    virtual void runInTerminal(const QString& line) = 0;

    virtual ~ChatDraftPeer() = default;
};

// The unsent input of one chat and the keyboard state of the cards above
// its composer. A chat owns one (`forChat`) for as long as it lives, so what
// was typed, attached or highlighted outlives the chat's view and goes with
// the chat. Main thread only. Each field has its own signal, which follows a
// real change of that field only.
class ChatDraft : public QObject {
    Q_OBJECT
public:
    // How long a tool permission that has just come up ignores Return and
    // digit keys, so that a key meant for something else never answers a
    // request the user has not seen.
    static constexpr qint64 permissionGuardMs = 500;

    // The command runner's operations on a live chat, installed by the
    // application.
    struct Runner {
        std::function<void(ClaudeChat&, ChatNativeCommand, const QString& arguments, ChatDraft&)> runNative;
        std::function<void(ClaudeChat&, const QString& sessionID, ChatDraft&)> resume;
        std::function<void(ClaudeChat&, const QString& line)> runInTerminal;
    };
    static void setRunner(Runner runner);

    explicit ChatDraft(QObject* parent = nullptr);
    ~ChatDraft() override;

    // The draft `chat` owns, made empty on the first request.
    static ChatDraft& forChat(ClaudeChat& chat);
    // `chat` as its draft sees it; it must not outlive the chat.
    static std::unique_ptr<ChatDraftPeer> peer(ClaudeChat& chat);

    const QString& text() const { return m_text; }
    const QList<ChatAttachment>& attachments() const { return m_attachments; }
    const std::optional<QString>& mention() const { return m_mention; }
    int mentionIndex() const { return m_mentionIndex; }
    const std::optional<QString>& command() const { return m_command; }
    int commandIndex() const { return m_commandIndex; }
    const std::optional<ChatPanel>& panel() const { return m_panel; }
    const std::optional<int>& panelHighlight() const { return m_panelHighlight; }
    int permissionHighlight() const { return m_permissionHighlight; }
    const std::optional<QString>& permissionHighlightID() const { return m_permissionHighlightID; }
    double fieldHeight() const { return m_fieldHeight; }
    ChatDraftTextView* textView() const { return m_textView; }
    ChatQuestionFlow* questionFlow() const { return m_questionFlow.get(); }

    void setText(const QString& text);
    void setMention(const std::optional<QString>& mention);
    void setMentionIndex(int index);
    void setCommand(const std::optional<QString>& command);
    void setCommandIndex(int index);
    // A different card (or none) drops the highlight; the same card, by
    // title, loading or loaded, keeps it.
    void setPanel(const std::optional<ChatPanel>& panel);
    void setPanelHighlight(const std::optional<int>& highlight);
    void setFieldHeight(double height);
    void setQuestionFolded(bool folded) { m_questionFolded = folded; }
    bool isQuestionFolded() const { return m_questionFolded; }
    // The view lets go with `releaseTextView(itself)` as it goes.
    void setTextView(ChatDraftTextView* view) { m_textView = view; }
    void releaseTextView(ChatDraftTextView* view);

    // The flow of `question`: the one kept while the question's id is the
    // same, else a new one that replaces it.
    ChatQuestionFlow& flow(const ChatQuestion& question);

    // Offers a key to the open card, then the pending permission, then the
    // pending question (only to `target` when one is given). True when one
    // of them used it. While the question's card is folded (its options
    // out of sight), only keys meant for it reach the question.
    bool handle(const ChatKey& key, ClaudeChat& chat, std::optional<ChatKeyTarget> target = std::nullopt);
    bool handle(const ChatKey& key, ChatDraftPeer& chat, std::optional<ChatKeyTarget> target = std::nullopt);

    // The chat's pending permission as it changes: the first sight of a
    // request starts its guard time. `forChat` wires this to the chat.
    void permissionPending(const std::optional<ChatPermission>& permission);
    // Milliseconds of a steady clock; tests set their own.
    void setClock(std::function<qint64()> now) { m_now = std::move(now); }
    // A clock that reads its milliseconds from the file at `path`, and
    // stands still while nobody writes a later time into it (0 while the
    // file is missing). A test of the running application moves the guard's
    // time with it: the application takes it when the environment names a
    // file in KESTRO_TEST_GUARD_CLOCK, in place of the steady clock. Time
    // that stands still only holds keys back longer.
    static std::function<qint64()> fileClock(const QString& path);

    bool canSend() const;
    // Runs a slash command or sends the text with the attachments, then
    // empties the draft. Nothing happens when there is nothing to send.
    void send(ClaudeChat& chat);
    void send(ChatDraftPeer& chat);

    // Adds dictated text at the end, after one space where needed.
    void append(const QString& piece);
    void attach(const QList<ChatAttachment>& items);
    // Takes away every attachment with this id.
    void detach(const QUuid& id);
    // Replaces the "@" word before the caret with "@", `path` and a space.
    void insertMention(const QString& path);
    void clear();

    // The "@" word that ends at `cursor` (UTF-16 units), as its start and
    // length; none when the blank-free run before the cursor does not begin
    // with "@".
    static std::optional<std::pair<qsizetype, qsizetype>> mentionRange(const QString& text, qsizetype cursor);

Q_SIGNALS:
    void textChanged();
    void attachmentsChanged();
    void mentionChanged();
    void mentionIndexChanged();
    void commandChanged();
    void commandIndexChanged();
    void panelChanged();
    void panelHighlightChanged();
    // The highlighted answer or the request it belongs to.
    void permissionHighlightChanged();
    void fieldHeightChanged();

private:
    bool handlePanel(const ChatKey& key, ChatDraftPeer& chat);
    bool handlePermission(const ChatKey& key, const ChatPermission& permission, ChatDraftPeer& chat);
    // Whether `key` would answer the permission shown last but comes within
    // its guard time.
    bool permissionTooSoon(const ChatKey& key) const;
    void choose(const ChatPanelRow& row, ChatDraftPeer& chat);
    void setPermissionHighlight(const QString& permissionID, int highlight);
    void setAttachments(QList<ChatAttachment> attachments);

    QString m_text;
    QList<ChatAttachment> m_attachments;
    std::optional<QString> m_mention;
    int m_mentionIndex = 0;
    std::optional<QString> m_command;
    int m_commandIndex = 0;
    std::optional<ChatPanel> m_panel;
    std::optional<int> m_panelHighlight;
    int m_permissionHighlight = 0;
    std::optional<QString> m_permissionHighlightID;
    double m_fieldHeight = 20;
    bool m_questionFolded = false;
    ChatDraftTextView* m_textView = nullptr;
    std::unique_ptr<ChatQuestionFlow> m_questionFlow;

    std::function<qint64()> m_now;
    QString m_shownPermissionID;
    qint64 m_shownPermissionAt = 0;
};

} // namespace kestro
