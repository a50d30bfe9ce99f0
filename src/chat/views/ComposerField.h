#pragma once

#include "chat/engine/ChatCommand.h"
#include "chat/views/ComposerChat.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;

namespace kestro {

class ChatComposerTextView;
class ChatDraft;
class VoiceChat;

// The composer's text field: the chat's text view, borderless, without
// background or insets, its scroll bar shown only when the text outgrows
// eight lines. It keeps the draft's text and its own in step, works out the
// "@" and "/" queries after every edit and caret move and the lists they
// show (at most 8 of the folder's files, at most 60 commands), keeps the
// draft's field height at one to eight lines of its text, and routes
// Return, Tab, the arrows, Escape and bare digits between the palette, the
// mention list, the cards above the composer and sending.
class ComposerField : public QWidget {
    Q_OBJECT
public:
    static constexpr int mentionLimit = 8;
    static constexpr int commandLimit = 60;
    static constexpr int mostLines = 8;

    ComposerField(ChatDraft& draft, ComposerChat chat, const QUuid& chatID, VoiceChat* voice = nullptr,
                  QWidget* parent = nullptr);
    ~ComposerField() override;

    ChatComposerTextView* textView() const { return m_text; }

    // The chat is gone: keys go nowhere but the text from now on.
    void forgetChat() { m_chat = {}; }
    // The composer's send action, for Return on something to send.
    void setSend(std::function<void()> send) { m_send = std::move(send); }
    // The point size of the text: 14 times the chat's scale.
    void setFontSize(double size);
    // The folder's files that "@" draws from.
    void setFiles(const QStringList& files);
    const QStringList& files() const { return m_files; }

    // The lists as shown now.
    const QStringList& matches() const { return m_matches; }
    const QList<ChatCommand>& commands() const { return m_commands; }
    bool paletteShown() const;
    bool mentionShown() const;

    // Choosing a command of the palette (Return, or a click on its row):
    // a prompt that needs arguments is written out for them, anything else
    // is sent at once.
    void pick(const ChatCommand& command);
    // A digit from the text view: offered to the cards while nothing is
    // attached and no list is open.
    bool routeNumber(int n);
    // Works the height out again and writes it to the draft on the next
    // turn of the event loop when it differs by more than half a point.
    void measure();
    // One line of the text as laid out.
    double lineHeight() const;
    // The height that fits the text now: one to eight lines, rounded up.
    double fittingHeight() const;

Q_SIGNALS:
    // The palette's or the mention list's rows changed.
    void listsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool route(QKeyEvent& event);
    bool routeReturn(const QKeyEvent& event);
    bool routeTab();
    bool routeArrow(int step);
    bool routeEscape();
    void updateQueries();
    void refreshLists();
    bool draftEmpty() const;

    QPointer<ChatDraft> m_draft;
    ComposerChat m_chat;
    QPointer<VoiceChat> m_voice;
    ChatComposerTextView* m_text = nullptr;
    std::function<void()> m_send;
    QStringList m_files;
    QStringList m_matches;
    QList<ChatCommand> m_commands;
    // The queries the lists were last worked out for.
    std::optional<QString> m_matchedMention;
    bool m_filesChanged = true;
    bool m_heightQueued = false;
};

} // namespace kestro
