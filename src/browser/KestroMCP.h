#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace kestro::KestroMCP {

// What the server knows of where it runs, fixed at its start.
struct Context {
    // KESTRO_PROJECT, empty when unset.
    QString project;
    QString workingDirectory;
    QString controlFolder;
};

// Serves the browser tools over the Model Context Protocol, one JSON-RPC
// message per line on standard input and output, until the input ends.
// Needs no application object. Returns the exit status: 0.
int runStdio();

// The answer to one input line: output bytes (without the line feed), or
// none for notifications, responses and the like.
std::optional<QByteArray> handle(const QByteArray& line, const Context& context);

// The thirteen tools as the server lists them, and their names.
QJsonArray tools();
QSet<QString> toolNames();
// The text the agent puts into its system prompt for this server.
QString instructions();

// The socket of the project app that serves this folder: KESTRO_PROJECT's,
// else the first of the working folder and its parents that has one.
std::optional<QString> socketPath(const Context& context,
                                  const std::function<bool(const QString&)>& exists);

// Runs one tool in the project app and gives back its reply object.
Expected<QJsonObject> relay(const QString& tool, const QJsonObject& arguments, const Context& context);

// The "isError" text of every call when no project app answers.
QString notRunningText();

} // namespace kestro::KestroMCP
