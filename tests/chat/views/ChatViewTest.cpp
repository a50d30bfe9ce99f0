// The plain chat view over a chat whose agent is the scripted fake: showing
// it starts the agent and the usage refresh, Return in the composer sends,
// and the agent's waiting requests show with their answers.
#include "app/LiveChatServices.h"
#include "attention/ClaudeUsage.h"
#include "chat/ChatVoice.h"
#include "chat/VoiceChat.h"
#include "chat/engine/ClaudeChat.h"
#include "chat/views/ChatComposer.h"
#include "chat/views/ChatComposerTextView.h"
#include "chat/engine/ChatProtocol.h"
#include "chat/views/ChatFailureRow.h"
#include "chat/views/ChatScrollFollowing.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/JumpToBottom.h"
#include "chat/views/SendButton.h"
#include "chat/views/WorkingRow.h"
#include "kit/Shades.h"
#include "kit/Theme.h"
#include "kit/Zoom.h"
#include "chat/ChatDraft.h"
#include "chat/views/ChatBanner.h"
#include "chat/views/ChatCardButton.h"
#include "chat/views/ChatCardLabel.h"
#include "chat/views/ChatMarkdown.h"
#include "chat/views/ChatMessageList.h"
#include "chat/views/ChatMessageRow.h"
#include "chat/views/ChatPanelCard.h"
#include "chat/views/ChatPermissionCard.h"
#include "chat/views/ChatQuestionCard.h"
#include "chat/views/ChatStatusStrip.h"
#include "chat/views/ChatText.h"
#include "chat/views/ChatView.h"
#include "chat/views/ComposerButton.h"
#include "chat/views/ListeningRow.h"
#include "chat/views/OptionList.h"
#include "kit/SymbolButton.h"
#include "platform/Defaults.h"
#include "platform/ShellQuote.h"
#include "support/TestSupport.h"
#include "DrawnInk.h"
#include "support/WindowWaits.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// The limit handed to the polling waits below. It is generous because many of them depend on a
// separate agent process that has to start, read its script and answer before the condition can
// hold.
constexpr int kLong = 20000;

// The compact form keeps the object on one line, with no blanks round the colons, so the result
// can stand as a single line of the agent's output.
QString json(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }
// The line is carried as a string, not as a nested object, so it is serialized twice:
// out({{"type", "result"}}) ends up in the script as {"out":"{\"type\":\"result\"}"}.
QJsonObject out(const QJsonObject& line) { return {{"out", json(line)}}; }
// The text is a raw fragment of the JSON the agent receives, quotes included. Fragments with a
// colon are written without blanks, as compact JSON has them.
QJsonObject expect(const QString& text) { return {{"expect", text}}; }

// The opening exchange that comes before a test's own steps: the agent answers the initialize
// request, then reports its session in the default permission mode. The request's id is made at
// run time, so the script puts {{id}} in its place.
QList<QJsonObject> handshake() {
    return {expect("\"initialize\""),
            out({{"type", "control_response"},
                 {"response", QJsonObject{{"subtype", "success"}, {"request_id", "{{id}}"}, {"response", QJsonObject{}}}}}),
            out({{"type", "system"}, {"subtype", "init"}, {"permissionMode", "default"}, {"session_id", "s"}})};
}

// A request that leaves the chat waiting for the user. The tool's name decides which card shows
// it: "AskUserQuestion" brings up the question card, while "Bash" brings up the permission card.
QJsonObject toolRequest(const QString& id, const QString& tool, const QJsonObject& input) {
    return out({{"type", "control_request"},
                {"request_id", id},
                {"request", QJsonObject{{"subtype", "can_use_tool"}, {"tool_name", tool}, {"input", input}}}});
}

// A question of six options, each with a line of detail.
QJsonObject sixWayQuestion() {
    QJsonArray options;
    // Labels count from 1 but positions from 0, so "Option 6" is the one a test reaches with
    // setHighlight(5).
    for (int i = 1; i <= 6; ++i)
        options.append(QJsonObject{{"label", QStringLiteral("Option %1").arg(i)},
                                   {"description", QStringLiteral("What the %1th way does, in a few words").arg(i)}});
    return {{"question", "Which way should the migration go?"}, {"header", "Plan"}, {"options", options}};
}

// A chat whose agent is the fake, run from a script, with a usage meter
// that reads nothing and counts its starts.
struct FakeAgentChat {
    // The order of the members matters. The record's path is taken from the home, so the home
    // comes first; the chat comes last, so it is destroyed before the usage meter and the folder
    // its agent works in.
    test::TempHome home;
    QString record = home.file(QStringLiteral("record.jsonl"));
    // Declared before the usage meter, whose services count into it through `this`. Were it
    // declared after, its own initializer would run later and wipe out any start counted while the
    // meter was being built.
    int usageStarts = 0;
    ClaudeUsage usage{usageServices()};
    // Held by pointer because it can be built only in the constructor's body, once the script file
    // is on disk and the services are adjusted.
    std::unique_ptr<ClaudeChat> chat;

    // Writes the steps as one JSON object per line and builds a chat that would run them. Nothing
    // is launched here: the agent starts when a view is shown or a message is sent.
    explicit FakeAgentChat(const QList<QJsonObject>& steps) {
        QByteArray bytes;
        for (const QJsonObject& step : steps)
            bytes += QJsonDocument(step).toJson(QJsonDocument::Compact) + '\n';
        const QString script = home.write(QStringLiteral("script.jsonl"), bytes);
        // Starting from the live services keeps the application's own way of launching and talking
        // to a process; only the three services set below are replaced.
        ClaudeChat::Services s = liveChatServices();
        // The result is a shell command line, so the program and both paths are quoted; a blank in
        // the temporary folder's path would otherwise split an argument. The lambda reads `record`
        // through `this`, so this object must stay where it is while the chat can launch.
        s.baseCommand = [this, script] {
            return ShellQuote::quoted(QStringLiteral(KESTRO_FAKE_AGENT)) + QStringLiteral(" --fake-script ") +
                   ShellQuote::quoted(script) + QStringLiteral(" --fake-record ") + ShellQuote::quoted(record);
        };
        s.mcpConfigFlags = [] { return QStringList(); };
        s.ingestRateLimits = [](const QJsonObject&, const QDateTime&) {};
        chat = std::make_unique<ClaudeChat>(QUrl::fromLocalFile(home.path()), std::nullopt, s);
    }
    // A destructor's body runs before the members go, so the agent is stopped while its script and
    // record still exist. Many scripts end in a long sleep and would not finish by themselves in
    // time.
    ~FakeAgentChat() { chat->stop(); }

    // Services for a meter that does no work. `repeat` drops the function it is given and only
    // counts the call, so no refresh is ever run from it, and `usageStarts` tells how often the
    // meter asked for one.
    ClaudeUsage::Services usageServices() {
        ClaudeUsage::Services s;
        s.now = [] { return QDateTime::currentDateTimeUtc(); };
        s.repeat = [this](QObject*, std::chrono::milliseconds, std::function<void()>) { ++usageStarts; };
        s.read = [](const QDateTime&, const QList<UsageReader::Reading>&) { return UsageReader::Snapshot{}; };
        s.demoActive = [] { return false; };
        return s;
    }

    // The input lines the agent got, and how many times it was started.
    QStringList inputs() const { return recorded("stdin"); }
    int starts() const { return int(recorded("argv").size()); }
    // Reads the file afresh at each call, so it can be polled while the agent writes. A missing
    // file gives an empty list, which is why starts() is 0 before a launch. A blank or
    // half-written line parses to an empty object and is skipped. A value with no string form
    // still adds an empty entry, so counts stay right.
    QStringList recorded(const char* key) const {
        QFile file(record);
        QStringList values;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (const QJsonObject entry = QJsonDocument::fromJson(line).object(); entry.contains(key))
                    values.append(entry.value(key).toVariant().toString());
        return values;
    }
};

// A line of the agent's output, taken in by the chat as its reader hands it.
void deliver(ClaudeChat& chat, const QJsonObject& line) {
    // This goes round the process and its pipe: the line is handled before the call returns, so a
    // test may check the chat's state on the next line without waiting.
    chat.handle(ChatProtocol::decode(QJsonDocument(line).toJson(QJsonDocument::Compact), false));
}

// A complete message with a single text block. With a new id it adds a message; with the id of a
// message that has been streaming it becomes that message's finished form.
QJsonObject assistantLine(const QString& id, const QString& text) {
    return {{"type", "assistant"},
            {"message", QJsonObject{{"id", id},
                                    {"role", "assistant"},
                                    {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}}}}};
}

// Ends a turn. The subtype stays "success" in both forms, and `is_error` makes the difference:
// without a text the chat goes to Idle, with one it goes to Failed and shows that text.
QJsonObject resultLine(const QString& error = {}) {
    if (error.isEmpty())
        return {{"type", "result"}, {"subtype", "success"}, {"is_error", false}};
    return {{"type", "result"}, {"subtype", "success"}, {"is_error", true}, {"result", error}};
}

// Asks the accessibility interface, as a screen reader would, not the widget's own property. An
// object without an interface gives an empty name, so the comparison fails instead of the test
// crashing.
QString spokenName(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Name) : QString();
}

// A microphone that delivers no sound: it drops the buffers callback and only reports `answer`. A
// test sets `answer` before the click to make the start fail; the words come from the scripted
// recognizer instead.
struct ScriptedInput final : AudioInput {
    Start answer = Start::Started;
    Start start(Buffers) override { return answer; }
    void stop() override {}
};

// Keeps the callback and the generation number of the latest start, and reports results under that
// number as a real recognizer would. There is no callback until start() has run, so hear() needs a
// dictation under way.
struct ScriptedEngine final : Recognizer {
    Results results;
    quint64 generation = 0;
    int starts = 0;
    bool isAvailable() const override { return true; }
    void start(quint64 g, Results r) override { generation = g, results = std::move(r), ++starts; }
    void append(const qint16*, qsizetype) override {}
    void endAudio() override {}
    void cancel() override {}
    void hear(const QString& text, bool isFinal) { results(generation, text, isFinal, false); }
};

// Speaking takes no time of its own here: speak() notes the text and stays "speaking" until the
// test calls reachEnd() or the code under test calls stop(). That lets a test look at the state in
// the middle of a reading.
struct ScriptedSynth final : Synth {
    QStringList spoken;
    bool speaking = false;
    QList<VoiceCandidate> voices() const override { return {}; }
    bool isSpeaking() const override { return speaking; }
    void speak(const QString& text, const QString&, const QString&) override { speaking = true, spoken << text; }
    void stop() override {
        // The flag is cleared before the callback runs, so a second stop, even one made from
        // inside the callback, reports nothing. The argument is true for a reading cut short and
        // false in reachEnd() for one that came to its end.
        if (std::exchange(speaking, false) && onFinish)
            onFinish(true);
    }
    void reachEnd() {
        speaking = false;
        onFinish(false);
    }
};

// A voice on scripted devices, installed as the chat bridge's service for
// as long as it lives, as the application installs its own.
struct ScriptedVoice {
    // The three raw pointers are handles for the tests. Ownership passes to the backends in the
    // constructor, so they are valid only as long as `voice` lives and must not be deleted here.
    ScriptedInput* input = new ScriptedInput;
    ScriptedEngine* engine = new ScriptedEngine;
    ScriptedSynth* synth = new ScriptedSynth;
    std::unique_ptr<VoiceChat> voice;

    explicit ScriptedVoice(const QString& domain) {
        VoiceChat::Backends backends;
        backends.input.reset(input);
        backends.recognizer.reset(engine);
        backends.synth.reset(synth);
        // Each test names a domain of its own, so the voices of different tests do not share one
        // set of defaults.
        voice = std::make_unique<VoiceChat>(std::move(backends), Defaults::domain(domain));
        ChatVoice::setVoice(voice.get());
    }
    // The bridge holds a bare pointer. It is cleared in the body, before `voice` is destroyed, so
    // the bridge is not left pointing at a dead object.
    ~ScriptedVoice() { ChatVoice::setVoice(nullptr); }
};

} // namespace

// Follows one whole turn through the agent process: the user's line goes out, the reply comes
// back, and the result line ends the turn.
TEST(ChatView, ShowingStartsTheAgentAndReturnSendsTheLine) {
    // The closing sleep keeps the agent running after its last output; the checks at the end are
    // about a live, idle agent, not about one that has exited. The view is declared after the chat
    // it refers to, so it is destroyed first.
    FakeAgentChat agent(handshake() +
                        QList<QJsonObject>{
                            expect("\"type\":\"user\""),
                            out({{"type", "assistant"},
                                 {"message", QJsonObject{{"id", "m1"},
                                                         {"role", "assistant"},
                                                         {"content", QJsonArray{QJsonObject{{"type", "text"},
                                                                                            {"text", "Hello there"}}}}}}}),
                            out({{"type", "result"}, {"subtype", "success"}, {"is_error", false}}),
                            QJsonObject{{"sleep", 60000}}});
    ChatView view(*agent.chat, agent.usage);
    view.resize(500, 400);
    EXPECT_EQ(agent.starts(), 0);
    view.show();
    // The window has to be active, not merely visible, for the composer to take the keyboard focus
    // below.
    ASSERT_TRUE(test::waitActive(&view));
    EXPECT_EQ(agent.usageStarts, 1);
    // Exactly one line has gone out at this point: initialize does not wait for a message, and
    // nothing else is sent until the user writes.
    ASSERT_TRUE(test::waitFor([&] { return agent.inputs().size() == 1; }, kLong)) << "initialize on showing";

    // Shift+Return breaks the line; Return sends the text and clears the field.
    ChatComposerTextView* composer = view.composer();
    composer->setFocus();
    QTest::keyClicks(composer, QStringLiteral("Say"));
    QTest::keyClick(composer, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(composer, QStringLiteral("hello"));
    QTest::keyClick(composer, Qt::Key_Return);
    EXPECT_EQ(composer->toPlainText(), QString());
    // The title is taken from the first line of the message: "Say\nhello" gives "Say".
    EXPECT_EQ(agent.chat->title(), QStringLiteral("Say"));
    // Under the banner, the user's turn shows in its bubble, the reply as
    // markdown.
    ChatMessageList* list = view.messageList();
    const auto reply = [&] { return list->messageRow(QStringLiteral("m1")); };
    // Three rows are the banner, the user's message and the reply. The wait also asks for the
    // reply's block view, since the checks below take the first one.
    ASSERT_TRUE(test::waitFor([&] { return list->rowCount() == 3 && reply() && reply()->blockViews().size() == 1; }, kLong));
    EXPECT_TRUE(list->banner());
    // The chat makes the id of the user's message itself, so it is read from the transcript; the
    // reply's id "m1" is known from the script.
    ChatMessageRow* prompt = list->messageRow(agent.chat->transcript().messages.first().id);
    ASSERT_TRUE(prompt && prompt->bubbleText());
    EXPECT_EQ(prompt->bubbleText()->text().text, QStringLiteral("Say\nhello"));
    auto* markdown = qobject_cast<ChatMarkdown*>(reply()->blockViews().first());
    ASSERT_TRUE(markdown);
    EXPECT_EQ(markdown->text(), QStringLiteral("Hello there"));
    ASSERT_TRUE(test::waitFor([&] { return agent.chat->state().is<ClaudeChat::State::Idle>(); }, kLong));
    EXPECT_EQ(list->trailing(), ChatMessageList::Trailing{});

    // An empty line sends nothing; showing again starts no second agent.
    QTest::keyClick(composer, Qt::Key_Return);
    view.hide();
    view.show();
    // Two messages are the user's and the reply, so the Return on the empty field added none.
    EXPECT_EQ(agent.chat->transcript().messages.size(), 2);
    EXPECT_EQ(agent.starts(), 1);
}

// The cards take their place above the composer while their subjects
// wait: the permission shows the whole command and answers the agent, then
// the question is answered with a click, then a panel opens and closes.
TEST(ChatView, CardsAnswerThePermissionAndTheQuestionAndShowThePanel) {
    const QJsonObject question{{"question", "Which branch?"},
                               {"header", "Pick"},
                               {"options", QJsonArray{QJsonObject{{"label", "main"}}, QJsonObject{{"label", "dev"}}}}};
    // The expect step between the two requests holds the question back until the agent has read
    // the refusal. That is why the test can state that no question card is there while the
    // permission waits.
    FakeAgentChat agent(handshake() + QList<QJsonObject>{
                                          toolRequest("p1", "Bash", {{"command", "echo hi\nrm -rf build"}}),
                                          expect("\"behavior\":\"deny\""),
                                          toolRequest("q1", "AskUserQuestion", {{"questions", QJsonArray{question}}}),
                                          QJsonObject{{"sleep", 60000}}});
    ChatView view(*agent.chat, agent.usage);
    view.show();
    ASSERT_TRUE(test::waitFor([&] { return view.permissionCard() != nullptr; }, kLong));
    ChatPermissionCard* permission = view.permissionCard();
    EXPECT_EQ(permission->titleLabel()->text(), QStringLiteral("Claude wants to use Bash"));
    // The whole command, not its first line.
    EXPECT_EQ(permission->summaryView()->toPlainText(), QStringLiteral("echo hi\nrm -rf build"));
    EXPECT_FALSE(view.questionCard());

    permission->denyButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return view.questionCard() != nullptr && !view.permissionCard(); }, kLong));
    // No wait is needed: the question now on screen was asked only after the agent had received
    // this line.
    EXPECT_TRUE(agent.inputs().last().contains("\"behavior\":\"deny\"")) << agent.inputs().last().toStdString();
    ChatQuestionCard* card = view.questionCard();
    EXPECT_EQ(card->accessibleName(), QStringLiteral("Claude is asking: Which branch?"));
    ASSERT_EQ(card->optionButtons().size(), 2);
    // A question with a single choice is answered by the click itself, with no submit step. Index
    // 1 is "dev", which the answer read back below must name.
    card->optionButtons()[1]->click();
    ASSERT_TRUE(test::waitFor([&] { return !view.questionCard(); }, kLong));
    // A second wait, because the card goes away in this process while the record is written by the
    // agent's; the one can be seen before the other.
    ASSERT_TRUE(test::waitFor([&] { return agent.inputs().last().contains("\"answers\""); }, kLong));
    const QJsonObject reply = QJsonDocument::fromJson(agent.inputs().last().toUtf8()).object();
    // Answers are keyed by the question's full text and hold the chosen label, inside the updated
    // input of the tool the agent asked to use.
    EXPECT_EQ(reply["response"]["response"]["updatedInput"]["answers"].toObject(),
              (QJsonObject{{"Which branch?", "dev"}}))
        << agent.inputs().last().toStdString();

    // The panel belongs to the chat's draft, not to the view. The view follows the draft at once,
    // so the card can be checked without waiting.
    ChatDraft::forChat(*agent.chat).setPanel(ChatPanel::cost(QStringLiteral("Total cost: $0.01")));
    ASSERT_TRUE(view.panelCard());
    EXPECT_EQ(view.panelCard()->titleLabel()->text(), ChatPanel::cost().title());
    view.panelCard()->closeButton()->click();
    EXPECT_FALSE(view.panelCard());
}

namespace {

// A chat view filling `pane`, 560 by 360 pixels, at the zoom `z`, shown.
ChatView* showInShortPane(QWidget& pane, FakeAgentChat& agent, double z) {
    // The surface travels as a property of the pane, and the view inside takes its background and
    // zoom from it. The scale is the area's zoom level times `z`, so callers reset the terminal
    // area first to make the scale exactly `z`.
    pane.setProperty(ChatSurface::kProperty,
                     QVariant::fromValue(ChatSurface{Theme::Terminal::background(), Zoom::Area::terminal, z}));
    // The pane owns the view, so callers must not delete it. They declare the pane after the
    // agent, so the view goes before the chat it refers to.
    auto* view = new ChatView(*agent.chat, agent.usage, &pane);
    pane.resize(560, 360);
    // The pane has no layout, so the view does not follow its size. A test that resizes the pane
    // has to set the view's geometry again.
    view->setGeometry(pane.rect());
    pane.show();
    return view;
}

} // namespace

// In a pane 360 pixels high a question of six options and a permission
// request wait together. At 100 % both fit: the transcript keeps its least,
// the composer and the strip stay whole, and the cards' rows scroll,
// keeping the highlighted one in view. At 150 % they cannot both fit at
// their least: the permission, which the keys answer first, stays whole,
// and the question folds to its header (keys from the composer pass it by)
// until the permission is answered. The transcript gives up its least
// only where even that is too much; no card is squeezed under its least.
TEST(ChatView, CardsAboveTheComposerFitAShortPane) {
    const QJsonObject question = sixWayQuestion();
    // The zoom object is shared by the whole process, so a level left by an earlier test would
    // change the sizes measured here.
    Zoom::shared().reset(Zoom::Area::terminal);
    for (const double z : {1.0, 1.5}) {
        SCOPED_TRACE(z);
        // With no expect step between them the two requests come one after the other and wait
        // together, the question first.
        FakeAgentChat agent(handshake() +
                            QList<QJsonObject>{toolRequest("q1", "AskUserQuestion", {{"questions", QJsonArray{question}}}),
                                               toolRequest("p1", "Bash", {{"command", "one\ntwo\nthree\nfour"}}),
                                               QJsonObject{{"sleep", 60000}}});
        QWidget pane;
        ChatView* view = showInShortPane(pane, agent, z);
        ASSERT_TRUE(test::waitExposed(&pane));
        ASSERT_TRUE(test::waitFor([&] { return view->questionCard() && view->permissionCard(); }, kLong));
        ChatQuestionCard* card = view->questionCard();
        ChatPermissionCard* permission = view->permissionCard();
        // Both helpers give positions in the view's coordinates. The bottom is the first row of
        // pixels past the widget, so `bottomOf(a) <= topOf(b)` lets two widgets touch but not
        // overlap.
        const auto bottomOf = [&](QWidget* w) { return w->mapTo(view, QPoint(0, w->height())).y(); };
        const auto topOf = [&](QWidget* w) { return w->mapTo(view, QPoint(0, 0)).y(); };
        // The height the transcript keeps above the cards, scaled with the zoom: 40 pixels at 100
        // % and 60 at 150 %. In the folded case below only 1 pixel is asked for.
        const int least = ChatStyle::pixels(40, z);
        const bool folds = z > 1.0;
        // Once the slides are over and the cards fitted.
        EXPECT_TRUE(test::waitFor(
            [&] {
                // The conditions are checked together in one poll, because heights and positions
                // pass through states in between while the cards slide in. They read from top to
                // bottom: transcript, question, permission, composer, strip.
                return card->isFolded() == folds && bottomOf(view->statusStrip()) <= view->height() &&
                       topOf(card) >= (folds ? 1 : least) && bottomOf(card) <= topOf(permission) &&
                       bottomOf(permission) <= topOf(view->chatComposer()) &&
                       permission->height() >= permission->leastHeight() &&
                       card->height() >= (folds ? card->foldedHeight() : card->leastHeight());
            },
            kLong))
            << card->isFolded() << " " << topOf(card) << " " << bottomOf(view->statusStrip()) << " "
            << permission->height() << " " << permission->leastHeight();
        // The permission whole: its command and its answers.
        EXPECT_TRUE(permission->allowButton()->isVisible());
        EXPECT_TRUE(permission->summaryView()->isVisible());
        auto* rows = card->findChild<QScrollArea*>();
        ASSERT_TRUE(rows);
        if (folds) {
            EXPECT_TRUE(card->foldedLine()->isVisible());
            EXPECT_FALSE(rows->isVisible());
            // Pictures are saved only when KESTRO_SCREENSHOTS names a folder. The wait for the
            // graphics effects to go lets the cards come to rest first; if they do not, the
            // picture is left out and the test goes on.
            if (qEnvironmentVariableIsSet("KESTRO_SCREENSHOTS") &&
                test::waitFor([&] { return !card->graphicsEffect() && !permission->graphicsEffect(); }, kLong))
                pane.grab().save(QDir(qEnvironmentVariable("KESTRO_SCREENSHOTS"))
                                     .filePath(QStringLiteral("chat-cards-360-%1-folded.png").arg(qRound(z * 100))));
            // Room enough opens it; too little folds it again.
            pane.resize(560, 1200);
            view->setGeometry(pane.rect());
            EXPECT_TRUE(test::waitFor([&] { return !card->isFolded() && rows->isVisible(); }, kLong));
            pane.resize(560, 360);
            view->setGeometry(pane.rect());
            EXPECT_TRUE(test::waitFor([&] { return card->isFolded() && !rows->isVisible(); }, kLong));
            // A digit the permission does not take does not answer the
            // question out of sight.
            ChatDraft& draft = ChatDraft::forChat(*agent.chat);
            EXPECT_FALSE(draft.handle(ChatKey::number(3), *agent.chat));
            EXPECT_TRUE(agent.chat->pendingQuestion().has_value());
            // Answered, the permission gives the question its room back.
            permission->allowButton()->click();
            EXPECT_TRUE(test::waitFor(
                [&] {
                    return !view->permissionCard() && !card->isFolded() && rows->isVisible() &&
                           card->height() >= card->leastHeight() && topOf(card) > 0 &&
                           bottomOf(card) <= topOf(view->chatComposer());
                },
                kLong))
                << topOf(card) << " " << card->height() << " " << card->leastHeight();
            // The draft has a folded flag of its own beside the card's, and it must be cleared as
            // well when the card opens.
            EXPECT_FALSE(draft.isQuestionFolded());
        }
        // A scroll bar's maximum above 0 means that the content is taller than the viewport. At
        // both zooms the question is open by now: at 150 % the permission has just been answered.
        EXPECT_GT(rows->verticalScrollBar()->maximum(), 0) << "the rows scroll";
        EXPECT_GE(rows->height(), card->optionButtons().first()->height()) << "one option whole at the least";
        // The highlight moves to the last option: it comes into view.
        card->flow()->setHighlight(5);
        OptionButton* last = card->optionButtons().last();
        EXPECT_TRUE(test::waitFor(
            [&] {
                // The whole rectangle of the option has to lie in the viewport; one that is only
                // partly scrolled in does not count.
                return rows->viewport()->rect().contains(QRect(last->mapTo(rows->viewport(), QPoint(0, 0)), last->size()));
            },
            kLong));
        if (qEnvironmentVariableIsSet("KESTRO_SCREENSHOTS") &&
            test::waitFor([&] { return !card->graphicsEffect(); }, kLong))
            pane.grab().save(QDir(qEnvironmentVariable("KESTRO_SCREENSHOTS"))
                                 .filePath(QStringLiteral("chat-cards-360-%1.png").arg(qRound(z * 100))));

        // A taller pane gives the rows what they need, up to their own most
        // (both cards whole at 150 % need some 790 pixels above the composer).
        pane.resize(560, 1200);
        view->setGeometry(pane.rect());
        // Either outcome is right: the rows reach their cap of 360 × z (540 pixels at 150 %) and
        // may still scroll, or they all fit below it and the scroll bar has nowhere to go.
        EXPECT_TRUE(test::waitFor(
            [&] { return rows->height() == ChatStyle::pixels(360, z) || rows->verticalScrollBar()->maximum() == 0; },
            kLong))
            << rows->height();
    }
}

// A question alone in a pane 360 pixels high at 100 %: the transcript keeps
// a couple of lines, and the card takes the rest for its rows, which scroll
// inside it, rather than keeping its rows at their least.
TEST(ChatView, AQuestionInAShortPaneLeavesTheTranscriptItsLeast) {
    const QJsonObject question = sixWayQuestion();
    Zoom::shared().reset(Zoom::Area::terminal);
    FakeAgentChat agent(handshake() +
                        QList<QJsonObject>{toolRequest("q1", "AskUserQuestion", {{"questions", QJsonArray{question}}}),
                                           QJsonObject{{"sleep", 60000}}});
    QWidget pane;
    ChatView* view = showInShortPane(pane, agent, 1.0);
    ASSERT_TRUE(test::waitExposed(&pane));
    ASSERT_TRUE(test::waitFor([&] { return view->questionCard() != nullptr; }, kLong));
    ChatQuestionCard* card = view->questionCard();
    auto* rows = card->findChild<QScrollArea*>();
    ASSERT_TRUE(rows);
    const auto topOf = [&](QWidget* w) { return w->mapTo(view, QPoint(0, 0)).y(); };
    const auto bottomOf = [&](QWidget* w) { return topOf(w) + w->height(); };
    const int least = ChatStyle::pixels(40, 1.0);
    EXPECT_TRUE(test::waitFor(
        [&] {
            // The card's top must lie from 40 to 52 pixels down. The lower bound keeps the
            // transcript's least; the upper one shows that the card took the rest, since a card
            // with its rows at their least would start further down.
            return topOf(card) >= least && topOf(card) <= least + 12 && bottomOf(card) <= topOf(view->chatComposer());
        },
        kLong))
        << topOf(card) << " " << card->height() << " " << rows->height();
    EXPECT_GT(rows->height(), 2 * card->optionButtons().first()->height()) << "more than the rows' least";
    EXPECT_GT(rows->verticalScrollBar()->maximum(), 0) << "the rows scroll";
    EXPECT_LE(bottomOf(view->statusStrip()), view->height());
    if (qEnvironmentVariableIsSet("KESTRO_SCREENSHOTS") &&
        test::waitFor([&] { return !card->graphicsEffect(); }, kLong))
        pane.grab().save(QDir(qEnvironmentVariable("KESTRO_SCREENSHOTS")).filePath(QStringLiteral("chat-question-360-100.png")));
}

// A question with a footer at 150 % in a pane 360 pixels high needs more
// than the pane has even at its least: its rows scroll in what is left,
// between its header and its footer, instead of lying over the footer.
TEST(ChatView, AQuestionTallerThanThePaneScrollsItsRowsInWhatThereIs) {
    QJsonObject question = sixWayQuestion();
    // Several choices need a button to send them, and that button is the card's footer. The wait
    // below asks for it, so the test cannot go on with a card that lacks one.
    question.insert("multiSelect", true);
    Zoom::shared().reset(Zoom::Area::terminal);
    FakeAgentChat agent(handshake() +
                        QList<QJsonObject>{toolRequest("q1", "AskUserQuestion", {{"questions", QJsonArray{question}}}),
                                           QJsonObject{{"sleep", 60000}}});
    QWidget pane;
    ChatView* view = showInShortPane(pane, agent, 1.5);
    ASSERT_TRUE(test::waitExposed(&pane));
    ASSERT_TRUE(test::waitFor([&] { return view->questionCard() && view->questionCard()->submitButton(); }, kLong));
    ChatQuestionCard* card = view->questionCard();
    auto* rows = card->findChild<QScrollArea*>();
    ASSERT_TRUE(rows);
    const auto topOf = [&](QWidget* w) { return w->mapTo(view, QPoint(0, 0)).y(); };
    const auto bottomOf = [&](QWidget* w) { return topOf(w) + w->height(); };
    EXPECT_TRUE(test::waitFor(
        [&] {
            // The first bound is 0, not the transcript's least, since the card may take all the
            // room above the composer. The rows must end above the submit button, and the button
            // must lie inside the card.
            return !card->graphicsEffect() && topOf(card) >= 0 && bottomOf(card) <= topOf(view->chatComposer()) &&
                   bottomOf(rows) <= topOf(card->submitButton()) && bottomOf(card->submitButton()) <= bottomOf(card) &&
                   bottomOf(view->statusStrip()) <= view->height();
        },
        kLong))
        << topOf(card) << " " << bottomOf(card) << " " << bottomOf(rows) << " " << topOf(card->submitButton());
    EXPECT_GT(rows->height(), 0);
    EXPECT_GT(rows->verticalScrollBar()->maximum(), 0) << "the rows scroll";
    if (qEnvironmentVariableIsSet("KESTRO_SCREENSHOTS"))
        pane.grab().save(QDir(qEnvironmentVariable("KESTRO_SCREENSHOTS")).filePath(QStringLiteral("chat-question-360-150-footer.png")));
}

// A chat that failed before any view existed. The script has no handshake: the agent ends with
// status 1 once the user's line arrives, and the message alone was enough to start it.
TEST(ChatView, AFailedChatIsNotStartedAgainByShowing) {
    FakeAgentChat agent({expect("\"type\":\"user\""), QJsonObject{{"exit", 1}}});
    agent.chat->send(QStringLiteral("hi"));
    ASSERT_TRUE(test::waitFor([&] { return agent.chat->state().is<ClaudeChat::State::Failed>(); }, kLong));
    ChatView view(*agent.chat, agent.usage);
    view.show();
    ASSERT_TRUE(test::waitExposed(&view));
    auto* failure = qobject_cast<ChatFailureRow*>(view.messageList()->trailingRow());
    // The row is looked up again on each round, since the list may put it in only after the window
    // is exposed. The lambda writes to the outer variable, so the row it finds is the one checked
    // below.
    ASSERT_TRUE(test::waitFor([&] {
        failure = qobject_cast<ChatFailureRow*>(view.messageList()->trailingRow());
        return failure != nullptr;
    }, kLong));
    EXPECT_EQ(failure->text(), QStringLiteral("Claude stopped unexpectedly. Send a message to start it again."));
    // Showing the view still starts the usage refresh for a failed chat; only the agent is left
    // alone, which is why its count stays at the one start made by the message.
    EXPECT_EQ(agent.usageStarts, 1);
    EXPECT_EQ(agent.starts(), 1);
}

// The dictation button beside the composer: it listens (the listening row
// shows what is heard), adds the final text to the composer's, and shows
// why dictation could not start.
TEST(ChatView, DictationAddsWhatWasHeardToTheComposer) {
    FakeAgentChat agent(handshake());
    // Declared before the view, which holds a bare pointer to the voice, so that the view is
    // destroyed first.
    ScriptedVoice scripted(QStringLiteral("chat-view-voice"));
    ScriptedInput* input = scripted.input;
    ScriptedEngine* engine = scripted.engine;
    // This view is not shown, so no agent is started. Visibility is therefore asked with
    // isVisibleTo(), which tells whether a child would show if the view did; isVisible() would be
    // false throughout.
    ChatView view(*agent.chat, agent.usage, nullptr, {}, scripted.voice.get());
    view.composer()->setPlainText(QStringLiteral("Please"));
    ComposerButton* dictate = view.dictateButton();
    ASSERT_TRUE(dictate);
    EXPECT_EQ(dictate->accessibleName(), "Dictate");
    EXPECT_EQ(dictate->symbol(), "mic");
    EXPECT_FALSE(view.listeningRow()->isVisibleTo(&view));

    dictate->click();
    EXPECT_TRUE(view.listeningRow()->isVisibleTo(&view));
    EXPECT_EQ(dictate->accessibleName(), "Stop Dictation");
    EXPECT_EQ(dictate->symbol(), "mic.fill");
    EXPECT_TRUE(dictate->isTinted());
    // A result that is not final goes to the listening row only. The same words marked final are
    // then added to the composer after a blank, "Please" becoming "Please run the tests", and end
    // the dictation.
    engine->results(engine->generation, QStringLiteral("run the tests"), false, false);
    EXPECT_EQ(view.listeningRow()->transcript(), "run the tests");
    engine->results(engine->generation, QStringLiteral("run the tests"), true, false);
    EXPECT_EQ(view.composer()->toPlainText(), "Please run the tests");
    EXPECT_FALSE(view.listeningRow()->isVisibleTo(&view));
    EXPECT_EQ(dictate->accessibleName(), "Dictate");

    // The next start is refused as if there were no microphone. The reason must show, and the text
    // already in the composer must be left as it is.
    input->answer = AudioInput::Start::NoDevice;
    dictate->click();
    EXPECT_TRUE(view.voiceProblemLabel()->isVisibleTo(&view));
    EXPECT_TRUE(view.voiceProblemLabel()->text().startsWith("No microphone found."));
    EXPECT_EQ(view.composer()->toPlainText(), "Please run the tests");
}

// In a spoken conversation what the button's dictation hears is sent at
// once; the reply is read aloud when the turn ends, and then the
// microphone opens again.
TEST(ChatView, ASpokenConversationSendsReadsTheReplyAndListensAgain) {
    FakeAgentChat agent(handshake() +
                        QList<QJsonObject>{
                            expect("\"type\":\"user\""),
                            out({{"type", "assistant"},
                                 {"message", QJsonObject{{"id", "m1"},
                                                         {"role", "assistant"},
                                                         {"content", QJsonArray{QJsonObject{
                                                                         {"type", "text"}, {"text", "All **green**."}}}}}}}),
                            out({{"type", "result"}, {"subtype", "success"}, {"is_error", false}}),
                            QJsonObject{{"sleep", 60000}}});
    ScriptedVoice scripted(QStringLiteral("chat-view-conversation"));
    VoiceChat& voice = *scripted.voice;
    voice.setConversationMode(true);
    ChatView view(*agent.chat, agent.usage, nullptr, {}, &voice);
    view.show();

    view.dictateButton()->click();
    ASSERT_TRUE(voice.isListening());
    // Hearing a final text ends the listening and sends the words within this call, so the two
    // checks after it need no wait.
    scripted.engine->hear(QStringLiteral("run the tests"), true);
    EXPECT_FALSE(voice.isListening());
    EXPECT_EQ(view.composer()->toPlainText(), QString()) << "sent, not left in the composer";
    // The two inputs are the initialize request and the user's line.
    ASSERT_TRUE(test::waitFor([&] { return agent.inputs().size() == 2; }, kLong));
    EXPECT_TRUE(agent.inputs().last().contains("run the tests")) << agent.inputs().last().toStdString();

    ASSERT_TRUE(test::waitFor([&] { return !scripted.synth->spoken.isEmpty(); }, kLong));
    // The markdown marks are dropped before the reply is spoken: "All **green**." is read as "All
    // green."
    EXPECT_EQ(scripted.synth->spoken, QStringList{"All green."});
    EXPECT_TRUE(voice.isSpeaking());
    EXPECT_FALSE(voice.isListening());
    const int listens = scripted.engine->starts;
    // Ending the reading opens the microphone again inside this call. The count taken just before
    // shows that the recognizer was started exactly once more, not merely left listening.
    scripted.synth->reachEnd();
    EXPECT_TRUE(voice.isListening());
    EXPECT_EQ(scripted.engine->starts, listens + 1);
    EXPECT_TRUE(view.listeningRow()->isVisibleTo(&view));
    EXPECT_EQ(view.dictateButton()->accessibleName(), "Stop Dictation");
}

// The status strip under the composer shows the chat's status and switches
// its permission mode through the agent.
TEST(ChatView, StatusStripFollowsTheChatAndSwitchesTheMode) {
    FakeAgentChat agent(handshake() +
                        QList<QJsonObject>{expect("\"set_permission_mode\""),
                                           out({{"type", "control_response"},
                                                {"response", QJsonObject{{"subtype", "success"},
                                                                         {"request_id", "{{id}}"},
                                                                         {"response", QJsonObject{{"mode", "plan"}}}}}}),
                                           QJsonObject{{"sleep", 60000}}});
    ChatView view(*agent.chat, agent.usage);
    view.resize(600, 500);
    view.show();
    ChatStatusStrip* strip = view.statusStrip();
    ASSERT_TRUE(strip);
    ASSERT_TRUE(test::waitFor([&] { return strip->status().permissionMode == QStringLiteral("default"); }, kLong));
    EXPECT_EQ(strip->modeButton()->accessibleName(), QStringLiteral("Permission mode: Ask"));
    // Compares the whole status with one worked out afresh from the chat and the meter, so a field
    // the strip failed to update would show up here.
    EXPECT_EQ(strip->status(), ChatStatusInfo(*agent.chat, agent.usage));
    strip->openModeMenu();
    ASSERT_TRUE(strip->modeMenu());
    // Started without the flag that allows it, the agent cannot bypass.
    EXPECT_FALSE(strip->modeMenu()->actions()[3]->isEnabled());
    EXPECT_EQ(test::shownToolTip(strip->modeMenu()->actions()[3]->toolTip()), QString(ClaudeChat::bypassUnavailable));
    // The menu's actions are addressed by position: 2 is Plan, triggered further down, and 3 is
    // the mode that bypasses permissions.
    EXPECT_TRUE(strip->modeMenu()->actions()[2]->isEnabled());
    // So is its row of the permissions card, which says why.
    ChatDraft::forChat(*agent.chat).setPanel(ChatPanel::permissions());
    ASSERT_TRUE(view.panelCard() && view.panelCard()->optionList());
    // The rows come in the order they were added, which is the order of the menu, so the same
    // positions 2 and 3 name the same modes here.
    const QList<QAbstractButton*> rows = view.panelCard()->optionList()->findChildren<QAbstractButton*>();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_FALSE(rows[3]->isEnabled());
    EXPECT_EQ(rows[3]->accessibleDescription(), QString(ClaudeChat::bypassUnavailable));
    EXPECT_TRUE(rows[2]->isEnabled());
    // A click on a disabled button does nothing in Qt, so the card has to stay open; picking a
    // mode would be the way to close it.
    rows[3]->click();
    EXPECT_TRUE(view.panelCard()) << "nothing picked";
    ChatDraft::forChat(*agent.chat).setPanel(std::nullopt);
    strip->modeMenu()->actions()[2]->trigger();
    ASSERT_TRUE(test::waitFor([&] { return agent.inputs().last().contains("\"set_permission_mode\""); }, kLong));
    EXPECT_TRUE(agent.inputs().last().contains("\"mode\":\"plan\"")) << agent.inputs().last().toStdString();
    ASSERT_TRUE(test::waitFor([&] { return strip->modeButton()->accessibleName() == QStringLiteral("Permission mode: Plan"); },
                              kLong));
}

// The choice of the row depends only on the messages and the state, so it is checked as a plain
// function, without a view or an agent.
TEST(ChatView, TheRowAfterTheMessagesFollowsTheState) {
    using Kind = ChatMessageList::Trailing::Kind;
    using State = ClaudeChat::State;
    // `begun` and `replied` share the id "a": they are the same reply before and after its first
    // block. The thinking row goes when that block arrives, not when the message begins.
    const ChatMessage user{QStringLiteral("u"), ChatMessage::Role::user, {ChatBlock::text("u-t", "Hi")}};
    const ChatMessage begun{QStringLiteral("a"), ChatMessage::Role::assistant, {}};
    const ChatMessage replied{QStringLiteral("a"), ChatMessage::Role::assistant, {ChatBlock::text("a-t", "Hello")}};
    const ChatMessageList::Trailing starting{Kind::working, QStringLiteral("Starting Claude…")};
    const ChatMessageList::Trailing thinking{Kind::working, QStringLiteral("Thinking…")};
    struct Case {
        const char* name;
        QList<ChatMessage> messages;
        State state;
        ChatMessageList::Trailing row;
    };
    // An empty expected row means that none is shown. In the last case the error ends with a line
    // break and the reply's text does not, so the comparison has to ignore such blanks at the end;
    // otherwise the same error would show twice.
    const Case cases[] = {
        {"empty, starting", {}, State::starting(), starting},
        {"empty, working", {}, State::working(), thinking},
        {"the user's message last, working", {user}, State::working(), thinking},
        {"a reply without blocks yet", {user, begun}, State::working(), thinking},
        {"the reply's first block", {user, replied}, State::working(), {}},
        {"the user's message last, waiting", {user}, State::waiting(), {}},
        {"the user's message last, idle", {user}, State::idle(), {}},
        {"failed", {user, replied}, State::failed("Claude stopped unexpectedly."),
         {Kind::failure, QStringLiteral("Claude stopped unexpectedly.")}},
        {"failed while starting", {user}, State::failed("Couldn't start Claude: no such file"),
         {Kind::failure, QStringLiteral("Couldn't start Claude: no such file")}},
        // An API error that the reply already shows is not said twice.
        {"failed with the reply's text",
         {user, {QStringLiteral("e"), ChatMessage::Role::assistant,
                 {ChatBlock::text("e-t", "API Error: 400 The mock refused this request.")}}},
         State::failed("API Error: 400 The mock refused this request.\n"),
         {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatView::trailingRow(c.messages, c.state), c.row) << c.name;
}

// The banner has no room below it until the first message; the loading
// row shows while an empty chat loads; the working or failure row stays
// after the last message.
TEST(ChatView, TheListPlacesTheLoadingWorkingAndFailureRows) {
    using Kind = ChatMessageList::Trailing::Kind;
    QWidget host;
    // The scale is installed on the host before the list is made inside it. At 1.5 the banner's
    // gap of 4 becomes 6, and the failure text's inset of 28 becomes 42.
    ChatContext::install(&host)->setScale(1.5);
    auto* list = new ChatMessageList({}, &host);
    host.resize(500, 600);
    list->setGeometry(0, 0, 500, 600);
    host.show();
    ASSERT_TRUE(test::waitExposed(&host));
    // Layout work may still be pending after a change, so it is flushed before the keys are read.
    // The keys give the rows from top to bottom.
    const auto keys = [&] {
        list->flushLayout();
        QStringList all;
        for (int i = 0; i < list->rowCount(); ++i)
            all << list->keyAt(i);
        return all;
    };
    const auto bannerGap = [&] { return list->banner()->layout()->contentsMargins().bottom(); };

    list->setLoadingHistory(true);
    list->setTrailing({Kind::working, QStringLiteral("Starting Claude…")});
    EXPECT_EQ(keys(), (QStringList{ChatMessageList::bannerKey(), ChatMessageList::loadingKey(),
                                   ChatMessageList::workingKey()}));
    EXPECT_EQ(bannerGap(), 0);
    auto* working = qobject_cast<WorkingRow*>(list->trailingRow());
    ASSERT_TRUE(working);
    EXPECT_EQ(spokenName(working), QStringLiteral("Starting Claude…"));

    const QList<ChatMessage> messages{{QStringLiteral("u"), ChatMessage::Role::user, {ChatBlock::text("u-t", "Hi")}}};
    ChatTranscriptChange change;
    // The list is given all the messages and, apart from them, the ids that are new, so the change
    // must name "u" for its row to be reported as added.
    change.appended = {QStringLiteral("u")};
    list->setMessages(messages, change);
    list->setLoadingHistory(false);
    list->setTrailing({Kind::working, QStringLiteral("Thinking…")});
    EXPECT_EQ(keys(), (QStringList{ChatMessageList::bannerKey(), "u", ChatMessageList::workingKey()}));
    EXPECT_EQ(bannerGap(), 6) << "4 × z";
    EXPECT_EQ(qobject_cast<WorkingRow*>(list->trailingRow())->label(), QStringLiteral("Thinking…"));

    // The failure: red, selectable text beside the warning symbol.
    list->setTrailing({Kind::failure, QStringLiteral("API Error: 529 Overloaded")});
    EXPECT_EQ(keys(), (QStringList{ChatMessageList::bannerKey(), "u", ChatMessageList::failureKey()}));
    auto* failure = qobject_cast<ChatFailureRow*>(list->trailingRow());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->text(), QStringLiteral("API Error: 529 Overloaded"));
    EXPECT_TRUE(failure->label()->textInteractionFlags() & Qt::TextSelectableByMouse);
    const QColor drawn = test::drawnInk(failure->label());
    // A margin of 60 over green and over blue is asked for rather than one exact colour, so the
    // shade of red may differ between themes.
    EXPECT_GT(drawn.red(), drawn.green() + 60) << drawn.name().toStdString();
    EXPECT_GT(drawn.red(), drawn.blue() + 60) << drawn.name().toStdString();
    EXPECT_EQ(failure->label()->font().pixelSize(), ChatStyle::font(12.5, 1.5).pixelSize());
    EXPECT_GE(failure->label()->x(), ChatStyle::pixels(28, 1.5));

    list->setTrailing({});
    EXPECT_EQ(keys(), (QStringList{ChatMessageList::bannerKey(), "u"}));
}

// The jump button stays away while there is nothing to jump to, shows while
// the user holds the view away from the end, and its click follows again.
TEST(ChatView, TheJumpButtonShowsWhileAwayFromTheEndAndFollowsAgain) {
    FakeAgentChat agent(handshake() + QList<QJsonObject>{QJsonObject{{"sleep", 60000}}});
    ChatView view(*agent.chat, agent.usage);
    view.resize(600, 500);
    view.show();
    ASSERT_TRUE(test::waitExposed(&view));
    ChatMessageList* list = view.messageList();
    JumpToBottom* jump = view.jumpButton();
    // Imitates a user who scrolls to the top. The value changes between the two signals, so the
    // move counts as the user's own and stops the following; a move made outside them would not
    // stand for a user's scroll.
    const auto holdAway = [&] {
        Q_EMIT list->userScrollingChanged(true);
        list->verticalScrollBar()->setValue(0);
        list->flushLayout();
        Q_EMIT list->userScrollingChanged(false);
    };
    // Away from the end of what loads, by the geometry's word.
    Q_EMIT list->userScrollingChanged(true);
    Q_EMIT list->atBottomChanged(true, false);
    Q_EMIT list->userScrollingChanged(false);
    EXPECT_FALSE(view.following()->followsBottom());
    EXPECT_FALSE(jump->isShown()) << "no messages, no button";

    // Twelve replies of 400 letters make the content taller than the view, so there is an end to
    // be away from. No result line follows them, so the chat stays at work, which the send
    // button's name at the end of the test depends on.
    for (int i = 0; i < 12; ++i)
        deliver(*agent.chat, assistantLine(QStringLiteral("m%1").arg(i), QString(400, u'w')));
    list->flushLayout();
    holdAway();
    ASSERT_TRUE(jump->isShown());
    // isShown() tells what the button is meant to do and holds at once; being visible at full
    // appearance takes a moment longer, so it is polled.
    ASSERT_TRUE(test::waitFor([&] { return jump->isVisible() && jump->appearance() == 1; }, kLong));
    EXPECT_EQ(jump->size(), QSize(30, 30));
    const QRect area = jump->parentWidget()->rect();
    EXPECT_EQ(jump->geometry().center().x(), area.center().x());
    // QRect::bottom() is the last row of pixels inside a rectangle. It is used on both sides, so
    // the difference is the true gap of 10 pixels.
    EXPECT_EQ(area.bottom() - jump->geometry().bottom(), 10);
    EXPECT_EQ(jump->toolTip(), QStringLiteral("Jump to Latest"));
    EXPECT_EQ(spokenName(jump), QStringLiteral("Jump to latest message"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(jump)->role(), QAccessible::Button);
    // New output leaves the view where it is.
    const int held = list->verticalScrollBar()->value();
    deliver(*agent.chat, assistantLine(QStringLiteral("late"), QStringLiteral("More")));
    list->flushLayout();
    EXPECT_EQ(list->verticalScrollBar()->value(), held);

    QTest::mouseClick(jump, Qt::LeftButton);
    EXPECT_TRUE(view.following()->followsBottom());
    ASSERT_TRUE(test::waitFor([&] { return !jump->isVisible(); }, kLong));
    ASSERT_TRUE(test::waitFor(
        [&] { return list->verticalScrollBar()->value() == list->verticalScrollBar()->maximum(); }, kLong));

    // The composer's controls, as screen readers find them.
    EXPECT_EQ(spokenName(view.composer()), QStringLiteral("Message Claude"));
    // The same button sends and stops: while a turn is running it carries the stop name.
    auto* send = view.chatComposer()->findChild<SendButton*>();
    ASSERT_TRUE(send);
    EXPECT_EQ(spokenName(send), QStringLiteral("Stop Claude")) << "while the agent works";
}

// z is the zoom level of the surface's area times the surface's factor;
// the column's sizes follow it, the jump button's do not.
TEST(ChatView, ScaledSizesFollowTheZoomOfTheSurfacesArea) {
    FakeAgentChat agent(handshake() + QList<QJsonObject>{QJsonObject{{"sleep", 60000}}});
    Zoom& zoom = Zoom::shared();
    zoom.reset(Zoom::Area::terminal);
    zoom.reset(Zoom::Area::editor);
    QWidget pane;
    const DynamicColor background{QColor(250, 240, 230), QColor(30, 20, 10)};
    pane.setProperty(ChatSurface::kProperty,
                     QVariant::fromValue(ChatSurface{background, Zoom::Area::terminal, 1.2}));
    auto* view = new ChatView(*agent.chat, agent.usage, &pane);
    pane.resize(1400, 700);
    view->setGeometry(pane.rect());
    pane.show();
    ASSERT_TRUE(test::waitExposed(&pane));
    const auto column = [&] { return view->lowerColumn()->layout(); };
    EXPECT_DOUBLE_EQ(view->context()->scale(), 1.2);
    // 8 × 1.2 is 9.6, which rounds to 10.
    EXPECT_EQ(column()->spacing(), 10);
    // The column is held to a greatest width and centred: 1400 less 936 leaves 464, which is 232
    // on each side.
    EXPECT_EQ(column()->contentsMargins(), QMargins(232, 0, 232, 12)) << "936 wide, centred";
    EXPECT_EQ(view->palette().color(QPalette::Window), ChatStyle::resolve(background, &pane));

    zoom.zoomIn(Zoom::Area::terminal);
    // The expected scale is worked out from the level read back, so the test does not depend on
    // how large one zoom step is.
    EXPECT_DOUBLE_EQ(view->context()->scale(), zoom.level(Zoom::Area::terminal) * 1.2);
    EXPECT_EQ(column()->spacing(), ChatStyle::pixels(8, view->context()->scale()));
    // The line above would also pass if rounding gave the old size again; this one shows that the
    // spacing really grew.
    EXPECT_GT(column()->spacing(), 10);
    EXPECT_EQ(view->jumpButton()->size(), QSize(30, 30));
    // The editor's zoom is left raised on purpose: the view without a surface, made further down,
    // must take that level, and a level of 1 would prove nothing.
    zoom.zoomIn(Zoom::Area::editor);
    EXPECT_DOUBLE_EQ(view->context()->scale(), zoom.level(Zoom::Area::terminal) * 1.2) << "another area's zoom";
    zoom.reset(Zoom::Area::terminal);
    EXPECT_DOUBLE_EQ(view->context()->scale(), 1.2);

    // Without a surface: the editor's zoom, and the text background. A
    // narrow view keeps 16 × z at the sides.
    ChatView bare(*agent.chat, agent.usage);
    bare.resize(400, 500);
    bare.show();
    ASSERT_TRUE(test::waitExposed(&bare));
    EXPECT_DOUBLE_EQ(bare.context()->scale(), zoom.level(Zoom::Area::editor));
    const int side = ChatStyle::pixels(16, bare.context()->scale());
    EXPECT_EQ(bare.lowerColumn()->layout()->contentsMargins().left(), side);
    EXPECT_EQ(bare.palette().color(QPalette::Window), Shades::textBackground(&bare));
    // Puts the shared zoom back, so that later tests start from the usual level.
    zoom.reset(Zoom::Area::editor);
}

// Voice chat hears of a reply only when a turn ends well: working to idle.
TEST(ChatView, OnlyATurnThatEndsWellIsReadAloud) {
    FakeAgentChat agent(handshake() + QList<QJsonObject>{QJsonObject{{"sleep", 60000}}});
    ScriptedVoice scripted(QStringLiteral("chat-view-finished"));
    scripted.voice->setConversationMode(true);
    ChatView view(*agent.chat, agent.usage, nullptr, {}, scripted.voice.get());
    QStringList& spoken = scripted.synth->spoken;

    // The view is not shown here, so there is no agent process yet; the lines are handed to the
    // chat directly. A reply alone moves the chat to Working, without a message having been sent.
    deliver(*agent.chat, assistantLine(QStringLiteral("a1"), QStringLiteral("First reply")));
    ASSERT_TRUE(agent.chat->state().is<ClaudeChat::State::Working>());
    deliver(*agent.chat, resultLine());
    ASSERT_TRUE(test::waitFor([&] { return spoken.size() == 1; }, kLong));
    EXPECT_EQ(spoken.first(), QStringLiteral("First reply"));
    scripted.synth->reachEnd();

    // Working to failed: the failure shows, nothing is read.
    deliver(*agent.chat, assistantLine(QStringLiteral("a2"), QStringLiteral("Second reply")));
    deliver(*agent.chat, resultLine(QStringLiteral("API Error: 500")));
    ASSERT_TRUE(agent.chat->state().is<ClaudeChat::State::Failed>());
    EXPECT_EQ(view.messageList()->trailing().text, QStringLiteral("API Error: 500"));
    // Starting to idle: the agent stopped while it starts for a turn.
    QString startingRow;
    // The connection's context object: destroying it after the send cuts the connection, so the
    // handler, which refers to local variables, is not run again for a later start.
    auto stopper = std::make_unique<QObject>();
    // The chat is stopped from inside its own state signal, at the moment it begins to start. The
    // row's text is copied first, because stopping takes the row away. The signal raised by the
    // stop comes back here with another state and falls through the test.
    QObject::connect(agent.chat.get(), &ClaudeChat::stateChanged, stopper.get(), [&] {
        if (agent.chat->state().is<ClaudeChat::State::Starting>()) {
            startingRow = view.messageList()->trailing().text;
            agent.chat->stop();
        }
    });
    agent.chat->send(QStringLiteral("again"));
    stopper.reset();
    EXPECT_EQ(startingRow, QStringLiteral("Starting Claude…"));
    // Gives a reading that was put off to the event loop the chance to happen before the next
    // turn, so a wrong one would land in the list compared at the end.
    QCoreApplication::processEvents();

    // The next turn that ends is the second one read.
    deliver(*agent.chat, assistantLine(QStringLiteral("a3"), QStringLiteral("Third reply")));
    deliver(*agent.chat, resultLine());
    // The wait accepts more than two readings, so an extra one fails at the comparison below,
    // which prints the texts, instead of running into the time limit.
    ASSERT_TRUE(test::waitFor([&] { return spoken.size() >= 2; }, kLong));
    EXPECT_EQ(spoken, (QStringList{"First reply", "Third reply"}));
}

// A reply streamed in many small pieces shows whole within a frame or so of
// its last piece, and its end shows at once.
TEST(ChatView, AStreamedReplyShowsItsPiecesAndItsEnd) {
    FakeAgentChat agent(handshake() + QList<QJsonObject>{QJsonObject{{"sleep", 60000}}});
    ChatView view(*agent.chat, agent.usage);
    view.resize(500, 400);
    view.show();
    ASSERT_TRUE(test::waitActive(&view));
    // The handshake must be over before lines are delivered by hand; otherwise the agent's own
    // lines could arrive in the middle of the stream.
    ASSERT_TRUE(test::waitFor([&] { return agent.chat->state().is<ClaudeChat::State::Idle>(); }, kLong));
    const auto event = [&](const QJsonObject& e) { deliver(*agent.chat, {{"type", "stream_event"}, {"event", e}}); };
    event({{"type", "message_start"}, {"message", QJsonObject{{"id", "m1"}}}});
    event({{"type", "content_block_start"}, {"index", 0}, {"content_block", QJsonObject{{"type", "text"}, {"text", ""}}}});
    QString whole;
    for (int i = 0; i < 400; ++i) {
        // Every fiftieth piece, at 49, 99 and so on up to 399, is a paragraph break: 8 breaks
        // among 392 words. The last piece is one of them, so the text shown must also keep the
        // line breaks at its end.
        const QString piece = i % 50 == 49 ? QStringLiteral("\n\n") : QStringLiteral("word%1 ").arg(i);
        whole += piece;
        event({{"type", "content_block_delta"},
               {"index", 0},
               {"delta", QJsonObject{{"type", "text_delta"}, {"text", piece}}}});
    }
    ChatMessageList* list = view.messageList();
    // Looks the row up anew each time and gives null unless it has exactly one block view, so a
    // poll made before the row or its block exists simply tries again.
    const auto markdown = [&]() -> ChatMarkdown* {
        ChatMessageRow* row = list->messageRow(QStringLiteral("m1"));
        return row && row->blockViews().size() == 1 ? qobject_cast<ChatMarkdown*>(row->blockViews().first()) : nullptr;
    };
    // The pieces are gathered and shown with a frame, so the whole text is waited for. The message
    // still counts as streaming then, since no stop has been delivered.
    ASSERT_TRUE(test::waitFor([&] { return markdown() && markdown()->text() == whole; }, kLong));
    EXPECT_TRUE(list->messageRow(QStringLiteral("m1"))->message().isStreaming);

    // The finished form and the stream's end need no frame to show.
    deliver(*agent.chat, assistantLine(QStringLiteral("m1"), whole + QStringLiteral("done")));
    event({{"type", "message_stop"}});
    EXPECT_FALSE(list->messageRow(QStringLiteral("m1"))->message().isStreaming);
    EXPECT_EQ(markdown()->text(), whole + QStringLiteral("done"));
}
