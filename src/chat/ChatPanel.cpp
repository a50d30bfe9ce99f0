/*
 * Turns a card into what is drawn for it: a title for every kind, and rows for the kinds that are
 * lists. The card's variant picks the branch, and the rows come from the card's own sessions, from
 * the caller's models and session figures, or from fixed tables. The value in effect travels
 * beside the rows as `selected`, which `defaultHighlight` can then turn into a row index. Nothing
 * here changes the card.
 */
#include "chat/ChatPanel.h"

#include "chat/PermissionModes.h"

namespace kestro {

namespace {

// Merges the lambdas' call operators into one visitor. With no catch-all among them, a new
// alternative in `Case` does not compile until it has a title.
template <typename... F> struct Overloaded : F... {
    using F::operator()...;
};

// "xhigh" is the exception; any other level just gets a capital first letter, so "low" gives "Low"
// and an unknown level still has a name.
QString effortName(const QString& level) {
    if (level == u"xhigh")
        return QStringLiteral("Extra High");
    return level.left(1).toUpper() + level.mid(1);
}

} // namespace

QString ChatPanel::title() const {
    return std::visit(Overloaded{
                          [](const Usage&) { return QStringLiteral("Usage"); },
                          [](const Context&) { return QStringLiteral("Context"); },
                          [](const MCP&) { return QStringLiteral("MCP Servers"); },
                          [](const Status&) { return QStringLiteral("Status"); },
                          [](const Cost&) { return QStringLiteral("Cost"); },
                          [](const Resume&) { return QStringLiteral("Resume a Conversation"); },
                          [](const Terminal& t) { return t.commandLine; },
                          [](const Failed& f) { return f.title; },
                          [](const Models&) { return QStringLiteral("Model"); },
                          [](const Effort&) { return QStringLiteral("Effort"); },
                          [](const Permissions&) { return QStringLiteral("Permission Mode"); },
                          [](const Help&) { return QStringLiteral("Commands"); },
                          [](const RemoteControl&) { return QStringLiteral("Remote Control"); },
                      },
                      value);
}

// Two terminal cards with different command lines are different cards, while a failed card titled
// "Usage" counts as the usage card.
bool ChatPanel::isSameCard(const std::optional<ChatPanel>& other) const {
    return other && other->title() == title();
}

std::optional<ChatPanel::List> ChatPanel::list(const QList<ChatModelOption>& models, const ChatSessionInfo& status,
                                               const std::optional<QString>& chosen) const {
    if (const Resume* resume = as<Resume>()) {
        // Sessions not loaded yet give no list at all; loaded but empty ones give a list without
        // rows.
        if (!resume->sessions)
            return std::nullopt;
        List list;
        for (const ChatPastSession& session : *resume->sessions)
            list.rows.append({session.id, session.title, std::nullopt, session.date});
        return list;
    }
    if (is<Models>()) {
        List list;
        for (const ChatModelOption& option : models)
            list.rows.append({option.value, option.displayName, option.description, std::nullopt});
        if (const std::optional<ChatModelOption> current = ChatModelOption::current(status.model, chosen, models))
            list.selected = current->value;
        return list;
    }
    if (is<Effort>()) {
        const std::optional<ChatModelOption> current = ChatModelOption::current(status.model, chosen, models);
        // `levels` can refer into `current`, so `current` has to live until the loop is done.
        const QStringList& levels =
            current && !current->effortLevels.isEmpty() ? current->effortLevels : defaultEffortLevels();
        List list;
        for (const QString& level : levels)
            list.rows.append({level, effortName(level), effortDetail(level), std::nullopt});
        // Not checked against the rows: a level that is not listed highlights the first row.
        list.selected = status.effort;
        return list;
    }
    if (is<Permissions>()) {
        List list;
        for (const PermissionModes::Mode& mode : PermissionModes::all())
            list.rows.append({mode.mode, mode.name, mode.detail, std::nullopt});
        list.selected = status.permissionMode;
        return list;
    }
    return std::nullopt;
}

std::optional<QString> ChatPanel::effortDetail(const QString& level) {
    if (level == u"low")
        return QStringLiteral("Quick and light");
    if (level == u"medium")
        return QStringLiteral("Balanced");
    if (level == u"high")
        return QStringLiteral("Thorough");
    if (level == u"xhigh")
        return QStringLiteral("Extra thorough, for hard problems");
    if (level == u"max")
        return QStringLiteral("Everything it has");
    return std::nullopt;
}

// With rows low, medium, high, a selected "high" gives 2 and "max" gives 0. Empty rows also give
// 0, so check for them before indexing.
int ChatPanel::defaultHighlight(const QList<ChatPanelRow>& rows, const std::optional<QString>& selected) {
    if (!selected)
        return 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].value == *selected)
            return int(i);
    }
    return 0;
}

const QStringList& ChatPanel::defaultEffortLevels() {
    static const QStringList levels = {QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high"),
                                       QStringLiteral("xhigh"), QStringLiteral("max")};
    return levels;
}

} // namespace kestro
