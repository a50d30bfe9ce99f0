/*
 * Installs the status-line wrapper into a temporary home and runs it as a shell would. The install
 * tests read the generated script and settings byte by byte and check when nothing may be written.
 * The wrapper tests feed JSON on standard input and look at three results: the user's command
 * output, its exit status and the saved usage.json. They run with and without jq on the PATH,
 * because jq decides whether a project's own settings can be looked up. Installed only prepares
 * the home and the paths, so each test calls install itself.
 */
#include "attention/StatusLineTap.h"

#include "platform/ShellQuote.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kestro {
namespace {

// The apostrophe tests the quoting, and the byte count it prints shows whether the whole input
// reached the user's command.
const QByteArray kUserCommand = R"x(echo "it's mine: $(cat | wc -c)")x";

// Members are initialised in order, so home must stay first and support before wrapper. The quote
// and the space in the folder name put every place that quotes the path to the test. The support
// folder itself is not created here.
struct Installed {
    test::TempHome home;
    QString support = home.file("sup'port dir");
    QString userSettings = home.write(
        ".claude/settings.json",
        QJsonDocument(QJsonObject{{"statusLine", QJsonObject{{"type", "command"},
                                                             {"command", QString::fromUtf8(kUserCommand)},
                                                             {"padding", 0}}}})
            .toJson());
    QString wrapper = support + "/bin/kestro-statusline";
};

// A file replaced by a new one gets another inode, so an equal number shows that the old file was
// kept. If stat fails, the result is 0.
ino_t inode(const QString& path) {
    struct stat info{};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_ino;
}

// The mask drops the file type and keeps the permission bits together with setuid, setgid and
// sticky.
unsigned mode(const QString& path) {
    struct stat info{};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

// A file that cannot be opened reads as empty, the same as an empty file.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(StatusLineTap, InstallsTheWrapperAndItsSettingsOnce) {
    Installed t;
    const auto location = StatusLineTap::install(t.support, t.userSettings);
    ASSERT_EQ(location, t.support + "/claude-statusline.json");
    EXPECT_EQ(contents(t.wrapper), StatusLineTap::script(t.support, kUserCommand));
    // Inside single quotes an apostrophe becomes '\'' : close the quote, add an escaped one, open
    // again. So sup'port turns into sup'\''port.
    EXPECT_TRUE(contents(t.wrapper).contains("dir='" + t.home.path().toUtf8() + "/sup'\\''port dir'\n"));
    EXPECT_TRUE(contents(t.wrapper).contains(R"x(cmd='echo "it'\''s mine: $(cat | wc -c)"')x"));
    EXPECT_EQ(mode(t.wrapper), 0755u);
    // The path is quoted twice, first for the shell and then for JSON, which doubles the
    // backslash: '\'' is stored as '\\''. The padding is carried over from the user's settings,
    // and the keys stand in alphabetical order.
    EXPECT_EQ(contents(*location), QByteArray("{\n"
                                              "    \"statusLine\": {\n"
                                              "        \"command\": \"'") +
                                       t.wrapper.toUtf8().replace("'", "'\\\\''") +
                                       "'\",\n"
                                       "        \"padding\": 0,\n"
                                       "        \"type\": \"command\"\n"
                                       "    }\n"
                                       "}\n");

    // A second install rewrites nothing but puts the mode back.
    const ino_t script = inode(t.wrapper);
    const ino_t settings = inode(*location);
    // Taking away the execute bit gives the second install something to repair without touching
    // the contents.
    QFile::setPermissions(t.wrapper, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(StatusLineTap::install(t.support, t.userSettings), location);
    EXPECT_EQ(inode(t.wrapper), script);
    EXPECT_EQ(inode(*location), settings);
    EXPECT_EQ(mode(t.wrapper), 0755u);

    // A changed command is written anew.
    t.home.write(".claude/settings.json", R"({"statusLine": {"command": "echo other"}})");
    ASSERT_TRUE(StatusLineTap::install(t.support, t.userSettings));
    EXPECT_TRUE(contents(t.wrapper).contains("cmd='echo other'\n"));
}

TEST(StatusLineTap, InstallsNothingWithoutACommandToWrap) {
    // None of these yields a command to wrap: unreadable JSON, a root or statusLine that is no
    // object, an empty or non-string command. The last one names a wrapper in another folder than
    // t.support and is still recognised, since wrapping it would make the wrapper call itself.
    const QByteArray settings[] = {
        "",
        "not json",
        "[]",
        R"({"statusLine": "echo x"})",
        R"({"statusLine": {"command": ""}})",
        R"({"statusLine": {"command": 3}})",
        R"({"statusLine": {"command": "/home/u/.local/share/kestro/bin/kestro-statusline"}})",
    };
    for (const QByteArray& text : settings) {
        Installed t;
        t.home.write(".claude/settings.json", text);
        EXPECT_FALSE(StatusLineTap::install(t.support, t.userSettings)) << text.toStdString();
        // The folder must not appear either, so the settings have to be judged before anything is
        // created.
        EXPECT_FALSE(QFileInfo::exists(t.support)) << text.toStdString();
    }
    Installed missing;
    QFile::remove(missing.userSettings);
    EXPECT_FALSE(StatusLineTap::install(missing.support, missing.userSettings));
}

TEST(StatusLineTap, AnUnwritableSupportFolderGivesNoFlag) {
    Installed t;
    // A file where the folder should be: nothing can be written below it,
    // whoever runs the test.
    t.home.write("sup'port dir", "in the way");
    EXPECT_FALSE(StatusLineTap::install(t.support, t.userSettings));

    // flag takes no folder, so the obstacle has to sit at the default place that support names.
    // Its parent must exist first, or the blocking file could not be opened.
    QDir().mkpath(QFileInfo(StatusLineTap::support()).path());
    QFile blocker(StatusLineTap::support());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(StatusLineTap::flag("claude"), QString());
}

// Runs the installed wrapper under /bin/sh with `input` and `path` as PATH.
test::ProcessResult runWrapper(const Installed& t, const QByteArray& input, const QString& path) {
    // Starts out empty instead of copying the system's environment, so path alone decides which
    // tools, jq among them, the script can find.
    QProcessEnvironment environment;
    environment.insert("HOME", t.home.path());
    environment.insert("PATH", path);
    return test::run("/bin/sh", {t.wrapper}, environment, 30000, input);
}

// A folder holding only the tools the wrapper needs besides jq.
QString pathWithoutJq(const Installed& t) {
    const QString bin = t.home.file("nojq");
    QDir().mkpath(bin);
    for (const char* tool : {"cat", "mv", "wc"})
        QFile::link(QStandardPaths::findExecutable(tool), bin + "/" + tool);
    return bin;
}

TEST(StatusLineTapWrapper, SavesRateLimitsAndRunsTheUsersLine) {
    if (QStandardPaths::findExecutable("jq").isEmpty())
        GTEST_SKIP() << "jq is not installed";
    Installed t;
    ASSERT_TRUE(StatusLineTap::install(t.support, t.userSettings));
    const QString usage = t.support + "/usage.json";
    const QString systemPath = "/usr/local/bin:/usr/bin:/bin";

    const QByteArray limits = R"({"cwd": "/nowhere", "rate_limits": {"five_hour": {"used_percentage": 12}}})";
    for (const QString& path : {systemPath, pathWithoutJq(t)}) {
        // Without this the second round could pass on the file left by the first.
        QFile::remove(usage);
        const mode_t umask = ::umask(022); // the usual one, which leaves new files readable by all
        const test::ProcessResult r = runWrapper(t, limits, path);
        ::umask(umask);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, "it's mine: " + QByteArray::number(limits.size()) + "\n") << path.toStdString();
        EXPECT_EQ(contents(usage), limits);
        // The figures tell how the user's subscription is used: theirs alone.
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(usage).constData(), &st), 0);
        // A plain create under umask 022 would give 0644, so 0600 shows that the wrapper narrows
        // the mode itself.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // No temporary file named after usage.json may stay behind once the figures are saved.
        EXPECT_TRUE(QDir(t.support).entryList({"usage.json.*"}).isEmpty());

        // Input without the quoted key leaves the saved figures alone.
        const QByteArray other = R"({"cwd": "/nowhere", "note": "no rate_limits key"})";
        const test::ProcessResult plain = runWrapper(t, other, path);
        EXPECT_EQ(plain.out, "it's mine: " + QByteArray::number(other.size()) + "\n");
        EXPECT_EQ(contents(usage), limits);
    }

    // With jq, the project's own settings pick the command, as Claude would.
    const QString project = t.home.file("pro'ject");
    t.home.write("pro'ject/.claude/settings.json", R"({"statusLine": {"command": "echo from-shared"}})");
    t.home.write("pro'ject/.claude/settings.local.json", R"({"statusLine": {"command": "echo from-local"}})");
    const QByteArray input = QJsonDocument(QJsonObject{{"workspace", QJsonObject{{"project_dir", project}}},
                                                       {"cwd", "/nowhere"}})
                                 .toJson(QJsonDocument::Compact);
    // settings.local.json wins over settings.json, and both win over the command recorded at
    // install. Without jq the project cannot be looked up, so the recorded command runs and prints
    // the input's size.
    EXPECT_EQ(runWrapper(t, input, systemPath).out, "from-local\n");
    EXPECT_EQ(runWrapper(t, input, pathWithoutJq(t)).out, "it's mine: " + QByteArray::number(input.size()) + "\n");
    QFile::remove(project + "/.claude/settings.local.json");
    EXPECT_EQ(runWrapper(t, input, systemPath).out, "from-shared\n");

    // A chosen command that is the wrapper itself ends quietly.
    t.home.write("pro'ject/.claude/settings.json",
                 R"({"statusLine": {"command": "~/.local/share/kestro/bin/kestro-statusline"}})");
    // Running the choice would start the wrapper again without end, so it prints nothing and
    // reports success.
    const test::ProcessResult self = runWrapper(t, input, systemPath);
    EXPECT_EQ(self.exitCode, 0);
    EXPECT_EQ(self.out, "");

    // The user command's exit status is the wrapper's.
    t.home.write("pro'ject/.claude/settings.json", R"({"statusLine": {"command": "echo failing; exit 3"}})");
    const test::ProcessResult failing = runWrapper(t, input, systemPath);
    EXPECT_EQ(failing.out, "failing\n");
    EXPECT_EQ(failing.exitCode, 3);
}

TEST(StatusLineTapWrapper, PassesShellcheck) {
    const QString shellcheck = QStandardPaths::findExecutable("shellcheck");
    if (shellcheck.isEmpty())
        GTEST_SKIP() << "shellcheck is not installed";
    Installed t;
    t.home.write(".claude/settings.json", R"x({"statusLine": {"command": "echo \"it's mine\""}})x");
    ASSERT_TRUE(StatusLineTap::install(t.support, t.userSettings));
    // This command has an apostrophe but nothing to expand, so the script must pass with no
    // exclusions.
    const test::ProcessResult plain = test::run(shellcheck, {"--shell=sh", t.wrapper});
    EXPECT_EQ(plain.exitCode, 0) << plain.out.toStdString() << plain.err.toStdString();

    // A recorded command that expands something is kept literally on purpose:
    // only the note that single quotes do not expand may come up.
    t.home.write(".claude/settings.json", R"x({"statusLine": {"command": "echo $(cat | wc -c)"}})x");
    ASSERT_TRUE(StatusLineTap::install(t.support, t.userSettings));
    const test::ProcessResult expanding = test::run(shellcheck, {"--shell=sh", "--exclude=SC2016", t.wrapper});
    EXPECT_EQ(expanding.exitCode, 0) << expanding.out.toStdString() << expanding.err.toStdString();
}

} // namespace
} // namespace kestro
