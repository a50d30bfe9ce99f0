#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

// What a benchmark with web pages sets before its application object: the
// offscreen platform, a settings and data home of its own in `home`, and
// the engine's sandbox off for root, where the engine will not start with it.
inline void prepareWebBenchmark(const QTemporaryDir& home) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
