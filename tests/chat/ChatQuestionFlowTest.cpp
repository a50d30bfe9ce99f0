// Answering an agent's question item by item, with keys and picks.
#include "chat/ChatQuestionFlow.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

using Row = ChatQuestionFlow::Row;
using Outcome = ChatQuestionOutcome::Kind;

// Options get a label and no second value. An empty label list is allowed and leaves the free-text
// row as the item's only row.
ChatQuestion::Item item(const QString& question, const QStringList& labels, bool multi = false) {
    ChatQuestion::Item made;
    made.question = question;
    made.multiSelect = multi;
    for (const QString& label : labels)
        made.options.append({label, std::nullopt});
    return made;
}

ChatQuestion question(QList<ChatQuestion::Item> items) { return {QStringLiteral("q1"), std::move(items), std::nullopt}; }

TEST(ChatQuestionFlow, ArrowsWrapOverTheRowsAndAlwaysHandle) {
    // Three options and the free-text row make four rows, 0 to 3, so up from row 0 lands on 3.
    ChatQuestionFlow flow(question({item("Pick?", {"A", "B", "C"})}));
    EXPECT_EQ(flow.rows(), (QList<Row>{Row::optionAt(0), Row::optionAt(1), Row::optionAt(2), Row::otherRow()}));
    EXPECT_EQ(flow.handle(ChatKey::up()).kind, Outcome::Handled);
    EXPECT_EQ(flow.highlight(), 3);
    EXPECT_EQ(flow.highlightedRow(), Row::otherRow());
    flow.handle(ChatKey::down());
    EXPECT_EQ(flow.highlight(), 0);

    // A highlight left past the rows counts as the last row.
    flow.setHighlight(42);
    EXPECT_EQ(flow.highlightedRow(), Row::otherRow());
    // The move starts from the row that 42 stands for, row 3, and wraps to 0.
    flow.handle(ChatKey::down());
    EXPECT_EQ(flow.highlight(), 0);

    // A single row wraps onto itself: the highlight stays at 0, yet the key still counts as
    // handled.
    ChatQuestionFlow single(question({item("Say?", {})}));
    EXPECT_EQ(single.handle(ChatKey::down()).kind, Outcome::Handled);
    EXPECT_EQ(single.highlight(), 0);
}

TEST(ChatQuestionFlow, FreeTextOpensOnReturnAndClosesOnEscape) {
    ChatQuestionFlow flow(question({item("Pick?", {"A", "B", "C"})}));
    // Escape is taken only while the text field is open; otherwise it is left to the caller.
    EXPECT_EQ(flow.handle(ChatKey::escape()).kind, Outcome::Ignored);
    flow.setHighlight(3);
    EXPECT_EQ(flow.handle(ChatKey::enter()).kind, Outcome::Handled);
    EXPECT_TRUE(flow.showsOther());
    EXPECT_TRUE(flow.answers().isEmpty());
    // Opening the field adds a submit row after the free-text row, so there are now five rows and
    // index 4 is submit.
    EXPECT_EQ(flow.rows().last(), Row::submit());

    // Blank text answers nothing.
    flow.setOther("   ");
    EXPECT_EQ(flow.handle(ChatKey::enter()).kind, Outcome::Handled);
    EXPECT_FALSE(flow.isAnswered());
    EXPECT_TRUE(flow.showsOther());

    // Escape on the submit row closes the field and lands on the other row.
    flow.setOther("abc");
    flow.setHighlight(4);
    EXPECT_EQ(flow.handle(ChatKey::escape()).kind, Outcome::Handled);
    EXPECT_FALSE(flow.showsOther());
    // Closing the field also discards what was typed.
    EXPECT_EQ(flow.other(), "");
    EXPECT_EQ(flow.highlight(), 3);

    // The highlight is still on row 3, so this return reopens the field, and the next one, with
    // text present, answers.
    flow.handle(ChatKey::enter());
    flow.setOther("abc");
    const ChatQuestionOutcome outcome = flow.handle(ChatKey::enter());
    EXPECT_EQ(outcome, ChatQuestionOutcome::answered({{"Pick?", "abc"}}));
}

TEST(ChatQuestionFlow, AnswersJoinPicksInOptionOrderThenTheText) {
    struct Case {
        const char* name;
        bool multi;
        QList<int> digits;
        QString other;
        QString expected;
    } cases[] = {
        {"multi, picked out of order", true, {3, 1}, "", "A, C"},
        {"multi with text", true, {3, 1}, "  x ", "A, C, x"},
        {"single with text", false, {2}, " note ", "B, note"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatQuestionFlow flow(question({item("Q", {"A", "B", "C"}, c.multi)}));
        // The text counts although the field was never opened with a key. It is trimmed before
        // joining: "  x " adds "x".
        flow.setOther(c.other);
        ChatQuestionOutcome outcome;
        for (int d : c.digits)
            outcome = flow.handle(ChatKey::number(d));
        // In a single-choice item the digit answers at once. With multiple choice it only picks,
        // and the answer waits for return on the submit row, which is the last row.
        if (c.multi) {
            EXPECT_EQ(outcome.kind, Outcome::Handled);
            flow.setHighlight(static_cast<int>(flow.rows().size()) - 1);
            ASSERT_EQ(flow.highlightedRow(), Row::submit());
            outcome = flow.handle(ChatKey::enter());
        }
        EXPECT_EQ(outcome, ChatQuestionOutcome::answered({{"Q", c.expected}}));
    }
}

TEST(ChatQuestionFlow, DigitsPickOptionsOnlyAndMoveThroughItems) {
    ChatQuestionFlow flow(question({item("First?", {"A", "B", "C"}), item("Second?", {"Yes", "No"})}));
    flow.setHighlight(2);
    // Digits count from 1, so 0 and 10 match no option. 4 is the position of the free-text row,
    // which digits cannot reach.
    for (int d : {0, 10, 4})
        EXPECT_EQ(flow.handle(ChatKey::number(d)).kind, Outcome::Ignored) << d;
    EXPECT_EQ(flow.highlight(), 2);

    // Answering an item that is not the last stores "B" under the question's text, then starts the
    // next item with the highlight at 0 and no picks.
    EXPECT_EQ(flow.handle(ChatKey::number(2)).kind, Outcome::Handled);
    EXPECT_EQ(flow.step(), 1);
    EXPECT_EQ(flow.highlight(), 0);
    EXPECT_TRUE(flow.picked().isEmpty());
    EXPECT_EQ(flow.answers().value("First?"), "B");

    EXPECT_EQ(flow.handle(ChatKey::number(1)),
              ChatQuestionOutcome::answered({{"First?", "B"}, {"Second?", "Yes"}}));
    EXPECT_TRUE(flow.isAnswered());
    // After the final answer even the arrows are ignored, and so is advance(), so the same answers
    // cannot be given out twice.
    for (const ChatKey& key : {ChatKey::up(), ChatKey::down(), ChatKey::enter(), ChatKey::escape(), ChatKey::number(1)})
        EXPECT_EQ(flow.handle(key).kind, Outcome::Ignored);
    EXPECT_EQ(flow.advance().kind, Outcome::Ignored);
}

TEST(ChatQuestionFlow, AQuestionWithoutItemsIgnoresEverything) {
    // With no item there are no rows to wrap over, so here an arrow is ignored, unlike in an item
    // that has only the free-text row.
    ChatQuestionFlow flow(question({}));
    EXPECT_TRUE(flow.rows().isEmpty());
    EXPECT_FALSE(flow.highlightedRow());
    EXPECT_EQ(flow.handle(ChatKey::down()).kind, Outcome::Ignored);
    EXPECT_EQ(flow.choose("A").kind, Outcome::Ignored);
}

} // namespace
} // namespace kestro
