#include "browser/KestroMCP.h"

#include "browser/BrowserTools.h"
#include "browser/ControlSocket.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>

#include <csignal>

#include <unistd.h>

namespace kestro::KestroMCP {

namespace {

const QString kDefaultVersion = QStringLiteral("2025-11-25");
const QStringList kVersions = {kDefaultVersion, QStringLiteral("2025-06-18"), QStringLiteral("2025-03-26"),
                               QStringLiteral("2024-11-05")};
constexpr double kRelayTimeout = 90;

const char kInstructions[] =
    "These tools drive the browser tabs inside the Kestro window of the project you're working in; the owner "
    "sees every page you open. Use these tools for any web page work in this project (localhost previews, docs, "
    "testing). Use Claude in Chrome only for logged-in accounts the owner's Chrome holds. Start with snapshot to "
    "get element refs (e12\u2026) for click and type; take a new snapshot after the page changes. Without a tab "
    "argument, tools act on the page showing in the window.";

QJsonObject errorResponse(const QJsonValue& id, int code, const QString& message) {
    return {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
            {QStringLiteral("id"), id},
            {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}};
}

QJsonObject callTool(const QJsonValue& id, const QJsonObject& params, const Context& context) {
    const QJsonValue name = params.value(QStringLiteral("name"));
    if (!name.isString())
        return errorResponse(id, -32602, QStringLiteral("tools/call needs a tool name"));
    if (!toolNames().contains(name.toString()))
        return errorResponse(id, -32602, QStringLiteral("Unknown tool: ") + name.toString());
    const QJsonObject arguments = params.value(QStringLiteral("arguments")).toObject();
    const auto reply = relay(name.toString(), arguments, context);
    QJsonObject result = reply ? *reply : ToolOutput::error(reply.error()).toJson();
    if (!result.contains(QStringLiteral("content")))
        result.insert(QStringLiteral("content"), QJsonArray());
    return {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id}, {QStringLiteral("result"), result}};
}

// The answer to one message object; none for notifications and responses.
std::optional<QJsonObject> handleMessage(const QJsonObject& message, const Context& context) {
    const QJsonValue method = message.value(QStringLiteral("method"));
    if (!method.isString())
        return std::nullopt;
    const QJsonValue id = message.value(QStringLiteral("id"));
    if (id.isUndefined() || id.isNull())
        return std::nullopt;
    const QJsonObject params = message.value(QStringLiteral("params")).toObject();
    QJsonObject result;
    const QString name = method.toString();
    if (name == QStringLiteral("initialize")) {
        const QString requested = params.value(QStringLiteral("protocolVersion")).toString();
        result = {{QStringLiteral("protocolVersion"), kVersions.contains(requested) ? requested : kDefaultVersion},
                  {QStringLiteral("capabilities"),
                   QJsonObject{{QStringLiteral("tools"), QJsonObject{{QStringLiteral("listChanged"), false}}}}},
                  {QStringLiteral("serverInfo"), QJsonObject{{QStringLiteral("name"), QStringLiteral("kestro")},
                                                             {QStringLiteral("title"), QStringLiteral("Kestro Browser")},
                                                             {QStringLiteral("version"), QStringLiteral("0.1.0")}}},
                  {QStringLiteral("instructions"), instructions()}};
    } else if (name == QStringLiteral("ping")) {
    } else if (name == QStringLiteral("tools/list")) {
        result = {{QStringLiteral("tools"), tools()}};
    } else if (name == QStringLiteral("tools/call")) {
        return callTool(id, params, context);
    } else {
        return errorResponse(id, -32601, QStringLiteral("Method not found: ") + name);
    }
    return QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id}, {QStringLiteral("result"), result}};
}

QByteArray compact(const QJsonDocument& document) { return document.toJson(QJsonDocument::Compact); }

bool isBlank(const QByteArray& line) {
    for (char c : line)
        if (c != ' ' && c != '\t' && c != '\r')
            return false;
    return true;
}

} // namespace

QString instructions() { return QString::fromUtf8(kInstructions); }

QJsonArray tools() {
    QFile file(QStringLiteral(":/browser/tools.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

QSet<QString> toolNames() {
    QSet<QString> names;
    for (const QJsonValue& tool : tools())
        names.insert(tool.toObject().value(QStringLiteral("name")).toString());
    return names;
}

QString notRunningText() {
    return QStringLiteral("Kestro isn\u2019t running for this project. Open this project in Kestro first: these tools "
                          "control the browser inside its window.");
}

std::optional<QByteArray> handle(const QByteArray& line, const Context& context) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        return compact(QJsonDocument(errorResponse(QJsonValue::Null, -32700, QStringLiteral("Parse error"))));
    if (document.isObject()) {
        const auto response = handleMessage(document.object(), context);
        if (!response)
            return std::nullopt;
        return compact(QJsonDocument(*response));
    }
    const QJsonArray batch = document.array();
    for (const QJsonValue& element : batch)
        if (!element.isObject())
            return compact(QJsonDocument(errorResponse(QJsonValue::Null, -32600, QStringLiteral("Invalid request"))));
    QJsonArray responses;
    for (const QJsonValue& element : batch)
        if (auto response = handleMessage(element.toObject(), context))
            responses.append(*response);
    if (responses.isEmpty())
        return std::nullopt;
    return compact(QJsonDocument(responses));
}

std::optional<QString> socketPath(const Context& context, const std::function<bool(const QString&)>& exists) {
    QStringList candidates;
    if (!context.project.isEmpty())
        candidates << context.project;
    QString folder = Paths::standardized(context.workingDirectory);
    for (;;) {
        candidates << folder;
        const QString parent = Paths::standardized(QFileInfo(folder).path());
        if (parent == folder)
            break;
        folder = parent;
    }
    for (const QString& candidate : candidates) {
        const QString path = ControlSocket::path(context.controlFolder, candidate);
        if (exists(path))
            return path;
    }
    return std::nullopt;
}

Expected<QJsonObject> relay(const QString& tool, const QJsonObject& arguments, const Context& context) {
    const auto path = socketPath(context, [](const QString& p) { return QFileInfo::exists(p); });
    if (!path)
        return Expected<QJsonObject>::failure(notRunningText());
    const QByteArray request =
        compact(QJsonDocument(QJsonObject{{QStringLiteral("tool"), tool}, {QStringLiteral("arguments"), arguments}}));
    const auto reply = ControlSocket::call(*path, request, kRelayTimeout);
    if (!reply)
        return Expected<QJsonObject>::failure(notRunningText() + QStringLiteral(" (") + reply.error() + u')');
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*reply, &error);
    if (error.error != QJsonParseError::NoError)
        return Expected<QJsonObject>::failure(error.errorString());
    if (!document.isObject())
        return Expected<QJsonObject>::failure(QStringLiteral("Kestro sent back something unexpected"));
    return document.object();
}

int runStdio() {
    std::signal(SIGPIPE, SIG_IGN);
    Context context;
    context.project = qEnvironmentVariable("KESTRO_PROJECT");
    context.workingDirectory = QDir::currentPath();
    context.controlFolder = Paths::controlFolder();
    QByteArray buffer;
    while (const auto line = ControlSocket::readLine(STDIN_FILENO, buffer)) {
        if (isBlank(*line))
            continue;
        if (const auto output = handle(*line, context))
            ControlSocket::writeAll(STDOUT_FILENO, *output + '\n');
    }
    return 0;
}

} // namespace kestro::KestroMCP
