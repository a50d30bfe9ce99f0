#include "chat/engine/ChatCommands.h"

#include "chat/engine/ChatJson.h"

#include <QSet>

#include <algorithm>

namespace kestro::ChatCommands {

namespace {

ChatCommand native(const char* name, ChatNativeCommand command, const QString& description, const char* hint,
                   QStringList aliases) {
    return ChatCommand{QString::fromUtf8(name), description, QString::fromUtf8(hint), std::move(aliases),
                       ChatCommand::Native{command}, true, std::nullopt};
}

struct TerminalRow {
    const char* name;
    const char* description;
};

constexpr TerminalRow terminalRows[] = {
    {"config", "Open Claude Code's settings"},
    {"doctor", "Check your Claude Code install"},
    {"login", "Sign in to your Anthropic account"},
    {"logout", "Sign out"},
    {"hooks", "Manage hooks"},
    {"memory", "Edit Claude's memory files"},
    {"plugin", "Manage plugins"},
    {"rewind", "Go back to an earlier point in the conversation"},
    {"export", "Export the conversation"},
    {"add-dir", "Add a working directory"},
    {"statusline", "Set up the status line"},
    {"theme", "Change the terminal theme"},
    {"terminal-setup", "Set up Shift+Enter for newlines"},
    {"ide", "Connect to an IDE"},
    {"color", "Set the prompt bar colour"},
    {"focus", "Toggle focus view"},
    {"reload-plugins", "Activate pending plugin changes"},
    {"release-notes", "What's new in Claude Code"},
    {"feedback", "Send feedback about Claude Code"},
};

// White space is Unicode's White_Space property, which is what QChar::isSpace
// tests.
bool hasSpace(QStringView text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// Whether a word of `name`, a piece between ":", "-" and "_", begins with `query`.
bool hasWordStartingWith(const QString& name, const QString& query) {
    qsizetype start = 0;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == u':' || name[i] == u'-' || name[i] == u'_') {
            if (i > start && QStringView(name).sliced(start, i - start).startsWith(query))
                return true;
            start = i + 1;
        }
    }
    return false;
}

// The rank of a command for a lowercased, non-empty query; none when it does
// not match.
std::optional<int> score(const ChatCommand& command, const QString& query) {
    const QString name = command.name.toLower();
    if (name == query || command.aliases.contains(query))
        return 0;
    if (name.startsWith(query))
        return 1;
    if (std::any_of(command.aliases.begin(), command.aliases.end(),
                    [&query](const QString& alias) { return alias.startsWith(query); }))
        return 2;
    if (hasWordStartingWith(name, query))
        return 3;
    if (name.contains(query))
        return 4;
    if (query.size() >= 3 && command.description.toLower().contains(query))
        return 5;
    return std::nullopt;
}

QString trimSpacesAndTabs(const QString& s) {
    qsizetype start = 0, end = s.size();
    while (start < end && (s[start] == u' ' || s[start] == u'\t'))
        ++start;
    while (end > start && (s[end - 1] == u' ' || s[end - 1] == u'\t'))
        --end;
    return s.mid(start, end - start);
}

} // namespace

const QList<ChatCommand>& natives() {
    // Function-local statics are initialised once, safely from any thread.
    static const QList<ChatCommand> rows = {
        native("model", ChatNativeCommand::model, QStringLiteral("Choose the model for this conversation"), "[model]", {}),
        native("effort", ChatNativeCommand::effort, QStringLiteral("Set how hard Claude thinks"),
               "[low|medium|high|xhigh|max]", {}),
        native("permissions", ChatNativeCommand::permissions, QStringLiteral("Switch the permission mode"), "",
               {QStringLiteral("mode")}),
        native("usage", ChatNativeCommand::usage, QStringLiteral("Plan limits, and what's using them"), "", {}),
        native("context", ChatNativeCommand::context, QStringLiteral("What's filling the context window"), "", {}),
        native("clear", ChatNativeCommand::clear, QStringLiteral("Start a new conversation in this pane"), "",
               {QStringLiteral("reset"), QStringLiteral("new")}),
        native("resume", ChatNativeCommand::resume, QStringLiteral("Pick up an earlier conversation from this project"),
               "", {QStringLiteral("continue")}),
        native("rc", ChatNativeCommand::remoteControl,
               QStringLiteral("Remote Control: carry on from claude.ai/code or your phone"), "",
               {QStringLiteral("remote-control")}),
        native("mcp", ChatNativeCommand::mcp, QStringLiteral("MCP servers and how they're doing"), "", {}),
        native("cost", ChatNativeCommand::cost, QStringLiteral("What this conversation has cost"), "", {}),
        native("status", ChatNativeCommand::status, QStringLiteral("Version, account and session details"), "", {}),
        native("help", ChatNativeCommand::help, QStringLiteral("What works in the chat"), "", {}),
    };
    return rows;
}

const QStringList& hidden() {
    static const QStringList names = {QStringLiteral("__remote-workflow"), QStringLiteral("workflow-launch-exec"),
                                      QStringLiteral("extra-usage"),       QStringLiteral("heapdump"),
                                      QStringLiteral("exit"),              QStringLiteral("quit")};
    return names;
}

const QList<ChatCommand>& fallback() {
    static const QList<ChatCommand> list = catalog({}, {});
    return list;
}

std::pair<QString, std::optional<QString>> clean(const QString& description) {
    QString text = description.trimmed();
    for (const auto suffix : {QLatin1String(" (user)"), QLatin1String(" (project)"), QLatin1String(" (bundled)")}) {
        if (text.endsWith(suffix))
            text.chop(suffix.size());
    }
    std::optional<QString> plugin;
    if (text.startsWith(u'(')) {
        const qsizetype close = text.indexOf(u')');
        if (close > 0) {
            plugin = text.mid(1, close - 1);
            text = trimSpacesAndTabs(text.mid(close + 1));
        }
    }
    // Replacing copies the text even when nothing matches.
    if (text.contains(u'&')) {
        text.replace(QLatin1String("&lt;"), QLatin1String("<"));
        text.replace(QLatin1String("&gt;"), QLatin1String(">"));
        text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    }
    return {text, plugin};
}

Record record(const simdjson::dom::object& object) {
    using namespace ChatJson;
    return Record{object.size() == 0,         string(object, "name"),    string(object, "description"),
                  string(object, "argumentHint"), strings(object, "aliases"), optionalFlag(object, "builtin")};
}

QList<ChatCommand> catalog(const QList<Record>& records, const QStringList& terminalNames) {
    // The names of the fixed tables, made once.
    static const QSet<QString> nativeNames = [] {
        QSet<QString> names;
        for (const ChatCommand& c : natives()) {
            names.insert(c.name);
            for (const QString& alias : c.aliases)
                names.insert(alias);
        }
        return names;
    }();
    static const QSet<QString> terminalRowNames = [] {
        QSet<QString> names;
        for (const TerminalRow& row : terminalRows)
            names.insert(QString::fromUtf8(row.name));
        return names;
    }();
    QSet<QString> terminal = terminalRowNames;
    for (const QString& name : terminalNames)
        terminal.insert(name);

    QSet<QString> taken = nativeNames;
    QList<ChatCommand> builtins, others, terminals;
    for (const Record& record : records) {
        const std::optional<QString>& name = record.name;
        if (record.isEmpty || !name || name->isEmpty() || hidden().contains(*name) || taken.contains(*name))
            continue;
        taken.insert(*name);
        ChatCommand c;
        c.name = *name;
        auto [description, plugin] = clean(record.description.value_or(QString()));
        c.description = description;
        c.argumentHint = trimSpacesAndTabs(record.argumentHint.value_or(QString()));
        for (const QString& alias : record.aliases.value_or(QStringList())) {
            if (!nativeNames.contains(alias))
                c.aliases.append(alias);
        }
        c.isBuiltin = record.builtin.value_or(false);
        const bool isTerminal = terminal.contains(c.name);
        c.action = isTerminal ? ChatCommand::Action(ChatCommand::Terminal{}) : ChatCommand::Action(ChatCommand::Prompt{});
        if (!plugin && c.name.contains(u':'))
            plugin = c.name.left(c.name.indexOf(u':'));
        c.plugin = plugin;
        (isTerminal ? terminals : c.isBuiltin ? builtins : others).append(std::move(c));
    }
    static const QList<ChatCommand> terminalCommands = [] {
        QList<ChatCommand> list;
        for (const TerminalRow& row : terminalRows)
            list.append(ChatCommand{QString::fromUtf8(row.name), QString::fromUtf8(row.description), QString(), {},
                                    ChatCommand::Terminal{}, true, std::nullopt});
        return list;
    }();
    for (const ChatCommand& row : terminalCommands) {
        if (taken.contains(row.name))
            continue;
        taken.insert(row.name);
        terminals.append(row);
    }
    QList<ChatCommand> result;
    result.reserve(natives().size() + builtins.size() + others.size() + terminals.size());
    result += natives();
    result.append(std::move(builtins));
    result.append(std::move(others));
    result.append(std::move(terminals));
    return result;
}

std::optional<QString> paletteQuery(const QString& text, qsizetype cursor) {
    if (!text.startsWith(u'/') || cursor < 1 || cursor > text.size())
        return std::nullopt;
    const QString query = text.mid(1, cursor - 1);
    if (hasSpace(query))
        return std::nullopt;
    if (cursor < text.size() && !text[cursor].isSpace())
        return std::nullopt;
    return query;
}

QList<ChatCommand> matches(const QString& query, const QList<ChatCommand>& catalog, qsizetype limit) {
    limit = std::max<qsizetype>(limit, 0);
    const QString lowered = query.toLower();
    if (lowered.isEmpty())
        return catalog.mid(0, limit);
    QList<std::pair<int, qsizetype>> ranked;
    for (qsizetype i = 0; i < catalog.size(); ++i) {
        if (const std::optional<int> rank = score(catalog[i], lowered))
            ranked.append({*rank, i});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<ChatCommand> rows;
    for (qsizetype i = 0; i < std::min(limit, ranked.size()); ++i)
        rows.append(catalog[ranked[i].second]);
    return rows;
}

std::optional<Route> route(const QString& text, const QList<ChatCommand>& catalog) {
    if (!text.startsWith(u'/'))
        return std::nullopt;
    qsizetype end = 1;
    while (end < text.size() && !text[end].isSpace())
        ++end;
    const QString name = text.mid(1, end - 1).toLower();
    if (name.isEmpty())
        return std::nullopt;
    const QString arguments = text.mid(end).trimmed();
    for (const ChatCommand& command : catalog) {
        if (command.name.toLower() == name)
            return Route{command, arguments};
    }
    for (const ChatCommand& command : catalog) {
        if (command.aliases.contains(name))
            return Route{command, arguments};
    }
    return std::nullopt;
}

} // namespace kestro::ChatCommands
