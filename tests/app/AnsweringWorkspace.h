#pragma once

#include "app/Workspace.h"
#include "files/EditorDocument.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace kestro::test {

// A project folder "Projects/proj" in a private home, and a workspace
// environment that answers the name prompts from a queue and records the
// alerts, launches, quitting and the clipboard.
struct AnsweringWorkspace {
    TempHome home;
    QString projects = home.file("Projects");
    QString folder = projects + "/proj";
    QStringList answers;  // the next prompt answers; "" stands for a cancel
    QStringList prompts;  // "title | message | placeholder | initial"
    QStringList alerts;   // "heading | informative", or a discard question
    QStringList launches; // "folder | url, url"
    QString clipboard;
    bool terminated = false;
    bool discard = false;
    std::optional<FocusArea::Area> area;
    std::optional<QString> chosen; // the open panel's answer

    AnsweringWorkspace() { QDir().mkpath(folder); }

    QString file(const QString& name, const QByteArray& content = "text\n") {
        return home.write("Projects/proj/" + name, content);
    }

    Workspace::Environment environment(bool spaceApp = true) {
        Workspace::Environment env;
        const QString f = folder;
        env.spaceFolder = [f, spaceApp] { return spaceApp ? f : QString(); };
        env.confirmDiscard = [this](const QString& message, const QString&) {
            alerts << message;
            return discard;
        };
        env.now = [] { return QDateTime::fromSecsSinceEpoch(1'700'000'000); };
        env.focusArea = [this] { return area; };
        env.prompt = [this](const QString& title, const QString& message, const QString& placeholder,
                            const QString& initial) -> std::optional<QString> {
            prompts << QStringList{title, message, placeholder, initial}.join(" | ");
            const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
            return answer.isEmpty() ? std::nullopt : std::optional(answer);
        };
        env.alert = [this](const QString& heading, const QString& informative) {
            alerts << heading + " | " + informative;
        };
        env.chooseFolderOrFile = [this] { return chosen; };
        env.launchSpaceApp = [this](const QString& folder, const QList<QUrl>& files) {
            QStringList urls;
            for (const QUrl& u : files)
                urls << u.toString(QUrl::FullyEncoded);
            launches << folder + " | " + urls.join(", ");
        };
        env.terminate = [this] { terminated = true; };
        env.copyText = [this](const QString& text) { clipboard = text; };
        return env;
    }

    // The file names of the open documents, in tab order.
    static QStringList openNames(const Workspace& w) {
        QStringList names;
        for (EditorDocument* d : w.openTabs().documents())
            names << QFileInfo(d->url()).fileName();
        return names;
    }
};

} // namespace kestro::test
