#include "app/DeepLinks.h"

#include "app/Workspace.h"
#include "console/TerminalPanel.h"
#include "platform/ClaudeSessionID.h"
#include "platform/PathText.h"
#include "platform/Paths.h"
#include "shared/KestroLink.h"

#include <QFileInfo>

namespace kestro::DeepLinks {

namespace {

const QString kFromElsewhere = QStringLiteral("A link from another program asked for this.");

bool isOpenHere(const Workspace& workspace, const QString& folder) {
    return workspace.root() && workspace.root()->url() == folder;
}

// Whether an outside link may go ahead: the user's answer, or yes for one
// the application made.
bool allowed(const Services& services, bool trusted, const Question& question) {
    if (trusted)
        return true;
    return services.confirm && services.confirm(question);
}

Question openQuestion(const QString& folder) {
    return {QStringLiteral("Open “%1” in Kestro?").arg(PathText::displayName(folder)),
            Paths::withTilde(folder) + u'\n' + kFromElsewhere, QStringLiteral("Open")};
}

} // namespace

std::optional<QString> existingFolder(const QString& path) {
    if (!path.startsWith(u'/') || path.contains(QChar(u'\0')) || !QFileInfo(path).isDir())
        return std::nullopt;
    return Paths::standardized(path);
}

void perform(const KestroLink& link, Workspace& workspace, const Services& services, bool trusted) {
    switch (link.kind()) {
    case KestroLink::Kind::open: {
        const auto folder = existingFolder(link.path());
        if (!folder || !allowed(services, trusted, openQuestion(*folder)))
            return;
        if (isOpenHere(workspace, *folder))
            workspace.openConsoleIfNew();
        else
            workspace.openFolder(*folder);
        return;
    }
    case KestroLink::Kind::reveal: {
        // The pane is found by its id alone, wherever its project is.
        if (services.revealWaiting && services.revealWaiting(link.pane()))
            return;
        const auto folder = existingFolder(link.path());
        if (!folder || !allowed(services, trusted, openQuestion(*folder)))
            return;
        workspace.openFolder(*folder);
        return;
    }
    case KestroLink::Kind::newProject: {
        const QString root = services.projectsRoot ? services.projectsRoot() : QString();
        if (root.isEmpty())
            return;
        const Question question{QStringLiteral("Create the project “%1”?").arg(link.name()),
                                Paths::withTilde(root) + u'\n' + kFromElsewhere, QStringLiteral("Create")};
        if (!allowed(services, trusted, question))
            return;
        if (workspace.createProject(link.name(), root, true) && services.reloadLibrary)
            services.reloadLibrary();
        return;
    }
    case KestroLink::Kind::resume: {
        const auto folder = existingFolder(link.path());
        if (!folder)
            return;
        const Question question{QStringLiteral("Resume a Claude session in “%1”?").arg(PathText::displayName(*folder)),
                                Paths::withTilde(*folder) + u'\n' + kFromElsewhere, QStringLiteral("Resume")};
        if (!allowed(services, trusted, question))
            return;
        if (isOpenHere(workspace, *folder)) {
            workspace.terminal().resumeClaude(ClaudeSessionID(link.session()));
            workspace.activate();
        } else {
            // The folder's own app gets the same link and resumes it there,
            // where the folder is open; our hand-over carries the token.
            workspace.openFolder(*folder, {link.url()});
        }
        return;
    }
    }
}

} // namespace kestro::DeepLinks
