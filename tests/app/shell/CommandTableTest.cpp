#include "app/AnsweringWorkspace.h"
#include "app/Workspace.h"
#include "app/shell/CommandContexts.h"
#include "app/shell/CommandTable.h"
#include "app/shell/KestroCommands.h"
#include "browser/BrowserTab.h"
#include "browser/views/BrowserScreen.h"
#include "chat/views/ChatText.h"
#include "files/EditorDocument.h"
#include "files/views/CodeEditor.h"
#include "files/views/KestroTextView.h"
#include "platform/KeyNames.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"
#include "vt/TerminalWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>

using namespace kestro;

// Each command has one row: a unique name, a title, and chords that parse.
TEST(CommandTable, NamesEveryCommandOnce) {
    QSet<QString> names;
    for (const CommandSpec& row : CommandTable::rows()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(&CommandTable::row(row.id), &row);
        EXPECT_FALSE(names.contains(CommandTable::name(row.id))) << "names are unique";
        names << CommandTable::name(row.id);
        EXPECT_EQ(CommandTable::find(CommandTable::name(row.id)), row.id);
        EXPECT_FALSE(QString::fromUtf8(row.title).isEmpty());
        if (*row.keys) {
            EXPECT_FALSE(QKeySequence(QString::fromLatin1(row.keys)).isEmpty());
        }
    }
    EXPECT_FALSE(CommandTable::find(u"Copy"));
    EXPECT_FALSE(CommandTable::find(u""));

    // Every command is on exactly one menu.
    QHash<CommandID, int> placed;
    for (const MenuSpec& menu : CommandTable::menus())
        for (const auto& entry : menu.entries)
            if (entry)
                ++placed[*entry];
    for (const CommandSpec& row : CommandTable::rows())
        EXPECT_EQ(placed.value(row.id), 1) << row.name;
}

// The property the keys rest on: the chord an item shows while a terminal
// has the keyboard is never one the terminal keeps for the shell, no chord
// is two items' in one place, and a command a terminal has no handler for
// is a text command, off there.
TEST(CommandTable, EveryShownChordIsOneTheKeyboardsAreaLeavesToTheMenus) {
    QHash<QKeySequence, CommandID> owners[2];
    for (const CommandSpec& row : CommandTable::rows()) {
        SCOPED_TRACE(row.name);
        const QKeySequence own(QString::fromLatin1(row.keys));
        for (const bool inTerminal : {false, true}) {
            const QList<QKeySequence> chords = CommandTable::bindings(row, inTerminal);
            for (const QKeySequence& chord : chords) {
                EXPECT_FALSE(owners[inTerminal].contains(chord))
                    << chord.toString().toStdString() << " is also "
                    << CommandTable::name(owners[inTerminal].value(chord)).toStdString() << "'s";
                owners[inTerminal].insert(chord, row.id);
            }
            if (own.isEmpty()) {
                EXPECT_TRUE(chords.isEmpty());
                continue;
            }
            // A text item off in a terminal shows nothing where its shifted
            // chord is another item's own, which keeps it from the shell.
            if (chords.isEmpty()) {
                EXPECT_TRUE(inTerminal && row.reach == CommandSpec::Reach::text);
                EXPECT_NE(KeyNames::everywhere(own), own);
                continue;
            }
            const QKeySequence shown = chords.first();
            EXPECT_EQ(shown, inTerminal || row.reach == CommandSpec::Reach::everywhere ? KeyNames::everywhere(own) : own);
            if (inTerminal || row.reach == CommandSpec::Reach::everywhere) {
                EXPECT_FALSE(KeyNames::terminalKeeps(shown[0])) << shown.toString().toStdString();
            }
        }
        if (row.byFocus && !CommandContexts::supplies(CommandContext::terminal, row.id)) {
            EXPECT_EQ(row.reach, CommandSpec::Reach::text);
        }
    }
    // The plain Ctrl chord stays a second binding outside terminals.
    EXPECT_EQ(CommandTable::bindings(CommandTable::row(CommandID::close), false),
              (QList<QKeySequence>{QKeySequence("Ctrl+Shift+W"), QKeySequence("Ctrl+W")}));
    EXPECT_EQ(CommandTable::bindings(CommandTable::row(CommandID::cut), false), QList<QKeySequence>{QKeySequence("Ctrl+X")});
    EXPECT_EQ(CommandTable::bindings(CommandTable::row(CommandID::cut), true),
              QList<QKeySequence>{QKeySequence("Ctrl+Shift+X")});
    // Undo and Find Next leave their shifted chords to Redo and Find Previous.
    for (const CommandID id : {CommandID::undo, CommandID::findNext})
        EXPECT_TRUE(CommandTable::bindings(CommandTable::row(id), true).isEmpty());
    EXPECT_EQ(owners[true].value(QKeySequence("Ctrl+Shift+Z")), CommandID::redo);
    EXPECT_EQ(owners[true].value(QKeySequence("Ctrl+Shift+G")), CommandID::findPrevious);
}

// Every item of the bar is a command with a handler registered for its
// id, found by its name, whatever it reads; only Open Recent's folders are
// not commands (they are its menu's content).
TEST(CommandTable, EveryMenuItemIsARegisteredCommand) {
    for (const bool spaceApp : {false, true}) {
        SCOPED_TRACE(spaceApp ? "space app" : "host");
        test::AnsweringWorkspace p;
        Workspace w(spaceApp, p.environment(spaceApp));
        KestroCommands::Services services;
        services.isFolderApp = spaceApp;
        KestroCommands menus(w, services);
        w.rememberRecent(p.folder);

        QSet<CommandID> seen;
        for (QAction* a : menus.items()) {
            if (menus.openRecentMenu()->actions().contains(a))
                continue;
            const auto id = CommandTable::find(a->objectName());
            ASSERT_TRUE(id) << "no command for " << a->text().toStdString();
            EXPECT_EQ(menus.action(*id), a);
            EXPECT_TRUE(menus.handles(*id)) << a->objectName().toStdString();
            seen << *id;
        }
        for (const CommandSpec& row : CommandTable::rows()) {
            const bool shown = !row.folderAppOnly || spaceApp;
            EXPECT_EQ(seen.contains(row.id), shown) << row.name;
            EXPECT_EQ(menus.action(row.id) != nullptr, shown) << row.name;
        }
        EXPECT_FALSE(menus.openRecentMenu()->actions().isEmpty());

        // An item runs its command whatever it is titled.
        QAction* sidebar = menus.action(CommandID::toggleSidebar);
        sidebar->setText(QStringLiteral("Renamed"));
        const bool visible = w.isSidebarVisible();
        sidebar->trigger();
        EXPECT_EQ(w.isSidebarVisible(), spaceApp ? !visible : visible) << "needs a folder";
    }
}

// The area the keyboard is in supplies the Edit commands' handlers, each
// called on the widget's own type: a widget that merely has a method of the
// command's name is no text widget and gets nothing.
TEST(CommandContexts, TheFocusedAreaSuppliesTheEditCommands) {
    test::AnsweringWorkspace p;
    QWidget window;
    auto* field = new QLineEdit(QStringLiteral("field text"), &window);
    auto* list = new QListWidget(&window);
    list->addItems({"a", "b"});
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* button = new QPushButton(QStringLiteral("Press"), &window);
    auto* terminal = new TerminalWidget(&window);
    auto* inTerminal = new QLineEdit(terminal);
    EditorDocument document(p.file("e.txt", "one two\n"));
    auto* editor = new CodeEditor(document, &window);
    auto* chatText = new ChatText(&window);
    chatText->setText({QStringLiteral("said in chat"), {}});
    window.show();
    ASSERT_TRUE(test::waitExposed(&window));

    EXPECT_EQ(CommandContexts::of(nullptr), CommandContext::elsewhere);
    EXPECT_EQ(CommandContexts::of(field), CommandContext::elsewhere);
    EXPECT_EQ(CommandContexts::of(inTerminal), CommandContext::terminal) << "the innermost area holds it";
    EXPECT_EQ(CommandContexts::of(editor->textView()), CommandContext::editor);

    // Text fields answer where they are; a button has nothing to act on.
    field->selectAll();
    CommandContexts::handler(CommandID::copy, field)();
    EXPECT_EQ(QApplication::clipboard()->text(), "field text");
    CommandContexts::handler(CommandID::selectAll, list)();
    EXPECT_EQ(list->selectedItems().size(), 2);
    EXPECT_FALSE(CommandContexts::handler(CommandID::copy, button));
    EXPECT_FALSE(CommandContexts::handler(CommandID::find, field)) << "find is the editor's";

    // The transcript's text copies its selection.
    chatText->setSelection(0, 4);
    CommandContexts::handler(CommandID::copy, chatText)();
    EXPECT_EQ(QApplication::clipboard()->text(), "said");
    EXPECT_FALSE(CommandContexts::handler(CommandID::paste, chatText));
    // Select All does what its Ctrl+A does there.
    CommandContexts::handler(CommandID::selectAll, chatText)();
    CommandContexts::handler(CommandID::copy, chatText)();
    EXPECT_EQ(QApplication::clipboard()->text(), "said in chat");

    // In a terminal only what it has: no undo, even for a field inside it.
    EXPECT_TRUE(CommandContexts::handler(CommandID::paste, terminal));
    EXPECT_FALSE(CommandContexts::handler(CommandID::undo, terminal));
    EXPECT_FALSE(CommandContexts::handler(CommandID::undo, inTerminal));

    // The editor's find bar, from its text and from its find field.
    KestroTextView* text = editor->textView();
    CommandContexts::handler(CommandID::find, text)();
    EXPECT_TRUE(editor->isFindVisible());
    text->moveCursor(QTextCursor::End);
    text->insertPlainText("X");
    CommandContexts::handler(CommandID::undo, text)();
    EXPECT_EQ(text->toPlainText(), "one two\n");
    CommandContexts::handler(CommandID::redo, text)();
    EXPECT_EQ(text->toPlainText(), "one two\nX");
    delete editor; // the editor goes before its document
}

// A web page with the keyboard edits through the page: the menus' Select
// All and Copy act on what it shows, in a browser tab and in a web view
// elsewhere (a chat's card).
TEST(CommandContexts, AWebPageCopiesThroughThePage) {
    test::AnsweringWorkspace p;
    Workspace w(true, p.environment(true));
    BrowserTab* tab = w.openTabs().openBrowserTab();
    ASSERT_TRUE(tab);
    QWidget window;
    window.resize(600, 400);
    auto* screen = new BrowserScreen(*tab, &window);
    screen->resize(600, 200);
    auto* card = new QWebEngineView(&window);
    card->setGeometry(0, 200, 600, 200);
    window.show();
    ASSERT_TRUE(test::waitExposed(&window));
    EXPECT_EQ(CommandContexts::of(screen->webView()), CommandContext::browser);
    EXPECT_EQ(CommandContexts::of(card), CommandContext::elsewhere);

    for (QWebEngineView* view : {screen->webView(), card}) {
        ASSERT_TRUE(view);
        const std::string where = view == card ? "card" : "browser tab";
        QSignalSpy loaded(view->page(), &QWebEnginePage::loadFinished);
        view->page()->setHtml(QStringLiteral("<p>page words</p>"));
        ASSERT_TRUE(test::waitFor([&] { return !loaded.isEmpty(); }, 30000)) << where;
        // Each poll asks the page again; answers still on their way when the
        // test ends arrive as the page goes, so they write to shared state,
        // not to this frame.
        const auto selected = std::make_shared<QString>();
        const auto readSelection = [&] {
            view->page()->runJavaScript(QStringLiteral("window.getSelection().toString()"),
                                        [selected](const QVariant& value) { *selected = value.toString(); });
        };
        view->setFocus();
        const auto selectAll = CommandContexts::handler(CommandID::selectAll, view);
        const auto copy = CommandContexts::handler(CommandID::copy, view);
        ASSERT_TRUE(selectAll && copy) << where;
        selectAll();
        EXPECT_TRUE(test::waitFor([&] {
            readSelection();
            return selected->contains("page words");
        }, 30000)) << where;
        QApplication::clipboard()->clear();
        copy();
        EXPECT_TRUE(test::waitFor([] { return QApplication::clipboard()->text().contains("page words"); }, 30000))
            << where;
    }
}
