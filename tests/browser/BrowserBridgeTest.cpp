/*
 * Tests the command scripts and shell start-up files that BrowserBridge installs, and the
 * variables it sets for a shell. The first tests compare written files and configured variables
 * with what is expected. The next ones start real shells, where the user's own start-up files
 * append their names to a file called reads, so that their order can be checked. The last group
 * runs the scripts against an instance on the session bus and a recording opener. The shell tests
 * call configure on a map first and copy it into the process's environment afterwards, since
 * configure changes that map.
 */
#include "browser/BrowserBridge.h"

#include "platform/Bus.h"
#include "platform/InstanceService.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace kestro {
namespace {

// A file that cannot be opened gives an empty array, so a missing file and an empty one look the
// same to the caller.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file is closed before anything runs it, so its text is complete on disk. The mode ends as
// 0700, which differs from the 0755 that install gives its scripts. A failed open ends this helper
// alone; the calling test goes on.
void writeExecutable(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(BrowserBridge, WritesItsFilesAndRestoresEditedOnes) {
    test::TempHome home;
    const QString bin = home.file(QStringLiteral("support/bin")), zsh = home.file(QStringLiteral("support/zsh")),
                  sh = home.file(QStringLiteral("support/sh"));
    BrowserBridge::install(bin, zsh, sh);
    const auto scripts = BrowserBridge::scripts();
    const auto sources = BrowserBridge::zshSources();
    // QMap returns its keys sorted, so the expected names stand in that order and not in the order
    // of installation.
    EXPECT_EQ(scripts.keys(), (QStringList{"kestro-browser", "open", "xdg-open"}));
    EXPECT_EQ(sources.keys(), (QStringList{".zlogin", ".zprofile", ".zshenv", ".zshrc"}));
    const auto shSources = BrowserBridge::shSources();
    EXPECT_EQ(shSources.keys(), (QStringList{"bashrc", "env"}));
    for (auto it = shSources.cbegin(); it != shSources.cend(); ++it)
        EXPECT_EQ(contents(sh + u'/' + it.key()), it.value()) << it.key().toStdString();
    for (auto it = scripts.cbegin(); it != scripts.cend(); ++it) {
        EXPECT_EQ(contents(bin + u'/' + it.key()), it.value()) << it.key().toStdString();
        // The mask drops the file type and special bits and leaves the nine permission bits.
        EXPECT_EQ(test::modeOf(bin + u'/' + it.key()) & 0777, 0755u) << it.key().toStdString();
        EXPECT_TRUE(it.value().startsWith("#!/bin/sh\n# Installed by Kestro."));
    }
    for (auto it = sources.cbegin(); it != sources.cend(); ++it)
        EXPECT_EQ(contents(zsh + u'/' + it.key()), it.value()) << it.key().toStdString();

    // A file edited by hand is written again; an unchanged one is not
    // touched, though a script's mode is put back.
    const QString open = bin + QStringLiteral("/open"), zshrc = zsh + QStringLiteral("/.zshrc");
    // Both the text and the mode of this script now differ from what was installed.
    writeExecutable(open, "#!/bin/sh\necho edited\n");
    // Here the text stays as installed and the mode alone changes, so install has to check the
    // mode separately from the contents.
    QFile::setPermissions(bin + QStringLiteral("/kestro-browser"), QFile::ReadOwner);
    // A date far in the past shows whether the file was written: a rewrite would move it to the
    // present, so finding 1000000 again means install left the file alone.
    const utimbuf past{1000000, 1000000};
    ASSERT_EQ(::utime(QFile::encodeName(zshrc).constData(), &past), 0);
    BrowserBridge::install(bin, zsh);
    EXPECT_EQ(contents(open), scripts.value("open"));
    EXPECT_EQ(test::modeOf(bin + QStringLiteral("/kestro-browser")) & 0777, 0755u);
    EXPECT_EQ(QFileInfo(zshrc).lastModified().toSecsSinceEpoch(), 1000000);

    const QString shellcheck = QStandardPaths::findExecutable(QStringLiteral("shellcheck"));
    // The checks above have already run by now; a machine without shellcheck leaves out just the
    // linting.
    if (shellcheck.isEmpty())
        GTEST_SKIP() << "shellcheck is not installed";
    const auto checked = test::run(shellcheck, {bin + QStringLiteral("/kestro-browser"), open});
    EXPECT_EQ(checked.exitCode, 0) << checked.out.toStdString();
    // The start-up files source the user's own, which shellcheck cannot follow.
    const auto bashrc = test::run(shellcheck, {"-e", "SC1090,SC1091", "-s", "bash", sh + QStringLiteral("/bashrc")});
    EXPECT_EQ(bashrc.exitCode, 0) << bashrc.out.toStdString();
    const auto env = test::run(shellcheck, {"-e", "SC1090,SC1091", "-s", "sh", sh + QStringLiteral("/env")});
    EXPECT_EQ(env.exitCode, 0) << env.out.toStdString();
}

TEST(BrowserBridge, PointsZshAtItsStartUpFilesOnly) {
    test::TempHome home;
    const QString bin = BrowserBridge::bin(), zsh = BrowserBridge::zshDirectory();
    BrowserBridge::install(bin, zsh);
    struct Case {
        const char* shell;
        const char* zdotdir; // null: unset
        const char* userFolder; // null: no KESTRO_USER_ZDOTDIR and ZDOTDIR unchanged
    };
    // The cases keep bare pointers into these arrays, so the arrays must live as long as the cases
    // do.
    const QByteArray homePath = home.path().toUtf8(), ours = zsh.toUtf8();
    // The shell is recognised by its exact file name, with or without a folder: zsh5 is left
    // alone. In the last case ZDOTDIR already names the bridge's folder, as in a shell started
    // from another one, and the user's folder must then be the home folder and not the bridge's
    // own.
    const Case cases[] = {
        {"/bin/bash", nullptr, nullptr},
        {"/bin/bash", "/custom", nullptr},
        {"/usr/bin/zsh5", nullptr, nullptr},
        {"/usr/bin/zsh", nullptr, homePath.constData()},
        {"/bin/zsh", "/custom", "/custom"},
        {"zsh", ours.constData(), homePath.constData()},
    };
    for (const Case& c : cases) {
        QMap<QString, QString> environment{{"HOME", home.path()}, {"PATH", "/usr/bin"}};
        if (c.zdotdir)
            environment.insert("ZDOTDIR", QString::fromUtf8(c.zdotdir));
        BrowserBridge::configure(environment, QString::fromLatin1(c.shell));
        EXPECT_EQ(environment.value("BROWSER"), bin + "/kestro-browser") << c.shell;
        // The bin folder goes in front, so that its open and xdg-open are found before the
        // system's.
        EXPECT_EQ(environment.value("PATH"), bin + ":/usr/bin") << c.shell;
        if (c.userFolder) {
            EXPECT_EQ(environment.value("KESTRO_USER_ZDOTDIR"), QString::fromUtf8(c.userFolder)) << c.shell;
            EXPECT_EQ(environment.value("ZDOTDIR"), zsh) << c.shell;
        } else {
            EXPECT_FALSE(environment.contains("KESTRO_USER_ZDOTDIR")) << c.shell;
            // The default "unset" lets one comparison cover both a variable that must stay absent
            // and one that must keep its value, such as /custom under bash.
            EXPECT_EQ(environment.value("ZDOTDIR", "unset"), c.zdotdir ? QString::fromUtf8(c.zdotdir) : "unset")
                << c.shell;
        }
    }
}

// The shells that read ENV after their login files get ours in its place,
// and keep the user's own to run; bash and zsh keep ENV as it was.
TEST(BrowserBridge, PointsShellsThatReadEnvAtItsFile) {
    test::TempHome home;
    BrowserBridge::install(BrowserBridge::bin(), BrowserBridge::zshDirectory(), BrowserBridge::shDirectory());
    const QString ours = BrowserBridge::shDirectory() + "/env";
    struct Case {
        const char* shell;
        QString env; // empty: unset
        QString expectedEnv;
        QString userEnv; // empty: no KESTRO_USER_ENV
    };
    // In the ksh case ENV already names the bridge's file. It must not be saved as the user's own,
    // or the file would be told to run itself.
    const Case cases[] = {
        {"/bin/sh", {}, ours, {}},
        {"/usr/bin/dash", "/home/u/.shrc", ours, "/home/u/.shrc"},
        {"/bin/ksh", ours, ours, {}},
        {"/bin/bash", "/home/u/.shrc", "/home/u/.shrc", {}},
        {"/bin/zsh", {}, {}, {}},
    };
    for (const Case& c : cases) {
        QMap<QString, QString> environment{{"HOME", home.path()}, {"PATH", "/usr/bin"}};
        if (!c.env.isEmpty())
            environment.insert("ENV", c.env);
        BrowserBridge::configure(environment, QString::fromLatin1(c.shell));
        // An absent variable reads as an empty string, which is what the empty expectations stand
        // for.
        EXPECT_EQ(environment.value("ENV"), c.expectedEnv) << c.shell;
        EXPECT_EQ(environment.value("KESTRO_USER_ENV"), c.userEnv) << c.shell;
    }
}

// bash reads the files a login shell reads through the bridge's start-up
// file, and dash its login files and then the file ENV names; both end with
// the bin folder first, once, after the system's profile set PATH anew.
TEST(BrowserBridge, PutsTheBinFolderFirstAfterTheLoginFiles) {
    test::TempHome home;
    const QString bin = BrowserBridge::bin();
    BrowserBridge::install(bin, BrowserBridge::zshDirectory(), BrowserBridge::shDirectory());
    // This folder is never created; it is a marker that shows whether the user's change to PATH
    // survived.
    const QByteArray user = QFile::encodeName(home.file("mine"));
    // This makes PATH awkward on purpose: it adds an empty entry and a second bin at the end. If
    // nothing else changed PATH, "bin:/nowhere" becomes "mine:bin:/nowhere::bin", and the shell
    // must still end with bin first and once, mine second and no empty entry.
    const QByteArray addMine = "PATH=\"" + user + ":$PATH::" + QFile::encodeName(bin) + "\"; export PATH\n";
    struct Case {
        const char* shell;
        QMap<QString, QByteArray> files; // in the home folder
        const char* env; // null: unset
        QString reads;
    };
    // A bash login shell reads the first of its personal login files that it finds, so .profile
    // must stay unread beside .bash_profile. Where .shrc or .mkshrc prints ENV, it must see the
    // user's value, or none, and not the path of the bridge's file.
    const Case cases[] = {
        {"bash", {{".bash_profile", "echo -n 'bash_profile ' >> \"$HOME/reads\"\n" + addMine},
                  {".profile", "echo -n 'profile ' >> \"$HOME/reads\"\n"}},
         nullptr, "bash_profile "},
        {"bash", {{".profile", "echo -n 'profile ' >> \"$HOME/reads\"\n" + addMine}}, nullptr, "profile "},
        {"dash", {{".profile", "printf 'profile ' >> \"$HOME/reads\"\n" + addMine}}, nullptr, "profile "},
        {"dash",
         {{".profile", "printf 'profile ' >> \"$HOME/reads\"\n" + addMine},
          {".shrc", "printf 'shrc %s ' \"${ENV-unset}\" >> \"$HOME/reads\"\n"}},
         ".shrc", "profile shrc HOME/.shrc "},
        // mksh reads ~/.mkshrc where ENV names no file of the user's.
        {"mksh",
         {{".profile", "printf 'profile ' >> \"$HOME/reads\"\n" + addMine},
          {".mkshrc", "printf 'mkshrc %s ' \"${ENV-unset}\" >> \"$HOME/reads\"\n"}},
         nullptr, "profile mkshrc unset "},
        {"mksh",
         {{".profile", "printf 'profile ' >> \"$HOME/reads\"\n" + addMine},
          {".mkshrc", "printf 'mkshrc ' >> \"$HOME/reads\"\n"},
          {".shrc", "printf 'shrc ' >> \"$HOME/reads\"\n"}},
         ".shrc", "profile shrc "},
    };
    for (const Case& c : cases) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(c.shell));
        // A shell that is not installed is passed over, so the cases that run depend on the
        // machine.
        if (program.isEmpty())
            continue;
        // All cases share one home folder and reads is appended to, so leftovers of the case
        // before would change both what the shell finds and what is recorded.
        for (const char* name : {".bash_profile", ".profile", ".shrc", ".mkshrc", "reads"})
            QFile::remove(home.file(QString::fromLatin1(name)));
        for (auto it = c.files.cbegin(); it != c.files.cend(); ++it)
            home.write(it.key(), it.value());
        // The shell is started by its absolute path, so it does not need to be found through this
        // PATH.
        QMap<QString, QString> variables{{"HOME", home.path()}, {"PATH", "/nowhere"}};
        if (c.env)
            variables.insert("ENV", home.file(QString::fromLatin1(c.env)));
        // This must come before the copy below, which would otherwise miss the variables that
        // configure adds or changes.
        BrowserBridge::configure(variables, program);
        QProcessEnvironment environment;
        for (auto it = variables.cbegin(); it != variables.cend(); ++it)
            environment.insert(it.key(), it.value());
        const BrowserBridge::LoginStart start = BrowserBridge::loginStart(program);
        // An interactive shell reads its commands from standard input here.
        const auto result = test::run(program, start.arguments + QStringList{"-i"}, environment, 30000,
                                      "printf '\\n%s|%s\\n' \"$PATH\" \"${ENV-unset}\" > \"$HOME/out\"; exit\n");
        const QString label = QString::fromLatin1(c.shell) + u' ' + c.files.keys().join(u',');
        // The command wrote PATH and ENV with a bar between them; trimming removes the line breaks
        // around the pair.
        const QStringList out = QString::fromUtf8(test::readAll(home.file("out"))).trimmed().split(u'|');
        // The checks below index both parts. If the file is missing, splitting the empty text
        // gives one part, and the test stops here with the shell's error output.
        ASSERT_EQ(out.size(), 2) << label.toStdString() << result.err.toStdString();
        const QStringList path = out[0].split(u':');
        EXPECT_EQ(path.value(0), bin) << label.toStdString();
        EXPECT_EQ(path.count(bin), 1) << label.toStdString();
        EXPECT_EQ(path.value(1), QString::fromUtf8(user)) << label.toStdString();
        // An empty entry in PATH means the current folder, so commands would be looked up wherever
        // the shell happens to be.
        EXPECT_FALSE(path.contains("")) << label.toStdString();
        // The bridge borrows ENV for the start of the shell and has to give it back: the user's
        // path where there was one, unset where there was none.
        EXPECT_EQ(out[1], c.env ? home.file(QString::fromLatin1(c.env)) : QStringLiteral("unset")) << label.toStdString();
        // The replacement works on a copy, because QString::replace changes the string in place
        // and the case is const.
        EXPECT_EQ(QString::fromUtf8(test::readAll(home.file("reads"))), QString(c.reads).replace("HOME", home.path()))
            << label.toStdString();
    }
}

// Real zsh shells of each kind, with the user's start-up files recording
// their reads, end with the bin folder first and the user's ZDOTDIR back.
TEST(BrowserBridge, RunsTheUsersZshStartUpFilesInOrder) {
    const QString zshProgram = QStandardPaths::findExecutable(QStringLiteral("zsh"));
    if (zshProgram.isEmpty())
        GTEST_SKIP() << "zsh is not installed";
    test::TempHome home;
    const QString bin = BrowserBridge::bin(), zsh = BrowserBridge::zshDirectory();
    BrowserBridge::install(bin, zsh);
    const QString custom = home.file(QStringLiteral("dots"));
    // The home folder and the custom one get the same four recording files, so the records do not
    // depend on which folder is in use. TempHome::write is given a path relative to the home
    // folder, such as "dots/.zshrc".
    for (const QString& folder : {home.path(), custom}) {
        for (const char* name : {".zshenv", ".zprofile", ".zshrc", ".zlogin"})
            home.write(QDir(home.path()).relativeFilePath(folder + u'/' + QLatin1String(name)),
                       QByteArray("print -rn -- '") + name + " ' >> \"$HOME/reads\"\n");
    }
    // The system's files may set HISTFILE inside the folder zsh reads first.
    home.write(QStringLiteral("dots/.zshrc"), "print -rn -- '.zshrc ' >> \"$HOME/reads\"\n");

    struct Case {
        QStringList flags;
        const char* zdotdir; // null: unset
        const char* reads;
    };
    const QByteArray customPath = custom.toUtf8(), homePath = home.path().toUtf8();
    // The expected records follow zsh's own rules: .zshenv in each of these shells, .zprofile and
    // .zlogin with -l, .zshrc with -i. A file read twice would show up as a repeated name.
    const Case cases[] = {
        {{"-c"}, nullptr, ".zshenv "},
        {{"-l", "-c"}, nullptr, ".zshenv .zprofile .zlogin "},
        {{"-i", "-c"}, nullptr, ".zshenv .zshrc "},
        {{"-l", "-c"}, homePath.constData(), ".zshenv .zprofile .zlogin "},
        {{"-i", "-c"}, customPath.constData(), ".zshenv .zshrc "},
        {{"-c"}, customPath.constData(), ".zshenv "},
    };
    for (const Case& c : cases) {
        // The start-up files append to this record, so each case has to begin without it.
        QFile::remove(home.file(QStringLiteral("reads")));
        // HISTFILE begins inside the bridge's folder, as if a system file had derived it from
        // ZDOTDIR while that still pointed there.
        QMap<QString, QString> variables{{"HOME", home.path()}, {"PATH", "/usr/local/bin:/usr/bin:/bin"},
                                         {"HISTFILE", zsh + "/.zsh_history"}};
        if (c.zdotdir)
            variables.insert("ZDOTDIR", QString::fromUtf8(c.zdotdir));
        BrowserBridge::configure(variables, zshProgram);
        QProcessEnvironment environment;
        for (auto it = variables.cbegin(); it != variables.cend(); ++it)
            environment.insert(it.key(), it.value());
        // The form ${name-word} prints the word when the variable is unset. The last two fields
        // must both read "gone", which shows that the bridge's helper variables do not stay behind
        // in the user's shell.
        const auto result = test::run(zshProgram,
                                      c.flags + QStringList{"print -r -- ${path[1]} ${ZDOTDIR-unset} $HISTFILE "
                                                            "${kestro_zdotdir-gone} ${KESTRO_USER_ZDOTDIR-gone}"},
                                      environment);
        const QString label = c.flags.join(u' ') + u' ' + QString::fromUtf8(c.zdotdir ? c.zdotdir : "unset");
        // A ZDOTDIR that equals the home folder is expected to end unset, just like one that was
        // never set; the custom folder is the one that comes back.
        const QString expectedFolder = c.zdotdir && QByteArray(c.zdotdir) == customPath ? custom : QString("unset");
        // An interactive shell must have its history moved to the user's folder, for example from
        // the bridge's .zsh_history to dots/.zsh_history. The other shells keep the value they
        // were given.
        const QString history = c.flags.contains("-i") ? (expectedFolder == "unset" ? home.path() : custom)
                                                             + "/.zsh_history"
                                                       : zsh + "/.zsh_history";
        EXPECT_EQ(QString::fromUtf8(result.out).trimmed(),
                  bin + u' ' + expectedFolder + u' ' + history + QStringLiteral(" gone gone"))
            << label.toStdString() << result.err.toStdString();
        EXPECT_EQ(contents(home.file(QStringLiteral("reads"))), QByteArray(c.reads)) << label.toStdString();
    }
}

// A bash login shell keeps the links' way through BROWSER, whatever the
// system's profile does to PATH (Debian's sets PATH anew).
TEST(BrowserBridge, BashKeepsBrowserThroughItsProfile) {
    test::TempHome home;
    QMap<QString, QString> variables{{"HOME", home.path()}, {"PATH", "/usr/bin:/bin"}};
    BrowserBridge::configure(variables, QStringLiteral("/bin/bash"));
    QProcessEnvironment environment;
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        environment.insert(it.key(), it.value());
    // The login flag makes bash read the system's profile. "none" in the second field shows that
    // ZDOTDIR is not set for a shell other than zsh.
    const auto result = test::run(QStringLiteral("/bin/bash"), {"-l", "-c", "echo \"$BROWSER|${ZDOTDIR-none}\""},
                                  environment);
    EXPECT_EQ(QString::fromUtf8(result.out).trimmed(), BrowserBridge::bin() + "/kestro-browser|none");
}

// The scripts against a stand-in application on the session bus that
// records the links it is handed, and a stand-in real opener.
class BridgeScripts : public ::testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running. The service has to claim
    // its name before a script looks for it.
    void SetUp() override {
        if (!Bus::isAvailable())
            GTEST_SKIP() << "no session bus";
        service = std::make_unique<InstanceService>(bundle, home.path());
        ASSERT_TRUE(service->claim());
        QObject::connect(service.get(), &InstanceService::openRequested, service.get(),
                         [this](const QStringList& urls) { handed += urls; });
        bin = home.file(QStringLiteral("bin"));
        BrowserBridge::install(bin, {});
        opener = home.file(QStringLiteral("opener"));
        // The opener writes each argument followed by a bar, then the two variables as it received
        // them, on one line per run. It exits with 7 if its first argument ends in /fail, which
        // lets a test follow an exit code back through the script.
        writeExecutable(opener,
                        "#!/bin/sh\n"
                        "for a in \"$@\"; do printf '%s|' \"$a\" >> \"$HOME/opened\"; done\n"
                        "printf 'BROWSER=%s KESTRO_BUNDLE_ID=%s\\n' \"${BROWSER-}\" \"${KESTRO_BUNDLE_ID-}\" >> \"$HOME/opened\"\n"
                        "case \"$1\" in */fail) exit 7 ;; esac\n");
        // Starting from the real environment keeps the session bus's address, which the scripts
        // need to reach the service.
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("PATH", bin + ":/usr/bin:/bin");
        environment.insert("KESTRO_BUNDLE_ID", bundle);
        environment.insert("KESTRO_OPEN", opener);
        environment.insert("BROWSER", bin + "/kestro-browser");
    }

    // Runs a script without blocking the bus service, which answers on this
    // thread. The script runs in a process group of its own, which goes
    // whole if it does not end in time (a script that calls itself round
    // and round would otherwise go on after the test).
    int run(const QString& script, const QStringList& arguments, int timeoutMs = 60000) {
        QProcess process;
        process.setProcessEnvironment(environment);
        // This runs in the child before the script starts. The child becomes the leader of a new
        // group, so its process id is also the group's id.
        process.setChildProcessModifier([] { ::setpgid(0, 0); });
        // A name without a leading slash is taken from the installed bin folder; an absolute path
        // is run as it is.
        process.start(script.startsWith(u'/') ? script : bin + u'/' + script, arguments);
        EXPECT_TRUE(process.waitForStarted(30000));
        // The id is read while the process runs, because QProcess gives 0 once it has ended.
        const auto group = static_cast<pid_t>(process.processId());
        const bool ended = test::waitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
        EXPECT_TRUE(ended) << script.toStdString();
        if (!ended) {
            // A negative id signals the whole group. The guard matters because kill(0) would hit
            // the test's own group and kill(-1) all processes it may signal. The loop ends when no
            // group member is left to signal, or after 20 tries 50 ms apart, about one second.
            for (int i = 0; i < 20 && group > 1 && ::kill(-group, SIGKILL) == 0; ++i)
                QThread::msleep(50);
            // A test that expects a nonzero code would accept this value, but the expectation
            // above has already recorded the timeout as a failure.
            return -1;
        }
        return process.exitCode();
    }
    // The result is empty when the opener has not run, since contents() gives nothing for a
    // missing file.
    QString opened() const { return QString::fromUtf8(contents(home.file(QStringLiteral("opened")))); }

    const QString bundle = QStringLiteral(KESTRO_BUNDLE_ID ".space.bridge53");
    test::TempHome home;
    std::unique_ptr<InstanceService> service;
    QStringList handed;
    QString bin, opener;
    QProcessEnvironment environment;
};

TEST_F(BridgeScripts, HandWebLinksToTheApplication) {
    // The comma, ampersand, quotes and spaces would split or alter the link if a script left it
    // unquoted or passed it on as part of a list in text form.
    const QString odd = QStringLiteral("https://x/?a=1,/etc&q='s' \"d\" e");
    EXPECT_EQ(run("open", {"https://a/"}), 0);
    // The scheme is recognised in capitals too, and the link arrives as it was typed.
    EXPECT_EQ(run("xdg-open", {"HTTP://b/"}), 0);
    EXPECT_EQ(run("kestro-browser", {"https://c/", odd}), 0);
    // Options that do not change what opens the link are dropped, and both links between them are
    // handed over in order.
    EXPECT_EQ(run("open", {"-g", "http://d/", "--new", "http://e/"}), 0);
    EXPECT_EQ(handed, (QStringList{"https://a/", "HTTP://b/", "https://c/", odd, "http://d/", "http://e/"}));
    EXPECT_EQ(opened(), QString());
}

TEST_F(BridgeScripts, SendEverythingElseToTheRealOpener) {
    // Here -a names an application, so the whole command goes to the opener, web link included.
    EXPECT_EQ(run("open", {"-a", "X", "https://a/"}), 0);
    EXPECT_EQ(run("xdg-open", {"/tmp/file"}), 0);
    // Without arguments the opener still runs once; it records no bars, just its line of
    // variables.
    EXPECT_EQ(run("open", {}), 0);
    // This script treats its arguments one by one: the link goes to the application, the other two
    // to the opener in separate runs. The exit code is 7 although /tmp/ok succeeds afterwards, so
    // a later success must not hide an earlier failure.
    EXPECT_EQ(run("kestro-browser", {"https://b/", home.file("fail"), "/tmp/ok"}), 7);
    // Without an identifier there is no instance to ask, so from here on web links go to the
    // opener as well.
    environment.remove("KESTRO_BUNDLE_ID");
    EXPECT_EQ(run("open", {"https://c/"}), 0);
    EXPECT_EQ(run("kestro-browser", {"https://d/"}), 0);
    EXPECT_EQ(handed, QStringList{"https://b/"});
    // BROWSER must reach the opener empty or unset, although the environment names kestro-browser;
    // otherwise an opener that follows BROWSER would call the script again. The identifier is
    // passed on unchanged where there is one.
    const QString none = QStringLiteral("BROWSER= KESTRO_BUNDLE_ID=");
    EXPECT_EQ(opened(), QStringLiteral("-a|X|https://a/|BROWSER= KESTRO_BUNDLE_ID=%1\n"
                                       "/tmp/file|BROWSER= KESTRO_BUNDLE_ID=%1\n"
                                       "BROWSER= KESTRO_BUNDLE_ID=%1\n"
                                       "%2/fail|BROWSER= KESTRO_BUNDLE_ID=%1\n"
                                       "/tmp/ok|BROWSER= KESTRO_BUNDLE_ID=%1\n"
                                       "https://c/|%3\n"
                                       "https://d/|%3\n")
                            .arg(bundle, home.path(), none));
}

// With the desktop's own opener in its generic mode, which opens web links
// with $BROWSER: a link the application does not take ends at once instead
// of going round between the opener and the script.
TEST_F(BridgeScripts, NeverGoRoundThroughBrowser) {
    if (!QFile::exists(QStringLiteral("/usr/bin/xdg-open")))
        GTEST_SKIP() << "xdg-open is not installed";
    // With this variable gone the script has to find the system's opener itself, although its own
    // folder comes first in PATH.
    environment.remove("KESTRO_OPEN");
    // xdg-open picks a desktop's own opener from these variables; without them it falls back to
    // its generic mode, which looks at BROWSER.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
        environment.remove(QString::fromLatin1(name));
    // BROWSER names a stand-in that counts its runs and goes on to the script.
    const QString counting = home.file(QStringLiteral("counting/kestro-browser"));
    QDir().mkpath(QFileInfo(counting).path());
    writeExecutable(counting, "#!/bin/sh\necho run >> \"$HOME/runs\"\nexec \"" + bin.toUtf8() + "/kestro-browser\" \"$@\"\n");
    environment.insert("BROWSER", counting);
    const QString runs = home.file(QStringLiteral("runs"));
    // Two ways for a link not to be taken: an empty identifier, and one whose name no instance
    // holds on the bus.
    for (const char* identifier : {"", KESTRO_BUNDLE_ID ".space.nobody53"}) {
        environment.insert("KESTRO_BUNDLE_ID", QString::fromLatin1(identifier));
        QFile::remove(runs);
        // A script that went round would still be running after 20 seconds, and run() would end it
        // and report a failure.
        EXPECT_NE(run("xdg-open", {"https://a/"}, 20000), 0) << identifier;
        // No record means that the opener never came back through BROWSER.
        EXPECT_FALSE(QFile::exists(runs)) << identifier;
        EXPECT_NE(run(counting, {"https://b/"}, 20000), 0) << identifier;
        EXPECT_EQ(contents(runs), QByteArray("run\n")) << identifier;
    }
    EXPECT_TRUE(handed.isEmpty());
}

// These calls change the environment of the test program itself, not that of a child process.
TEST(BrowserBridge, AnInstanceForgetsWhatAPaneGaveIt) {
    qputenv("BROWSER", "/home/u/.local/share/kestro/bin/kestro-browser");
    qputenv("KESTRO_BUNDLE_ID", KESTRO_BUNDLE_ID ".space.s1");
    BrowserBridge::forgetInheritedBridge();
    EXPECT_FALSE(qEnvironmentVariableIsSet("BROWSER"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("KESTRO_BUNDLE_ID"));
    // A browser that is not the bridge's script is the user's own choice and has to stay.
    qputenv("BROWSER", "firefox");
    BrowserBridge::forgetInheritedBridge();
    EXPECT_EQ(qgetenv("BROWSER"), "firefox");
    // The variable is removed so that tests running later in the same process do not inherit it.
    qunsetenv("BROWSER");
}

} // namespace
} // namespace kestro
