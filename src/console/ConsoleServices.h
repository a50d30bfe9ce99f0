#pragma once

#include "console/PaneKind.h"
#include "console/PaneStyle.h"
#include "platform/ClaudeSessionID.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kestro {

class PaneChat;
class PaneTerminal;
struct PaneSnapshot;

// A spring animation for a change of the console's tabs and panes.
struct ConsoleSpring {
    double response = 0.32;
    double dampingFraction = 1.0;
};

// What the console uses beyond its own model: how sessions and chats are
// made, the motion facility, and the keyboard focus outside the console.
// The application wires in its own (src/app/shell); tests hand in fakes.
struct ConsoleServices {
    // A new, started terminal session of a kind in `directory` for the
    // project folder `project`, from saved state when one is given.
    std::function<std::shared_ptr<PaneTerminal>(PaneKind kind, const QString& directory, const QString& project,
                                                const PaneSnapshot* snapshot)>
        makeTerminal;
    // A chat in `folder` serving the saved session `sessionID`, or a new
    // session when none is given.
    std::function<std::shared_ptr<PaneChat>(const QString& folder, const std::optional<ClaudeSessionID>& sessionID)>
        makeChat;

    // The style of a new pane, read afresh each time.
    std::function<PaneStyle()> newPaneStyle;

    // Read at the moment of each change.
    std::function<bool()> reduceMotion;
    // Makes `change` inside an animation with `spring`; with `hold` true a
    // motion token is open until the animation completes, so terminal views
    // keep their grid meanwhile. Called only when motion is not reduced.
    std::function<void(const ConsoleSpring& spring, bool hold, const std::function<void()>& change)> animate;
    // Makes `change` under the show/hide motion labelled `label`. Called only
    // when motion is not reduced.
    std::function<void(const QString& label, const std::function<void()>& change)> toggle;
    // Whether a motion token is open.
    std::function<bool()> motionInFlight;
    // Runs `step` when the last open motion token ends.
    std::function<void(std::function<void()> step)> whenMotionEnds;

    // Gives the keyboard focus back to the editor text view that had it last.
    std::function<void()> focusEditor;
    // Whether the key window's focus is in a chat composer (of any chat).
    std::function<bool()> chatComposerHasFocus;
    // Leaves the key window without a focus widget.
    std::function<void()> clearKeyWindowFocus;

    // Removes the waiting mark of a pane key (a lower-case UUID string).
    std::function<void(const QString& paneKey)> clearAttention;
};

} // namespace kestro
