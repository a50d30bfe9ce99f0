#pragma once

// Projects under a temporary root, a library over them with a fake presence
// scan and fake running apps, waiting agents, and a menu-bar model whose
// actions are recorded.

#include "menubar/MenuBarModel.h"
#include "menubar/views/WaitingAgents.h"

#include "platform/Bus.h"
#include "projects/ProjectsLibrary.h"
#include "spaces/Shared.h"
#include "spaces/SpaceApps.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

namespace kestro::test {

inline const QDateTime kNow = QDateTime(QDate(2026, 12, 15), QTime(9, 0), Qt::UTC);

struct MenuBarProjects {
    WaitingAgents agents; // also the temporary home
    QString root;
    QSet<QString> running;
    QMap<QString, ProjectPresence> presence;
    std::unique_ptr<ProjectsLibrary> library;
    std::unique_ptr<MenuBarModel> model;
    QStringList calls;
    std::optional<QString> created; // what the name prompt makes

    MenuBarProjects() {
        root = agents.home.file("Claude Projects");
        QDir().mkpath(root);
        EXPECT_TRUE(Shared::defaults().setValue("projectsRoot", root).ok());
    }

    // A project folder last changed `hoursAgo` hours before kNow.
    QString project(const QString& name, int hoursAgo = 24, bool runs = false, ProjectPresence inside = {}) {
        const QString path = root + u'/' + name;
        EXPECT_TRUE(QDir().mkpath(path));
        const time_t when = time_t(kNow.addSecs(-3600LL * hoursAgo).toSecsSinceEpoch());
        const timespec times[2] = {{when, 0}, {when, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        if (runs)
            running.insert(path);
        if (inside != ProjectPresence{})
            presence.insert(path, inside);
        return path;
    }

    // The library, settled, and the model over it.
    void open(MenuBarModel::Environment env = {}) {
        ProjectsLibrary::Environment lib;
        lib.scan = [this](const QStringList&) { return presence; };
        lib.busNames = [this] {
            QStringList names;
            for (const QString& folder : running)
                names << Bus::nameFor(SpaceApps::bundleIdentifier(folder));
            return names;
        };
        lib.now = [] { return kNow; };
        lib.watchBus = false;
        lib.presenceIntervalMs = 3600 * 1000;
        library = std::make_unique<ProjectsLibrary>(lib);
        ASSERT_TRUE(waitFor([&] { return !library->isReloading() && !library->isScanning(); }, 30000));
        if (!env.openFolder)
            env.openFolder = [this](const QString& folder) { calls << "open " + folder; };
        if (!env.reveal)
            env.reveal = [this](const AttentionItem& item) { calls << "reveal " + item.id; };
        if (!env.launch)
            env.launch = [this](const QString& folder, const QStringList& urls) {
                calls << "launch " + folder + " " + urls.join(' ');
            };
        if (!env.openUrl)
            env.openUrl = [this](const QString& url) { calls << "browser " + url; };
        if (!env.createProject)
            env.createProject = [this](const QString& parent) {
                calls << "create in " + parent;
                return created;
            };
        if (!env.activate)
            env.activate = [this] { calls << "activate"; };
        if (!env.quit)
            env.quit = [this] { calls << "quit"; };
        if (!env.alert)
            env.alert = [this](const QString& message, const QString&) { calls << "alert " + message; };
        model = std::make_unique<MenuBarModel>(*library, *agents.tracker, env);
        model->close = [this] { calls << "close"; };
        model->showHome = [this] { calls << "home"; };
    }

    // The ids of the model's choices, shortened: "w:<pane number>", "p:<folder name>".
    QStringList choiceIds() const {
        QStringList out;
        for (const MenuBarModel::Choice& c : model->choices())
            out << (c.waiting() ? "w:" + c.waiting()->id.right(2) : "p:" + QFileInfo(c.project()->folder).fileName());
        return out;
    }
};

} // namespace kestro::test
