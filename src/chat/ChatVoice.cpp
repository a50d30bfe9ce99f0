#include "chat/ChatVoice.h"

#include "chat/ChatDraft.h"
#include "chat/ChatReply.h"
#include "chat/engine/ClaudeChat.h"

#include <QPointer>

namespace kestro::ChatVoice {

namespace {

Voice*& installed() {
    static Voice* service = nullptr;
    return service;
}

std::function<void()> sender(ClaudeChat& chat, ChatDraft& draft) {
    return [chat = QPointer<ClaudeChat>(&chat), draft = QPointer<ChatDraft>(&draft)] {
        if (chat && draft)
            draft->send(*chat);
    };
}

} // namespace

void setVoice(Voice* voice) { installed() = voice; }
Voice* voice() { return installed(); }

void listen(ChatDraft& draft, std::function<void()> send) {
    if (!voice())
        return;
    voice()->startListening([target = QPointer<ChatDraft>(&draft), send = std::move(send)](const QString& text) {
        if (!target)
            return;
        if (!voice() || !voice()->conversationMode()) {
            target->append(text);
            return;
        }
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            return;
        target->append(trimmed);
        send();
    });
}

void replyFinished(const QString& reply, ChatDraft& draft, std::function<void()> send) {
    if (!voice() || !voice()->conversationMode() || reply.isEmpty())
        return;
    voice()->speak(reply, [target = QPointer<ChatDraft>(&draft), send = std::move(send)] {
        if (target && voice() && voice()->conversationMode())
            listen(*target, send);
    });
}

void listen(ClaudeChat& chat, ChatDraft& draft) { listen(draft, sender(chat, draft)); }

void replyFinished(ClaudeChat& chat, ChatDraft& draft) {
    replyFinished(ChatReply::lastReply(chat.transcript().messages), draft, sender(chat, draft));
}

} // namespace kestro::ChatVoice
