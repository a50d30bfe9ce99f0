#include "app/shell/CommandContexts.h"

#include "app/shell/SidebarColumn.h"
#include "browser/WebParts.h"
#include "chat/views/TextPieces.h"
#include "chat/views/ChatView.h"
#include "files/views/CodeEditor.h"
#include "files/views/KestroTextView.h"
#include "vt/TerminalWidget.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace kestro {

namespace {

using EditRun = std::function<void()>;
// Finds what a command does from the focused widget and its area's widget;
// none when there is nothing to act on.
using AreaHandler = EditRun (*)(QWidget* focus, QWidget* area);

// A text widget's own edit actions, called by their types.
template <class Text>
EditRun textEditAction(Text* text, CommandID id) {
    switch (id) {
    case CommandID::undo: return [text] { text->undo(); };
    case CommandID::redo: return [text] { text->redo(); };
    case CommandID::cut: return [text] { text->cut(); };
    case CommandID::copy: return [text] { text->copy(); };
    case CommandID::paste: return [text] { text->paste(); };
    case CommandID::selectAll: return [text] { text->selectAll(); };
    default: return {};
    }
}

// The edit a web page runs for a command.
std::optional<WebParts::Edit> pageEdit(CommandID id) {
    switch (id) {
    case CommandID::undo: return WebParts::Edit::undo;
    case CommandID::redo: return WebParts::Edit::redo;
    case CommandID::cut: return WebParts::Edit::cut;
    case CommandID::copy: return WebParts::Edit::copy;
    case CommandID::paste: return WebParts::Edit::paste;
    case CommandID::selectAll: return WebParts::Edit::selectAll;
    default: return std::nullopt;
    }
}

// What the edit commands do on a text widget: Qt's own, the editor's text
// view (which undoes through its document's history), a web view (a
// browser tab's page or a chat card's, edited through the page) and the
// transcript's selectable text, lists and tables (Copy and Select All, as
// their own keys); Select All also selects a list's rows and a spin box's
// text.
EditRun onTextWidget(QWidget* w, CommandID id) {
    if (WebParts::isWebView(w)) {
        const auto edit = pageEdit(id);
        if (!edit)
            return {};
        return [view = QPointer<QWidget>(w), edit = *edit] {
            if (view)
                WebParts::get().edit(view, edit);
        };
    }
    if (auto* view = qobject_cast<KestroTextView*>(w))
        return textEditAction(view, id);
    if (auto* pieces = qobject_cast<TextPieces*>(w)) {
        if (id == CommandID::copy)
            return [pieces] { pieces->copy(); };
        if (id == CommandID::selectAll)
            return [pieces] { pieces->selectAll(); };
        return {};
    }
    if (auto* field = qobject_cast<QLineEdit*>(w))
        return textEditAction(field, id);
    if (auto* text = qobject_cast<QTextEdit*>(w))
        return textEditAction(text, id);
    if (auto* text = qobject_cast<QPlainTextEdit*>(w))
        return textEditAction(text, id);
    if (id == CommandID::selectAll) {
        if (auto* list = qobject_cast<QAbstractItemView*>(w))
            return [list] { list->selectAll(); };
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
            return [spin] { spin->selectAll(); };
    }
    return {};
}

// The first of the focused widget and its owners that `find` has an action for.
template <class Find>
EditRun nearestAction(QWidget* focus, Find find) {
    for (QWidget* w = focus; w; w = w->parentWidget())
        if (EditRun run = find(w))
            return run;
    return {};
}

template <CommandID id>
EditRun textHandler(QWidget* focus, QWidget*) {
    return nearestAction(focus, [](QWidget* w) { return onTextWidget(w, id); });
}

template <void (TerminalWidget::*action)()>
EditRun terminalHandler(QWidget*, QWidget* area) {
    auto* widget = static_cast<TerminalWidget*>(area);
    return [widget] { (widget->*action)(); };
}

template <void (CodeEditor::*action)()>
EditRun editorHandler(QWidget*, QWidget* area) {
    auto* widget = static_cast<CodeEditor*>(area);
    return [widget] { (widget->*action)(); };
}

// The browser's screen is one of the web engine's parts, known by its class
// name without loading them.
bool holdsBrowserScreen(const QWidget* w) { return w && w->inherits("kestro::BrowserScreen"); }

using AreaHandlers = std::vector<std::pair<CommandID, AreaHandler>>;

struct CommandArea {
    CommandContext context;
    bool (*holds)(const QWidget*);
    AreaHandlers handlers;
};

template <class Widget>
bool holdsWidget(const QWidget* w) {
    return qobject_cast<const Widget*>(w) != nullptr;
}

// The edit commands of a text field, which every area but the terminal
// offers, with the area's own.
AreaHandlers withTextHandlers(AreaHandlers own = {}) {
    own.insert(own.end(), {{CommandID::undo, textHandler<CommandID::undo>},
                           {CommandID::redo, textHandler<CommandID::redo>},
                           {CommandID::cut, textHandler<CommandID::cut>},
                           {CommandID::copy, textHandler<CommandID::copy>},
                           {CommandID::paste, textHandler<CommandID::paste>},
                           {CommandID::selectAll, textHandler<CommandID::selectAll>}});
    return own;
}

const std::array kCommandAreas = {
    CommandArea{CommandContext::terminal, holdsWidget<TerminalWidget>, {
        {CommandID::copy, terminalHandler<&TerminalWidget::copy>},
        {CommandID::paste, terminalHandler<&TerminalWidget::paste>},
        {CommandID::selectAll, terminalHandler<&TerminalWidget::selectAll>},
    }},
    CommandArea{CommandContext::editor, holdsWidget<CodeEditor>, withTextHandlers({
        {CommandID::find, editorHandler<&CodeEditor::showFind>},
        {CommandID::findNext, editorHandler<&CodeEditor::findNext>},
        {CommandID::findPrevious, editorHandler<&CodeEditor::findPrevious>},
    })},
    CommandArea{CommandContext::chat, holdsWidget<ChatView>, withTextHandlers()},
    CommandArea{CommandContext::browser, holdsBrowserScreen, withTextHandlers()},
    CommandArea{CommandContext::sidebar, holdsWidget<SidebarColumn>, withTextHandlers()},
    CommandArea{CommandContext::elsewhere, nullptr, withTextHandlers()},
};

const CommandArea& commandAreaOf(CommandContext context) {
    for (const CommandArea& area : kCommandAreas)
        if (area.context == context)
            return area;
    return kCommandAreas.back();
}

// The area that holds `focus` and the widget that stands for it (none elsewhere).
std::pair<const CommandArea*, QWidget*> areaHolding(QWidget* focus) {
    for (QWidget* w = focus; w; w = w->parentWidget())
        for (const CommandArea& area : kCommandAreas)
            if (area.holds && area.holds(w))
                return {&area, w};
    return {&kCommandAreas.back(), nullptr};
}

AreaHandler handlerIn(const CommandArea& area, CommandID id) {
    for (const auto& [command, handler] : area.handlers)
        if (command == id)
            return handler;
    return nullptr;
}

} // namespace

namespace CommandContexts {

CommandContext of(QWidget* focus) { return areaHolding(focus).first->context; }

std::function<void()> handler(CommandID id, QWidget* focus) {
    const auto [area, widget] = areaHolding(focus);
    const AreaHandler found = handlerIn(*area, id);
    return found ? found(focus, widget) : EditRun();
}

bool supplies(CommandContext context, CommandID id) { return handlerIn(commandAreaOf(context), id) != nullptr; }

} // namespace CommandContexts

} // namespace kestro
