/*
 * Builds the set of callbacks through which the console makes terminals and chats and reaches
 * focus, motion and attention. Building it only stores them: each looks up the focused widget, the
 * motion setting or the pane style when it is called, so the answers follow the application's
 * current state.
 */
#include "app/shell/LiveServices.h"

#include "app/shell/LiveChat.h"
#include "attention/ClaudeAttention.h"
#include "chat/views/ChatComposerTextView.h"
#include "console/views/KestroTerminalView.h"
#include "console/TerminalSession.h"
#include "files/views/EditorFocus.h"
#include "kit/Motion.h"
#include "platform/Appearance.h"

#include <QApplication>
#include <QUrl>
#include <QWidget>

namespace kestro {

// The chat callback holds a share of `knownCommands`, so the chats made through it get the same
// object, or null when none was given.
ConsoleServices liveConsoleServices(std::shared_ptr<ClaudeChat::KnownCommands> knownCommands) {
    ConsoleServices services;
    services.makeTerminal = [](PaneKind kind, const QString& directory, const QString& project,
                               const PaneSnapshot* snapshot) -> std::shared_ptr<PaneTerminal> {
        // The session gets an optional value instead of the caller's pointer; a null snapshot
        // leaves it empty.
        std::optional<PaneSnapshot> from;
        if (snapshot)
            from = *snapshot;
        return std::make_shared<TerminalSession>(kind, directory, project, from, [](TerminalSession& session) -> QObject* {
            return KestroTerminalView::forSession(session);
        });
    };
    services.makeChat = [knownCommands](const QString& folder,
                                        const std::optional<ClaudeSessionID>& sessionID) -> std::shared_ptr<PaneChat> {
        // Made anew for each chat, so setting the commands here changes no other chat's services.
        ClaudeChat::Services chatServices = liveChatServices();
        chatServices.knownCommands = knownCommands;
        return std::make_shared<LiveChat>(
            std::make_unique<ClaudeChat>(QUrl::fromLocalFile(folder), sessionID, std::move(chatServices)));
    };
    services.newPaneStyle = [] { return PaneStyle::newPaneDefault(); };
    services.reduceMotion = [] { return Appearance::shared().reduceMotion(); };
    services.motionInFlight = [] { return Motion::isInFlight(); };
    services.whenMotionEnds = [](std::function<void()> step) { Motion::whenSettled(std::move(step)); };
    services.focusEditor = [] {
        QWidget* editor = EditorFocus::lastTextView();
        // An editor that is its own window has not been placed inside another one, and is passed
        // over.
        if (editor && editor->window() != editor)
            editor->setFocus(Qt::OtherFocusReason);
    };
    services.chatComposerHasFocus = [] {
        // With no focused widget the cast gets null and the answer is false.
        return qobject_cast<ChatComposerTextView*>(QApplication::focusWidget()) != nullptr;
    };
    services.clearKeyWindowFocus = [] {
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
    };
    services.clearAttention = [](const QString& paneKey) { ClaudeAttention::clear(paneKey); };
    return services;
}

} // namespace kestro
