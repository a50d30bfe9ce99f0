#pragma once

// Looking at an agent CLI that runs in a terminal pane.
#include "console/TerminalSession.h"
#include "support/TestSupport.h"
#include "vt/Terminal.h"
#include "vt/TerminalScreen.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kestro::test {

// Whether a process runs whose command line names the agent session.
inline bool agentRuns(const QString& sessionID) {
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& pid : pids) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(sessionID.toUtf8()))
            return true;
    }
    return false;
}

// What the pane shows now, the alternate screen included.
inline QString screenText(const TerminalSession& session) {
    const TerminalScreen& screen = session.terminal().screen();
    QString shown;
    for (int r = 0; r < screen.rows(); ++r)
        shown += screen.lineText(screen.row(r)) + u'\n';
    return shown;
}

// Answers the interactive CLI's first questions beforehand (the
// onboarding, the offline key and the project folder's trust) and returns
// the project folder it made in the home.
inline QString onboardedProject(TempHome& home) {
    const QString project = home.file("project");
    QDir().mkpath(project);
    const QJsonObject state{
        {"hasCompletedOnboarding", true},
        {"theme", "dark"},
        {"customApiKeyResponses", QJsonObject{{"approved", QJsonArray{"sk-ant-offline-test"}}, {"rejected", QJsonArray{}}}},
        {"projects", QJsonObject{{project, QJsonObject{{"hasTrustDialogAccepted", true},
                                                        {"hasCompletedProjectOnboarding", true}}}}}};
    home.write(".claude.json", QJsonDocument(state).toJson());
    return project;
}

} // namespace kestro::test
