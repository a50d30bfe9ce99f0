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

// What the console uses beyond its own model: how sessions and chats are
// made, when the layout has settled, and the keyboard focus outside the
// console. (Its views animate what they see change.)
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

    // Read when the console hides: under reduced motion it parks at once.
    std::function<bool()> reduceMotion;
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
