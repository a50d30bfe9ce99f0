// A started space app loads the libraries of media and web content only once
// something it shows needs them, from the modules beside its executable.
#include "spaces/SessionStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// Libraries no window needs before it shows media or web content (Qt Quick
// draws the web views) or fetches from the web.
const QList<QByteArray> kLoadedOnUse = {
    "kestro-media.so", "libQt6Multimedia", "libQt6TextToSpeech",  "libQt6Pdf",         "libpocketsphinx",
    "kestro-web.so",   "libQt6Quick",      "libQt6WebEngineCore", "libQt6Qml",         "kestro-network.so",
    "libQt6Network",   "libkrb5"};

} // namespace

TEST(PartsLaunch, MediaLibrariesLoadWithTheFirstPdfAndNotBeforeTheWindow) {
    test::TempHome home;
    const QString folder = home.file("Projects/parts");
    QDir().mkpath(folder);
    const QString notes = home.write("Projects/parts/notes.txt", "notes\n");
    const QString pdf = home.file("Projects/parts/paper.pdf");
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.drawText(QPointF(200, 400), QStringLiteral("Page 1"));
    }
    const auto installed = test::run(QStringLiteral(KESTRO_BINARY), {"--install-space", folder});
    ASSERT_EQ(installed.exitCode, 0) << installed.err.constData();
    const QString executable = QString::fromUtf8(installed.out).trimmed() + "/Contents/MacOS/Kestro";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_LOGGING_RULES", "com.quillmoor.kestro.App.debug=true");
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::SeparateChannels);
    const auto kill = qScopeGuard([&] {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(10000);
        }
    });

    // A text file: the first frame shows with none of them loaded.
    SessionStore::save({"file:" + notes}, "file:" + notes, folder);
    app.start(executable, {});
    ASSERT_TRUE(app.waitForStarted(30000));
    QByteArray err;
    ASSERT_TRUE(test::waitFor([&] {
        err += app.readAllStandardError();
        return err.contains("first frame at") || app.state() == QProcess::NotRunning;
    }, 60000)) << err.constData();
    ASSERT_EQ(app.state(), QProcess::Running) << err.constData();
    const QByteArray plain = test::mapsOf(app.processId());
    ASSERT_FALSE(plain.isEmpty());
    for (const QByteArray& library : kLoadedOnUse)
        EXPECT_FALSE(plain.contains(library)) << library.constData();
    app.kill();
    ASSERT_TRUE(app.waitForFinished(30000));

    // A PDF shown: its preview loads the media parts' module, which binds
    // every symbol as it opens, and the library that reads the document.
    SessionStore::save({"file:" + notes, "file:" + pdf}, "file:" + pdf, folder);
    app.start(executable, {});
    ASSERT_TRUE(app.waitForStarted(30000));
    QByteArray maps;
    EXPECT_TRUE(test::waitFor([&] {
        maps = test::mapsOf(app.processId());
        return maps.contains("libQt6Pdf") || app.state() == QProcess::NotRunning;
    }, 60000));
    ASSERT_EQ(app.state(), QProcess::Running) << app.readAllStandardError().constData();
    EXPECT_TRUE(maps.contains("kestro-media.so"));
    EXPECT_TRUE(maps.contains("libQt6Pdf"));
    EXPECT_FALSE(maps.contains("libQt6WebEngineCore"));
}
