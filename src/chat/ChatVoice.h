#pragma once

#include <QString>

#include <functional>

namespace kestro {

class ChatDraft;
class ClaudeChat;

// Dictation into a chat's draft and read-aloud of its replies, over the
// application's voice service. Main thread only.
namespace ChatVoice {

// What the bridge needs of the voice service.
class Voice {
public:
    virtual ~Voice() = default;
    virtual bool conversationMode() const = 0;
    // `onFinal` gets the dictation's text once.
    virtual void startListening(std::function<void(const QString&)> onFinal) = 0;
    // `then` runs once the text was spoken to its end.
    virtual void speak(const QString& markdown, std::function<void()> then) = 0;
};

// The voice service; none until the application installs one, and then
// the bridge does nothing.
void setVoice(Voice* voice);
Voice* voice();

// Starts a dictation into `draft`: appended, and in conversation mode sent
// at once.
void listen(ClaudeChat& chat, ChatDraft& draft);
// A turn of `chat` ended: in conversation mode its reply is read aloud and
// then the microphone opens again.
void replyFinished(ClaudeChat& chat, ChatDraft& draft);

// The same with the sending and the reply handed in. `send` sends the
// draft; it must stay valid as long as a dictation may end.
void listen(ChatDraft& draft, std::function<void()> send);
void replyFinished(const QString& reply, ChatDraft& draft, std::function<void()> send);

} // namespace ChatVoice
} // namespace kestro
