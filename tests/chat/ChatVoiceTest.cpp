// Dictation into a chat's draft and read-aloud of replies, over a scripted
// voice service.
#include "chat/ChatDraft.h"
#include "chat/ChatVoice.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

// A voice service whose dictations and readings the test ends.
struct FakeVoice : ChatVoice::Voice {
    bool conversationMode() const override { return conversation; }
    void startListening(std::function<void(const QString&)> onFinal) override {
        ++listens;
        final = std::move(onFinal);
    }
    void speak(const QString& markdown, std::function<void()> then) override {
        spoken.append(markdown);
        done = std::move(then);
    }

    bool conversation = false;
    int listens = 0;
    QStringList spoken;
    std::function<void(const QString&)> final;
    std::function<void()> done;
};

struct Bridge : ::testing::Test {
    Bridge() { ChatVoice::setVoice(&voice); }
    ~Bridge() override { ChatVoice::setVoice(nullptr); }
    std::function<void()> send() {
        return [this] {
            sent.append(draft.text());
            draft.clear();
        };
    }

    FakeVoice voice;
    ChatDraft draft;
    QStringList sent;
};

TEST_F(Bridge, ADictationIsAppendedAndSentOnlyInConversation) {
    draft.setText("Typed");
    ChatVoice::listen(draft, send());
    voice.final(" spoken words ");
    EXPECT_EQ(draft.text(), "Typed spoken words");
    EXPECT_TRUE(sent.isEmpty());

    voice.conversation = true;
    ChatVoice::listen(draft, send());
    voice.final("   ");
    EXPECT_TRUE(sent.isEmpty()) << "blank dictation sends nothing";
    ChatVoice::listen(draft, send());
    voice.final("and more");
    EXPECT_EQ(sent, QStringList{"Typed spoken words and more"});
}

TEST_F(Bridge, AFinishedReplyIsReadAloudThenListenedAgain) {
    ChatVoice::replyFinished("Hello", draft, send());
    EXPECT_TRUE(voice.spoken.isEmpty()) << "only in conversation";

    voice.conversation = true;
    ChatVoice::replyFinished("", draft, send());
    EXPECT_TRUE(voice.spoken.isEmpty());
    ChatVoice::replyFinished("Hello", draft, send());
    EXPECT_EQ(voice.spoken, QStringList{"Hello"});
    EXPECT_EQ(voice.listens, 0);
    voice.done();
    EXPECT_EQ(voice.listens, 1);
    voice.final("next");
    EXPECT_EQ(sent, QStringList{"next"});

    // Conversation turned off while speaking: no new listening.
    ChatVoice::replyFinished("Again", draft, send());
    voice.conversation = false;
    voice.done();
    EXPECT_EQ(voice.listens, 1);
}

} // namespace
} // namespace kestro
