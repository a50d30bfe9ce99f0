#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace kestro {

class KestroLink;
class Workspace;

// Carrying out "kestro" links in this instance: open a project, bring a
// waiting agent's pane forward, create a project, resume a session. A link
// that concerns a folder not open here goes to that folder's own app.
namespace DeepLinks {

// The folder a link names: an absolute path to something that exists and is
// a directory (a link to one counts), standardized ("." and ".." resolved,
// no final slash). None for relative and "~" paths, files, missing paths
// and paths holding NUL.
std::optional<QString> existingFolder(const QString& path);

// What the user is asked before an outside link acts. The name in the title
// shows its hidden characters escaped and stands apart from the sentence
// around it (VisibleText::name); the path, on a line of its own, shows them
// escaped: neither can pass for text of ours.
struct Question {
    QString title;  // "Open “NAME” in Kestro?"
    QString path;   // the folder, or where a new project goes
    QString note;   // where the request came from
    QString action; // the button that goes ahead: "Open", "Create", "Resume"
};

// What carrying out a link needs besides the workspace.
struct Services {
    // Asks the question (its default button is "Cancel") and hands the
    // answer to `answered`, true to go ahead, now or later. Not set: an
    // outside link that needs a question does nothing, and says so in the
    // log.
    std::function<void(const Question&, std::function<void(bool)> answered)> confirm;
    // Brings forward the pane in which an agent still waits; false when no
    // agent waits in a pane of that id.
    std::function<bool(const QString& pane)> revealWaiting;
    // The projects root that new projects go in.
    std::function<QString()> projectsRoot;
    // Shows a new project in the host's library at once (not set in a
    // project's own app).
    std::function<void()> reloadLibrary;
};

// Carries the link out. `trusted`: the application made it itself (the
// request carried the link token); any other link that would open a folder,
// create a project or resume a session asks first, every time, and only
// once its folder checks have passed, so that a link that would do nothing
// asks nothing; it acts once the user said yes. `workspace` outlives the
// question.
void perform(const KestroLink& link, Workspace& workspace, const Services& services, bool trusted);

} // namespace DeepLinks

} // namespace kestro
