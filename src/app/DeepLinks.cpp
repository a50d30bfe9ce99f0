/*
 * Turns a parsed link into an action on the workspace: perform checks the folder or projects root,
 * words the question, and leaves it to whenAllowed to run the action at once or after a yes. The
 * answer may come after perform has returned, so the actions hold copies of what they need from
 * the link and the services, and only the workspace by reference.
 */
#include "app/DeepLinks.h"

#include "app/Workspace.h"
#include "console/TerminalPanel.h"
#include "platform/ClaudeSessionID.h"
#include "platform/Log.h"
#include "platform/PathText.h"
#include "platform/Paths.h"
#include "platform/VisibleText.h"
#include "shared/KestroLink.h"

#include <QFileInfo>

namespace kestro::DeepLinks {

namespace {

const QString kFromElsewhere = QStringLiteral("A link from another program asked for this.");

bool isOpenHere(const Workspace& workspace, const QString& folder) {
    // Compares the spelling of the paths, not the directories themselves, which is why callers
    // pass a folder that existingFolder has standardized.
    return workspace.root() && workspace.root()->url() == folder;
}

// Runs `act` when an outside link may go ahead: at once for one the
// application made, after the user's yes for any other.
void whenAllowed(const Services& services, bool trusted, const Question& question, std::function<void()> act) {
    if (trusted) {
        act();
        return;
    }
    if (!services.confirm) {
        qCWarning(lcApp) << "an outside link was not carried out: nothing here can ask the user:" << question.title;
        return;
    }
    // The action moves into the callback because this call may return before the user answers; a
    // no simply drops it.
    services.confirm(question, [act = std::move(act)](bool yes) {
        if (yes)
            act();
    });
}

Question folderQuestion(const QString& title, const QString& folder, const QString& action) {
    // The tilde form is for display only; the actions use the full path.
    return {title, VisibleText::escaped(Paths::withTilde(folder)), kFromElsewhere, action};
}

Question openQuestion(const QString& folder) {
    return folderQuestion(
        QStringLiteral("Open “%1” in Kestro?").arg(VisibleText::name(PathText::displayName(folder))), folder,
        QStringLiteral("Open"));
}

} // namespace

std::optional<QString> existingFolder(const QString& path) {
    // The leading slash test also turns away an empty path. A folder given as "/srv/a/../b/" comes
    // back as "/srv/b", provided it is a directory.
    if (!path.startsWith(u'/') || path.contains(QChar(u'\0')) || !QFileInfo(path).isDir())
        return std::nullopt;
    return Paths::standardized(path);
}

void perform(const KestroLink& link, Workspace& workspace, const Services& services, bool trusted) {
    switch (link.kind()) {
    case KestroLink::Kind::open: {
        const auto folder = existingFolder(link.path());
        if (!folder)
            return;
        whenAllowed(services, trusted, openQuestion(*folder), [&workspace, folder = *folder] {
            // Tested when the action runs, not when the question is asked, since the workspace may
            // have opened another folder in between.
            if (isOpenHere(workspace, folder))
                workspace.openConsoleIfNew();
            else
                workspace.openFolder(folder);
        });
        return;
    }
    case KestroLink::Kind::reveal: {
        // The pane is found by its id alone, wherever its project is.
        if (services.revealWaiting && services.revealWaiting(link.pane()))
            return;
        // Reached only when no waiting pane was brought forward. Showing such a pane asks nothing,
        // whatever `trusted` says; opening the folder instead goes through the question.
        const auto folder = existingFolder(link.path());
        if (!folder)
            return;
        whenAllowed(services, trusted, openQuestion(*folder),
                    [&workspace, folder = *folder] { workspace.openFolder(folder); });
        return;
    }
    case KestroLink::Kind::newProject: {
        // Without a projects root, whether the service is not set or returns an empty string, the
        // link ends here and no question appears.
        const QString root = services.projectsRoot ? services.projectsRoot() : QString();
        if (root.isEmpty())
            return;
        const Question question = folderQuestion(
            QStringLiteral("Create the project “%1”?").arg(VisibleText::name(link.name())), root,
            QStringLiteral("Create"));
        // The reload function is copied, as `services` is only a reference to the caller's object.
        // It runs only after createProject succeeds, and only if it is set.
        whenAllowed(services, trusted, question, [&workspace, name = link.name(), root, reload = services.reloadLibrary] {
            if (workspace.createProject(name, root, true) && reload)
                reload();
        });
        return;
    }
    case KestroLink::Kind::resume: {
        const auto folder = existingFolder(link.path());
        if (!folder)
            return;
        const Question question = folderQuestion(
            QStringLiteral("Resume a Claude session in “%1”?").arg(VisibleText::name(PathText::displayName(*folder))),
            *folder, QStringLiteral("Resume"));
        // The whole link is captured by value, because both its session and its URL are needed
        // once the answer arrives.
        whenAllowed(services, trusted, question, [&workspace, folder = *folder, link] {
            if (isOpenHere(workspace, folder)) {
                workspace.terminal().resumeClaude(ClaudeSessionID(link.session()));
                workspace.activate();
            } else {
                // The folder's own app gets the same link and resumes it
                // there, where the folder is open; our hand-over carries the
                // token.
                workspace.openFolder(folder, {link.url()});
            }
        });
        return;
    }
    }
}

} // namespace kestro::DeepLinks
