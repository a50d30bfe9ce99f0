// A card above the composer that takes the keyboard: its keys go to the
// draft's router and the composer gets the keyboard back when the card is
// done. And the composer's text view as the draft edits it.
#include "chat/ChatQuestionFlow.h"
#include "chat/views/ChatComposerTextView.h"
#include "chat/views/CardKeyRouter.h"
#include "chat/views/ChatRowHighlight.h"

#include "chat/FakeDraftPeer.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kestro {
namespace {

// A window with a composer and a card holding a text field.
class CardFixture : public ::testing::Test {
protected:
    // The window has to be active before any test asks for focus, because Qt gives the keyboard
    // only to widgets of the active window. An EXPECT is used since the ASSERT macros return from
    // their function and cannot stand in a constructor.
    CardFixture() {
        auto* layout = new QVBoxLayout(&window);
        card = new QWidget(&window);
        field = new QLineEdit(card);
        (new QVBoxLayout(card))->addWidget(field);
        composer = new ChatComposerTextView(QUuid::createUuid(), &window);
        layout->addWidget(card);
        layout->addWidget(composer);
        // The draft reads the time through this callback, so a test moves time on by assigning to
        // now.
        draft.setClock([this] { return now; });
        window.show();
        window.activateWindow();
        EXPECT_TRUE(test::waitActive(&window));
    }

    CardKeyRouter* modify(std::optional<ChatKeyTarget> target) {
        return new CardKeyRouter(card, chat, draft, target, [this] { composer->setFocus(); });
    }
    // The event goes straight to the given widget, focused or not, and has been handled when this
    // returns. A text field inserts what is in text, so a digit that should be typable needs both
    // the key and its text.
    void press(QWidget* to, Qt::Key key, bool repeat = false, const QString& text = {}) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text, repeat);
        QApplication::sendEvent(to, &event);
    }
    bool composerFocused() { return test::waitFor([&] { return composer->hasFocus(); }, 10000); }

    QWidget window;
    QWidget* card = nullptr;
    QLineEdit* field = nullptr;
    ChatComposerTextView* composer = nullptr;
    std::shared_ptr<FakeDraftPeer> chat = std::make_shared<FakeDraftPeer>();
    ChatDraft draft;
    qint64 now = 0;
};

TEST_F(CardFixture, EscapeClosesThePanelAndTheComposerTakesTheKeysNextTurn) {
    modify(ChatKeyTarget::Panel);
    draft.setPanel(ChatPanel::models());
    card->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return card->hasFocus(); }));
    // One plain and two auto-repeated presses step 0, 1, 2 and back to 0. If repeats were dropped
    // the highlight would stay on 1.
    press(card, Qt::Key_Down);
    press(card, Qt::Key_Down, true);
    press(card, Qt::Key_Down, true);
    EXPECT_EQ(draft.panelHighlight(), 0) << "a held arrow keeps moving (three rows)";
    press(card, Qt::Key_Escape);
    EXPECT_FALSE(draft.panel());
    // sendEvent runs no event loop, so a postponed focus change cannot have happened yet; the wait
    // on the next line lets it through.
    EXPECT_FALSE(composer->hasFocus()) << "the focus moves a turn later";
    EXPECT_TRUE(composerFocused());
}

TEST_F(CardFixture, PermissionDigitsAnswerOnlyWhenUsedAndSettled) {
    modify(ChatKeyTarget::Permission);
    chat->permission = ChatPermission{"p1", "Bash", "ls", {}, {}};
    // Reported while now is 0, so the later values of now are also the age of the request.
    draft.permissionPending(chat->permission);
    card->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return card->hasFocus(); }));

    // Not used: the press goes on to the card's field.
    field->setFocus();
    press(field, Qt::Key_7, false, "7");
    EXPECT_EQ(field->text(), "7");
    now = 100;
    press(field, Qt::Key_1, false, "1");
    EXPECT_EQ(field->text(), "71") << "too soon after the request came up";
    now = 600;
    // At 600 the waiting time is over, so only the repeat flag can hold this press back; the same
    // key without the flag answers right after.
    press(field, Qt::Key_1, true, "1");
    EXPECT_TRUE(chat->calls.isEmpty()) << "an auto-repeated digit never answers";
    press(field, Qt::Key_1, false, "1");
    EXPECT_EQ(chat->calls, QStringList{"respond p1 allow"});
    EXPECT_TRUE(composerFocused());
}

// Unlike Escape that closes a panel, this one is checked without a wait: the focus callback has to
// run inside the press itself.
TEST_F(CardFixture, EscapeThatNothingUsesFocusesTheComposerAtOnce) {
    modify(ChatKeyTarget::Permission);
    chat->permission = ChatPermission{"p1", "Bash", "ls", {}, {}};
    card->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return card->hasFocus(); }));
    press(card, Qt::Key_Escape);
    EXPECT_TRUE(composer->hasFocus());
    EXPECT_TRUE(chat->calls.isEmpty());
}

TEST_F(CardFixture, HidingTheFocusedCardFocusesTheComposer) {
    modify(ChatKeyTarget::Question);
    // The focus is on a child while the card is what gets hidden, so focus anywhere inside the
    // card has to count.
    field->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return field->hasFocus(); }));
    card->hide();
    EXPECT_TRUE(composerFocused());
}

TEST_F(CardFixture, WhileTypingArrowsAndDigitsReachTheTextField) {
    // Two options and single choice: a digit 2 that reached the router would answer "B" at once
    // and show up in the chat's calls.
    ChatQuestion question{"q1", {{std::nullopt, "Which?", {{"A", std::nullopt}, {"B", std::nullopt}}, false}}, {}};
    chat->question = question;
    CardKeyRouter* keys = modify(ChatKeyTarget::Question);
    keys->setTyping(true);
    field->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return field->hasFocus(); }));
    // setText leaves the cursor at the end; Left puts it between "a" and "b", which is why the
    // typed 2 gives "a2b".
    field->setText("ab");
    press(field, Qt::Key_Left);
    press(field, Qt::Key_Down);
    press(field, Qt::Key_2, false, "2");
    EXPECT_EQ(field->text(), "a2b");
    EXPECT_EQ(draft.flow(question).highlight(), 0);
    EXPECT_TRUE(chat->calls.isEmpty());

    // The same field keeps the focus, so only the typing flag decides that Down now moves the
    // highlight.
    keys->setTyping(false);
    press(field, Qt::Key_Down);
    EXPECT_EQ(draft.flow(question).highlight(), 1);
}

TEST_F(CardFixture, KeysOfWidgetsAddedLaterAreRoutedAndKeysOutsideTheCardAreNot) {
    modify(ChatKeyTarget::Panel);
    draft.setPanel(ChatPanel::models());
    // Built after the router, nested, and one moved in from outside; each
    // takes every key it is given, so none reaches the card on its own.
    struct KeyTaker : QLineEdit {
        using QLineEdit::QLineEdit;
        // An accepted key is not passed on to the parent widget, so the router has to see it
        // before the field does.
        void keyPressEvent(QKeyEvent* event) override { event->accept(); }
    };
    auto* box = new QWidget(card);
    QLineEdit* nested = new KeyTaker(box);
    QLineEdit* movedIn = new KeyTaker;
    auto* inner = new QWidget;
    // The field is already inside inner when inner joins the card, so the router has to take in
    // whole subtrees and not just the widget that was added.
    movedIn->setParent(inner);
    inner->setParent(box);
    card->layout()->addWidget(box);
    auto* outside = new QLineEdit(&window);
    window.layout()->addWidget(outside);
    box->show();

    for (QLineEdit* inner : {nested, movedIn}) {
        const std::optional<int> before = draft.panelHighlight();
        press(inner, Qt::Key_Down);
        EXPECT_NE(draft.panelHighlight(), before);
    }
    const std::optional<int> before = draft.panelHighlight();
    outside->setFocus();
    press(outside, Qt::Key_Down);
    press(outside, Qt::Key_Escape);
    EXPECT_EQ(draft.panelHighlight(), before);
    EXPECT_TRUE(draft.panel()) << "Escape outside the card leaves the panel open";

    // Moved out of the card, a field's keys are no longer the card's.
    nested->setParent(&window);
    // Reparenting hides the widget, but a sent event still arrives, so the unchanged highlight
    // comes from the router having let go of it.
    press(nested, Qt::Key_Down);
    EXPECT_EQ(draft.panelHighlight(), before);
}

TEST(ChatComposerTextView, AMentionReplacesTheAtWordAndUndoes) {
    ChatDraft draft;
    // Declared after the draft, so it is destroyed first and the draft it is bound to outlives it.
    ChatComposerTextView view(QUuid::createUuid());
    view.bind(draft);
    view.show();
    view.setFocus();
    QTest::keyClicks(&view, "see @src/ma");
    EXPECT_EQ(draft.text(), "see @src/ma");
    // The whole word at the cursor, "@src/ma", is replaced by the full path and a space. It is one
    // edit, so a single undo below brings the typed word back.
    draft.insertMention("src/main.c");
    EXPECT_EQ(view.toPlainText(), "see @src/main.c ");
    EXPECT_EQ(draft.text(), "see @src/main.c ");
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(draft.text(), "see @src/ma");

    // After a word that is not an "@" word nothing is inserted.
    QTest::keyClicks(&view, " x");
    // The mention is set by hand although the word at the cursor is "x". Inserting then has to
    // leave the text alone and still end the mention.
    draft.setMention(QString("x"));
    draft.insertMention("a.c");
    EXPECT_EQ(draft.text(), "see @src/ma x");
    EXPECT_EQ(draft.mention(), std::nullopt);

    // The draft's text reaches the view.
    draft.clear();
    EXPECT_EQ(view.toPlainText(), "");

    // The text the view hands out (read once after each change) follows
    // every kind of change.
    view.setPlainText("one");
    EXPECT_EQ(view.text(), "one");
    // This edits the document without going through the view's key handling. A new cursor stands
    // at the start, so "zero " lands before "one".
    QTextCursor(view.document()).insertText("zero ");
    EXPECT_EQ(view.text(), "zero one");
    EXPECT_EQ(draft.text(), "zero one");
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(view.text(), view.toPlainText());
    EXPECT_EQ(draft.text(), view.toPlainText());
    draft.setText("from the draft");
    EXPECT_EQ(view.text(), "from the draft");
}

TEST(ChatRowHighlight, TintsOnlyAHighlightedRow) {
    QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
    for (const bool highlighted : {false, true}) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        chatRowHighlight(painter, QRectF(0, 0, 40, 20), highlighted, true, 7, QColor(0, 0, 255));
        painter.end();
        // The edge sample is the middle of the top pixel row, far from the corners. pixelColor()
        // undoes the premultiplied alpha: at 0.2 the stored blue is about 51, but it reads as 255.
        const QColor centre = image.pixelColor(20, 10);
        const QColor edge = image.pixelColor(20, 0);
        if (!highlighted) {
            EXPECT_EQ(centre.alpha(), 0);
            EXPECT_EQ(edge.alpha(), 0);
        } else {
            EXPECT_NEAR(centre.alphaF(), 0.2, 0.02);
            EXPECT_GT(edge.alphaF(), 0.4);
            EXPECT_EQ(centre.blue(), 255);
        }
    }
}

} // namespace
} // namespace kestro
