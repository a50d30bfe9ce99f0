// A real space app serves its browser tools; the MCP SDK's own client starts
// `Kestro --mcp` as "mcp.json" names it and drives the app's tabs.
#include "browser/BrowserControl.h"
#include "browser/ControlSocket.h"
#include "browser/PageServer.h"
#include "platform/Bundle.h"
#include "platform/Bus.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>

using namespace kestro;

namespace {

const QString kRecorder = QStringLiteral(KESTRO_FIXTURES_DIR "/../chat/recorder");

// Runs the SDK client with `spec` while the event loop spins (the page
// server lives on it); its output lines as JSON objects.
QList<QJsonObject> runClient(const QJsonObject& spec) {
    QProcess client;
    client.start(QStandardPaths::findExecutable("node"),
                 {kRecorder + "/mcp-client.mjs", QString::fromUtf8(QJsonDocument(spec).toJson(QJsonDocument::Compact))});
    EXPECT_TRUE(client.waitForStarted(30000));
    EXPECT_TRUE(test::waitFor([&] { return client.state() == QProcess::NotRunning; }, 120000));
    QList<QJsonObject> lines;
    for (const QByteArray& line : client.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            lines << QJsonDocument::fromJson(line).object();
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().constData();
    return lines;
}

QString text(const QJsonObject& result) {
    return result.value("content").toArray().first().toObject().value("text").toString();
}

} // namespace

TEST(BrowserControlLaunch, TheSdkClientDrivesARunningSpaceApp) {
    if (!Bus::isAvailable() || QStandardPaths::findExecutable("node").isEmpty()
        || !QFileInfo::exists(kRecorder + "/node_modules/@modelcontextprotocol/sdk"))
        GTEST_SKIP() << "needs a session bus, node and the pinned MCP SDK (npm ci in tests/chat/recorder)";
    test::TempHome home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", home.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    const QString folder = home.file("project");
    QDir().mkpath(folder + "/src/deep");
    const test::ProcessResult installed =
        test::run(QStringLiteral(KESTRO_BINARY), {"--install-space", folder}, environment);
    ASSERT_EQ(installed.exitCode, 0) << installed.err.constData();
    const QString bundle = QString::fromUtf8(installed.out).trimmed();

    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(bundle + "/Contents/MacOS/Kestro", {});
    ASSERT_TRUE(app.waitForStarted(30000));
    const auto kill = qScopeGuard([&] {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(10000);
        }
    });
    const QString socket = ControlSocket::path(folder);
    ASSERT_TRUE(test::waitFor([&] { return QFileInfo::exists(socket); }, 60000));
    // The window shows no web content and no media: neither the engine nor
    // the media libraries are loaded.
    const QByteArray before = test::mapsOf(app.processId());
    ASSERT_FALSE(before.isEmpty());
    for (const char* library :
         {"libQt6WebEngineCore", "libQt6Quick", "libQt6Multimedia", "libQt6TextToSpeech", "libQt6Pdf"})
        EXPECT_FALSE(before.contains(library)) << library;

    // The command "mcp.json" names for this app: the host's executable.
    const auto appBundle = Bundle::at(bundle);
    ASSERT_TRUE(appBundle.ok());
    const QString command = BrowserControl::executable(*appBundle, bundle + "/Contents/MacOS/Kestro");
    EXPECT_EQ(QFileInfo(command).canonicalFilePath(), QFileInfo(QStringLiteral(KESTRO_BINARY)).canonicalFilePath());
    const QJsonObject env{{"KESTRO_PROJECT", folder},
                          {"XDG_DATA_HOME", qEnvironmentVariable("XDG_DATA_HOME")},
                          {"HOME", home.path()}};

    test::PageServer pages;
    pages.pages["/a"] = "<title>Page A</title>";
    pages.pages["/b"] = "<title>Page B</title>";
    const QJsonArray calls{
        // The longest load wait: the first page of a fresh app starts the web
        // engine's renderer, which takes long on a busy machine.
        QJsonObject{{"name", "open"}, {"arguments", QJsonObject{{"url", pages.url("/a").toString()}, {"timeout", 30}}}},
        QJsonObject{{"name", "tabs"}},
        QJsonObject{{"name", "navigate"},
                    {"arguments", QJsonObject{{"url", pages.url("/b").toString()}, {"timeout", 30}}}},
        QJsonObject{{"name", "screenshot"}},
        QJsonObject{{"name", "close"}},
    };
    const QList<QJsonObject> lines =
        runClient({{"command", command}, {"args", QJsonArray{"--mcp"}}, {"env", env}, {"cwd", folder}, {"calls", calls}});
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0].value("tools").toArray().size(), 13);
    EXPECT_EQ(lines[0].value("instructions").toString().toUtf8().size(), 477);
    EXPECT_TRUE(text(lines[1]).startsWith("Opened tab ")) << text(lines[1]).toStdString();
    EXPECT_TRUE(text(lines[1]).contains("Page A"));
    EXPECT_TRUE(text(lines[2]).endsWith("[active, default target]")) << text(lines[2]).toStdString();
    EXPECT_TRUE(text(lines[3]).startsWith("Now at tab ")) << text(lines[3]).toStdString();
    EXPECT_TRUE(text(lines[3]).contains("Page B"));
    // The window's editor area may already show the new tab (then the picture
    // has its view's size) or not yet (then it is drawn at 1280 x 800).
    const QJsonArray shot = lines[4].value("content").toArray();
    ASSERT_EQ(shot.size(), 2) << QJsonDocument(lines[4]).toJson().left(2000).constData();
    EXPECT_EQ(shot[0].toObject().value("type").toString(), "image");
    const QImage picture =
        QImage::fromData(QByteArray::fromBase64(shot[0].toObject().value("data").toString().toLatin1()), "PNG");
    EXPECT_FALSE(picture.isNull());
    EXPECT_GE(picture.width(), 10);
    EXPECT_GE(picture.height(), 10);
    EXPECT_LE(picture.width(), 1280);
    EXPECT_LE(picture.height(), 7800);
    EXPECT_TRUE(shot[1].toObject().value("text").toString().startsWith("Screenshot of tab "));
    EXPECT_TRUE(shot[1].toObject().value("text").toString().contains("Page B"));
    EXPECT_TRUE(text(lines[5]).startsWith("Closed tab ")) << text(lines[5]).toStdString();
    for (const QJsonObject& line : lines.mid(1))
        EXPECT_FALSE(line.value("isError").toBool()) << text(line).toStdString();
    // The first tool call loaded it.
    EXPECT_TRUE(test::mapsOf(app.processId()).contains("libQt6WebEngineCore"));

    // Only a working folder inside the project: the chain finds the socket.
    QJsonObject plainEnv = env;
    plainEnv.remove("KESTRO_PROJECT");
    const QJsonObject tabs{{"command", command}, {"args", QJsonArray{"--mcp"}}, {"env", plainEnv},
                           {"cwd", folder + "/src/deep"}, {"calls", QJsonArray{QJsonObject{{"name", "tabs"}}}}};
    const QList<QJsonObject> found = runClient(tabs);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(text(found[1]), "No browser tabs open. Use open to load a page.");

    // A terminated app takes its socket away; the next call says so.
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(test::waitFor([&] { return app.state() == QProcess::NotRunning; }, 60000));
    EXPECT_FALSE(QFileInfo::exists(socket));
    const QList<QJsonObject> gone = runClient(tabs);
    ASSERT_EQ(gone.size(), 2);
    EXPECT_TRUE(gone[1].value("isError").toBool());
    EXPECT_TRUE(text(gone[1]).startsWith("Kestro isn\u2019t running for this project.")) << text(gone[1]).toStdString();
}
