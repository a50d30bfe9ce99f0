// A desktop of a test's own on the test's X server: a session bus for the
// test program, an accessibility bus and a window manager (openbox), with
// ../shared/tools/a11y to read the accessibility tree. Every process it
// starts runs in a process group of its own and goes whole with `stop()`:
// the accessibility bus launcher's daemon would otherwise outlive the test,
// holding one of the few inotify instances a user has.
#pragma once

#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <initializer_list>
#include <memory>
#include <vector>

#include <unistd.h>

namespace kestro::test {

class TestDesktop {
public:
    // The folder of ../shared/tools/a11y beside the repository (also from a
    // work tree one level further down), or KESTRO_A11Y_TOOL; empty when
    // neither is there.
    static QString a11yFolder() {
        if (qEnvironmentVariableIsSet("KESTRO_A11Y_TOOL"))
            return qEnvironmentVariable("KESTRO_A11Y_TOOL");
        for (const char* up : {"/../../../shared/tools/a11y", "/../../../../shared/tools/a11y"}) {
            const QString folder = QDir::cleanPath(QStringLiteral(KESTRO_FIXTURES_DIR) + QString::fromLatin1(up));
            if (QFileInfo::exists(folder + QStringLiteral("/a11y.py")))
                return folder;
        }
        return {};
    }

    // Why a desktop can't be had here with these programs, or empty.
    static QString missing(std::initializer_list<const char*> tools) {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return QStringLiteral("needs an X server");
        for (const char* tool : tools)
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return QStringLiteral("needs ") + QString::fromLatin1(tool);
        if (a11yFolder().isEmpty() || !QFileInfo::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher")))
            return QStringLiteral("needs ../shared/tools/a11y and at-spi2-core");
        return {};
    }

    // Points the program at a session bus of its own, so that its host
    // meets no host of another test running at the same time. One for the
    // program: its connection to the bus is made once.
    static bool useOwnSessionBus() {
        if (ownBus)
            return true;
        ownBus = new QProcess;
        ownBus->start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address"});
        if (!ownBus->waitForStarted(30000) || !waitFor([] { return ownBus->canReadLine(); }, 30000))
            return false;
        qputenv("DBUS_SESSION_BUS_ADDRESS", ownBus->readLine().trimmed());
        return true;
    }
    static void endOwnSessionBus() {
        if (!ownBus)
            return;
        ownBus->kill();
        ownBus->waitForFinished(10000);
        delete ownBus;
        ownBus = nullptr;
    }

    // The environment of programs on this desktop, with `runtimeFolder` as
    // their runtime folder: on the accessibility bus, and on the X server
    // rather than the suite's offscreen platform.
    static QProcessEnvironment environment(const QString& runtimeFolder) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtimeFolder);
        env.insert("QT_ACCESSIBILITY", "1");
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        env.remove("QT_QPA_PLATFORM");
        return env;
    }

    // Starts `program` in a process group of its own; its output goes
    // nowhere unless `quiet` is false.
    QProcess* spawn(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                    bool quiet = true) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        if (quiet) {
            process->setStandardOutputFile(QProcess::nullDevice());
            process->setStandardErrorFile(QProcess::nullDevice());
        }
        process->setChildProcessModifier([] { ::setpgid(0, 0); });
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted(30000)) << program.toStdString();
        processes.push_back(std::move(process));
        return processes.back().get();
    }

    // A process to set up and start by hand, ended with the others.
    QProcess* added() {
        processes.push_back(std::make_unique<QProcess>());
        return processes.back().get();
    }

    // The accessibility bus and the window manager, started in
    // `environment`; true once the window manager runs.
    bool start(const QProcessEnvironment& environment) {
        spawn(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {"--launch-immediately"}, environment);
        spawn(QStringLiteral("openbox"), {"--sm-disable"}, environment);
        return waitFor(
            [] {
                return run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, QProcessEnvironment::systemEnvironment())
                    .out.contains("window id");
            },
            60000);
    }

    // Ends every process started, newest first, each with its group (a
    // process started by hand alone).
    void stop() {
        for (auto it = processes.rbegin(); it != processes.rend(); ++it) {
            const auto pid = pid_t((*it)->processId());
            if ((*it)->state() != QProcess::NotRunning && ::kill(-pid, SIGKILL) != 0)
                ::kill(pid, SIGKILL);
            (*it)->waitForFinished(10000);
        }
        processes.clear();
    }

private:
    static inline QProcess* ownBus = nullptr;
    std::vector<std::unique_ptr<QProcess>> processes;
};

} // namespace kestro::test
