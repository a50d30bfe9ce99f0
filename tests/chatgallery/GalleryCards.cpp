// The cards above the composer, in the gallery: each over a chat stand-in
// that prints what the card asks of it ("answer …", "respond p1 allow",
// "model sonnet") on standard output.
#include "GallerySections.h"

#include "chat/ChatDraft.h"
#include "chat/ChatQuestionFlow.h"
#include "chat/engine/ChatCommands.h"
#include "chat/views/ChatComposerTextView.h"
#include "chat/views/ChatPanelCard.h"
#include "chat/views/ChatPermissionCard.h"
#include "chat/views/ChatQuestionCard.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cstdio>

namespace kestro::gallery {

namespace {

// Flushes after each line, because standard output into a pipe is buffered and a reader at the
// other end would otherwise see nothing until the buffer fills.
void say(const QString& line) {
    // The text goes in as an argument, not as the format, so a percent sign in it prints as it is.
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// A chat that prints what it is asked.
class GalleryPeer : public ChatDraftPeer {
public:
    std::optional<ChatPermission> pendingPermission() const override { return permission; }
    std::optional<ChatQuestion> pendingQuestion() const override { return question; }
    // Builds the status afresh on each call from fixed values, with "sonnet" as the current model.
    // Picking another row therefore prints a line, but the next call marks the same choices as
    // before.
    std::optional<ChatPanel::List> list(const ChatPanel& panel) const override {
        ChatSessionInfo status;
        status.effort = QStringLiteral("high");
        status.permissionMode = QStringLiteral("acceptEdits");
        return panel.list(models, status, QStringLiteral("sonnet"));
    }
    const QList<ChatCommand>& commands() const override { return catalog; }
    ChatRemoteControl remoteControl() const override { return remote; }
    void send(const QString& text, const QList<ChatAttachment>&) override { say("send " + text); }
    // Unlike answer(), this changes the peer: pendingPermission() returns nothing afterwards. The
    // id is read before the reset, so the order holds even if `p` refers to the stored permission
    // itself.
    void respond(const ChatPermission& p, bool allow) override {
        say(QStringLiteral("respond %1 %2").arg(p.id, allow ? "allow" : "deny"));
        permission.reset();
    }
    // QMap iterates in key order, so the pairs print sorted by key and not in the order they were
    // asked: keys "b" and "a" give "answer a = … | b = …". The stored question stays, so
    // pendingQuestion() goes on returning it.
    void answer(const ChatQuestion&, const QMap<QString, QString>& answers) override {
        QStringList all;
        for (auto it = answers.begin(); it != answers.end(); ++it)
            all.append(it.key() + " = " + it.value());
        say("answer " + all.join(" | "));
    }
    // This setter and the three after it only print. They store nothing, so neither list() nor
    // remoteControl() reflects the change.
    void setModel(const QString& value) override { say("model " + value); }
    void setEffort(const QString& value) override { say("effort " + value); }
    void setPermissionMode(const QString& value) override { say("mode " + value); }
    void setRemoteControl(bool enabled) override { say(enabled ? "rc on" : "rc off"); }
    bool runsNative() const override { return true; }
    // Prints the arguments alone. The command itself is an unnamed parameter, so two native
    // commands with the same arguments print the same line.
    void runNative(ChatNativeCommand, const QString& arguments, ChatDraft&) override { say("native " + arguments); }
    void resume(const QString& sessionID, ChatDraft&) override { say("resume " + sessionID); }
    void runInTerminal(const QString& line) override { say("terminal " + line); }

    // list() hands all four to the panel. The third carries the "sonnet" that list() names as the
    // current model, so renaming it here means changing it there too.
    QList<ChatModelOption> models = {
        {"default", "default", "Default", QStringLiteral("Opus 4.5 for up to 50% of usage limits"), {}},
        {"opus", "opus", "Opus", QStringLiteral("Opus 4.5, the most capable"), {}},
        {"sonnet", "sonnet", "Sonnet", QStringLiteral("Sonnet 4.5 for everyday tasks"), {}},
        {"haiku", "haiku", "Haiku", QStringLiteral("Haiku 4.5, the fastest"), {}},
    };
    // Filled once per peer by a lambda called on the spot: the native commands first, then three
    // of a project. The help panel's caption, "three custom commands", counts on exactly these
    // three names. commands() returns a reference to this list, valid only while the peer lives.
    QList<ChatCommand> catalog = [] {
        QList<ChatCommand> all = ChatCommands::natives();
        for (const char* name : {"review", "deploy", "changelog"})
            all.append({name, "A command of the project", "", {}, ChatCommand::Prompt{}, false, {}});
        return all;
    }();
    // Starts out failed, with a reason, and setRemoteControl() leaves it so. This is what the
    // "Remote control, refused" card gets from remoteControl().
    ChatRemoteControl remote{ChatRemoteControl::Failed{QStringLiteral(
                                 "Remote Control needs a claude.ai account; this session signs in with an API key.")},
                             std::nullopt, true};
    // Both are empty until a builder below sets them; the peer behind the panel cards leaves them
    // empty.
    std::optional<ChatPermission> permission;
    std::optional<ChatQuestion> question;
};

// A column of cards with a composer under them, where the cards send the
// keyboard back.
struct CardColumn {
    // The column itself is a local of the builder and is gone when that returns. The widgets live
    // on through Qt's parent ownership: the box under the caller's parent, the composer and
    // captions under the box.
    QWidget* box;
    QVBoxLayout* layout;
    ChatComposerTextView* composer;
    std::function<void()> focusComposer;

    explicit CardColumn(QWidget* parent) {
        box = new QWidget(parent);
        layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        // Created before the cards, because they take focusComposer when they are built, but put
        // into the layout only by finish().
        composer = new ChatComposerTextView(QUuid::createUuid(), box);
        composer->setAccessibleName(QStringLiteral("Message"));
        composer->setPlaceholderText(QStringLiteral("Message Claude"));
        composer->setFixedHeight(64);
        // Captures the composer pointer and not `this`: the cards are handed this function and may
        // call it long after the column has gone out of scope.
        focusComposer = [c = composer] { c->setFocus(); };
    }
    void caption(const QString& text) {
        auto* label = new QLabel(text, box);
        // QLabel guesses the format by default; plain text keeps a caption with markup-like
        // characters from being rendered as rich text.
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
    }
    // Call it once, after the last card. The layout appends, so a card added later would land
    // below the composer; without the call the composer stays in the box but outside its layout.
    void finish() { layout->addWidget(composer); }
};

// The cards take their draft by reference, so it has to live as long as they can. As a child of
// the box it does, and nobody has to delete it.
ChatDraft* newDraft(QWidget* owner) {
    auto* draft = new ChatDraft;
    draft->setParent(owner);
    return draft;
}

// Four cards over one peer, each with a draft of its own, so choosing or typing in one leaves the
// others alone. Each flow is brought into its state first and only then given to its card.
QWidget* questionCards(QWidget* parent) {
    CardColumn column(parent);
    auto peer = std::make_shared<GalleryPeer>();
    // Two items in one question. The flag that closes each item makes the first single-select
    // (false) and the second multi-select (true). Options come with and without a description, to
    // show both row shapes.
    ChatQuestion question{
        QStringLiteral("q1"),
        {{QStringLiteral("Branch"),
          QStringLiteral("Which branch should the fix go to?"),
          {{QStringLiteral("main"), QStringLiteral("Ships with the next release")},
           {QStringLiteral("release/2.0"), QStringLiteral("The maintenance line")},
           {QStringLiteral("a new branch"), std::nullopt}},
          false},
         {QStringLiteral("Checks"),
          QStringLiteral("Which checks should run before it lands?"),
          {{QStringLiteral("Unit tests"), std::nullopt},
           {QStringLiteral("Lint"), QStringLiteral("clang-tidy and the include floors")},
           {QStringLiteral("Benchmarks"), std::nullopt}},
          true}},
        std::nullopt};
    // The peer holds one question, so pendingQuestion() returns q1 for all four cards; q2 to q4
    // exist only in their drafts' flows.
    peer->question = question;
    auto* first = newDraft(column.box);
    column.caption(QStringLiteral("Two items, the first single-select"));
    column.layout->addWidget(new ChatQuestionCard(first->flow(question), peer, *first, column.focusComposer, column.box));

    // Reuses the second item, "Checks", so the same options appear here on their own, without a
    // step before them.
    ChatQuestion multi{QStringLiteral("q2"), {question.items[1]}, std::nullopt};
    auto* second = newDraft(column.box);
    // Has to be a reference: the calls below must change the flow kept in the draft, which the
    // card then shows, and not a copy.
    ChatQuestionFlow& flow = second->flow(multi);
    // The text must match an option's label. Rows count from 0, so the highlight at 1 falls on the
    // same option, "Lint", between "Unit tests" at 0 and "Benchmarks" at 2.
    flow.choose(QStringLiteral("Lint"));
    flow.setHighlight(1);
    column.caption(QStringLiteral("Multi-select, one picked"));
    column.layout->addWidget(new ChatQuestionCard(flow, peer, *second, column.focusComposer, column.box));

    ChatQuestion open{QStringLiteral("q3"),
                      {{std::nullopt, QStringLiteral("What should the new command be called?"),
                        {{QStringLiteral("/ship"), std::nullopt}, {QStringLiteral("/land"), std::nullopt}}, false}},
                      std::nullopt};
    auto* third = newDraft(column.box);
    ChatQuestionFlow& typed = third->flow(open);
    // The two options are rows 0 and 1, so row 2 is the Other row after them. The order matters:
    // the highlight goes there, Enter opens the field, and only then is the text filled in.
    typed.setHighlight(2);
    typed.handle(ChatKey::enter());
    typed.setOther(QStringLiteral("/deliver"));
    column.caption(QStringLiteral("The Other field open, no header"));
    column.layout->addWidget(new ChatQuestionCard(typed, peer, *third, column.focusComposer, column.box));

    ChatQuestion::Item many{QStringLiteral("Release"), QStringLiteral("Which month should the release go out?"), {}, false};
    // Month names are taken in English explicitly, so the card reads the same under any system
    // locale. monthName() counts from 1, hence the loop's bounds.
    for (int month = 1; month <= 12; ++month)
        many.options.append({QLocale(QLocale::English).monthName(month), std::nullopt});
    ChatQuestion months{QStringLiteral("q4"), {many}, std::nullopt};
    auto* fourth = newDraft(column.box);
    ChatQuestionFlow& longFlow = fourth->flow(months);
    // Row 10, counted from 0, is November: far enough down that the list has to scroll to show it.
    longFlow.setHighlight(10);
    column.caption(QStringLiteral("Twelve options, scrolled to the highlight"));
    column.layout->addWidget(new ChatQuestionCard(longFlow, peer, *fourth, column.focusComposer, column.box));
    column.finish();
    return column.box;
}

QWidget* permissionCards(QWidget* parent) {
    CardColumn column(parent);
    // Each card gets its own peer, since respond() clears the peer's one permission and answering
    // one card must not empty the others. The permission is stored in the peer and announced to
    // the draft before any key is sent.
    const auto add = [&](const QString& caption, ChatPermission permission, int highlight) {
        auto peer = std::make_shared<GalleryPeer>();
        peer->permission = permission;
        auto* draft = newDraft(column.box);
        draft->permissionPending(permission);
        // The highlight is moved as a user would move it, by one Down key through the draft, from
        // the first choice to "Don't Allow". A value other than 1 leaves it where the draft
        // starts.
        if (highlight == 1)
            draft->handle(ChatKey::down(), *peer);
        column.caption(caption);
        column.layout->addWidget(new ChatPermissionCard(permission, peer, *draft, column.focusComposer, column.box));
    };
    // No summary and an empty JSON object as input: the card has only the tool's name to go by.
    add(QStringLiteral("A plan"), {QStringLiteral("p1"), QStringLiteral("ExitPlanMode"), QString(), "{}", {}}, 0);
    add(QStringLiteral("A one-line summary"),
        {QStringLiteral("p2"), QStringLiteral("Read"), QStringLiteral("src/chat/views/ChatView.cpp"),
         R"({"file_path":"src/chat/views/ChatView.cpp"})", {}},
        0);
    // In the raw string each \n stays a JSON escape, so the input parses to a command of four
    // lines, while the summary holds just the first, "cd build".
    add(QStringLiteral("A four-line command, Don't Allow highlighted"),
        {QStringLiteral("p3"), QStringLiteral("Bash"), QStringLiteral("cd build"),
         R"({"command":"cd build\ncmake --build . -j 3\nctest --output-on-failure\nrm -rf ~/.cache/kestro"})", {}},
        1);
    column.finish();
    return column.box;
}

// One peer serves all the panels, because what differs between them lives in the drafts and the
// peer's setters only print. Reports are filled in first, then added in the order they appear.
QWidget* panelCards(QWidget* parent) {
    CardColumn column(parent);
    auto peer = std::make_shared<GalleryPeer>();
    const auto add = [&](const QString& caption, const ChatPanel& panel) {
        auto* draft = newDraft(column.box);
        // The panel is set before the card is built on the draft, so the card has its content from
        // the start.
        draft->setPanel(panel);
        column.caption(caption);
        column.layout->addWidget(new ChatPanelCard(peer, *draft, [](const QString& target) { say("open " + target); },
                                                   column.focusComposer, column.box));
    };
    // Read once, so that every reset time and session age below is measured from the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    ChatUsageReport usage;
    // The first share is not a whole percent (0.125 is 12.5%), and the last limit has no reset
    // time.
    usage.limits = {{QStringLiteral("Session"), 0.125, now.addSecs(2 * 3600), std::nullopt},
                    {QStringLiteral("Week"), 0.91, now.addDays(3), std::nullopt},
                    {QStringLiteral("Opus"), 0.72, std::nullopt, std::nullopt}};
    usage.breakdown = {{QStringLiteral("Opus"), 12.9}, {QStringLiteral("Sonnet"), 3.2}};
    usage.costUSD = 1.234;
    ChatContextReport context;
    context.model = QStringLiteral("claude-opus-4-5-20251101");
    // The numbers agree: the "used" categories give 3100 + 11600 + 46500 + 0 = 61200, and 200000 -
    // 61200 leaves the 138800 that is free. The 8200 marked "deferred" belongs to neither sum.
    // Change one figure and the others need adjusting.
    context.used = 61200;
    context.window = 200000;
    context.categories = {{QStringLiteral("System prompt"), 3100, QStringLiteral("used")},
                          {QStringLiteral("System tools"), 11600, QStringLiteral("used")},
                          {QStringLiteral("Messages"), 46500, QStringLiteral("used")},
                          {QStringLiteral("Custom agents"), 0, QStringLiteral("used")},
                          {QStringLiteral("MCP tools"), 8200, QStringLiteral("deferred")},
                          {QStringLiteral("Free space"), 138800, QStringLiteral("free")}};
    // One server for each state, with two connected so that the last number appears as 12 and as
    // 1. Only the failed one carries an error text.
    const QList<ChatMCPServer> servers = {
        {QStringLiteral("kestro-browser"), QStringLiteral("connected"), std::nullopt, 12},
        {QStringLiteral("memory"), QStringLiteral("connected"), std::nullopt, 1},
        {QStringLiteral("linear"), QStringLiteral("needs-auth"), std::nullopt, 0},
        {QStringLiteral("postgres"), QStringLiteral("failed"), QStringLiteral("connect ECONNREFUSED 127.0.0.1:5432"), 0},
        {QStringLiteral("archive"), QStringLiteral("disabled"), std::nullopt, 0}};
    ChatStatusReport status{{{QStringLiteral("Session"),
                              {{QStringLiteral("Version"), QStringLiteral("2.0.14")},
                               {QStringLiteral("Session ID"), QStringLiteral("8d4b2c1e-1f2a-4b3c-9d8e-7f6a5b4c3d2e")},
                               {QStringLiteral("Working directory"), QStringLiteral("/home/ana/src/kestro")}}},
                             {QStringLiteral("Account"),
                              {{QStringLiteral("Login method"), QStringLiteral("API key")},
                               {QStringLiteral("Model"), QStringLiteral("Sonnet 4.5")}}}}};
    // Newest first: an hour, a day and three days before `now`.
    const QList<ChatPastSession> sessions = {
        {QStringLiteral("0b1c2d3e-0000-4000-8000-000000000001"), QStringLiteral("Fix the sidebar's sort order"),
         now.addSecs(-3600)},
        {QStringLiteral("0b1c2d3e-0000-4000-8000-000000000002"), QStringLiteral("Add the usage card"), now.addDays(-1)},
        {QStringLiteral("0b1c2d3e-0000-4000-8000-000000000003"), QStringLiteral("Profile the terminal's redraw"),
         now.addDays(-3)}};
    add(QStringLiteral("Usage"), ChatPanel::usage(usage));
    add(QStringLiteral("Context"), ChatPanel::context(context));
    add(QStringLiteral("MCP servers"), ChatPanel::mcp(servers));
    add(QStringLiteral("Status"), ChatPanel::status(status));
    add(QStringLiteral("Cost"), ChatPanel::cost(QStringLiteral("Total cost:            $0.0123\nTotal duration (API):  4.2s")));
    // The panel carries no model; Sonnet being in effect comes from GalleryPeer::list().
    add(QStringLiteral("Models, Sonnet in effect"), ChatPanel::models());
    add(QStringLiteral("Effort"), ChatPanel::effort());
    add(QStringLiteral("Permission modes"), ChatPanel::permissions());
    add(QStringLiteral("Earlier conversations"), ChatPanel::resume(sessions));
    // An empty list is passed explicitly: it means the search is done and found nothing, which is
    // a different state from a report not there yet.
    add(QStringLiteral("No earlier conversations"), ChatPanel::resume(QList<ChatPastSession>{}));
    add(QStringLiteral("Help, three custom commands"), ChatPanel::help());
    add(QStringLiteral("Remote control, refused"), ChatPanel::remoteControl());
    add(QStringLiteral("A terminal command"), ChatPanel::terminal(QStringLiteral("/config")));
    add(QStringLiteral("Failed"), ChatPanel::failed(QStringLiteral("/usage"), QStringLiteral("Claude didn't answer.")));
    // The same panel as the first, but without a report, which is its loading state.
    add(QStringLiteral("Loading"), ChatPanel::usage());
    column.finish();
    return column.box;
}

} // namespace

// Holds the builder functions, not their widgets, so no card is made until a caller runs one with
// a parent.
std::vector<Section> cardSections() {
    return {
        {"question-card", "The agent's questions as cards above a composer", questionCards},
        {"permission-card", "Tool permission requests as cards above a composer", permissionCards},
        {"panel-cards", "Every panel card's content: reports, lists, terminal and failure", panelCards},
    };
}

} // namespace kestro::gallery
