// The status strip in its states and the subagent list, in the gallery. A
// choice in a strip's mode menu prints "mode <identifier>".
#include "GallerySections.h"

#include "chat/views/ChatStatusStrip.h"
#include "chat/views/SubagentList.h"

#include <QDateTime>
#include <QLabel>
#include <QVBoxLayout>

#include <cstdio>

namespace kestro::gallery {

namespace {

// Fills a tool call from its parts. Without a result the text stays unset, which is different from
// an empty result; the running call in agents() uses this.
ChatToolCall call(const QString& id, const QString& name, const QString& summary, ChatToolCall::Status status,
                  std::optional<QString> result = std::nullopt) {
    ChatToolCall c;
    c.id = id;
    c.name = name;
    c.summary = summary;
    c.status = status;
    c.resultText = std::move(result);
    return c;
}

// Gives the fields that the agents have in common; activity, messages and summary are set by the
// caller, as they depend on the status. A missing type stays unset.
ChatSubagent agent(const QString& id, const QString& description, std::optional<QString> type,
                   ChatSubagent::Status status) {
    ChatSubagent a;
    a.id = id;
    a.description = description;
    a.type = std::move(type);
    a.status = status;
    return a;
}

// One agent for each status, in a fixed order that callers rely on: fullStatus() changes the
// first, which is running, and subagents() takes the last, which failed. Each call builds new
// values, so a change to one list does not reach another.
QList<ChatSubagent> agents() {
    ChatSubagent explorer = agent("a1", "Find where the session files are read and written", "Explore",
                                  ChatSubagent::Status::running);
    explorer.activity = QStringLiteral("Searching for \"sessionFile\" in src/");
    explorer.messages = {
        ChatMessage{"m1", ChatMessage::Role::assistant,
                    {ChatBlock::text("t1", "Looking for the readers."),
                     ChatBlock::tool(call("c1", "Grep", "sessionFile",
                                          ChatToolCall::Status::done, "src/chat/ChatSessions.cpp:12")),
                     ChatBlock::tool([] {
                         // A lambda called on the spot, because the file path is not among the
                         // parameters of call() and has to be set before the block takes the call.
                         ChatToolCall read = call("c2", "Read", "ChatSessions.cpp", ChatToolCall::Status::done, "#include …");
                         read.filePath = QStringLiteral("/tmp/project/src/chat/ChatSessions.cpp");
                         return read;
                     }())},
                    {}, false},
        ChatMessage{"m2", ChatMessage::Role::assistant,
                    {ChatBlock::tool(call("c3", "Bash", "git log --oneline -3",
                                          ChatToolCall::Status::running))},
                    {}, false},
    };
    // Finished: the summary shows, selectable; running it would not.
    ChatSubagent reviewer = agent("a2",
                                  "Review the change to the line reader for off-by-one errors at buffer "
                                  "boundaries and in the handling of a final line without its newline",
                                  "general-purpose", ChatSubagent::Status::done);
    reviewer.summary = QStringLiteral(
        "The reader is sound: a line split across two reads is joined before it is handed on, and a last line "
        "without a newline is handed on when the stream ends. One test is missing for a line of exactly the "
        "buffer's size; I added it. Nothing else needs to change. A fifth line that should be cut off here.");
    ChatSubagent failed = agent("a3", "Run the benchmarks", std::nullopt, ChatSubagent::Status::failed);
    failed.summary = QStringLiteral("The benchmark build failed: Google Benchmark is not installed.");
    return {explorer, reviewer, failed};
}

ChatStatusInfo fullStatus() {
    ChatStatusInfo s;
    s.modelName = QStringLiteral("Opus 4.5");
    s.contextUsed = 84000;
    s.contextWindow = 200000;
    // The fraction is given by hand and not worked out, so it has to be kept in step with the two
    // counts: 84000 / 200000 = 0.42.
    s.contextFraction = 0.42;
    s.effort = QStringLiteral("high");
    s.sessionUsed = 0.37;
    // Counted from now, so the reset lies three hours ahead whenever the gallery is opened.
    s.sessionResetsAt = QDateTime::currentDateTime().addSecs(3 * 3600);
    s.permissionMode = QStringLiteral("default");
    s.subagents = agents();
    // The first agent comes from agents() as running; it is marked as done here so that an idle
    // strip has no agent at work.
    s.subagents[0].status = ChatSubagent::Status::done;
    s.cost = 1.2345;
    s.state = ClaudeChatState::idle();
    return s;
}

// The states build on each other by copying: `starting` and `working` come from `full`, and
// `waiting` from `starting`. A change to an earlier one therefore reaches the later copies unless
// they set that field themselves.
QWidget* strips(QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* column = new QVBoxLayout(view);
    column->setSpacing(14);
    const auto add = [&](const QString& caption, const ChatStatusInfo& status) {
        auto* label = new QLabel(caption, view);
        label->setTextFormat(Qt::PlainText);
        column->addWidget(label);
        column->addWidget(new ChatStatusStrip(
            [](const QString& mode) {
                std::printf("mode %s\n", qPrintable(mode));
                std::fflush(stdout);
            },
            status, view));
    };
    add(QStringLiteral("Nothing known yet, idle"), ChatStatusInfo{});
    ChatStatusInfo full = fullStatus();
    add(QStringLiteral("Everything, idle, three agents done"), full);
    ChatStatusInfo starting = full;
    starting.state = ClaudeChatState::starting();
    // Fraction and count change together, 150000 of the 200000 taken over from `full`, to stay
    // consistent and pass the 70 % in the caption.
    starting.contextFraction = 0.75;
    starting.contextUsed = 150000;
    starting.effort.reset();
    starting.subagents.clear();
    starting.permissionMode = QStringLiteral("acceptEdits");
    add(QStringLiteral("Starting, context over 70 %"), starting);
    ChatStatusInfo working = full;
    working.state = ClaudeChatState::working();
    // A new list brings back the running agent that fullStatus() had marked as done.
    working.subagents = agents();
    working.sessionUsed = 0.95;
    working.permissionMode = QStringLiteral("plan");
    add(QStringLiteral("Working, one agent running, usage over 90 %"), working);
    // Taken from `starting`, so this strip also has no effort, no subagents and the context at
    // 0.75.
    ChatStatusInfo waiting = starting;
    waiting.state = ClaudeChatState::waiting();
    waiting.permissionMode = QStringLiteral("bypassPermissions");
    waiting.cost = 0.004;
    add(QStringLiteral("Waiting for the user, a tiny cost"), waiting);
    // Starts from an empty status and not from a copy, so that the context window and the fraction
    // are really unset beside the count.
    ChatStatusInfo failed = ChatStatusInfo{};
    failed.modelName = QStringLiteral("Sonnet 4.5");
    failed.permissionMode = QStringLiteral("dontAsk");
    failed.contextUsed = 1000;
    failed.state = ClaudeChatState::failed(QStringLiteral("The agent could not start."));
    add(QStringLiteral("Failed, an unknown mode, a context count without its window"), failed);
    return view;
}

// A list at its own size, as in the strip's popover.
SubagentList* sized(const QList<ChatSubagent>& agents, QWidget* parent) {
    auto* list = new SubagentList(agents, parent);
    // The size is fixed to the hint now and again at each contentChanged, so the list grows and
    // shrinks with its rows. The list is also the context of the connection, which ends with it.
    list->setFixedSize(list->sizeHint());
    QObject::connect(list, &SubagentList::contentChanged, list, [list] { list->setFixedSize(list->sizeHint()); });
    return list;
}

QWidget* subagents(QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* column = new QVBoxLayout(view);
    column->setSpacing(20);
    SubagentList* list = sized(agents(), view);
    // Opens the tool calls of the running agent, the first in agents(). It comes after sized() has
    // connected contentChanged, so a change of size reported here is followed. constFirst() needs
    // a list that is not empty.
    list->rows().constFirst()->setShowsTools(true);
    column->addWidget(list, 0, Qt::AlignLeft);
    // A second list with the failed agent alone shows how a single row looks.
    column->addWidget(sized({agents().constLast()}, view), 0, Qt::AlignLeft);
    return view;
}

} // namespace

std::vector<Section> statusSections() {
    return {
        {"status-strip", "Status strips in every state, with their mode menus and subagent lists", strips},
        {"subagents", "Subagent lists: running with its tool calls open, done and failed", subagents},
    };
}

} // namespace kestro::gallery
