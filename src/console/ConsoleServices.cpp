#include "console/ConsoleServices.h"

#include "attention/ClaudeAttention.h"
#include "chat/composer/ChatComposerTextView.h"
#include "console/EditorFocus.h"
#include "console/LiveTerminal.h"
#include "console/TerminalSession.h"
#include "platform/Appearance.h"

#include <QApplication>
#include <QWidget>

namespace kestro {

ConsoleServices ConsoleServices::live() {
    ConsoleServices services;
    services.makeTerminal = [](PaneKind kind, const QString& directory, const QString& project,
                               const PaneSnapshot* snapshot) -> std::shared_ptr<PaneTerminal> {
        std::optional<PaneSnapshot> from;
        if (snapshot)
            from = *snapshot;
        return std::make_shared<LiveTerminal>(std::make_unique<TerminalSession>(kind, directory, project, from));
    };
    services.newPaneStyle = [] { return PaneStyle::newPaneDefault(); };
    services.reduceMotion = [] { return Appearance::shared().reduceMotion(); };
    services.focusEditor = [] {
        QWidget* editor = EditorFocus::lastTextView();
        if (editor && editor->window() != editor)
            editor->setFocus(Qt::OtherFocusReason);
    };
    services.chatComposerHasFocus = [] {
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
