/*
 * Answers browser tool requests that arrive on a project's control socket, and writes the
 * configuration through which an agent launches this program. A request line is decoded on its
 * connection's thread, then handed on the main thread to the runner, whose answer goes back
 * through the reply callback. start() has to come first, because it records the host from which
 * controller() builds the runner on demand. The configuration functions share none of that state
 * and work whether or not a server runs.
 */
#include "browser/BrowserControl.h"

#include "browser/BrowserTools.h"
#include "browser/ControlServer.h"
#include "browser/ControlSocket.h"
#include "browser/WebParts.h"
#include "platform/AtomicFile.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/ShellQuote.h"
#include "spaces/SpaceApps.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <memory>

namespace kestro::BrowserControl {

namespace {

// The process's server, the tabs it serves and the runner its requests go
// to. The runner is made for the first request (it loads the web engine's
// parts) and outlives a stopped server: a call still waiting on a page
// finishes against it.
std::unique_ptr<ControlServer> g_server;
// Borrowed, not owned. stop() leaves it set, so controller() can still return or make a runner
// afterwards.
BrowserTabHost* g_host = nullptr;
std::unique_ptr<BrowserToolRunner> g_controller;

// Takes its arguments by value because the caller drops the task at once: the coroutine's own
// copies must last until the page has answered.
QCoro::Task<> answer(std::optional<ToolCall> request, ControlServer::Reply reply) {
    QPointer<BrowserToolRunner> controller = BrowserControl::controller();
    if (!controller) {
        reply(QByteArrayLiteral("{\"content\":[],\"isError\":true}"));
        co_return;
    }
    reply(co_await controller->respond(std::move(request)));
}

} // namespace

void start(BrowserTabHost& host) {
    const auto folder = SpaceApps::folder();
    if (!folder || g_server)
        return;
    const Status started = start(*folder, host);
    if (!started)
        qCWarning(lcBrowser).noquote() << QStringLiteral("Kestro: browser control is off: ") + started.error();
}

Status start(const QString& folder, BrowserTabHost& host) {
    // While a server runs, a second call succeeds and changes nothing, even for another folder or
    // host.
    if (g_server)
        return {};
    g_host = &host;
    // A runner left from an earlier start is bound to that start's host, so it goes and the next
    // request makes a new one.
    g_controller.reset();
    auto server = std::make_unique<ControlServer>(ControlSocket::path(folder), [](QByteArray line) -> ControlServer::Work {
        // Decoded here, on the connection's thread; run on the main thread.
        return [request = ToolCall::decode(line)](ControlServer::Reply reply) { answer(request, std::move(reply)); };
    });
    if (const Status prepared = ControlSocket::prepareDirectory(Paths::controlFolder()); !prepared)
        return prepared;
    if (const Status started = server->start(); !started)
        return started;
    // Stored only once it runs: after a failure above g_server stays null, and a later start() can
    // try again.
    g_server = std::move(server);
    // Keeps a start after a stop from connecting a second time. Without an application object it
    // stays false, so a later start still connects.
    static bool stopsOnQuit = false;
    if (auto* app = QCoreApplication::instance(); app && !stopsOnQuit) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { stop(); });
        stopsOnQuit = true;
    }
    return {};
}

void stop() {
    if (!g_server)
        return;
    g_server->stop();
    g_server.reset();
}

ControlServer* server() { return g_server.get(); }
BrowserToolRunner* controller() {
    if (!g_controller && g_host)
        g_controller = WebParts::get().browserTools(*g_host);
    return g_controller.get();
}

QString configFile() { return Paths::supportFolder() + QStringLiteral("/mcp.json"); }

// Equal executables give equal bytes, since QJsonObject keeps its keys sorted; mcpConfigFlags()
// relies on that when it compares the whole file.
QByteArray configJSON(const QString& executable) {
    const QJsonObject server{{QStringLiteral("args"), QJsonArray{QStringLiteral("--mcp")}},
                             {QStringLiteral("command"), executable},
                             {QStringLiteral("type"), QStringLiteral("stdio")}};
    const QJsonObject root{{QStringLiteral("mcpServers"), QJsonObject{{QStringLiteral("kestro"), server}}}};
    QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Indented);
    if (!text.endsWith('\n'))
        text.append('\n');
    return text;
}

QString executable(const Bundle& bundle, const QString& ownExecutable) {
    if (!bundle.isValid() || !bundle.path().endsWith(QStringLiteral(".app")))
        return {};
    // A host executable that isn't found becomes an empty string, which the check skips, so the
    // process's own is tried next.
    for (const QString& candidate : {SpaceApps::hostExecutable(bundle).value_or(QString()), ownExecutable}) {
        const QFileInfo info(candidate);
        if (!candidate.isEmpty() && info.isFile() && info.isExecutable())
            return candidate;
    }
    return {};
}

QStringList mcpConfigFlags(const QString& executable) {
    if (executable.isEmpty())
        return {};
    const QByteArray text = configJSON(executable);
    // A failed read counts as empty text, which never equals the configuration and so leads to a
    // write.
    const auto current = [] {
        const Expected<QByteArray> bytes = RegularFile::read(configFile());
        return bytes ? *bytes : QByteArray();
    };
    if (current() != text) {
        QDir().mkpath(Paths::supportFolder());
        warnIfFailed(lcBrowser, AtomicFile::write(configFile(), text), "write the browser tools' configuration");
        // An agent pointed at a missing or stale file would start without
        // the browser tools or with another program's: no flags then.
        if (current() != text)
            return {};
    }
    return {QStringLiteral("--mcp-config"), configFile()};
}

QStringList mcpConfigFlags() { return mcpConfigFlags(executable(Bundle::main(), Bundle::runningExecutable())); }

// The leading space lets the result follow a command directly: a file at /a b/mcp.json gives "
// '--mcp-config' '/a b/mcp.json'", and no flags give an empty string.
QString mcpConfigArgument() {
    QString argument;
    for (const QString& flag : mcpConfigFlags())
        argument += u' ' + ShellQuote::quoted(flag);
    return argument;
}

} // namespace kestro::BrowserControl
