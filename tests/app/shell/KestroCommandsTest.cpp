#include "app/AnsweringWorkspace.h"
#include "app/shell/KestroCommands.h"
#include "app/shell/ShellViews.h"
#include "browser/BrowserTab.h"
#include "browser/views/BrowserScreen.h"
#include "chat/views/ChatComposerTextView.h"
#include "console/ConsolePane.h"
#include "console/PaneChat.h"
#include "console/PaneSnapshot.h"
#include "console/PaneTerminal.h"
#include "console/QuietPanes.h"
#include "console/TerminalGroup.h"
#include "console/TerminalPanel.h"
#include "files/EditorDocument.h"
#include "files/views/CodeEditor.h"
#include "files/views/KestroTextView.h"
#include "kit/Zoom.h"
#include "projects/views/FolderOverview.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"
#include "vt/Terminal.h"
#include "vt/TerminalWidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QUuid>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestro;
using kestro::test::QuietTerminal;

namespace {


struct Menus {
    test::AnsweringWorkspace p;
    QStringList revealed;
    int homes = 0, quits = 0;
    std::unique_ptr<Workspace> w;
    std::unique_ptr<KestroCommands> menus;

    explicit Menus(bool spaceApp) {
        Workspace::Environment env = p.environment(spaceApp);
        env.consoleServices = [] {
            ConsoleServices s;
            s.reduceMotion = [] { return true; };
            s.makeTerminal = [](PaneKind kind, const QString& directory, const QString&, const PaneSnapshot*) {
                return std::make_shared<QuietTerminal>(kind, directory);
            };
            s.makeChat = [](const QString& folder, const std::optional<ClaudeSessionID>& session) {
                return std::make_shared<test::QuietChat>(folder, session);
            };
            return s;
        };
        w = std::make_unique<Workspace>(spaceApp, env);
        KestroCommands::Services services;
        services.isFolderApp = spaceApp;
        services.zoom = &Zoom::shared();
        services.openHome = [this] { ++homes; };
        services.reveal = [this](const QString& path) { revealed << path; };
        services.quit = [this] { ++quits; };
        menus = std::make_unique<KestroCommands>(*w, services);
    }

    QAction* item(const QString& title) const { return menus->item(title); }
    bool enabled(const QString& title) const {
        QAction* a = item(title);
        EXPECT_TRUE(a) << title.toStdString();
        return a && a->isEnabled();
    }
};

struct Row {
    const char* title; // as it reads in the state of the first column that shows it
    const char* keys;
    // Enabled: host without folder; space app with document, split and chat
    // pane; space app with a browser tab and an empty console (no editor has
    // the keyboard in any). -1: absent.
    int host, document, browser;
};

// Every item of the menu bar in menu order.
const Row kRows[] = {
    {"About Kestro", "", 1, 1, 1},
    {"Claude Notification Hooks", "", 1, 1, 1},
    {"Quit Kestro", "Ctrl+Shift+Q", 1, 1, 1},
    {"New", "Ctrl+Shift+N", 1, 1, 1},
    {"New File…", "", 0, 1, 1},
    {"New Browser Tab", "Ctrl+Shift+T", 1, 1, 1},
    {"New Folder…", "Ctrl+Alt+Shift+N", 0, 1, 1},
    {"Open…", "Ctrl+Shift+O", 1, 1, 1},
    {"All Projects", "Ctrl+Alt+Shift+O", -1, 1, 1},
    {"Open Recent", "", 1, 1, 1},
    {"Close", "Ctrl+Shift+W", 1, 1, 1},
    {"Close Folder", "Ctrl+Alt+Shift+W", 0, 1, 1},
    {"Save", "Ctrl+Alt+Shift+S", 0, 1, 0},
    {"Save All", "Ctrl+Alt+Shift+A", 0, 1, 1},
    {"Save Automatically", "", 1, 1, 1},
    {"Undo", "Ctrl+Z", 1, 1, 1},
    {"Redo", "Ctrl+Shift+Z", 1, 1, 1},
    {"Cut", "Ctrl+X", 1, 1, 1},
    {"Copy", "Ctrl+Shift+C", 1, 1, 1},
    {"Paste", "Ctrl+Shift+V", 1, 1, 1},
    {"Select All", "Ctrl+Shift+A", 1, 1, 1},
    {"Find…", "Ctrl+F", 0, 0, 0},
    {"Find Next", "Ctrl+G", 0, 0, 0},
    {"Find Previous", "Ctrl+Shift+G", 0, 0, 0},
    {"Hide Sidebar", "Ctrl+Shift+S", 0, 1, 1},
    {"Show Terminal", "Ctrl+Shift+J", 0, 1, 1},
    {"Full-Height Terminal", "Ctrl+Shift+K", 0, 1, 1},
    {"Split View", "Ctrl+Alt+Shift+\\", 0, 1, 1},
    {"Edit Space…", "Ctrl+Alt+,", 0, 1, 1},
    {"Show Hidden Files", "Ctrl+Shift+.", 1, 1, 1},
    {"Zoom In", "Ctrl+=", 0, 1, 1},
    {"Zoom Out", "Ctrl+-", 0, 1, 1},
    {"Actual Size", "Ctrl+0", 0, 1, 1},
    {"Show Terminal", "", 0, 1, 1},
    {"New Claude Beside", "Ctrl+Shift+\\", 0, 1, 1},
    {"New Claude Chat", "Ctrl+Alt+Shift+J", 0, 1, 1},
    {"New Shell Beside", "Ctrl+Shift+]", 0, 1, 1},
    {"New Terminal Tab", "", 0, 1, 1},
    {"Show as Chat", "", 0, 1, 0},
    {"Style Pane…", "", 0, 1, 0},
    {"Kill Terminal", "", 0, 1, 0},
    {"Next Tab", "Ctrl+Tab", 1, 1, 1},
    {"Previous Tab", "Ctrl+Shift+Tab", 1, 1, 1},
    {"Next Editor Tab", "Ctrl+Shift+PgDown", 1, 1, 1},
    {"Previous Editor Tab", "Ctrl+Shift+PgUp", 1, 1, 1},
    {"Open Location…", "Ctrl+Shift+L", 0, 0, 1},
    {"Reload Page", "Ctrl+Shift+R", 0, 0, 1},
    {"Reveal in File Manager", "Ctrl+Alt+Shift+R", 0, 1, 0},
    {"Minimize", "Ctrl+Shift+M", 1, 1, 1},
    {"Zoom", "", 1, 1, 1},
};

// The items of a state as "title keys enabled", with titles as they read.
QStringList walk(const KestroCommands& menus) {
    QStringList out;
    for (QAction* a : menus.items())
        if (!menus.openRecentMenu()->actions().contains(a))
            out << QString(a->text()).remove(u'&') + " [" + a->shortcut().toString() + "] " + (a->isEnabled() ? "on" : "off");
    return out;
}

QStringList expected(int Row::*column, const std::function<QString(const QString&)>& retitle = {}) {
    QStringList out;
    for (const Row& r : kRows) {
        if (r.*column < 0)
            continue;
        const QString title = retitle ? retitle(QString::fromUtf8(r.title)) : QString::fromUtf8(r.title);
        out << title + " [" + r.keys + "] " + (r.*column ? "on" : "off");
    }
    return out;
}

} // namespace

TEST(KestroCommands, TheHostWithoutAFolder) {
    Menus m(false);
    ASSERT_FALSE(m.w->root());
    QStringList titles;
    for (QMenu* menu : m.menus->menus())
        titles << menu->title().remove(u'&');
    EXPECT_EQ(titles, QStringList({"Kestro", "File", "Edit", "View", "Terminal", "Go", "Window"}));
    EXPECT_EQ(walk(*m.menus), expected(&Row::host));

    // Nothing that needs a folder acts through its key or a stray trigger.
    m.item("New Claude Beside")->trigger();
    EXPECT_TRUE(m.w->terminal().groups().isEmpty());
    EXPECT_TRUE(m.item("Open Recent")->menu()->actions().isEmpty());
}

TEST(KestroCommands, ASpaceAppWithDocumentSplitAndFocusedChat) {
    Menus m(true);
    const QString a = m.p.file("a.txt"), b = m.p.file("b.txt");
    m.w->openFile(a);
    m.w->openFile(b);
    m.w->openTabs().activate(m.w->openTabs().tabs().first());
    m.w->openTabs().toggleSplit();
    ASSERT_TRUE(m.w->openTabs().splitTabID());
    m.w->terminal().addPane(PaneKind::chat);
    ASSERT_TRUE(m.w->terminal().isVisible());
    ASSERT_EQ(m.w->terminal().activeGroup()->focusedPane()->kind(), PaneKind::chat);

    EXPECT_EQ(walk(*m.menus), expected(&Row::document, [](const QString& t) {
        static const QHash<QString, QString> now = {{"Show Terminal", "Hide Terminal"},
                                                    {"Split View", "Close Split View"},
                                                    {"Show as Chat", "Show as Terminal"}};
        return now.value(t, t);
    }));

    // Ctrl+S hides the sidebar and saves nothing; Save and Reveal take the
    // active (left) tab even with the split focused.
    m.item("Hide Sidebar")->trigger();
    EXPECT_FALSE(m.w->isSidebarVisible());
    EXPECT_TRUE(m.item("Show Sidebar"));
    m.item("Reveal in File Manager")->trigger();
    EXPECT_EQ(m.revealed, QStringList({a}));

    // A pane that is swapping its form cannot be switched again.
    const auto pane = m.w->terminal().activeGroup()->focusedPane();
    pane->setSwapping(true);
    EXPECT_FALSE(m.enabled("Show as Terminal"));
    pane->setSwapping(false);
    m.item("Style Pane…")->trigger();
    EXPECT_TRUE(pane->isEditingStyle());

    // A shell beside it: the form switch is off for a shell, on for Claude.
    m.item("New Shell Beside")->trigger();
    EXPECT_EQ(m.w->terminal().activeGroup()->panes().size(), 2);
    EXPECT_FALSE(m.enabled("Show as Chat"));
    m.item("New Claude Beside")->trigger();
    EXPECT_TRUE(m.enabled("Show as Chat"));

    // Ctrl+Tab in the console switches its tabs: with one tab it does not
    // move between that tab's panes.
    m.p.area = FocusArea::Area::console;
    const auto claude = m.w->terminal().activeGroup()->focusedPane();
    m.item("Next Tab")->trigger();
    m.item("Previous Tab")->trigger();
    EXPECT_EQ(m.w->terminal().activeGroup()->focusedPane(), claude);
    m.w->terminal().newTab();
    const auto tab = m.w->terminal().activeGroupID();
    m.item("Next Tab")->trigger();
    EXPECT_NE(m.w->terminal().activeGroupID(), tab);
    m.p.area = std::nullopt;

    // The console hidden: the style editor has no place to open.
    m.item("Hide Terminal")->trigger();
    EXPECT_FALSE(m.w->terminal().isVisible());
    EXPECT_FALSE(m.enabled("Style Pane…"));
    EXPECT_TRUE(m.enabled("Kill Terminal"));

    // "All Projects" brings the host forward.
    m.item("All Projects")->trigger();
    EXPECT_EQ(m.homes, 1);
    m.item("Quit Kestro")->trigger();
    EXPECT_EQ(m.quits, 1);
}

// The zoom items act on the area that has the keyboard, and only on it.
TEST(KestroCommands, ZoomItemsChangeTheFocusedAreaOnly) {
    Menus m(true);
    m.w->openFile(m.p.file("a.txt"));
    m.p.area = FocusArea::Area::sidebar;
    Zoom& zoom = Zoom::shared();
    using A = Zoom::Area;
    zoom.reset(A::files);
    const double editor = zoom.level(A::editor);

    m.item("Zoom In")->trigger();
    EXPECT_GT(zoom.level(A::files), 1.0);
    m.item("Zoom Out")->trigger();
    EXPECT_DOUBLE_EQ(zoom.level(A::files), 1.0);
    m.item("Zoom Out")->trigger();
    EXPECT_LT(zoom.level(A::files), 1.0);
    m.item("Actual Size")->trigger();
    EXPECT_DOUBLE_EQ(zoom.level(A::files), 1.0);
    EXPECT_DOUBLE_EQ(zoom.level(A::editor), editor);
}

TEST(KestroCommands, ASpaceAppWithABrowserTabAndAnEmptyConsole) {
    Menus m(true);
    m.p.file("a.txt");
    m.w->openFile(m.p.folder + "/a.txt");
    BrowserTab* browser = m.w->openTabs().openBrowserTab();
    ASSERT_EQ(m.w->visibleBrowser(), browser);
    EXPECT_EQ(walk(*m.menus), expected(&Row::browser));

    const qint64 before = browser->addressFocusRequest();
    m.item("Open Location…")->trigger();
    EXPECT_EQ(browser->addressFocusRequest(), before + 1);

    // Close with the focus outside the console closes the tab.
    m.item("Close")->trigger();
    EXPECT_FALSE(m.w->visibleBrowser());
    EXPECT_FALSE(m.enabled("Open Location…"));
    EXPECT_TRUE(m.enabled("Save"));
}

// A new window's empty detail area leads to the console through the menus'
// own items, whose keys it shows; the menus come after the area shows.
TEST(KestroCommands, TheEmptyDetailAreaOffersAChatAndATerminalAsTheMenusDo) {
    QMainWindow window;
    Menus m(true);
    ASSERT_TRUE(m.w->root());
    auto* overview = qobject_cast<FolderOverview*>(liveFolderOverview(*m.w, &window));
    ASSERT_TRUE(overview);
    window.setCentralWidget(overview);
    window.resize(700, 500);
    window.show();
    ASSERT_TRUE(test::waitExposed(&window));
    const struct {
        const char* title;
        const char* item;
        const char* keys;
        PaneKind kind;
    } offers[] = {{"New Claude Chat", "New Claude Chat", "Ctrl+Alt+Shift+J", PaneKind::chat},
                  {"New Terminal", "New Shell Beside", "Ctrl+Shift+]", PaneKind::shell}};
    for (const auto& offer : offers)
        ASSERT_TRUE(overview->commandButton(offer.title) && overview->commandButton(offer.title)->isHidden())
            << "no button before its action exists: " << offer.title;
    m.menus->attach(&window);

    EXPECT_TRUE(overview->actionButton()->isVisible());
    EXPECT_EQ(overview->actionButton()->text(), "New File…");
    int panes = 0;
    for (const auto& offer : offers) {
        SCOPED_TRACE(offer.title);
        QPushButton* button = overview->commandButton(offer.title);
        QAction* item = m.item(offer.item);
        ASSERT_TRUE(item);
        ASSERT_TRUE(button->isVisible());
        EXPECT_EQ(button->text(), offer.title);
        EXPECT_EQ(button->accessibleName(), offer.title);
        EXPECT_EQ(item->shortcut().toString(), offer.keys) << "the shown keys are the item's own";
        EXPECT_EQ(overview->keysLine(offer.title)->text(), item->shortcut().toString(QKeySequence::NativeText));
        EXPECT_TRUE(overview->keysLine(offer.title)->isVisible());
        EXPECT_EQ(button->geometry().top(), overview->actionButton()->geometry().top()) << "beside New File…";

        QSignalSpy triggered(item, &QAction::triggered);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(triggered.count(), 1);
        ASSERT_TRUE(m.w->terminal().activeGroup());
        EXPECT_EQ(m.w->terminal().activeGroup()->panes().size(), ++panes);
        EXPECT_EQ(m.w->terminal().activeGroup()->focusedPane()->kind(), offer.kind);
        EXPECT_TRUE(m.w->terminal().isVisible());

        // Off with the item: no click gets through.
        item->setEnabled(false);
        EXPECT_FALSE(button->isEnabled());
        button->click();
        EXPECT_EQ(triggered.count(), 1);
        item->setEnabled(true);
        EXPECT_TRUE(button->isEnabled());
    }
}

TEST(KestroCommands, OpenRecentShowsNamesAsTheyAreAndClears) {
    Menus m(false);
    QDir().mkpath(m.p.home.file("R&D"));
    m.w->rememberRecent(m.p.home.file("R&D"));
    m.w->rememberRecent(m.p.folder);
    QMenu* recent = m.menus->openRecentMenu();
    QStringList texts;
    for (QAction* a : recent->actions())
        texts << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(texts, QStringList({"proj", "R&&D", "-", "Clear Menu"}));
    recent->actions().at(1)->trigger();
    EXPECT_EQ(m.p.launches.value(0), m.p.home.file("R&D") + " | ");
    recent->actions().last()->trigger();
    EXPECT_TRUE(recent->actions().isEmpty());
    EXPECT_TRUE(m.w->recentFolders().isEmpty());
}

// The key a keyboard reports for a chord: a shifted symbol comes as itself
// ("Ctrl+Shift+]" as Ctrl+Shift+"}").
std::pair<int, Qt::KeyboardModifiers> typed(const QKeySequence& chord) {
    const auto mods = chord[0].keyboardModifiers();
    int key = chord[0].key();
    if (mods & Qt::ShiftModifier) {
        static const QHash<int, int> shifted{{Qt::Key_BracketRight, Qt::Key_BraceRight},
                                             {Qt::Key_BracketLeft, Qt::Key_BraceLeft},
                                             {Qt::Key_Backslash, Qt::Key_Bar},
                                             {Qt::Key_Period, Qt::Key_Greater},
                                             {Qt::Key_Tab, Qt::Key_Backtab}};
        key = shifted.value(key, key);
    }
    return {key, mods};
}

namespace {

// Focuses `focus` and types there every chord an item of `menus` shows,
// with each item counting its runs in `runs`. Each runs its item once, but
// for the text items, which have nothing to act on in a terminal (there
// they are off and show chords the shell does not keep), and the text
// items' chords a text field answers itself. No two items show one chord
// there. Returns how many chords were typed.
int typeEveryShownChord(KestroCommands& menus, QWidget* focus, QHash<QAction*, int>& runs) {
    const QStringList textOnly{"Undo", "Redo", "Cut", "Find…", "Find Next", "Find Previous"};
    const QStringList textOwns{"Undo", "Redo", "Cut"};
    focus->setFocus();
    EXPECT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == focus; }));
    const bool inTerminal = qobject_cast<TerminalWidget*>(focus) != nullptr;
    // Items for the editor only: off elsewhere, their chords the focused widget's.
    const QStringList editorOnly{"Find…", "Find Next", "Find Previous"};
    const bool inEditor = qobject_cast<KestroTextView*>(focus) != nullptr;
    QHash<QKeySequence, QString> shown;
    int chords = 0;
    for (QAction* a : menus.items()) {
        if (a->shortcut().isEmpty())
            continue;
        const QString title = QString(a->text()).remove(u'&');
        const std::string where =
            title.toStdString() + " " + a->shortcut().toString().toStdString() + " in " + focus->metaObject()->className();
        EXPECT_FALSE(shown.contains(a->shortcut())) << where << " is shown by " << shown.value(a->shortcut()).toStdString();
        shown.insert(a->shortcut(), title);
        runs[a] = 0;
        const auto [key, mods] = typed(a->shortcut());
        QTest::keyClick(focus, Qt::Key(key), mods);
        ++chords;
        if (inTerminal && textOnly.contains(title)) {
            EXPECT_FALSE(a->isEnabled()) << where;
            EXPECT_TRUE(a->shortcut()[0].keyboardModifiers() & Qt::ShiftModifier) << where;
            EXPECT_EQ(runs[a], 0) << where;
        } else if (!inTerminal && textOwns.contains(title)) {
            EXPECT_EQ(runs[a], 0) << where;
        } else if (!inEditor && editorOnly.contains(title)) {
            EXPECT_FALSE(a->isEnabled()) << where;
            EXPECT_EQ(runs[a], 0) << where;
        } else {
            EXPECT_EQ(runs[a], 1) << where;
        }
    }
    return chords;
}

// Counts the items' runs without their effects (closing, quitting, minimising).
// The text items keep the state the keyboard's place gives them.
void countRuns(KestroCommands& menus, QHash<QAction*, int>& runs) {
    QSet<QAction*> text;
    for (const CommandSpec& row : CommandTable::rows())
        if (row.reach == CommandSpec::Reach::text)
            text.insert(menus.action(row.id));
    for (QAction* a : menus.items()) {
        a->disconnect(&menus);
        if (!text.contains(a))
            a->setEnabled(true);
        QObject::connect(a, &QAction::triggered, [&runs, a] { ++runs[a]; });
    }
}

// Shows the window with the menus attached, and starts in `shell` a
// program that shows every byte it gets as text (^W for Ctrl+W).
testing::AssertionResult showWithShell(QMainWindow& window, Menus& m, Terminal& shell) {
    m.menus->attach(&window);
    window.show();
    window.activateWindow();
    if (!test::waitActive(&window))
        return testing::AssertionFailure() << "the window never became active";
    if (!shell.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), QStringLiteral("stty raw -echo; echo ready; exec cat -v")},
                     {QStringLiteral("PATH=/usr/bin:/bin")}, QString(), QString())
             .ok())
        return testing::AssertionFailure() << "the shell did not start";
    if (!test::waitFor([&] { return shell.normalBufferText().contains("ready"); }, 20000))
        return testing::AssertionFailure() << "the shell never got ready";
    return testing::AssertionSuccess();
}

} // namespace

// Every chord a menu shows, typed with the focus in a terminal, in the
// editor and in a chat composer, runs its item (typeEveryShownChord), and
// nothing reaches the shell.
TEST(KestroCommands, EveryShownChordWorksWhereTheKeyboardIs) {
    QMainWindow window;
    Menus m(true);
    EditorDocument document(m.p.file("e.txt", "one two\n"));
    auto* central = new QWidget;
    auto* editor = new CodeEditor(document, central);
    editor->resize(300, 150);
    auto* composer = new ChatComposerTextView(QUuid::createUuid(), central);
    composer->setGeometry(0, 160, 300, 60);
    Terminal shell;
    auto* terminal = new TerminalWidget(&shell, central);
    terminal->setGeometry(0, 230, 400, 200);
    window.setCentralWidget(central);
    window.resize(500, 500);
    ASSERT_TRUE(showWithShell(window, m, shell));

    QHash<QAction*, int> runs;
    countRuns(*m.menus, runs);
    QByteArray shellExpects;
    int chords = 0;
    for (QWidget* focus : std::initializer_list<QWidget*>{terminal, editor->textView(), composer})
        chords += typeEveryShownChord(*m.menus, focus, runs);
    EXPECT_GT(chords, 3 * 30);

    // In the terminal the text items read as chords the shell leaves alone,
    // and read their own chords again elsewhere.
    terminal->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == terminal; }));
    // Undo and Find Next show none there: their Ctrl+Shift forms are Redo's
    // and Find Previous's own, which keep them from the shell.
    QStringList shownInTerminal;
    for (const char* title : {"Undo", "Redo", "Cut", "Find…", "Find Next", "Find Previous"})
        shownInTerminal << m.item(title)->shortcut().toString();
    EXPECT_EQ(shownInTerminal, QStringList({"", "Ctrl+Shift+Z", "Ctrl+Shift+X", "Ctrl+Shift+F", "", "Ctrl+Shift+G"}));
    QTest::keyClick(terminal, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(terminal, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(terminal, Qt::Key_Z, Qt::ControlModifier);
    shellExpects += "^Z";
    editor->textView()->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return m.item("Undo")->shortcut().toString() == "Ctrl+Z"; }));
    EXPECT_TRUE(m.item("Undo")->isEnabled());

    // The Ctrl chord stays a second binding outside terminals; in one it is the shell's.
    QAction* close = m.item("Close");
    runs[close] = 0;
    QTest::keyClick(editor->textView(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(runs[close], 1);
    terminal->setFocus();
    QTest::keyClick(terminal, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(runs[close], 1);
    shellExpects += "^W";
    // So does Ctrl+Page Down, which pages in editors run in the terminal.
    QAction* nextEditorTab = m.item("Next Editor Tab");
    runs[nextEditorTab] = 0;
    QTest::keyClick(editor->textView(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(runs[nextEditorTab], 1);
    terminal->setFocus();
    QTest::keyClick(terminal, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(runs[nextEditorTab], 1);
    shellExpects += "^[[6;5~";

    // A disabled item's chord does nothing in a terminal either.
    m.item("Hide Sidebar")->setEnabled(false);
    QTest::keyClick(terminal, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);

    QTest::keyClick(terminal, Qt::Key_Q, Qt::NoModifier, 0);
    ASSERT_TRUE(test::waitFor([&] { return shell.normalBufferText().contains("q"); }, 20000));
    EXPECT_EQ(shell.normalBufferText().simplified(), "ready " + shellExpects + "q");
    delete central; // the editor goes before its document
}

// A chord a menu shows whose key another layout moves is found where a US
// keyboard has that key: on a German one ] and \ need AltGr, and the keys
// a US keyboard has them on type "+" and "#" ("*" and "'" with Shift). What
// a terminal keeps stays the shell's, and AltGr alone does not make Ctrl
// chords the terminal's to give away.
TEST(KestroCommands, ShownChordsAreFoundByTheKeysUSPlace) {
    QMainWindow window;
    Menus m(true);
    auto* central = new QWidget;
    auto* field = new QLineEdit(central);
    Terminal shell;
    auto* terminal = new TerminalWidget(&shell, central);
    terminal->setGeometry(0, 40, 400, 200);
    window.setCentralWidget(central);
    window.resize(500, 300);
    ASSERT_TRUE(showWithShell(window, m, shell));
    QHash<QAction*, int> runs;
    countRuns(*m.menus, runs);
    // As Linux reports a key: its xkb key code with what it types there.
    auto press = [](QWidget* focus, int key, Qt::KeyboardModifiers mods, quint32 code, const QString& text) {
        QKeyEvent override(QEvent::ShortcutOverride, key, mods, code, 0, 0, text);
        override.ignore();
        QApplication::sendEvent(focus, &override);
        QKeyEvent down(QEvent::KeyPress, key, mods, code, 0, 0, text);
        QApplication::sendEvent(focus, &down);
    };
    const auto ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const quint32 rightBracketKey = 35, backslashKey = 51, nineKey = 18;
    QAction* shellBeside = m.item("New Shell Beside");
    QAction* claudeBeside = m.item("New Claude Beside");
    QAction* split = m.item("Split View");
    for (QWidget* focus : std::initializer_list<QWidget*>{terminal, field}) {
        focus->setFocus();
        ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == focus; }));
        runs.clear();
        press(focus, Qt::Key_Asterisk, ctrlShift, rightBracketKey, QStringLiteral("*"));
        press(focus, Qt::Key_Apostrophe, ctrlShift, backslashKey, QStringLiteral("'"));
        press(focus, Qt::Key_Apostrophe, ctrlShift | Qt::AltModifier, backslashKey, QStringLiteral("'"));
        // A US keyboard's own chord, as before.
        press(focus, Qt::Key_BraceRight, ctrlShift, rightBracketKey, QStringLiteral("}"));
        const char* where = focus->metaObject()->className();
        EXPECT_EQ(runs.value(shellBeside), 2) << where;
        EXPECT_EQ(runs.value(claudeBeside), 1) << where;
        EXPECT_EQ(runs.value(split), 1) << where;
    }
    // In the terminal: Ctrl+AltGr+9 is Ctrl+], and Ctrl with the "+" key
    // is Ctrl+] by its place; both are the shell's and run nothing.
    terminal->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == terminal; }));
    runs.clear();
    press(terminal, Qt::Key_BracketRight, Qt::ControlModifier | Qt::GroupSwitchModifier, nineKey, QStringLiteral("\x1d"));
    press(terminal, Qt::Key_Plus, Qt::ControlModifier, rightBracketKey, QStringLiteral("+"));
    press(terminal, Qt::Key_Q, Qt::NoModifier, 24, QStringLiteral("q"));
    ASSERT_TRUE(test::waitFor([&] { return shell.normalBufferText().contains("q"); }, 20000));
    EXPECT_EQ(shell.normalBufferText().simplified(), "ready ^]+q");
    EXPECT_EQ(runs.value(shellBeside), 0);
    delete central;
}

// So does every chord the host's menus show, typed in one of its fields.
TEST(KestroCommands, EveryShownChordWorksInTheHost) {
    QMainWindow window;
    Menus m(false);
    auto* field = new QLineEdit;
    window.setCentralWidget(field);
    m.menus->attach(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(test::waitActive(&window));
    QHash<QAction*, int> runs;
    countRuns(*m.menus, runs);
    EXPECT_GT(typeEveryShownChord(*m.menus, field, runs), 30);
}

// A web page answers many chords itself (a field's edit keys, and more),
// so the web engine may keep a key from Qt's shortcuts: every chord a menu
// shows still runs its item there, once, and the page never sees it;
// disabled items leave their chords to the page.
TEST(KestroCommands, EveryShownChordRunsItsItemInAWebPage) {
    QMainWindow window;
    Menus m(true);
    // The page keeps every key it gets in its title; a field has the focus.
    const QString page = m.p.file("keys.html", R"(<title>keys:</title><input id="f" autofocus><p>text</p><script>
        const keys = [];
        addEventListener("keydown", e => {
            if (["Control", "Shift", "Alt", "Meta"].includes(e.key)) return;
            keys.push((e.ctrlKey ? "C-" : "") + (e.shiftKey ? "S-" : "") + (e.altKey ? "A-" : "") + e.key);
            document.title = "keys:" + keys.join(" ");
        });
        </script>)");
    const auto tab = BrowserTab::make(QUrl::fromLocalFile(page));
    auto* screen = new BrowserScreen(*tab);
    window.setCentralWidget(screen);
    window.resize(700, 500);
    m.menus->attach(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(test::waitActive(&window));
    ASSERT_TRUE(test::waitFor([&] { return tab->title() == "keys:" && !tab->isLoading(); }, 30000));

    QHash<QAction*, int> runs;
    for (QAction* a : m.menus->items()) {
        a->disconnect(m.menus.get());
        QObject::connect(a, &QAction::triggered, [&runs, a] { ++runs[a]; });
    }
    // What the page logged, up to the "q" typed as an end mark.
    const auto pageGets = [&](const QString& keys) {
        return test::waitFor([&] { return tab->title().toLower() == "keys:" + keys.toLower(); }, 20000);
    };

    QString pageExpects;
    for (const bool inField : {true, false}) {
        screen->webView()->setFocus();
        ASSERT_TRUE(test::waitFor([&] { return screen->webView()->isAncestorOf(QApplication::focusWidget()); }));
        if (!inField) {
            bool blurred = false;
            tab->webView()->runJavaScript("document.activeElement.blur()", 0, [&](const QVariant&) { blurred = true; });
            ASSERT_TRUE(test::waitFor([&] { return blurred; }, 20000));
        }
        QWidget* focus = QApplication::focusWidget();
        for (QAction* a : m.menus->items()) {
            if (a->shortcut().isEmpty())
                continue;
            const std::string where = QString(a->text()).remove(u'&').toStdString() + " " +
                                      a->shortcut().toString().toStdString() + (inField ? " in a field" : " in the page");
            runs[a] = 0;
            const auto [key, mods] = typed(a->shortcut());
            QTest::keyClick(focus, Qt::Key(key), mods);
            EXPECT_EQ(runs[a], a->isEnabled() ? 1 : 0) << where;
            if (!a->isEnabled())
                pageExpects += QString(mods & Qt::ControlModifier ? "C-" : "") + (mods & Qt::ShiftModifier ? "S-" : "") +
                               (mods & Qt::AltModifier ? "A-" : "") + QKeySequence(key).toString() + " ";
        }
        QTest::keyClick(focus, Qt::Key_Q);
        pageExpects += "q ";
        EXPECT_TRUE(pageGets(pageExpects.trimmed())) << tab->title().toStdString() << " but " << pageExpects.toStdString();
    }
}

// A project restored with its terminal focused has the keys there before
// its menus are made: they read as the terminal's from the start.
TEST(KestroCommands, MenusMadeWhileATerminalHasTheKeysReadAsItsOwn) {
    QMainWindow window;
    auto* terminal = new TerminalWidget(&window);
    window.setCentralWidget(terminal);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(test::waitActive(&window));
    terminal->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == terminal; }));

    Menus m(true);
    m.menus->attach(&window);
    EXPECT_EQ(m.item("Find…")->shortcut().toString(), "Ctrl+Shift+F");
    EXPECT_FALSE(m.enabled("Undo"));
    EXPECT_FALSE(m.enabled("Find…"));
}

TEST(KestroCommands, AltAloneShowsTheBarAndEscapeHidesIt) {
    QMainWindow window;
    Menus m(true);
    auto* field = new QLineEdit;
    window.setCentralWidget(field);
    m.menus->setNativeMenuBar(false);
    m.menus->attach(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(test::waitActive(&window));
    field->setFocus();

    // Alt with another key is no menu request.
    QTest::keyPress(field, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyClick(field, Qt::Key_X, Qt::AltModifier);
    QTest::keyRelease(field, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_FALSE(m.menus->isShowing());

    QTest::keyPress(field, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(field, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_TRUE(m.menus->isShowing());
    EXPECT_EQ(m.menus->geometry().top(), 0);
    QTest::keyClick(m.menus.get(), Qt::Key_Escape);
    EXPECT_TRUE(test::waitFor([&] { return !m.menus->isShowing(); }));

    QTest::keyClick(field, Qt::Key_F10);
    EXPECT_TRUE(m.menus->isShowing());
}

// The bar shown with the keys in it goes with the menus: the keyboard it
// lets go of is not followed into the menus' parts already gone.
TEST(KestroCommands, MenusGoingWhileTheBarHasTheKeys) {
    QMainWindow window;
    auto m = std::make_unique<Menus>(true);
    EditorDocument document(m->p.file("e.txt", "text\n"));
    auto* editor = new CodeEditor(document);
    window.setCentralWidget(editor);
    m->menus->setNativeMenuBar(false);
    m->menus->attach(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(test::waitActive(&window));
    editor->textView()->setFocus();
    ASSERT_TRUE(m->item("Find…")->isEnabled()) << "the menus follow the editor";

    QTest::keyClick(editor->textView(), Qt::Key_F10);
    ASSERT_TRUE(m->menus->isShowing());
    ASSERT_TRUE(m->menus->hasFocus() || m->menus->isAncestorOf(QApplication::focusWidget()));
    m->menus.reset();
    EXPECT_TRUE(window.isVisible());
}

// Without a global bar a button in the window's corner opens the menus,
// and a menu's Alt+letter opens it outside terminals without typing it.
TEST(KestroCommands, AMenuButtonAndAltLettersOpenTheMenus) {
    QMainWindow window;
    Menus m(true);
    auto* central = new QWidget;
    auto* field = new QLineEdit(central);
    auto* terminal = new TerminalWidget(central);
    terminal->move(0, 60);
    window.setCentralWidget(central);
    window.resize(800, 500);
    m.menus->setNativeMenuBar(false);
    m.menus->attach(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(test::waitActive(&window));

    QAbstractButton* button = m.menus->menuButton();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->geometry().right(), 800 - 14 - 1);
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Main Menu"));
    QStringList titles;
    for (QAction* a : m.menus->mainMenu()->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{"&Kestro", "&File", "&Edit", "&View", "&Terminal", "&Go", "&Window"}));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(test::waitFor([&] { return m.menus->mainMenu()->isVisible(); }));
    m.menus->mainMenu()->hide();
    window.resize(640, 500);
    EXPECT_EQ(button->geometry().right(), 640 - 14 - 1);

    field->setFocus();
    QTest::keyClick(field, Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(m.menus->isShowing());
    EXPECT_EQ(m.menus->activeAction(), m.menus->menus().at(1)->menuAction());
    EXPECT_TRUE(field->text().isEmpty());
    m.menus->menus().at(1)->hide();
    QTest::keyClick(m.menus.get(), Qt::Key_Escape);
    EXPECT_TRUE(test::waitFor([&] { return !m.menus->isShowing(); }));

    // In a terminal Alt+F is the shell's (Meta): no menu.
    terminal->setFocus();
    QTest::keyClick(terminal, Qt::Key_F, Qt::AltModifier);
    EXPECT_FALSE(m.menus->isShowing());
}

// The Edit items act on the focused widget: the editor's find bar, a text
// view's undo; none of the find keys acts on a terminal, and the editor
// keeps its own text keys.
TEST(KestroCommands, EditItemsAndKeysActOnTheFocusedEditor) {
    QMainWindow window;
    Menus m(true);
    EditorDocument document(m.p.file("e.txt", "one two one\n"));
    auto* central = new QWidget;
    auto* editor = new CodeEditor(document, central);
    editor->resize(400, 200);
    auto* terminal = new TerminalWidget(central);
    terminal->move(0, 220);
    window.setCentralWidget(central);
    window.resize(500, 500);
    m.menus->attach(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(test::waitActive(&window));

    editor->textView()->setFocus();
    m.item("Find…")->trigger();
    EXPECT_TRUE(editor->isFindVisible());
    editor->hideFind();

    editor->textView()->setFocus();
    editor->textView()->insertPlainText("X");
    ASSERT_TRUE(editor->textView()->toPlainText().startsWith("X"));
    m.item("Undo")->trigger();
    EXPECT_FALSE(editor->textView()->toPlainText().startsWith("X"));

    terminal->setFocus();
    m.item("Find…")->trigger();
    EXPECT_FALSE(editor->isFindVisible());

    // The find keys typed in the editor reach the items (the editor has no
    // keys of its own that would make them ambiguous).
    KestroTextView* text = editor->textView();
    text->setFocus();

    QTest::keyClick(text, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(editor->isFindVisible());
    QWidget* field = QApplication::focusWidget();
    ASSERT_TRUE(qobject_cast<QLineEdit*>(field));
    QTest::keyClicks(field, "one");
    EXPECT_EQ(editor->matchCount(), 2);

    // From the text view, and from the find field.
    text->setFocus();
    text->moveCursor(QTextCursor::Start);
    QTest::keyClick(text, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(text->textCursor().selectionStart(), 0);
    QTest::keyClick(text, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(text->textCursor().selectionStart(), 8);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(text->textCursor().selectionStart(), 0);

    // The text view's own keys still edit.
    text->setFocus();
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, "Z");
    ASSERT_TRUE(text->toPlainText().endsWith("Z"));
    QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(text->toPlainText().endsWith("Z"));
    delete central; // the editor goes before its document
}
