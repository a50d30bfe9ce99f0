#pragma once

#include "chat/ChatContextReport.h"
#include "chat/ChatMCPServer.h"
#include "chat/ChatPanelRow.h"
#include "chat/ChatPastSession.h"
#include "chat/ChatStatusReport.h"
#include "chat/ChatUsageReport.h"
#include "chat/engine/ChatModelOption.h"
#include "chat/engine/ChatSessionInfo.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <type_traits>
#include <variant>

namespace kestro {

// The card open above a chat's composer, with what it shows. A card whose
// data is fetched opens with none and is replaced by its loaded value; a
// value is replaced whole, never changed.
class ChatPanel {
public:
    struct Usage {
        std::optional<ChatUsageReport> report;
        bool operator==(const Usage&) const = default;
    };
    struct Context {
        std::optional<ChatContextReport> report;
        bool operator==(const Context&) const = default;
    };
    struct MCP {
        std::optional<QList<ChatMCPServer>> servers;
        bool operator==(const MCP&) const = default;
    };
    struct Status {
        std::optional<ChatStatusReport> report;
        bool operator==(const Status&) const = default;
    };
    struct Cost {
        // The agent's own text.
        std::optional<QString> text;
        bool operator==(const Cost&) const = default;
    };
    struct Resume {
        std::optional<QList<ChatPastSession>> sessions;
        bool operator==(const Resume&) const = default;
    };
    // A command that runs in the agent's terminal screen: "/" and its name,
    // then a blank and the arguments when there are any.
    struct Terminal {
        QString commandLine;
        bool operator==(const Terminal&) const = default;
    };
    struct Failed {
        QString title;
        QString message;
        bool operator==(const Failed&) const = default;
    };
    struct Models { bool operator==(const Models&) const = default; };
    struct Effort { bool operator==(const Effort&) const = default; };
    struct Permissions { bool operator==(const Permissions&) const = default; };
    struct Help { bool operator==(const Help&) const = default; };
    struct RemoteControl { bool operator==(const RemoteControl&) const = default; };
    using Case = std::variant<Usage, Context, MCP, Status, Cost, Resume, Terminal, Failed, Models, Effort, Permissions,
                              Help, RemoteControl>;

    // The rows of a list card and the value in effect among them.
    struct List {
        QList<ChatPanelRow> rows;
        std::optional<QString> selected;
        bool operator==(const List&) const = default;
    };

    template <typename T>
        requires(!std::is_same_v<std::decay_t<T>, ChatPanel>)
    ChatPanel(T c) : value(std::move(c)) {}

    static ChatPanel usage(std::optional<ChatUsageReport> report = std::nullopt) { return Usage{std::move(report)}; }
    static ChatPanel context(std::optional<ChatContextReport> report = std::nullopt) {
        return Context{std::move(report)};
    }
    static ChatPanel mcp(std::optional<QList<ChatMCPServer>> servers = std::nullopt) { return MCP{std::move(servers)}; }
    static ChatPanel status(std::optional<ChatStatusReport> report = std::nullopt) { return Status{std::move(report)}; }
    static ChatPanel cost(std::optional<QString> text = std::nullopt) { return Cost{std::move(text)}; }
    static ChatPanel resume(std::optional<QList<ChatPastSession>> sessions = std::nullopt) {
        return Resume{std::move(sessions)};
    }
    static ChatPanel terminal(QString commandLine) { return Terminal{std::move(commandLine)}; }
    static ChatPanel failed(QString title, QString message) { return Failed{std::move(title), std::move(message)}; }
    static ChatPanel models() { return Models{}; }
    static ChatPanel effort() { return Effort{}; }
    static ChatPanel permissions() { return Permissions{}; }
    static ChatPanel help() { return Help{}; }
    static ChatPanel remoteControl() { return RemoteControl{}; }

    // The card's title; a terminal card's is its command line.
    QString title() const;
    // Whether `other` is this card, loading or loaded: their titles are
    // equal. No card is never the same card.
    bool isSameCard(const std::optional<ChatPanel>& other) const;

    // The rows of a list card (models, effort, permission modes, loaded
    // earlier conversations); none for every other card. `models` is the
    // chat's model list, `status` its session's figures and `chosen` the
    // model the user last picked in the chat.
    std::optional<List> list(const QList<ChatModelOption>& models, const ChatSessionInfo& status,
                             const std::optional<QString>& chosen) const;

    // The line under an effort level's name; none for a level not known here.
    static std::optional<QString> effortDetail(const QString& level);
    // The row to highlight before the user moves the highlight: that of
    // `selected`, else the first.
    static int defaultHighlight(const QList<ChatPanelRow>& rows, const std::optional<QString>& selected);
    // The effort levels offered when the model in effect names none.
    static const QStringList& defaultEffortLevels();

    template <typename T> bool is() const { return std::holds_alternative<T>(value); }
    template <typename T> const T* as() const { return std::get_if<T>(&value); }

    bool operator==(const ChatPanel&) const = default;

    Case value;
};

} // namespace kestro
