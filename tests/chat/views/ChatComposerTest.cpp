// The composer card: its placeholder and send button follow the chat and
// the draft, the palette wins over the file list, chips remove their own
// attachment, files come from the attach dialog and from drops anywhere on
// it, and the voice buttons drive the shared voice.
#include "chat/ChatDraft.h"
#include "chat/VoiceChat.h"
#include "chat/views/AttachmentChips.h"
#include "chat/views/ChatComposer.h"
#include "chat/views/ChatComposerTextView.h"
#include "chat/views/CommandList.h"
#include "chat/views/CommandRow.h"
#include "chat/views/ComposerButton.h"
#include "chat/views/ComposerField.h"
#include "chat/views/ListeningRow.h"
#include "chat/views/MentionList.h"
#include "chat/views/SendButton.h"
#include "platform/Defaults.h"

#include "chat/FakeDraftPeer.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kestro {
namespace {

// Stands in for speech without any sound. speak() only raises a flag and nothing lowers it until
// stop(), so a test can hold the reading state for as long as it needs and end it at a known
// point.
struct SilentSynth final : Synth {
    bool speaking = false;
    QList<VoiceCandidate> voices() const override { return {{"v", "en-US", 1}}; }
    bool isSpeaking() const override { return speaking; }
    void speak(const QString&, const QString&, const QString&) override { speaking = true; }
    // The flag is cleared before onFinish runs, so a handler that asks isSpeaking() already gets
    // false. A second stop() finds the flag down and reports nothing, and the flag is cleared even
    // when no handler is set.
    void stop() override {
        if (std::exchange(speaking, false) && onFinish)
            onFinish(true);
    }
};

// Claims to have started but drops the Buffers it is given, so dictation enters its listening
// state with no microphone and no audio ever arrives.
struct StillInput final : AudioInput {
    Start start(Buffers) override { return Start::Started; }
    void stop() override {}
};

// Is available but never uses the Results it is handed, so no words and no error come from it, and
// the listening state is not ended from this side.
struct QuietRecognizer final : Recognizer {
    bool isAvailable() const override { return true; }
    void start(quint64, Results) override {}
    void append(const qint16*, qsizetype) override {}
    void endAudio() override {}
    void cancel() override {}
};

// Puts a real ChatDraft, VoiceChat and ChatComposer in a shown window and fakes only the chat and
// the voice backends. The order of the members matters: they are destroyed from last to first, so
// the window goes, taking the composer with it, before the notifier, draft, chat and voice that
// the composer was given.
class ComposerFixture : public ::testing::Test {
protected:
    ComposerFixture() {
        VoiceChat::Backends backends;
        backends.input = std::make_unique<StillInput>();
        backends.recognizer = std::make_unique<QuietRecognizer>();
        auto owned = std::make_unique<SilentSynth>();
        // The raw pointer has to be taken before the move, which leaves owned empty. The synth
        // then belongs to the voice, so this pointer is good only while the voice lives.
        synth = owned.get();
        backends.synth = std::move(owned);
        (void)settings.remove(QStringLiteral("voiceConversationMode"));
        // The conversation mode key is removed before the voice is built on these settings, so a
        // value stored by an earlier test is not what this one starts from.
        voice = std::make_unique<VoiceChat>(std::move(backends), settings);
        // The composer sees the chat's turn only through these closures: one answers whether it is
        // working, one interrupts it, and one subscribes to changes. The interrupt is written to
        // the same list as the peer's own calls, so a test can check both in one place.
        ComposerChat composerChat{chat, [this] { return working; }, [this] { chat->calls.append("interrupt"); },
                                  [this](QObject* receiver, std::function<void()> changed) {
                                      // Every QObject already has this signal, so the fixture
                                      // needs no signal class of its own. Passing the receiver as
                                      // context ends the connection when the receiver is
                                      // destroyed.
                                      QObject::connect(&notifier, &QObject::objectNameChanged, receiver, changed);
                                  }};
        composer = new ChatComposer(draft, composerChat, QUuid::createUuid(), voice.get());
        window.setLayout(new QVBoxLayout);
        window.layout()->addWidget(composer);
        window.resize(520, 420);
        window.show();
        EXPECT_TRUE(test::waitExposed(&window));
    }
    // The flag is set before the name because the signal runs the composer's handler at once, and
    // that handler may ask for the flag. Qt emits the signal only when the name differs, so
    // repeating the same state notifies no one.
    void setWorking(bool on) {
        working = on;
        notifier.setObjectName(on ? "working" : "idle");
    }
    ChatComposerTextView* text() { return composer->textView(); }

    Defaults& settings = Defaults::domain(QStringLiteral("chat-composer-test"));
    SilentSynth* synth = nullptr;
    std::unique_ptr<VoiceChat> voice;
    std::shared_ptr<FakeDraftPeer> chat = std::make_shared<FakeDraftPeer>();
    ChatDraft draft;
    QObject notifier;
    bool working = false;
    QWidget window;
    ChatComposer* composer = nullptr;
};

TEST_F(ComposerFixture, PlaceholderAndSendButtonFollowTheChatAndTheDraft) {
    EXPECT_EQ(composer->placeholder(), "Ask Claude anything, or type / for commands");
    EXPECT_EQ(text()->accessibleName(), "Message Claude");
    SendButton* send = composer->sendButton();
    // With an idle chat and an empty draft there is nothing to send and nothing to stop.
    EXPECT_FALSE(send->isEnabled());
    EXPECT_FALSE(send->showsStop());

    setWorking(true);
    EXPECT_EQ(composer->placeholder(), "Add to the conversation…");
    EXPECT_TRUE(send->showsStop());
    send->click();
    // The whole list is compared, not just its last entry, so this also shows that the click sent
    // nothing.
    EXPECT_EQ(chat->calls, QStringList{"interrupt"});

    // The chat is still working from here on, so the button's change comes from the draft alone.
    draft.attach({ChatAttachment::file(QUrl::fromLocalFile("/tmp/notes.txt"))});
    EXPECT_FALSE(send->showsStop()) << "something to send turns stop back into send";
    EXPECT_EQ(composer->placeholder(), "Add to the conversation…") << "attachments leave the placeholder";
    int didSend = 0;
    // Set only now, so the count covers the send below and not the interrupt above.
    composer->setDidSend([&] { ++didSend; });
    send->click();
    EXPECT_EQ(chat->calls.last(), "send  +1");
    EXPECT_EQ(didSend, 1);
}

// The placeholder's new words reach the screen when the turn ends, not at
// the field's next repaint for another reason.
TEST_F(ComposerFixture, ANewPlaceholderIsRepaintedAtOnce) {
    // Counts paint events on their way to the widget it watches. Returning false lets each one
    // through, so the widget still paints.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    // A scroll area paints its contents through its viewport, so a filter on the text view itself
    // would miss these events.
    text()->viewport()->installEventFilter(&counter);
    setWorking(true);
    EXPECT_TRUE(test::waitFor([&] { return counter.paints > 0; }, 15000));
    // Zeroed between the two changes, so paints already counted for the first placeholder cannot
    // pass for the second.
    counter.paints = 0;
    setWorking(false);
    EXPECT_EQ(composer->placeholder(), "Ask Claude anything, or type / for commands");
    EXPECT_TRUE(test::waitFor([&] { return counter.paints > 0; }, 15000));
}

TEST_F(ComposerFixture, ThePaletteWinsAndItsRowsAndTheFilesAreClickable) {
    composer->field()->setFiles({"src/main.cpp", "main.h"});
    // The draft is set directly here, with no text typed, so that a mention and a command can both
    // be present and the choice between the lists is tested.
    draft.setMention(QString("ma"));
    ASSERT_TRUE(composer->mentionList()->isVisibleTo(composer));
    draft.setCommand(QString("mo"));
    EXPECT_TRUE(composer->palette()->isVisibleTo(composer));
    EXPECT_FALSE(composer->mentionList()->isVisibleTo(composer));
    // The command is still set but matches nothing. The mention was never cleared, so its list can
    // come back without being set again.
    draft.setCommand(QString("zzzz-no-such-command"));
    EXPECT_FALSE(composer->palette()->isVisibleTo(composer));
    EXPECT_TRUE(composer->mentionList()->isVisibleTo(composer)) << "no matching command: the files show";

    // A click on a row picks that row, whatever the highlight.
    text()->setPlainText("@ma");
    // setPlainText leaves the caret at the start. It has to stand after the typed word for that
    // word to become the mention.
    text()->moveCursor(QTextCursor::End);
    ASSERT_EQ(composer->mentionList()->rows().size(), 2);
    MentionRow* second = composer->mentionList()->rows()[1];
    // A file at the top has no folder to show, so the result is empty and not the file's own name.
    EXPECT_EQ(MentionRow::folderOf("main.h"), "");
    EXPECT_EQ(MentionRow::folderOf("src/main.cpp"), "src");
    second->click();
    // Built from the row's own path, so the test does not depend on which file is listed second.
    // If it is main.h, the whole "@ma" becomes "@main.h" and a space.
    EXPECT_EQ(text()->toPlainText(), "@" + second->path() + " ");

    text()->setPlainText("/");
    text()->moveCursor(QTextCursor::End);
    ASSERT_TRUE(composer->palette()->isVisibleTo(composer));
    // One copy is kept for the search, because begin() and end() must come from the same list.
    const QList<CommandRow*> rows = composer->palette()->rows();
    ASSERT_GT(rows.size(), 3);
    auto clear = std::find_if(rows.begin(), rows.end(), [](CommandRow* r) { return r->command().name == "clear"; });
    ASSERT_NE(clear, rows.end());
    (*clear)->click();
    // Clear reaches the chat as a native call and not as a message with its name in it.
    EXPECT_TRUE(chat->calls.last().startsWith("native")) << chat->calls.join(',').toStdString();
    EXPECT_EQ(composer->palette()->accessibleName(), "Commands");
}

TEST_F(ComposerFixture, TheHighlightedCommandScrollsIntoView) {
    QList<ChatCommand> many;
    // Sixty rows are far more than 300 pixels can show, so the last one starts out of view.
    for (int i = 0; i < 60; ++i)
        many.append({QStringLiteral("cmd%1").arg(i), "A command", "", {}, ChatCommand::Prompt{}});
    CommandList list([](const ChatCommand&) {});
    list.resize(400, 300);
    list.setMatches(many, 0);
    list.show();
    ASSERT_TRUE(test::waitExposed(&list));
    EXPECT_LE(list.sizeHint().height(), 300);
    // Maps the row into the viewport's coordinates and asks for all of it, so a row that is cut at
    // an edge counts as not in view.
    const auto inView = [&](int i) {
        QWidget* row = list.rows()[i];
        const QRect shown(row->mapTo(list.scrollArea()->viewport(), QPoint(0, 0)), row->size());
        return list.scrollArea()->viewport()->rect().contains(shown);
    };
    EXPECT_TRUE(inView(0));
    EXPECT_FALSE(inView(59));
    // The matches stay the same and only the highlight moves from 0 to 59. The check follows with
    // no wait, so the scrolling has to be done when setMatches returns.
    list.setMatches(many, 59);
    EXPECT_TRUE(inView(59));
    list.setMatches(many, 0);
    EXPECT_TRUE(inView(0));

    CommandRow row;
    // This command both runs in a terminal and comes from a plugin, so the two markers compete.
    // The next one is a plain prompt, which leaves the plugin's name to show.
    row.setCommand({"deploy", "Deploy it", "", {}, ChatCommand::Terminal{}, false, QString("ops")}, false);
    EXPECT_EQ(row.marker(), "Terminal") << "the tag wins over the plugin";
    row.setCommand({"lint", std::string(200, 'x').c_str(), "", {}, ChatCommand::Prompt{}, false, QString("ops")},
                   false);
    EXPECT_EQ(row.marker(), "ops");
    // The 200 letters do not fit at 400, so the row's text is cut, while the tooltip below still
    // holds all of them.
    EXPECT_TRUE(row.shownDescription(400).endsWith(u'…'));
    EXPECT_EQ(test::shownToolTip(row.toolTip()), QString(200, u'x'));
}

TEST_F(ComposerFixture, ChipsShowAndRemoveExactlyTheirAttachment) {
    const ChatAttachment first = ChatAttachment::file(QUrl::fromLocalFile("/tmp/a-very-long-name-for-a-file.txt"));
    // The same path as the first on purpose: only the id tells the two apart, so removal by path
    // or name could take the wrong one.
    const ChatAttachment second = ChatAttachment::file(QUrl::fromLocalFile("/tmp/a-very-long-name-for-a-file.txt"));
    const ChatAttachment image = ChatAttachment::image(test::pngBytes({40, 30}));
    draft.attach({first, image, second});
    QList<AttachmentChip*> chips = composer->chips()->chips();
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(chips[1]->label(), "Image");
    // The thumbnail is not expected at once, only within the wait.
    EXPECT_TRUE(test::waitFor([&] { return chips[1]->hasThumbnail(); }, 20000));
    EXPECT_EQ(chips[0]->removeButton()->accessibleName(), "Remove attachment");
    chips[2]->removeButton()->click();
    ASSERT_EQ(draft.attachments().size(), 2);
    EXPECT_EQ(draft.attachments()[0].id, first.id);
    EXPECT_EQ(draft.attachments()[1].id, image.id);
    // The chips are asked for again because the earlier list may still point to the one that was
    // removed.
    EXPECT_EQ(composer->chips()->chips().size(), 2);
}

TEST_F(ComposerFixture, AttachAndDropsAddFilesAndACancelAddsNothing) {
    QTemporaryDir dir;
    QStringList chosen;
    QString askedIn;
    composer->setFolder(dir.path());
    // Takes the place of the file dialog. It holds chosen by reference, so the list can be changed
    // between clicks, and an empty list stands for a cancelled dialog.
    composer->setChooser([&](const QString& folder) {
        askedIn = folder;
        return chosen;
    });
    composer->attachButton()->click();
    // Lets queued work run first, so an attachment added a moment later would still be caught by
    // the check below.
    QCoreApplication::processEvents();
    EXPECT_EQ(askedIn, dir.path());
    EXPECT_TRUE(draft.attachments().isEmpty());

    // The text file is never written and the second path is a folder, yet both are expected as
    // attachments.
    chosen = {dir.filePath("x.txt"), dir.path()};
    composer->attachButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return draft.attachments().size() == 2; }, 20000));

    // The events below keep only a pointer to this data, so it has to outlive them both.
    QMimeData three;
    three.setUrls({QUrl::fromLocalFile(dir.filePath("1")), QUrl::fromLocalFile(dir.filePath("2")),
                   QUrl::fromLocalFile(dir.filePath("3"))});
    const QPoint onCard = composer->card()->mapTo(composer, QPoint(4, 4));
    // The drag must enter and be accepted before the drop, because QApplication passes a drop to
    // the widget that accepted the drag. Without this event the drop would reach nobody.
    QDragEnterEvent enter(onCard, Qt::CopyAction, &three, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(composer, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(onCard, Qt::CopyAction, &three, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(composer, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Two from the dialog and three from the drop.
    ASSERT_TRUE(test::waitFor([&] { return draft.attachments().size() == 5; }, 20000));
}

// An image that cannot be attached says so where dictation's failures
// show, until the attachments change.
TEST_F(ComposerFixture, AnImageThatCannotBeAttachedSaysWhy) {
    QLabel* problem = composer->voiceProblemLabel();
    const auto drop = [&](const QMimeData& data) {
        const QPoint onCard = composer->card()->mapTo(composer, QPoint(4, 4));
        QDragEnterEvent enter(onCard, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(composer, &enter);
        QDropEvent event(onCard, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(composer, &event);
    };
    // Declares a PNG whose bytes are no picture, so the failure comes on reading it. The result is
    // a plain pointer because the clipboard takes ownership of what it is given, while the drop
    // further down has to free its own.
    const auto broken = [] {
        auto* data = new QMimeData;
        data->setData("image/png", "not a picture");
        return data;
    };
    QApplication::clipboard()->setMimeData(broken());
    text()->paste();
    ASSERT_TRUE(test::waitFor([&] { return problem->isVisibleTo(composer); }, 20000));
    EXPECT_EQ(problem->text(), "The image could not be read, so it was not attached.");
    EXPECT_TRUE(draft.attachments().isEmpty());

    QTemporaryDir dir;
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(dir.filePath("notes.txt"))});
    drop(file);
    ASSERT_TRUE(test::waitFor([&] { return draft.attachments().size() == 1; }, 20000));
    // Checked without a wait: once the new attachment is counted, the message must already be
    // gone.
    EXPECT_FALSE(problem->isVisibleTo(composer));

    const std::unique_ptr<QMimeData> dropped(broken());
    drop(*dropped);
    ASSERT_TRUE(test::waitFor([&] { return problem->isVisibleTo(composer); }, 20000));
    // The one left is the text file, so the broken picture added nothing and removed nothing.
    EXPECT_EQ(draft.attachments().size(), 1);
}

TEST_F(ComposerFixture, TheMentionButtonPutsAnAtOverTheSelection) {
    composer->field()->setFiles({"main.cpp"});
    text()->setPlainText("see this");
    QTextCursor cursor = text()->textCursor();
    // The anchor goes to 4 and the caret to 8, which selects "this" in "see this". The button
    // replaces just that and keeps the space before it.
    cursor.setPosition(4);
    cursor.setPosition(8, QTextCursor::KeepAnchor);
    text()->setTextCursor(cursor);
    composer->mentionButton()->click();
    EXPECT_EQ(text()->toPlainText(), "see @");
    // An @ with nothing after it is a mention with empty text, which differs from no mention and
    // is enough to open the file list.
    EXPECT_EQ(draft.mention(), QString(""));
    EXPECT_TRUE(composer->mentionList()->isVisibleTo(composer));
}

TEST_F(ComposerFixture, VoiceButtonsSpeakerAndConversationMode) {
    EXPECT_FALSE(composer->speakerButton()->isVisibleTo(composer));
    voice->speak("Hello there.");
    // Asserted because the silent synth goes on until it is stopped, and the checks below rest on
    // that.
    ASSERT_TRUE(voice->isSpeaking());
    EXPECT_TRUE(composer->speakerButton()->isVisibleTo(composer));
    EXPECT_EQ(composer->speakerButton()->accessibleName(), "Stop Reading Aloud");

    ComposerButton* mode = composer->conversationButton();
    EXPECT_EQ(mode->accessibleName(), "Conversation Mode: talk back and forth");
    mode->click();
    // The fallback is the opposite of the expected value, here and after the second click, so a
    // key that was never stored would fail the check.
    EXPECT_TRUE(settings.boolValue(QStringLiteral("voiceConversationMode"), false));
    EXPECT_EQ(mode->symbol(), "bubble.left.and.bubble.right.fill");
    EXPECT_TRUE(voice->isSpeaking()) << "turning it on starts and stops nothing";
    mode->click();
    EXPECT_FALSE(settings.boolValue(QStringLiteral("voiceConversationMode"), true));
    EXPECT_FALSE(voice->isSpeaking()) << "turning it off stops the reading";
    EXPECT_FALSE(composer->speakerButton()->isVisibleTo(composer));

    composer->dictateButton()->click();
    // The still input reports a start straight away, so the row is expected without a wait.
    EXPECT_TRUE(composer->listeningRow()->isVisibleTo(composer));
    EXPECT_EQ(composer->dictateButton()->accessibleName(), "Stop Dictation");
}

// In a narrow column the row keeps the buttons that fit, send first and
// then dictate; none lies over another, and all come back as it widens.
TEST_F(ComposerFixture, ANarrowColumnKeepsTheButtonsThatFit) {
    // Lists the buttons that are not hidden within the composer, whatever the state of the window.
    // The casts give the different button classes one type for the loop.
    const auto shown = [this] {
        QList<QWidget*> buttons;
        for (QWidget* b : {static_cast<QWidget*>(composer->attachButton()), static_cast<QWidget*>(composer->mentionButton()),
                           static_cast<QWidget*>(composer->conversationButton()),
                           static_cast<QWidget*>(composer->dictateButton()), static_cast<QWidget*>(composer->sendButton())})
            if (b->isVisibleTo(composer))
                buttons << b;
        return buttons;
    };
    // Placed by hand, as a pane narrower than the composer would like places it.
    window.layout()->removeWidget(composer);
    // The widths only grow, so each step also checks that buttons hidden at the one before can
    // return. The composer has left the window's layout by now, which would otherwise set its size
    // again.
    for (const int width : {150, 190, 230, 520}) {
        composer->setGeometry(0, 0, width, 200);
        QApplication::processEvents();
        const QList<QWidget*> buttons = shown();
        ASSERT_TRUE(buttons.contains(composer->sendButton())) << width;
        for (QWidget* a : buttons) {
            // geometry() is in the parent's coordinates, so this comparison needs the buttons to
            // sit directly in the card.
            EXPECT_TRUE(composer->card()->rect().contains(a->geometry())) << width << " " << a->accessibleName().toStdString();
            for (QWidget* b : buttons)
                if (a != b) {
                    EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                        << width << ": " << a->accessibleName().toStdString() << " over "
                        << b->accessibleName().toStdString();
                }
        }
        // Below 230 the dictate button may be shown or not; only the send button is required at
        // every width.
        if (width >= 230) {
            EXPECT_TRUE(buttons.contains(composer->dictateButton())) << width;
        }
        if (width == 520) {
            EXPECT_EQ(buttons.size(), 5);
        }
    }
}

} // namespace
} // namespace kestro
