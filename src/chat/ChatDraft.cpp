/*
 * Holds what the user is composing for a chat, with the open card and the highlighted rows, and
 * decides who takes a key. Setters store a value and signal only when it changed. A key goes to
 * the card, then to a pending permission, then to a pending question, until one takes it; send()
 * turns the text into a command or a message. Both reach the chat through a ChatDraftPeer, which
 * LivePeer implements over the chat and the installed runner.
 */
#include "chat/ChatDraft.h"

#include "chat/ChatQuestionFlow.h"
#include "chat/engine/ChatCommands.h"
#include "chat/engine/ClaudeChat.h"
#include "platform/RegularFile.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace kestro {

namespace {

ChatDraft::Runner& runner() {
    static ChatDraft::Runner installed;
    return installed;
}

// Milliseconds since the first call. The guard needs differences alone, and a steady clock keeps a
// change of the system time from shortening or stretching them.
qint64 steadyNow() {
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

// The permission guard's clock: the steady one, unless a test of the
// running application drives it through a file.
std::function<qint64()> guardClock() {
    static const QString file = qEnvironmentVariable("KESTRO_TEST_GUARD_CLOCK");
    return file.isEmpty() ? std::function<qint64()>(steadyNow) : ChatDraft::fileClock(file);
}

// A live chat as its draft sees it.
class LivePeer final : public ChatDraftPeer {
public:
    explicit LivePeer(ClaudeChat& chat) : m_chat(chat) {}

    std::optional<ChatPermission> pendingPermission() const override { return m_chat.pendingPermission(); }
    std::optional<ChatQuestion> pendingQuestion() const override { return m_chat.pendingQuestion(); }
    std::optional<ChatPanel::List> list(const ChatPanel& panel) const override {
        std::optional<ChatPanel::List> list = panel.list(m_chat.models(), m_chat.transcript().status, m_chat.chosenModel());
        // The bypass mode says why it cannot be chosen; picking it says so again.
        if (list && panel.is<ChatPanel::Permissions>() && !m_chat.canBypassPermissions())
            for (ChatPanelRow& row : list->rows)
                if (row.value == QLatin1String("bypassPermissions")) {
                    row.detail = QString(ClaudeChat::bypassUnavailable);
                    row.enabled = false;
                }
        return list;
    }
    const QList<ChatCommand>& commands() const override { return m_chat.commands(); }
    ChatRemoteControl remoteControl() const override { return m_chat.remoteControl(); }

    void send(const QString& text, const QList<ChatAttachment>& attachments) override {
        m_chat.send(text, attachments);
    }
    void respond(const ChatPermission& permission, bool allow) override { m_chat.respond(permission, allow); }
    void answer(const ChatQuestion& question, const QMap<QString, QString>& answers) override {
        m_chat.answer(question, answers);
    }
    void setModel(const QString& value) override { m_chat.setModel(value); }
    void setEffort(const QString& value) override { m_chat.setEffort(value); }
    void setPermissionMode(const QString& value) override { m_chat.setPermissionMode(value); }
    void setRemoteControl(bool enabled) override { m_chat.setRemoteControl(enabled); }
    bool runsNative() const override { return bool(runner().runNative); }
    // Calls the function untested, and an empty std::function throws. Ask runsNative() first, as
    // send() does; the two calls below test for themselves.
    void runNative(ChatNativeCommand command, const QString& arguments, ChatDraft& draft) override {
        runner().runNative(m_chat, command, arguments, draft);
    }
    void resume(const QString& sessionID, ChatDraft& draft) override {
        draft.setPanel(std::nullopt);
        if (runner().resume)
            runner().resume(m_chat, sessionID, draft);
    }
    void runInTerminal(const QString& line) override {
        if (runner().runInTerminal)
            runner().runInTerminal(m_chat, line);
    }

private:
    // Borrowed: a peer must not outlive its chat. handle() and send() make one for the length of a
    // call.
    ClaudeChat& m_chat;
};

// Tells whether the value changed. The setters signal on true alone, so a view that writes back
// what it was just told does not start a loop.
template <typename T>
bool assign(T& field, const T& value) {
    if (field == value)
        return false;
    field = value;
    return true;
}

bool isBlank(QChar c) { return !c.isSurrogate() && c.isSpace(); }

} // namespace

void ChatDraft::setRunner(Runner installed) { runner() = std::move(installed); }

ChatDraft::ChatDraft(QObject* parent) : QObject(parent), m_now(guardClock()) {}

std::function<qint64()> ChatDraft::fileClock(const QString& path) {
    // Reads the file again on each call, so the time moves when the file is rewritten. "1500" with
    // a line break gives 1500; an unreadable file or text that is no number gives 0.
    return [path] {
        const std::optional<QByteArray> bytes = RegularFile::readAtMost(path, 64);
        return bytes ? bytes->trimmed().toLongLong() : qint64(0);
    };
}

ChatDraft::~ChatDraft() = default;

std::unique_ptr<ChatDraftPeer> ChatDraft::peer(ClaudeChat& chat) { return std::make_unique<LivePeer>(chat); }

ChatDraft& ChatDraft::forChat(ClaudeChat& chat) {
    // The chat's child: it goes when the chat goes.
    auto* draft = chat.findChild<ChatDraft*>(QString(), Qt::FindDirectChildrenOnly);
    if (!draft) {
        draft = new ChatDraft(&chat);
        // The signal tells of later changes only, so a permission that is already pending is
        // reported by hand and its guard time starts here.
        draft->permissionPending(chat.pendingPermission());
        QObject::connect(&chat, &ClaudeChat::pendingPermissionChanged, draft,
                         [draft, c = &chat] { draft->permissionPending(c->pendingPermission()); });
    }
    return *draft;
}

void ChatDraft::setText(const QString& text) {
    if (assign(m_text, text))
        Q_EMIT textChanged();
}

void ChatDraft::setAttachments(QList<ChatAttachment> attachments) {
    if (assign(m_attachments, attachments))
        Q_EMIT attachmentsChanged();
}

void ChatDraft::setMention(const std::optional<QString>& mention) {
    if (!assign(m_mention, mention))
        return;
    // The index goes back to the first row before either signal is sent, so a listener to
    // mentionChanged does not read the old row against the new list. setCommand() keeps the same
    // order.
    const bool indexMoved = assign(m_mentionIndex, 0);
    Q_EMIT mentionChanged();
    if (indexMoved)
        Q_EMIT mentionIndexChanged();
}

void ChatDraft::setMentionIndex(int index) {
    if (assign(m_mentionIndex, index))
        Q_EMIT mentionIndexChanged();
}

void ChatDraft::setCommand(const std::optional<QString>& command) {
    if (!assign(m_command, command))
        return;
    const bool indexMoved = assign(m_commandIndex, 0);
    Q_EMIT commandChanged();
    if (indexMoved)
        Q_EMIT commandIndexChanged();
}

void ChatDraft::setCommandIndex(int index) {
    if (assign(m_commandIndex, index))
        Q_EMIT commandIndexChanged();
}

void ChatDraft::setPanel(const std::optional<ChatPanel>& panel) {
    // Compared before m_panel is overwritten. Setting the same card anew, as when a report
    // replaces its loading card, keeps the highlighted row; another card or none clears it, and
    // handlePanel() then starts from the card's default row.
    const bool sameCard = panel && panel->isSameCard(m_panel);
    const bool panelMoved = assign(m_panel, panel);
    const bool highlightMoved = !sameCard && assign(m_panelHighlight, std::optional<int>());
    if (panelMoved)
        Q_EMIT panelChanged();
    if (highlightMoved)
        Q_EMIT panelHighlightChanged();
}

void ChatDraft::setPanelHighlight(const std::optional<int>& highlight) {
    if (assign(m_panelHighlight, highlight))
        Q_EMIT panelHighlightChanged();
}

void ChatDraft::setPermissionHighlight(const QString& permissionID, int highlight) {
    const bool requestMoved = assign(m_permissionHighlightID, std::optional<QString>(permissionID));
    // The row is assigned first in the condition: behind `requestMoved ||` it would be skipped for
    // a new request and keep the old request's row.
    if (assign(m_permissionHighlight, highlight) || requestMoved)
        Q_EMIT permissionHighlightChanged();
}

void ChatDraft::setFieldHeight(double height) {
    if (assign(m_fieldHeight, height))
        Q_EMIT fieldHeightChanged();
}

// A view that goes after its successor has taken over must not unregister that one, hence the
// comparison.
void ChatDraft::releaseTextView(ChatDraftTextView* view) {
    if (m_textView == view)
        m_textView = nullptr;
}

// One flow is kept per question id, so the progress made with earlier keys survives. A question
// with another id replaces it, and references to the old flow end there.
ChatQuestionFlow& ChatDraft::flow(const ChatQuestion& question) {
    if (!m_questionFlow || m_questionFlow->question().id != question.id)
        m_questionFlow = std::make_unique<ChatQuestionFlow>(question);
    return *m_questionFlow;
}

bool ChatDraft::handle(const ChatKey& key, ClaudeChat& chat, std::optional<ChatKeyTarget> target) {
    LivePeer peer(chat);
    return handle(key, peer, target);
}

bool ChatDraft::handle(const ChatKey& key, ChatDraftPeer& chat, std::optional<ChatKeyTarget> target) {
    const auto reaches = [&](ChatKeyTarget step) { return !target || *target == step; };
    if (reaches(ChatKeyTarget::Panel) && handlePanel(key, chat))
        return true;
    // A key the permission ignores only because it came up too recently
    // answers nothing else either.
    bool tooSoon = false;
    if (reaches(ChatKeyTarget::Permission))
        if (const std::optional<ChatPermission> permission = chat.pendingPermission()) {
            if (handlePermission(key, *permission, chat))
                return true;
            tooSoon = permissionTooSoon(key);
        }
    // A folded question gets no keys unless the caller targets it.
    if (reaches(ChatKeyTarget::Question) && (target || !m_questionFolded)) {
        if (const std::optional<ChatQuestion> question = chat.pendingQuestion()) {
            // With a permission and a question both pending, a Return within the guard time is
            // swallowed here. With no question pending it is reported as not taken instead.
            if (tooSoon)
                return true;
            const ChatQuestionOutcome outcome = flow(*question).handle(key);
            switch (outcome.kind) {
            case ChatQuestionOutcome::Kind::Ignored:
                return false;
            case ChatQuestionOutcome::Kind::Handled:
                return true;
            case ChatQuestionOutcome::Kind::Answered:
                chat.answer(*question, outcome.answers);
                return true;
            }
        }
    }
    return false;
}

bool ChatDraft::handlePanel(const ChatKey& key, ChatDraftPeer& chat) {
    if (!m_panel)
        return false;
    if (key.kind == ChatKey::Kind::Escape) {
        setPanel(std::nullopt);
        return true;
    }
    if (key.kind == ChatKey::Kind::Return)
        if (const ChatPanel::Terminal* terminal = m_panel->as<ChatPanel::Terminal>()) {
            // A copy, because `terminal` points into m_panel and the next line empties that.
            const QString line = terminal->commandLine;
            setPanel(std::nullopt);
            chat.runInTerminal(line);
            return true;
        }
    const std::optional<ChatPanel::List> list = chat.list(*m_panel);
    if (!list || list->rows.isEmpty())
        return false;
    const int count = static_cast<int>(list->rows.size());
    // The list may have shrunk since the highlight was set: with 3 rows, a stored 7 becomes 2, and
    // a negative value becomes 0.
    int current = m_panelHighlight.value_or(ChatPanel::defaultHighlight(list->rows, list->selected));
    current = current < 1 ? 0 : std::min(current, count - 1);
    switch (key.kind) {
    case ChatKey::Kind::Up:
    case ChatKey::Kind::Down: {
        // Past the rows that cannot be picked, unless none can.
        const int step = key.kind == ChatKey::Kind::Up ? -1 : 1;
        int next = current;
        for (int tried = 0; tried < count; ++tried) {
            // C++ keeps the sign in a remainder, hence the added count. With 3 rows, Up from 0
            // gives (-1 + 3) % 3 = 2 and Down from 2 gives 0. If no row is enabled, count steps
            // lead back to the start and the highlight stays.
            next = ((next + step) % count + count) % count;
            if (list->rows[next].enabled)
                break;
        }
        setPanelHighlight(next);
        return true;
    }
    case ChatKey::Kind::Return:
        // A row that cannot be picked takes the key and stays as it is.
        if (list->rows[current].enabled)
            choose(list->rows[current], chat);
        return true;
    case ChatKey::Kind::Digit:
        // A digit beyond the rows is not taken: with 2 rows, a 3 goes on to the permission and the
        // question.
        if (key.digit < 1 || key.digit > 9 || key.digit > count)
            return false;
        setPanelHighlight(key.digit - 1);
        if (list->rows[key.digit - 1].enabled)
            choose(list->rows[key.digit - 1], chat);
        return true;
    case ChatKey::Kind::Escape:
        break;
    }
    return false;
}

// `row` belongs to the list handlePanel() built, not to m_panel, so it stays valid when the card
// is closed. For Resume that is left to the peer, as LivePeer::resume() does it.
void ChatDraft::choose(const ChatPanelRow& row, ChatDraftPeer& chat) {
    if (m_panel->is<ChatPanel::Resume>()) {
        chat.resume(row.value, *this);
        return;
    }
    if (m_panel->is<ChatPanel::Models>())
        chat.setModel(row.value);
    else if (m_panel->is<ChatPanel::Effort>())
        chat.setEffort(row.value);
    else if (m_panel->is<ChatPanel::Permissions>())
        chat.setPermissionMode(row.value);
    setPanel(std::nullopt);
}

// Stamps a request once, by its id: reporting it again does not restart the guard. When none is
// pending the last id is kept, so the same request coming back is not guarded anew.
void ChatDraft::permissionPending(const std::optional<ChatPermission>& permission) {
    if (permission && permission->id != m_shownPermissionID) {
        m_shownPermissionID = permission->id;
        m_shownPermissionAt = m_now();
    }
}

// Only the keys that would answer are held back; the arrows work at once. A key exactly
// permissionGuardMs after the stamp counts as settled.
bool ChatDraft::permissionTooSoon(const ChatKey& key) const {
    const bool answers = key.kind == ChatKey::Kind::Return ||
                         (key.kind == ChatKey::Kind::Digit && (key.digit == 1 || key.digit == 2));
    return answers && m_now() - m_shownPermissionAt < permissionGuardMs;
}

bool ChatDraft::handlePermission(const ChatKey& key, const ChatPermission& permission, ChatDraftPeer& chat) {
    // A request nobody reported yet is first seen now.
    permissionPending(permission);
    const int current = m_permissionHighlightID == permission.id ? m_permissionHighlight : 0;
    // Worked out after the stamp above, so a request first seen through this very key is still
    // guarded.
    const bool settled = !permissionTooSoon(key);
    switch (key.kind) {
    case ChatKey::Kind::Up:
    case ChatKey::Kind::Down:
        // There are two rows, 0 to allow and 1 to refuse, so Up and Down both switch to the other
        // one.
        setPermissionHighlight(permission.id, current <= 0 ? 1 : 0);
        return true;
    case ChatKey::Kind::Return:
        if (!settled)
            return false;
        chat.respond(permission, current <= 0);
        return true;
    case ChatKey::Kind::Digit:
        if (!settled || (key.digit != 1 && key.digit != 2))
            return false;
        chat.respond(permission, key.digit == 1);
        return true;
    case ChatKey::Kind::Escape:
        break;
    }
    return false;
}

bool ChatDraft::canSend() const { return !m_text.trimmed().isEmpty() || !m_attachments.isEmpty(); }

void ChatDraft::send(ClaudeChat& chat) {
    LivePeer peer(chat);
    send(peer);
}

void ChatDraft::send(ChatDraftPeer& chat) {
    if (!canSend())
        return;
    const QString message = m_text.trimmed();
    // A message with attachments is not looked up as a command; it goes to the chat as text. So
    // does a native command when no runner is installed.
    if (m_attachments.isEmpty()) {
        if (const std::optional<ChatCommands::Route> route = ChatCommands::route(message, chat.commands())) {
            const ChatCommand::Action& action = route->command.action;
            const auto* native = std::get_if<ChatCommand::Native>(&action);
            if (native && chat.runsNative()) {
                clear();
                chat.runNative(native->command, route->arguments, *this);
                return;
            }
            if (std::holds_alternative<ChatCommand::Terminal>(action)) {
                // One line: typed into the terminal, a line break would be
                // Return there and run what stands before it.
                static const QRegularExpression breaks(QStringLiteral("[\\n\\r\\v\\f\\x{85}\\x{2028}\\x{2029}]+"));
                // A run of breaks becomes one space: the arguments "one\r\ntwo" end up as "one
                // two". The line is only shown on a card here; Return in handlePanel() runs it.
                QString line = QLatin1Char('/') + route->command.name;
                if (!route->arguments.isEmpty())
                    line += QLatin1Char(' ') + QString(route->arguments).replace(breaks, QStringLiteral(" "));
                clear();
                setPanel(ChatPanel::terminal(line));
                return;
            }
        }
    }
    // Sent before clear(), which would empty the attachments passed here.
    chat.send(message, m_attachments);
    setPanel(std::nullopt);
    clear();
}

// Joins with one space unless the text already ends in a space or line break: "see" and " a.txt "
// give "see a.txt".
void ChatDraft::append(const QString& piece) {
    const QString trimmed = piece.trimmed();
    if (trimmed.isEmpty())
        return;
    if (m_text.isEmpty())
        setText(trimmed);
    else if (m_text.endsWith(u' ') || m_text.endsWith(u'\n'))
        setText(m_text + trimmed);
    else
        setText(m_text + u' ' + trimmed);
}

void ChatDraft::attach(const QList<ChatAttachment>& items) {
    if (!items.isEmpty())
        setAttachments(m_attachments + items);
}

// Filters a copy so that setAttachments() can compare it with the present list; an unknown id
// leaves both equal and sends no signal.
void ChatDraft::detach(const QUuid& id) {
    QList<ChatAttachment> kept = m_attachments;
    kept.removeIf([&id](const ChatAttachment& attachment) { return attachment.id == id; });
    setAttachments(std::move(kept));
}

void ChatDraft::insertMention(const QString& path) {
    const QString token = QLatin1Char('@') + path + QLatin1Char(' ');
    // A registered view makes the change itself, so the user can undo it; if the caret is in no
    // mention, nothing is inserted. Without a view the token goes to the end of the text.
    if (m_textView) {
        if (const auto range = mentionRange(m_textView->draftText(), m_textView->caret()))
            m_textView->replaceUndoably(range->first, range->second, token);
    } else {
        setText(m_text + token);
    }
    setMention(std::nullopt);
}

// Leaves the card alone; send() closes or replaces it separately.
void ChatDraft::clear() {
    setText(QString());
    setAttachments({});
    setMention(std::nullopt);
    setCommand(std::nullopt);
}

// Walks back from the cursor to the start of the word, which must begin with "@". In "see @src/ma"
// with the cursor at 11 it stops at 4 and returns position 4, length 7. "a@b" gives none, as the
// word starts with "a". Text after the cursor is not included.
std::optional<std::pair<qsizetype, qsizetype>> ChatDraft::mentionRange(const QString& text, qsizetype cursor) {
    if (cursor < 0 || cursor > text.size())
        return std::nullopt;
    qsizetype start = cursor;
    while (start > 0 && !isBlank(text[start - 1]))
        --start;
    // The first test also keeps text[start] in range when the cursor stands at the end after a
    // blank, or in an empty text.
    if (start < cursor && text[start] == u'@')
        return std::pair{start, cursor - start};
    return std::nullopt;
}

} // namespace kestro
