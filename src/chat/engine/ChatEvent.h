/*
 * Carries one thing learned from the agent as a tagged value. Each case is a plain struct, the
 * variant Case lists them, and a ChatEvent wraps one of them in its public value field. A producer
 * hands a case struct to the converting constructor; a consumer asks is or as with the case's type
 * and reads the fields from there. Events hold no links to each other, so those that belong
 * together are matched by the ids and indexes they carry and the order they come in.
 */
#pragma once

#include "chat/engine/ChatCapabilities.h"
#include "chat/engine/ChatCommand.h"
#include "chat/engine/ChatBlock.h"
#include "chat/engine/ChatMessage.h"
#include "chat/engine/ChatQuestion.h"
#include "chat/engine/ChatToolResult.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <type_traits>
#include <variant>

namespace kestro {

// Everything the chat learns from the agent, from its live output or from a
// replayed session file. Plain values, safe to hand between threads.
class ChatEvent {
public:
    struct Initialized {
        std::optional<QString> version, model, permissionMode, cwd;
        bool operator==(const Initialized&) const = default;
    };
    struct ModelNames {
        QMap<QString, QString> names;
        bool operator==(const ModelNames&) const = default;
    };
    struct RateLimits {
        // Kept as raw bytes, so comparison is by byte: the same JSON with other spacing or key
        // order counts as a different event.
        QByteArray json;
        bool operator==(const RateLimits&) const = default;
    };
    struct StreamStart {
        QString messageID;
        bool operator==(const StreamStart&) const = default;
    };
    struct StreamBlock {
        qint64 index = 0;
        ChatBlock block;
        bool operator==(const StreamBlock&) const = default;
    };
    struct StreamDelta {
        // A delta carries no message id, and neither does StreamBlock; with the index alone, only
        // the order of events ties it to the message a StreamStart named.
        qint64 index = 0;
        QString text;
        bool operator==(const StreamDelta&) const = default;
    };
    struct Assistant {
        QString messageID;
        QList<ChatBlock> blocks;
        std::optional<qint64> contextTokens;
        QDateTime date;
        std::optional<QString> parent;
        bool operator==(const Assistant&) const = default;
    };
    struct ToolResults {
        QList<ChatToolResult> results;
        std::optional<QString> parent;
        bool operator==(const ToolResults&) const = default;
    };
    struct User {
        ChatMessage message;
        bool operator==(const User&) const = default;
    };
    struct Notice {
        QString id;
        QString text;
        QDateTime date;
        std::optional<QString> parent;
        bool operator==(const Notice&) const = default;
    };
    struct Question {
        QString requestID;
        ChatQuestion question;
        QByteArray input;
        bool operator==(const Question&) const = default;
    };
    struct Permission {
        QString requestID;
        QByteArray input;
        QString tool;
        // The subagent that asks; empty for the main agent.
        QString agentID;
        bool operator==(const Permission&) const = default;
    };
    struct UnsupportedRequest {
        QString requestID;
        bool operator==(const UnsupportedRequest&) const = default;
    };
    struct TaskStarted {
        QString toolID;
        std::optional<QString> taskID, description, type;
        bool background = false;
        bool operator==(const TaskStarted&) const = default;
    };
    // A task's events name the tool call that started it; one that names no
    // call (an empty toolID) names the task by the agent's own id instead.
    struct TaskProgress {
        QString toolID;
        std::optional<QString> activity;
        std::optional<qint64> toolUses, tokens;
        std::optional<QString> taskID;
        bool operator==(const TaskProgress&) const = default;
    };
    struct TaskEnded {
        QString toolID;
        bool failed = false;
        std::optional<QString> summary;
        std::optional<QString> taskID;
        bool operator==(const TaskEnded&) const = default;
    };
    // The fields of a task that changed, named by the task's id alone.
    struct TaskUpdated {
        QString taskID;
        // Present when the change ends the task: whether it failed.
        std::optional<bool> failed;
        std::optional<QString> description, error;
        // None means no change, which a plain bool like the one in TaskStarted could not tell from
        // false.
        std::optional<bool> background;
        bool operator==(const TaskUpdated&) const = default;
    };
    struct Result {
        std::optional<QString> error;
        std::optional<double> costUSD;
        std::optional<qint64> tokens;
        QMap<QString, qint64> contextWindows;
        qint64 queued = 0;
        bool operator==(const Result&) const = default;
    };
    struct Capabilities {
        ChatCapabilities capabilities;
        bool operator==(const Capabilities&) const = default;
    };
    struct Commands {
        QList<ChatCommand> commands;
        bool operator==(const Commands&) const = default;
    };
    struct PermissionModeChanged {
        QString mode;
        bool operator==(const PermissionModeChanged&) const = default;
    };
    struct RemoteControl {
        QString state;
        std::optional<QString> detail;
        bool operator==(const RemoteControl&) const = default;
    };
    struct ControlResponse {
        QString requestID;
        // The type lets payload and error both be absent or both be set, so a reader must test
        // each rather than infer one from the other.
        std::optional<QByteArray> payload;
        std::optional<QString> error;
        bool operator==(const ControlResponse&) const = default;
    };
    struct StreamStop {
        bool operator==(const StreamStop&) const = default;
    };
    // The agent withdrew one of its own pending requests (it does so for a
    // permission request when the turn is interrupted).
    struct RequestCancelled {
        QString requestID;
        bool operator==(const RequestCancelled&) const = default;
    };

    using Case = std::variant<Initialized, ModelNames, RateLimits, StreamStart, StreamBlock, StreamDelta, Assistant,
                              ToolResults, User, Notice, Question, Permission, UnsupportedRequest, TaskStarted,
                              TaskProgress, TaskEnded, TaskUpdated, Result, Capabilities, Commands,
                              PermissionModeChanged, RemoteControl, ControlResponse, StreamStop, RequestCancelled>;

    // Implicit, so a function that returns ChatEvent can return a bare case struct. The constraint
    // keeps ChatEvent itself out, leaving copies and moves to the ordinary constructors. It does
    // not check that T is one of the cases: a type Case cannot be built from passes overload
    // resolution and fails only when the body is compiled.
    template <typename T>
        requires(!std::is_same_v<std::decay_t<T>, ChatEvent>)
    ChatEvent(T c) : value(std::move(c)) {}

    // Null when the event holds another case. The pointer leads into value, so it dies with the
    // event and must not be used after value is assigned anew. A T that Case does not list does
    // not compile.
    template <typename T> const T* as() const { return std::get_if<T>(&value); }
    template <typename T> bool is() const { return std::holds_alternative<T>(value); }
    bool operator==(const ChatEvent&) const = default;

    // A new case needs its struct, an entry in Case and its own operator==, or events can no
    // longer be compared.
    Case value;
};

} // namespace kestro
