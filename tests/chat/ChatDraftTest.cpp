// The unsent input of a chat: sending and command routing, the keys of the
// cards above the composer, and the editing helpers.
#include "app/LiveChatServices.h"
#include "chat/ChatDraft.h"
#include "chat/ChatQuestionFlow.h"
#include "chat/engine/ClaudeChat.h"
#include "chat/FakeDraftPeer.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>

namespace kestro {
namespace {

// A draft on a clock the test moves.
struct Fixture {
    Fixture() { draft.setClock([this] { return now; }); }
    qint64 now = 0;
    ChatDraft draft;
    FakeDraftPeer chat;
};

ChatPermission permission(const QString& id) { return {id, "Bash", "ls", {}, {}}; }

TEST(ChatDraft, SendsTextRunsCommandsAndKeepsBlankDrafts) {
    struct Case {
        const char* name;
        QString text;
        int attachments;
        QString call;
        QString left; // the draft's text afterwards
        std::optional<QString> panel;
    } cases[] = {
        {"blank", " \n ", 0, "", " \n ", std::nullopt},
        {"one attachment", " ", 1, "send  +1", "", std::nullopt},
        {"plain", "  hello \n", 0, "send hello +0", "", std::nullopt},
        {"native", "/model opus", 0, QStringLiteral("native %1 opus []").arg(int(ChatNativeCommand::model)), "",
         std::nullopt},
        {"native by another case", "/MODEL", 0, QStringLiteral("native %1  []").arg(int(ChatNativeCommand::model)),
         "", std::nullopt},
        {"native with an attachment", "/model opus", 1, "send /model opus +1", "", std::nullopt},
        {"slash alone", "/", 0, "send / +0", "", std::nullopt},
        {"unknown name", "/nosuchthing x", 0, "send /nosuchthing x +0", "", std::nullopt},
        {"terminal with arguments", "/config  a b ", 0, "", "", "/config a b"},
        {"terminal alone", "/config", 0, "", "", "/config"},
        // Typed into the terminal, a line break would be Return there and
        // run the first line as it stands.
        {"terminal over lines", "/config a\nrm x\r\n\u2028y", 0, "", "", "/config a rm x y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.draft.setText(c.text);
        for (int i = 0; i < c.attachments; ++i)
            f.draft.attach({ChatAttachment::file(QUrl("file:///tmp/a.png"))});
        f.draft.send(f.chat);
        EXPECT_EQ(f.chat.calls.join(u';'), c.call);
        EXPECT_EQ(f.draft.text(), c.left);
        EXPECT_EQ(f.draft.attachments().isEmpty(), c.call.startsWith("send") || c.attachments == 0);
        if (c.panel) {
            ASSERT_TRUE(f.draft.panel() && f.draft.panel()->is<ChatPanel::Terminal>());
            EXPECT_EQ(f.draft.panel()->as<ChatPanel::Terminal>()->commandLine, *c.panel);
        } else {
            EXPECT_FALSE(f.draft.panel());
        }
    }
}

TEST(ChatDraft, TheTerminalCardRunsItsLineOnReturnAndEscapeClosesAnyCard) {
    Fixture f;
    f.draft.setPanel(ChatPanel::terminal("/config"));
    EXPECT_TRUE(f.draft.handle(ChatKey::enter(), f.chat));
    EXPECT_EQ(f.chat.calls, QStringList{"terminal /config"});
    EXPECT_FALSE(f.draft.panel());

    for (const ChatPanel& card : {ChatPanel::terminal("/config"), ChatPanel::usage(), ChatPanel::models()}) {
        f.draft.setPanel(card);
        EXPECT_TRUE(f.draft.handle(ChatKey::escape(), f.chat));
        EXPECT_FALSE(f.draft.panel());
    }
    // Keys on a card without rows go on to the permission.
    f.draft.setPanel(ChatPanel::usage());
    f.chat.permission = permission("p1");
    EXPECT_TRUE(f.draft.handle(ChatKey::down(), f.chat));
    EXPECT_EQ(f.draft.permissionHighlight(), 1);
}

TEST(ChatDraft, ListCardKeysMoveTheHighlightAndChooseARow) {
    Fixture f;
    f.draft.setPanel(ChatPanel::models());
    EXPECT_TRUE(f.draft.handle(ChatKey::up(), f.chat));
    EXPECT_EQ(f.draft.panelHighlight(), 2);
    EXPECT_FALSE(f.draft.handle(ChatKey::number(4), f.chat));
    EXPECT_TRUE(f.chat.calls.isEmpty());

    // The same card, by title, keeps its highlight; another starts over.
    f.draft.setPanel(ChatPanel::models());
    EXPECT_EQ(f.draft.panelHighlight(), 2);
    f.draft.setPanel(ChatPanel::effort());
    EXPECT_EQ(f.draft.panelHighlight(), std::nullopt);

    f.draft.setPanel(ChatPanel::models());
    EXPECT_TRUE(f.draft.handle(ChatKey::number(2), f.chat));
    EXPECT_EQ(f.chat.calls, QStringList{"model sonnet"});
    EXPECT_FALSE(f.draft.panel());

    f.draft.setPanel(ChatPanel::models());
    f.draft.handle(ChatKey::down(), f.chat);
    f.draft.handle(ChatKey::enter(), f.chat);
    EXPECT_EQ(f.chat.calls.last(), "model sonnet");

    ChatPastSession past;
    past.id = "abc";
    past.title = "Earlier";
    f.draft.setPanel(ChatPanel::resume(QList<ChatPastSession>{past}));
    EXPECT_TRUE(f.draft.handle(ChatKey::enter(), f.chat));
    EXPECT_EQ(f.chat.calls.last(), "resume abc");
    EXPECT_FALSE(f.draft.panel());
}

// A row that cannot be picked (the bypass mode of an agent started without
// its flag) is passed over by the arrows and takes Return and its digit
// without doing anything.
TEST(ChatDraft, ARowThatCannotBePickedIsPassedOver) {
    Fixture f;
    f.chat.disabled = {"bypassPermissions"};
    f.draft.setPanel(ChatPanel::permissions());
    EXPECT_TRUE(f.draft.handle(ChatKey::up(), f.chat));
    EXPECT_EQ(f.draft.panelHighlight(), 2) << "from the first row up, past the last";
    EXPECT_TRUE(f.draft.handle(ChatKey::down(), f.chat));
    EXPECT_EQ(f.draft.panelHighlight(), 0) << "and down again";
    EXPECT_TRUE(f.draft.handle(ChatKey::number(4), f.chat));
    EXPECT_TRUE(f.chat.calls.isEmpty());
    EXPECT_TRUE(f.draft.handle(ChatKey::enter(), f.chat));
    EXPECT_TRUE(f.chat.calls.isEmpty());
    EXPECT_TRUE(f.draft.panel()) << "the card stays open";
    EXPECT_TRUE(f.draft.handle(ChatKey::number(3), f.chat));
    EXPECT_EQ(f.chat.calls, QStringList{"mode plan"});
}

TEST(ChatDraft, PermissionKeysToggleAndAnswerOnlyOnceTheRequestWasVisible) {
    Fixture f;
    f.chat.permission = permission("p1");
    f.draft.permissionPending(f.chat.permission);

    f.now = 100;
    EXPECT_TRUE(f.draft.handle(ChatKey::down(), f.chat)) << "arrows move at once";
    EXPECT_EQ(f.draft.permissionHighlight(), 1);
    f.draft.handle(ChatKey::down(), f.chat);
    EXPECT_EQ(f.draft.permissionHighlight(), 0);

    f.now = 200;
    EXPECT_FALSE(f.draft.handle(ChatKey::enter(), f.chat));
    EXPECT_FALSE(f.draft.handle(ChatKey::number(1), f.chat));
    EXPECT_TRUE(f.chat.calls.isEmpty());

    f.now = 600;
    EXPECT_FALSE(f.draft.handle(ChatKey::number(3), f.chat));
    f.draft.handle(ChatKey::down(), f.chat);
    EXPECT_TRUE(f.draft.handle(ChatKey::enter(), f.chat));
    EXPECT_EQ(f.chat.calls, QStringList{"respond p1 deny"});

    // The next request starts on "Allow" with a half second of its own.
    f.chat.permission = permission("p2");
    f.draft.permissionPending(f.chat.permission);
    EXPECT_FALSE(f.draft.handle(ChatKey::enter(), f.chat));
    f.now = 1099;
    EXPECT_FALSE(f.draft.handle(ChatKey::number(2), f.chat));
    f.now = 1100;
    EXPECT_TRUE(f.draft.handle(ChatKey::enter(), f.chat));
    EXPECT_EQ(f.chat.calls.last(), "respond p2 allow");
    f.chat.permission = permission("p3");
    f.now = 5000;
    f.draft.permissionPending(f.chat.permission);
    f.now = 5500;
    EXPECT_TRUE(f.draft.handle(ChatKey::number(2), f.chat));
    EXPECT_EQ(f.chat.calls.last(), "respond p3 deny");
}

// The clock a test of the running application drives through a file: the
// guard passes only once a later time is written after the request came,
// and a clock nobody moves (or a missing file) keeps holding keys back.
TEST(ChatDraft, AFileClockHoldsThePermissionUntilItsTimeIsMoved) {
    test::TempHome home;
    const QString file = home.file("clock");
    ChatDraft draft;
    draft.setClock(ChatDraft::fileClock(file));
    FakeDraftPeer chat;
    chat.permission = permission("p1");
    draft.permissionPending(chat.permission);
    EXPECT_FALSE(draft.handle(ChatKey::number(1), chat)) << "no file";

    home.write("clock", "99999\n");
    chat.permission = permission("p2");
    draft.permissionPending(chat.permission);
    EXPECT_FALSE(draft.handle(ChatKey::number(1), chat)) << "a time that stands still";
    home.write("clock", QByteArray::number(99999 + ChatDraft::permissionGuardMs - 1));
    EXPECT_FALSE(draft.handle(ChatKey::enter(), chat));
    home.write("clock", QByteArray::number(99999 + ChatDraft::permissionGuardMs));
    EXPECT_TRUE(draft.handle(ChatKey::number(1), chat));
    EXPECT_EQ(chat.calls, QStringList{"respond p2 allow"});
}
TEST(ChatDraft, QuestionKeysReachOnlyTheQuestionWhenTargeted) {
    Fixture f;
    ChatQuestion question{"q1", {{std::nullopt, "Which?", {{"A", std::nullopt}, {"B", std::nullopt}}, false}}, {}};
    f.chat.question = question;
    f.chat.permission = permission("p1");
    f.draft.setPanel(ChatPanel::models());
    f.now = 10000;

    EXPECT_TRUE(f.draft.handle(ChatKey::down(), f.chat, ChatKeyTarget::Question));
    EXPECT_EQ(f.draft.panelHighlight(), std::nullopt);
    EXPECT_EQ(f.draft.permissionHighlight(), 0);
    EXPECT_EQ(f.draft.flow(question).highlight(), 1);

    EXPECT_TRUE(f.draft.handle(ChatKey::number(2), f.chat, ChatKeyTarget::Question));
    EXPECT_EQ(f.chat.calls, QStringList{"answer B"});
    EXPECT_TRUE(f.draft.panel());

    // Folded out of sight, the question takes no key but those meant for it.
    question.id = "q-folded";
    f.chat.question = question;
    f.draft.setPanel(std::nullopt);
    f.draft.setQuestionFolded(true);
    EXPECT_FALSE(f.draft.handle(ChatKey::number(1), f.chat));
    EXPECT_EQ(f.draft.flow(question).highlight(), 0);
    EXPECT_TRUE(f.draft.handle(ChatKey::number(1), f.chat, ChatKeyTarget::Question));
    EXPECT_EQ(f.chat.calls.last(), "answer A");
    f.draft.setQuestionFolded(false);

    // The flow is kept for the same question and replaced for another.
    ChatQuestionFlow* kept = &f.draft.flow(question);
    EXPECT_EQ(&f.draft.flow(question), kept);
    question.id = "q2";
    EXPECT_FALSE(f.draft.flow(question).isAnswered());
}

TEST(ChatDraft, AppendAddsTrimmedPiecesAfterOneSpace) {
    struct Case {
        QString before, piece, after;
    } cases[] = {
        {"", "  word ", "word"},     {"hello", " word ", "hello word"}, {"hello ", " word", "hello word"},
        {"line\n", "word", "line\nword"}, {"hello", " \n ", "hello"},
    };
    for (const Case& c : cases) {
        ChatDraft draft;
        draft.setText(c.before);
        draft.append(c.piece);
        EXPECT_EQ(draft.text(), c.after) << c.before.toStdString() << "+" << c.piece.toStdString();
    }
}

TEST(ChatDraft, FieldsNotifyOnlyOnRealChanges) {
    ChatDraft draft;
    QSignalSpy text(&draft, &ChatDraft::textChanged);
    QSignalSpy mention(&draft, &ChatDraft::mentionChanged);
    QSignalSpy mentionIndex(&draft, &ChatDraft::mentionIndexChanged);
    QSignalSpy command(&draft, &ChatDraft::commandChanged);
    QSignalSpy panel(&draft, &ChatDraft::panelChanged);
    QSignalSpy panelHighlight(&draft, &ChatDraft::panelHighlightChanged);
    QSignalSpy attachments(&draft, &ChatDraft::attachmentsChanged);
    QSignalSpy fieldHeight(&draft, &ChatDraft::fieldHeightChanged);
    draft.setText("a");
    draft.setText("a");
    draft.setMention(QString());
    draft.setMentionIndex(3);
    draft.setMention(QString("x"));
    EXPECT_EQ(draft.mentionIndex(), 0);
    draft.setPanel(std::nullopt);
    draft.setFieldHeight(draft.fieldHeight());
    EXPECT_EQ(text.count(), 1);
    EXPECT_EQ(mention.count(), 2);
    EXPECT_EQ(mentionIndex.count(), 2);
    EXPECT_EQ(panel.count() + panelHighlight.count() + fieldHeight.count(), 0);
    draft.attach({});
    draft.clear();
    EXPECT_EQ(draft.mention(), std::nullopt);
    EXPECT_EQ(text.count(), 2);
    EXPECT_EQ(mention.count(), 3);
    EXPECT_EQ(mentionIndex.count(), 2);
    EXPECT_EQ(command.count() + attachments.count(), 0);

    // A new card drops the highlight; the same card keeps it.
    draft.setPanel(ChatPanel::models());
    draft.setPanelHighlight(2);
    draft.setPanel(ChatPanel::models());
    EXPECT_EQ(panel.count(), 1);
    EXPECT_EQ(panelHighlight.count(), 1);
    draft.setPanel(ChatPanel::effort());
    EXPECT_EQ(panel.count(), 2);
    EXPECT_EQ(panelHighlight.count(), 2);
    EXPECT_EQ(draft.panelHighlight(), std::nullopt);
}

TEST(ChatDraft, BelongsToItsChatAndGoesWithIt) {
    test::TempHome home;
    ClaudeChat::Services services = liveChatServices();
    services.baseCommand = [] { return QStringLiteral("true"); };
    auto chat = std::make_unique<ClaudeChat>(QUrl::fromLocalFile(home.path()), std::nullopt, services);
    ClaudeChat other(QUrl::fromLocalFile(home.path()), std::nullopt, services);
    ChatDraft& draft = ChatDraft::forChat(*chat);
    draft.setText("unsent");
    EXPECT_EQ(&ChatDraft::forChat(*chat), &draft);
    EXPECT_EQ(ChatDraft::forChat(other).text(), QString());
    const QPointer<ChatDraft> held = &draft;
    chat.reset();
    EXPECT_TRUE(held.isNull());
}

TEST(ChatDraft, MentionRangeIsTheAtWordBeforeTheCursor) {
    using Range = std::optional<std::pair<qsizetype, qsizetype>>;
    struct Case {
        QString text;
        qsizetype cursor;
        Range expected;
    } cases[] = {
        {"see @src/ma", 11, std::pair<qsizetype, qsizetype>{4, 7}},
        {"see @src/ma", 5, std::pair<qsizetype, qsizetype>{4, 1}},
        {"mail me@host", 12, std::nullopt},
        {"see @src", 4, std::nullopt},
        {"see @src", 9, std::nullopt},
        {"@", 1, std::pair<qsizetype, qsizetype>{0, 1}},
        {"", 0, std::nullopt},
        {"a\n@x", 4, std::pair<qsizetype, qsizetype>{2, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatDraft::mentionRange(c.text, c.cursor), c.expected) << c.text.toStdString() << " " << c.cursor;
}

TEST(ChatDraft, AMentionWithoutATextViewIsAppended) {
    ChatDraft draft;
    draft.setText("look at");
    draft.setMention(QString("ma"));
    draft.insertMention("src/main.c");
    EXPECT_EQ(draft.text(), "look at@src/main.c ");
    EXPECT_EQ(draft.mention(), std::nullopt);
}

} // namespace
} // namespace kestro
