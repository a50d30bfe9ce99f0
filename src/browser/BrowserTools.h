#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kestro {

// The arguments of one browser tool call, read leniently: the agent may send
// a boolean as "true" or a number as a string.
class ToolArguments {
public:
    ToolArguments() = default;
    explicit ToolArguments(QJsonObject values) : m_values(std::move(values)) {}

    // A string as it is (the empty string is absent); a number or boolean as
    // its shortest text (true is "1").
    std::optional<QString> string(const QString& key) const;
    // A boolean; a number that is not zero; a string that is "true", "yes"
    // or "1" in any letter case (any other string is false).
    std::optional<bool> boolean(const QString& key) const;
    // A number (true is 1); a string that is wholly a C-locale number.
    std::optional<double> number(const QString& key) const;
    // The number when it is finite: what a tool clamps or converts needs one.
    std::optional<double> finiteNumber(const QString& key) const;

    const QJsonObject& values() const { return m_values; }

private:
    QJsonObject m_values;
};

// One request of the control socket: the tool's name and its arguments
// (an empty object when they were missing or no object).
struct ToolCall {
    // The longest text one argument may hold. Every argument goes into a
    // page script or a reply on the main thread, where tens of megabytes
    // hold the window for seconds; no tool needs more.
    static constexpr qsizetype kLongestArgument = 1 << 20;

    QString tool;
    QJsonObject arguments;
    // Why the call is answered with an error without running: an argument
    // longer than kLongestArgument. Empty when it may run.
    QString refusal;

    // The tool and arguments a request line asks for; none when it is no
    // JSON object with a string "tool". Safe on any thread.
    static std::optional<ToolCall> decode(const QByteArray& request);
};

// What a browser tool gives back: content items ({"type": "text", "text"}
// or {"type": "image", "data", "mimeType"}) and whether it failed.
struct ToolOutput {
    QJsonArray content;
    bool isError = false;

    static ToolOutput text(const QString& text);
    static ToolOutput error(const QString& text);
    QJsonObject toJson() const;
};

// What answers the control socket's requests: one request in, its reply
// line out (without the line feed). Never fails; none stands for a
// malformed request.
class BrowserToolRunner : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QCoro::Task<QByteArray> respond(std::optional<ToolCall> request) = 0;
};

} // namespace kestro
