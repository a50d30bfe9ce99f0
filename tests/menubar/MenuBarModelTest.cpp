#include "MenuBarFixture.h"

#include "menubar/LoginItem.h"
#include "platform/DesktopEntry.h"

#include <QKeyEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <signal.h>

using namespace kestro;
using test::MenuBarProjects;

namespace {

bool press(MenuBarModel& model, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent event(QEvent::KeyPress, key, mods, text);
    return model.handleKey(event);
}

} // namespace

TEST(MenuBarModel, KeyTable) {
    MenuBarProjects p;
    p.agents.putHere(2);
    p.project("alpha", 1);
    p.project("beta", 2);
    p.open();
    MenuBarModel& m = *p.model;
    ASSERT_EQ(p.choiceIds(), QStringList({"w:01", "w:02", "p:alpha", "p:beta"}));

    // Chords of Ctrl, Alt or Meta go to the search field.
    EXPECT_FALSE(press(m, Qt::Key_A, Qt::ControlModifier, "\x01"));
    EXPECT_FALSE(press(m, Qt::Key_Down, Qt::AltModifier));
    EXPECT_FALSE(press(m, Qt::Key_Return, Qt::MetaModifier));
    EXPECT_FALSE(press(m, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier));
    EXPECT_FALSE(m.selection().has_value());
    EXPECT_FALSE(press(m, Qt::Key_X, Qt::NoModifier, "x"));
    EXPECT_TRUE(p.calls.isEmpty());

    // Return without a selection is consumed and does nothing.
    EXPECT_TRUE(press(m, Qt::Key_Return));
    EXPECT_TRUE(p.calls.isEmpty());

    // Shift does not matter to the arrows; no wrapping at either end.
    EXPECT_TRUE(press(m, Qt::Key_Down, Qt::ShiftModifier));
    EXPECT_EQ(m.selection(), 0);
    EXPECT_TRUE(press(m, Qt::Key_Up));
    EXPECT_EQ(m.selection(), 0);
    for (int i = 0; i < 5; ++i)
        press(m, Qt::Key_Down);
    EXPECT_EQ(m.selection(), 3);

    // Keypad Enter on a project closes and then opens it.
    EXPECT_TRUE(press(m, Qt::Key_Enter, Qt::KeypadModifier));
    EXPECT_EQ(p.calls, QStringList({"close", "open " + p.root + "/beta"}));
    p.calls.clear();
    m.setSelection(0);
    EXPECT_TRUE(press(m, Qt::Key_Return));
    EXPECT_EQ(p.calls, QStringList({"close", "reveal " + test::pane(1)}));
    p.calls.clear();

    // Escape clears a query of spaces first, then closes.
    m.setQuery("  ");
    EXPECT_TRUE(press(m, Qt::Key_Escape));
    EXPECT_EQ(m.query(), "");
    EXPECT_TRUE(p.calls.isEmpty());
    EXPECT_TRUE(press(m, Qt::Key_Escape));
    EXPECT_EQ(p.calls, QStringList({"close"}));
    p.calls.clear();

    // Ctrl+Q closes, then quits; Shift does not matter.
    EXPECT_TRUE(press(m, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, "\x11"));
    EXPECT_EQ(p.calls, QStringList({"close", "quit"}));
}

TEST(MenuBarModel, ArrowsWithoutChoicesSelectNothing) {
    MenuBarProjects p;
    p.open();
    EXPECT_TRUE(press(*p.model, Qt::Key_Down));
    EXPECT_TRUE(press(*p.model, Qt::Key_Up));
    EXPECT_FALSE(p.model->selection().has_value());
}

TEST(MenuBarModel, ChoicesWithAndWithoutAQuery) {
    MenuBarProjects p;
    p.agents.put(1, p.root + "/notes", "Which file?");
    p.agents.put(2, p.root + "/tools", "May I run it?");
    for (int i = 0; i < 10; ++i)
        p.project(QStringLiteral("idle%1").arg(i), 10 + i);
    p.project("notes", 50, true, {1, {3000}});
    p.project("tools", 60, true);
    p.project("shown", 70);
    test::WaitingAgents::name(p.root + "/shown", "   "); // a blank space name: the folder's name
    test::WaitingAgents::name(p.root + "/tools", " Tool Box ");
    p.open();

    // Blank: every waiting agent, oldest first; the running projects; then the
    // most recent others up to 8 project rows.
    EXPECT_EQ(p.choiceIds(), QStringList({"w:01", "w:02", "p:notes", "p:tools", "p:idle0", "p:idle1", "p:idle2",
                                          "p:idle3", "p:idle4", "p:idle5"}));
    const QList<MenuBarModel::Choice> all = p.model->choices();
    EXPECT_EQ(all[0].id(), "waiting:" + test::pane(1));
    EXPECT_EQ(all[2].id(), "project:" + p.root + "/notes");
    const MenuBarEntry& notes = *all[2].project();
    EXPECT_TRUE(notes.isRunning);
    EXPECT_EQ(notes.presence, (ProjectPresence{1, {3000}}));
    EXPECT_EQ(notes.lastActivity, test::kNow.addSecs(-50 * 3600));
    EXPECT_EQ(all[3].project()->name, "Tool Box");

    // A query lists no agent, even one of a matching project, and every match.
    p.model->setQuery("box");
    EXPECT_EQ(p.choiceIds(), QStringList({"p:tools"})); // by its space's name
    p.model->setQuery("o"); // after a letter in each: running first, then newer
    EXPECT_EQ(p.choiceIds(), QStringList({"p:notes", "p:tools", "p:shown"}));
    p.model->setQuery("OTE");
    EXPECT_EQ(p.choiceIds(), QStringList({"p:notes"}));
    p.model->setQuery("idle");
    EXPECT_EQ(p.choiceIds().size(), 10);
    p.model->setQuery("shown");
    EXPECT_EQ(p.model->choices().value(0).project()->name, "shown");
    // Tabs and spaces are blank; a line break is not, though it ranks as blank.
    p.model->setQuery(" \t ");
    EXPECT_EQ(p.choiceIds().size(), 10);
    p.model->setQuery("\n");
    EXPECT_EQ(p.choiceIds().first(), "p:notes");
}

TEST(MenuBarModel, PrepareForOpenStartsAfresh) {
    MenuBarProjects p;
    p.open({.loginEntry = p.agents.home.file("autostart/k.desktop")});
    p.model->setQuery("x");
    p.model->setSelection(2);
    QSignalSpy opened(p.model.get(), &MenuBarModel::openCountChanged);
    p.model->prepareForOpen();
    EXPECT_EQ(p.model->query(), "");
    EXPECT_FALSE(p.model->selection().has_value());
    EXPECT_EQ(p.model->openCount(), 1);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(p.model->loginItem(), LoginItemStatus::NotRegistered);
}

TEST(MenuBarModel, RevealClosesFirstAndOpensARunningProject) {
    MenuBarProjects p;
    const QString running = p.project("runs", 1, true);
    const QString stopped = p.project("stopped", 1);
    p.agents.put(1, running, "a");
    p.agents.put(2, stopped, "b");
    p.open();
    const QList<AttentionItem> items = p.agents.tracker->items();
    p.model->reveal(items[0]);
    EXPECT_EQ(p.calls, QStringList({"close", "reveal " + test::pane(1), "open " + running}));
    p.calls.clear();
    p.model->reveal(items[1]); // its reveal starts the project itself
    EXPECT_EQ(p.calls, QStringList({"close", "reveal " + test::pane(2)}));
}

TEST(MenuBarModel, OpenPortGoesToTheRunningAppOrTheBrowser) {
    MenuBarProjects p;
    p.project("runs", 1, true, {0, {5173}});
    p.project("stopped", 1, false, {0, {5173}});
    p.open();
    p.model->setQuery("runs");
    p.model->openPort(5173, *p.model->choices()[0].project());
    EXPECT_EQ(p.calls, QStringList({"close", "launch " + p.root + "/runs http://localhost:5173"}));
    p.calls.clear();
    p.model->setQuery("stopped");
    p.model->openPort(5173, *p.model->choices()[0].project());
    EXPECT_EQ(p.calls, QStringList({"close", "browser http://localhost:5173"}));
}

TEST(MenuBarModel, NewProjectReloadsOnlyWhatWasMade) {
    MenuBarProjects p;
    p.open();
    QSignalSpy reloaded(p.library.get(), &ProjectsLibrary::reloaded);
    p.model->newProject(); // cancelled at the prompt
    EXPECT_EQ(p.calls, QStringList({"close", "activate", "create in " + p.root}));
    test::waitFor([] { return false; }, 300);
    EXPECT_EQ(reloaded.size(), 0);

    p.calls.clear();
    p.created = p.project("fresh", 0);
    p.model->newProject();
    EXPECT_TRUE(test::waitFor([&] { return reloaded.size() > 0; }, 30000));
    EXPECT_EQ(p.choiceIds(), QStringList({"p:fresh"}));
}

// A stand-in for the host that writes its process id and waits.
QString standIn(const test::TempHome& home, const QString& folder, const QString& pidFile) {
    const QString exe = home.write(folder + "/Kestro", "#!/bin/sh\necho $$ > \"" + pidFile.toUtf8() + "\"\nexec sleep 60\n");
    EXPECT_TRUE(QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    return exe;
}

TEST(LoginItem, EntryIsValidAndReadBack) {
    test::TempHome home;
    // A path with a space, quotes, a percent sign and a dollar.
    const QString exe = standIn(home, "my \"odd\" 100% $dir", home.file("pid"));
    const QString entry = LoginItem::entryPath();
    EXPECT_EQ(entry, home.path() + "/.config/autostart/com.quillmoor.kestro.desktop");
    EXPECT_EQ(LoginItem::status(), LoginItemStatus::NotRegistered);
    ASSERT_TRUE(LoginItem::enable(exe).ok());
    EXPECT_EQ(LoginItem::status(), LoginItemStatus::Enabled);
    const test::ProcessResult valid = test::run("desktop-file-validate", {entry});
    EXPECT_EQ(valid.exitCode, 0) << valid.err.toStdString();
    EXPECT_TRUE(valid.out.isEmpty()) << valid.out.toStdString();
    const auto values = DesktopEntry::readMainGroup(entry);
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(DesktopEntry::execArguments(values->value("Exec")),
              QStringList({"env", "KESTRO_LAUNCHED_AT_LOGIN=1", exe}));

    // A moved executable is not found; a hidden entry reads as not registered.
    ASSERT_TRUE(QFile::rename(exe, exe + ".moved"));
    EXPECT_EQ(LoginItem::status(), LoginItemStatus::NotFound);
    {
        QFile file(entry);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("Hidden=true\n");
    }
    EXPECT_EQ(LoginItem::status(), LoginItemStatus::NotRegistered);
    ASSERT_TRUE(LoginItem::disable().ok());
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_TRUE(LoginItem::disable().ok());
}

TEST(LoginItem, TheAutostartRunnerStartsTheHostWithTheLoginMark) {
    const QString dex = QStandardPaths::findExecutable("dex");
    ASSERT_FALSE(dex.isEmpty()) << "dex is not installed (scripts/install-deps)";
    test::TempHome home;
    const QString pidFile = home.file("pid");
    ASSERT_TRUE(LoginItem::enable(standIn(home, "Kestro build", pidFile)).ok());
    const test::ProcessResult ran = test::run(dex, {LoginItem::entryPath()});
    EXPECT_EQ(ran.exitCode, 0) << ran.err.toStdString();
    ASSERT_TRUE(test::waitFor([&] { return !test::readAll(pidFile).trimmed().isEmpty(); }, 30000));
    const qint64 pid = test::readAll(pidFile).trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    // The stand-in writes its pid and then execs, so its environment can
    // read empty for a moment.
    QList<QByteArray> environ;
    EXPECT_TRUE(test::waitFor([&] {
        environ = test::readAll(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0');
        return environ.contains("KESTRO_LAUNCHED_AT_LOGIN=1");
    }, 30000)) << environ.join(' ').toStdString();
    ::kill(pid_t(pid), SIGTERM);
}

TEST(LoginItem, ExecArgumentsReadBackWhatWasQuoted) {
    const QStringList args = {"env", "A=1", "/x/my \"odd\" 100% $dir\\`k`/Kestro", "plain%"};
    QStringList quoted;
    for (const QString& a : args)
        quoted << DesktopEntry::quoteArgument(a);
    const QString value = DesktopEntry::escapeValue(quoted.join(' '));
    EXPECT_EQ(DesktopEntry::execArguments(DesktopEntry::unescapeValue(value)), args);
}

TEST(MenuBarModel, LaunchAtLoginTogglesAndReportsFailure) {
    MenuBarProjects p;
    const QString exe = p.agents.home.write("bin/Kestro", "#!/bin/sh\n");
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::ExeOwner);
    const QString autostart = p.agents.home.file("config/autostart");
    p.open({.loginEntry = autostart + "/com.quillmoor.kestro.desktop", .executable = [exe] { return exe; }});
    MenuBarModel& m = *p.model;

    m.setLaunchAtLogin(true);
    EXPECT_EQ(m.loginItem(), LoginItemStatus::Enabled);
    EXPECT_TRUE(p.calls.isEmpty()); // the panel stays open
    m.setLaunchAtLogin(false);
    EXPECT_EQ(m.loginItem(), LoginItemStatus::NotRegistered);

    // Failures, made so that they hold for root too: the autostart folder's
    // place taken by a file, then a folder in the entry's place. The alert
    // comes after closing, and the status is read again.
    ASSERT_TRUE(QDir(autostart).removeRecursively());
    p.agents.home.write("config/autostart", "not a folder");
    m.setLaunchAtLogin(true);
    EXPECT_EQ(p.calls, QStringList({"close", "alert Couldn’t add Kestro to Login Items"}));
    EXPECT_EQ(m.loginItem(), LoginItemStatus::NotRegistered);
    ASSERT_TRUE(QFile::remove(autostart));
    p.agents.home.write("config/autostart/com.quillmoor.kestro.desktop/inside", "x");
    p.calls.clear();
    m.setLaunchAtLogin(false);
    EXPECT_EQ(p.calls, QStringList({"close", "alert Couldn’t remove Kestro from Login Items"}));
    EXPECT_EQ(m.loginItem(), LoginItemStatus::NotFound);
}
