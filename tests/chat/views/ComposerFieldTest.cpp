// The composer's text view and field: digits offered to the cards, pastes
// and drops that become attachments, the lists' queries, the height rule
// and the routing of Return, Tab, the arrows and Escape.
#include "chat/ChatDraft.h"
#include "chat/views/ChatComposerTextView.h"
#include "chat/views/ComposerField.h"

#include "chat/FakeDraftPeer.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kestro {
namespace {

// A shown composer over a fake peer, with a clock set by hand. Tests send keys to the text view,
// then read the draft and chat->calls, the log of what reached the peer.
class FieldFixture : public ::testing::Test {
protected:
    FieldFixture() {
        // The draft reads `now` as its time in milliseconds, so tests step past the half-second
        // rules without sleeping.
        draft.setClock([this] { return now; });
        ComposerChat composerChat{chat, [this] { return working; }, [this] { chat->calls.append("interrupt"); }};
        field = new ComposerField(draft, composerChat, QUuid::createUuid(), nullptr, &window);
        // `sends` counts only what goes through the field's own send, which tells it from other
        // calls that reach the peer.
        field->setSend([this] {
            sends++;
            draft.send(*chat);
        });
        (new QVBoxLayout(&window))->addWidget(field);
        window.resize(420, 400);
        window.show();
        text()->setFocus();
    }
    ChatComposerTextView* text() { return field->textView(); }

    // The event is delivered before sendEvent returns, so a test can check the result on its next
    // line, and the window need not be active. `repeat` marks the press as one from a held key.
    void key(Qt::Key k, const QString& typed = {}, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false) {
        QKeyEvent press(QEvent::KeyPress, k, mods, typed, repeat);
        QApplication::sendEvent(text(), &press);
    }
    // Qt's key codes for these characters equal their upper-case code: 'm' becomes 0x4D, which is
    // Qt::Key_M. Characters without case, such as '/' and '@', map to themselves.
    void type(const QString& s) {
        for (const QChar c : s)
            key(Qt::Key(c.toUpper().unicode()), QString(c));
    }
    // Gives the permission to the peer and tells the draft of it. Tests then move `now` to be
    // inside or past its first half second.
    void permissionPending() {
        chat->permission = ChatPermission{"p1", "Bash", "ls", {}, {}};
        draft.permissionPending(chat->permission);
    }
    // The field writes its height to the draft from the event loop, so this waits until the two
    // agree to half a point. After a timeout it returns the height as it stands, and the caller's
    // check fails.
    double settledHeight() {
        test::waitFor([&] { return std::abs(draft.fieldHeight() - field->fittingHeight()) <= 0.5; }, 5000);
        return draft.fieldHeight();
    }

    QWidget window;
    std::shared_ptr<FakeDraftPeer> chat = std::make_shared<FakeDraftPeer>();
    ChatDraft draft;
    ComposerField* field = nullptr;
    qint64 now = 0;
    bool working = false;
    int sends = 0;
};

TEST_F(FieldFixture, ADigitInAnEmptyComposerGoesToThePermissionOnceItSettled) {
    permissionPending();
    now = 200;
    key(Qt::Key_2, "2");
    EXPECT_EQ(text()->toPlainText(), "2") << "inside the first half second a digit is typed";
    // Only an empty composer offers its digits to the permission, so the typed 2 has to go before
    // the next try.
    text()->clear();
    now = 600;
    key(Qt::Key_2, "2");
    EXPECT_EQ(chat->calls, QStringList{"respond p1 deny"});
    EXPECT_EQ(text()->toPlainText(), "");

    // A keypad digit is routed as well.
    permissionPending();
    // Announced while `now` is 600, so at 1200 this permission is 600 ms old and past its half
    // second.
    chat->permission->id = "p2";
    draft.permissionPending(chat->permission);
    now = 1200;
    key(Qt::Key_1, "1", Qt::KeypadModifier);
    EXPECT_EQ(chat->calls.last(), "respond p2 allow");
}

TEST_F(FieldFixture, AKeyTooSoonForThePermissionNeverAnswersTheQuestionBehindIt) {
    // With a question waiting behind the permission, an early key is dropped: it answers neither
    // of them and is not typed. In the test above, with no question, the same early digit lands in
    // the text.
    chat->question =
        ChatQuestion{"q1", {{std::nullopt, "Which?", {{"A", std::nullopt}, {"B", std::nullopt}}, false}}, {}};
    permissionPending();
    now = 200;
    key(Qt::Key_1, "1");
    key(Qt::Key_2, "2");
    key(Qt::Key_Return, "\r");
    EXPECT_TRUE(chat->calls.isEmpty()) << chat->calls.join(u',').toStdString();
    EXPECT_EQ(text()->toPlainText(), "");
    now = 600;
    key(Qt::Key_1, "1");
    EXPECT_EQ(chat->calls, QStringList{"respond p1 allow"});
}

TEST_F(FieldFixture, DigitsThatAreTyped) {
    permissionPending();
    // The permission has long settled, so only the digit's own circumstances can keep it from
    // being an answer.
    now = 1000;
    struct Case {
        const char* name;
        QString before;
        Qt::KeyboardModifiers mods;
        QString digit;
    };
    // Each case breaks one condition: zero is not a choice, a single blank already makes the
    // composer not empty, and Shift is held.
    for (const Case& c : {Case{"zero", "", Qt::NoModifier, "0"}, Case{"after a space", " ", Qt::NoModifier, "3"},
                          Case{"with Shift", "", Qt::ShiftModifier, "2"}}) {
        SCOPED_TRACE(c.name);
        text()->setPlainText(c.before);
        // setPlainText leaves the caret at the start, where the digit would land before the blank
        // and give "3 " instead of " 3".
        text()->moveCursor(QTextCursor::End);
        key(Qt::Key(c.digit[0].unicode()), c.digit, c.mods);
        EXPECT_EQ(text()->toPlainText(), c.before + c.digit);
    }
    text()->clear();
    // The text is empty again, so the attachment alone must make the composer count as not empty.
    draft.attach({ChatAttachment::file(QUrl::fromLocalFile("/tmp/x"))});
    key(Qt::Key_2, "2");
    EXPECT_EQ(text()->toPlainText(), "2") << "a waiting attachment keeps digits typed";
    EXPECT_TRUE(chat->calls.isEmpty());
}

TEST_F(FieldFixture, ADigitDuringACompositionGoesToTheInputMethod) {
    permissionPending();
    now = 1000;
    // Text being composed is not yet in the document, so toPlainText is still empty here. Only
    // isComposing tells that the digit is meant for the input method.
    QInputMethodEvent compose("ni", {});
    QApplication::sendEvent(text(), &compose);
    ASSERT_TRUE(text()->isComposing());
    key(Qt::Key_2, "2");
    EXPECT_TRUE(chat->calls.isEmpty());
}

TEST_F(FieldFixture, PastedFilesAndImagesBecomeAttachmentsAndTextStaysPlain) {
    QTemporaryDir dir;
    for (const char* name : {"a.txt", "b.rs"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The clipboard takes ownership of the data, here and for the two pastes below, so nothing
    // deletes it.
    auto* files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(dir.filePath("a.txt")), QUrl::fromLocalFile(dir.filePath("b.rs"))});
    // The clipboard holds text beside the URLs. The files must win, or their paths would be typed
    // into the composer.
    files->setText("paths as text");
    QApplication::clipboard()->setMimeData(files);
    text()->paste();
    // Attachments arrive after paste has returned, so their number is waited for.
    ASSERT_TRUE(test::waitFor([&] { return draft.attachments().size() == 2; }, 20000));
    EXPECT_EQ(text()->toPlainText(), "");

    auto* image = new QMimeData;
    image->setData("image/png", test::pngBytes({5, 5}));
    QApplication::clipboard()->setMimeData(image);
    text()->paste();
    ASSERT_TRUE(test::waitFor([&] { return draft.attachments().size() == 3; }, 20000));
    EXPECT_TRUE(std::holds_alternative<ChatAttachment::Image>(draft.attachments().last().kind));

    auto* styled = new QMimeData;
    styled->setHtml("<b>bold</b> words");
    styled->setText("bold words");
    QApplication::clipboard()->setMimeData(styled);
    text()->paste();
    EXPECT_EQ(text()->toPlainText(), "bold words");
    QTextCursor first(text()->document());
    // charFormat reads the character before the cursor, so position 1 looks at the 'b' that the
    // HTML makes bold.
    first.setPosition(1);
    EXPECT_NE(first.charFormat().fontWeight(), QFont::Bold);
}

TEST_F(FieldFixture, AFileDragIsOfferedCopyAndItsDropAttaches) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/dragged.txt")});
    // The source offers a move as well. Copy must be the answer, since a source whose drag ends as
    // a move may remove its file. Drag events go to the viewport, where a scroll area receives
    // them.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(text()->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(text()->viewport(), &drop);
    ASSERT_TRUE(test::waitFor([&] { return draft.attachments().size() == 1; }, 20000));
    EXPECT_EQ(text()->toPlainText(), "");
}

TEST_F(FieldFixture, HeightGrowsLineByLineUpToEight) {
    const double line = field->lineHeight();
    type("one");
    EXPECT_EQ(settledHeight(), std::ceil(line));
    EXPECT_FALSE(text()->verticalScrollBar()->isVisible());
    // Eight rounds after the first line give nine lines, with eight line breaks between them.
    for (int i = 2; i <= 9; ++i) {
        key(Qt::Key_Return, "\r", Qt::ShiftModifier);
        type("x");
    }
    EXPECT_EQ(text()->toPlainText().count('\n'), 8) << "Shift+Return adds lines";
    EXPECT_EQ(settledHeight(), std::ceil(8 * line)) << "a ninth line does not grow the field";
    EXPECT_TRUE(test::waitFor([&] { return text()->verticalScrollBar()->isVisible(); }))
        << "the ninth line is a scroll away";
    EXPECT_EQ(sends, 0);
    // The widget's own height follows the draft's later and in whole pixels, so it is waited for
    // on its own.
    EXPECT_TRUE(test::waitFor([&] { return field->height() == int(std::ceil(8 * line)); }, 10000))
        << field->height();

    // A change of half a point or less is never written (once the writes
    // the field left for the next turn of the event loop are made).
    QCoreApplication::processEvents();
    // Exactly half a point off is the edge of the rule. measure has to leave the draft's value
    // alone, and the events are processed after it so that a delayed write would show.
    draft.setFieldHeight(field->fittingHeight() + 0.5);
    field->measure();
    QCoreApplication::processEvents();
    EXPECT_EQ(draft.fieldHeight(), field->fittingHeight() + 0.5);
}

TEST_F(FieldFixture, ReturnSendsAndAnEmptyOneAnswersTheSettledPermission) {
    type("hello");
    key(Qt::Key_Return, "\r");
    EXPECT_EQ(chat->calls, QStringList{"send hello +0"});
    EXPECT_EQ(text()->toPlainText(), "");

    permissionPending();
    now = 100;
    key(Qt::Key_Return, "\r");
    EXPECT_EQ(chat->calls.size(), 1) << "not inside its first half second";
    now = 700;
    // The half second is over by now, so the repeat flag is all that stops this press; the same
    // key without it answers.
    key(Qt::Key_Return, "\r", Qt::NoModifier, true);
    EXPECT_EQ(chat->calls.size(), 1) << "never a held Return";
    key(Qt::Key_Return, "\r");
    EXPECT_EQ(chat->calls.last(), "respond p1 allow");
}

TEST_F(FieldFixture, ThePaletteCompletesRunsAndWraps) {
    type("/mo");
    ASSERT_TRUE(field->paletteShown());
    EXPECT_EQ(field->commands().first().name, "model");
    // The blank written after the name ends the command's word, and with it the palette.
    key(Qt::Key_Tab, "\t");
    EXPECT_EQ(text()->toPlainText(), "/model ");
    EXPECT_TRUE(chat->calls.isEmpty());
    EXPECT_FALSE(field->paletteShown());

    text()->clear();
    type("/");
    const qsizetype n = field->commands().size();
    // With two rows, Up and Down from the first would reach the same row, and wrapping could not
    // be told from a plain step.
    ASSERT_GT(n, 2);
    key(Qt::Key_Up);
    EXPECT_EQ(draft.commandIndex(), n - 1) << "Up on the first row goes to the last";
    key(Qt::Key_Down);
    EXPECT_EQ(draft.commandIndex(), 0) << "Down on the last goes to the first";

    // A command without arguments is sent at once; one that needs them is
    // written out for them.
    text()->clear();
    type("/clear");
    key(Qt::Key_Return, "\r");
    EXPECT_TRUE(chat->calls.last().startsWith("native")) << chat->calls.join(',').toStdString();
    EXPECT_EQ(text()->toPlainText(), "");
    // The "<pr>" hint marks a command that needs arguments, so picking it only writes it out.
    // `sends` is still 0 at the end, so /clear did not go through the field's send either.
    ChatCommand review{"review", "Review", "<pr>", {}, ChatCommand::Prompt{}};
    field->pick(review);
    EXPECT_EQ(text()->toPlainText(), "/review ");
    EXPECT_EQ(sends, 0);
}

TEST_F(FieldFixture, WithBothQueriesThePaletteActsAndTheMentionListPicks) {
    field->setFiles({"src/main.cpp", "README.md", "src/mainwindow.cpp"});
    // The caret stands in the word "@ma", so the command at the start of the line no longer has a
    // query of its own.
    type("/mo @ma");
    EXPECT_FALSE(field->paletteShown()) << "the palette needs the command's word under the caret";
    text()->clear();
    type("@ma");
    ASSERT_TRUE(field->mentionShown());
    // README.md has no "ma" in it; the two files under src match, in the order they were given.
    EXPECT_EQ(field->matches().size(), 2);
    key(Qt::Key_Down);
    EXPECT_EQ(draft.mentionIndex(), 1);
    key(Qt::Key_Tab, "\t");
    EXPECT_EQ(text()->toPlainText(), "@src/mainwindow.cpp ");
    EXPECT_FALSE(field->mentionShown());

    // Typing cannot open both queries, as the caret is in one word at a time, so they are set on
    // the draft. Tab then replaces the text left from above: "@src/mainwindow.cpp " becomes
    // "/model ".
    draft.setMention(QString("ma"));
    draft.setCommand(QString("mo"));
    field->setFiles({"main.cpp"});
    ASSERT_TRUE(field->paletteShown());
    ASSERT_FALSE(field->mentionShown());
    key(Qt::Key_Tab, "\t");
    EXPECT_EQ(text()->toPlainText(), "/model ") << "Tab acts on the palette";
}

TEST_F(FieldFixture, EscapeClosesListsThenCardsThenInterrupts) {
    field->setFiles({"main.cpp"});
    draft.setCommand(QString("mo"));
    draft.setMention(QString("ma"));
    // Two lists and a card are now open over an empty text. Each Escape closes one of them, in the
    // order palette, mentions, card, and the interrupt comes only once nothing is left to close.
    draft.setPanel(ChatPanel::models());
    key(Qt::Key_Escape);
    EXPECT_FALSE(draft.command());
    EXPECT_TRUE(draft.mention());
    key(Qt::Key_Escape);
    EXPECT_FALSE(draft.mention());
    key(Qt::Key_Escape);
    EXPECT_FALSE(draft.panel());
    EXPECT_TRUE(chat->calls.isEmpty());
    // The field asks through the fixture's callback, so the change counts from the next key on.
    working = true;
    key(Qt::Key_Escape);
    EXPECT_EQ(chat->calls, QStringList{"interrupt"});
    working = false;
    key(Qt::Key_Escape);
    EXPECT_EQ(chat->calls.size(), 1) << "idle and silent: nothing more";
}

TEST(ComposerTextViews, EachPaneFocusesItsOwnComposer) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    // Both panes talk to the same peer, so only their drafts can show which one received the
    // typing.
    ChatDraft left, right;
    auto peer = std::make_shared<FakeDraftPeer>();
    auto* a = new ComposerField(left, {peer, {}, {}}, QUuid::createUuid(), nullptr, &window);
    auto* b = new ComposerField(right, {peer, {}, {}}, QUuid::createUuid(), nullptr, &window);
    layout->addWidget(a);
    layout->addWidget(b);
    window.show();
    // The keys below go to whichever widget has the focus, not to a chosen text view, and that
    // needs an active window.
    window.activateWindow();
    ASSERT_TRUE(test::waitActive(&window));
    // The pane made last is focused first, then the one made first. Focus that stuck to either of
    // them would put both words into one draft.
    b->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return b->textView()->hasFocus(); }));
    QTest::keyClicks(QApplication::focusWidget(), "right");
    a->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return a->textView()->hasFocus(); }));
    QTest::keyClicks(QApplication::focusWidget(), "left");
    EXPECT_EQ(left.text(), "left");
    EXPECT_EQ(right.text(), "right");
    EXPECT_NE(a->textView()->chatID(), b->textView()->chatID());
}

} // namespace
} // namespace kestro
