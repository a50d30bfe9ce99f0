#include "attention/ClaudeAttention.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kestro;

namespace {

// Runs the installed script under dash with the pane variables.
test::ProcessResult runHook(const QString& argument, const QByteArray& input, const QString& pane,
                            const QString& project = QStringLiteral("/work/proj")) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("KESTRO_PANE");
    if (!pane.isNull())
        env.insert("KESTRO_PANE", pane);
    env.insert("KESTRO_PROJECT", project);
    return test::run("/bin/dash", {ClaudeAttention::scriptFile(), argument}, env, 30000, input);
}

QStringList filesBelow(const QString& root) {
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

constexpr char kPane[] = "0b7c55c2-3d4e-4f60-8a1b-2c3d4e5f6a7b";

} // namespace

TEST(HookScript, SetWritesTheProjectAndTheInputAsTheyCameAndClearRemovesIt) {
    test::TempHome home;
    ClaudeAttention::writeScript();
    const QString file = ClaudeAttention::directory() + "/" + kPane;

    // Input without a final line feed is kept as it came.
    const QByteArray input = R"({"hook_event_name":"Notification","message":"hi"})";
    EXPECT_EQ(runHook("set", input, kPane).exitCode, 0);
    EXPECT_EQ(test::readAll(file), "/work/proj\n" + input);
    EXPECT_FALSE(QFile::exists(file + ".tmp"));

    EXPECT_EQ(runHook("clear", "{}\n", kPane).exitCode, 0);
    EXPECT_FALSE(QFile::exists(file));
    // Clearing again, and any other argument, is quiet.
    EXPECT_EQ(runHook("clear", {}, kPane).exitCode, 0);
    EXPECT_EQ(runHook("", {}, kPane).exitCode, 0);
}

TEST(HookScript, OutsideAPaneOrWithAKeyThatIsNoPaneKeyItDrainsItsInputAndWritesNothing) {
    test::TempHome home;
    ClaudeAttention::writeScript();
    const QStringList before = filesBelow(home.path());
    const QByteArray megabyte(1 << 20, 'x');
    for (const QString& pane : {QString(), QString(""), QString("../x"), QString("A B"), QString("../../evil"),
                                QString("0B7C55C2-3D4E-4F60-8A1B-2C3D4E5F6A7B")}) {
        SCOPED_TRACE(pane.toStdString());
        for (const char* argument : {"set", "clear"}) {
            const test::ProcessResult r = runHook(argument, megabyte, pane);
            EXPECT_FALSE(r.timedOut);
            EXPECT_EQ(r.exitCode, 0);
        }
    }
    EXPECT_EQ(filesBelow(home.path()), before);
    EXPECT_FALSE(QFile::exists(home.path() + "/evil"));
}

TEST(HookScript, WriteScriptPutsBackTheTextAndModeAndNamesTheFolderQuoted) {
    test::TempHome home;
    ClaudeAttention::writeScript();
    const QString script = ClaudeAttention::scriptFile();
    const QByteArray text = test::readAll(script);
    EXPECT_EQ(text, ClaudeAttention::scriptText(ClaudeAttention::directory()));
    EXPECT_TRUE(text.contains("\ndir='" + ClaudeAttention::directory().toUtf8() + "'\n"));
    EXPECT_EQ(text.split('\n').at(4), "dir='" + ClaudeAttention::directory().toUtf8() + "'");

    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("#!/bin/sh\necho edited\n");
    f.close();
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                      | QFileDevice::ReadOther);
    QDir(ClaudeAttention::directory()).removeRecursively();

    ClaudeAttention::writeScript();
    EXPECT_EQ(test::readAll(script), text);
    EXPECT_TRUE(QFileInfo(script).isExecutable());
    EXPECT_EQ(QFileInfo(script).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
                  | QFileDevice::WriteUser | QFileDevice::ExeUser | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                  | QFileDevice::ReadOther | QFileDevice::ExeOther);
    EXPECT_TRUE(QFileInfo(ClaudeAttention::directory()).isDir());
}

TEST(HookScript, AFolderPathWithAQuoteStillWorksAndShellcheckPasses) {
    test::TempHome home;
    const QString odd = home.path() + "/it's data";
    qputenv("XDG_DATA_HOME", odd.toUtf8());
    ClaudeAttention::writeScript();
    EXPECT_EQ(runHook("set", "{}", kPane).exitCode, 0);
    EXPECT_EQ(test::readAll(odd + "/kestro/Attention/" + kPane), "/work/proj\n{}");

    const QString shellcheck = QStandardPaths::findExecutable("shellcheck");
    if (shellcheck.isEmpty())
        GTEST_SKIP() << "shellcheck is not installed";
    const test::ProcessResult r = test::run(shellcheck, {"-s", "sh", ClaudeAttention::scriptFile()});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
}

// An attention file holds the project's path and the agent's notification:
// only the user may list or read them, whatever the shell's umask, also
// where an older version left them open.
TEST(HookScript, AttentionFilesAreTheUsersAlone) {
    test::TempHome home;
    const mode_t umask = ::umask(022);
    const QString folder = ClaudeAttention::directory();
    const QString older = folder + "/1a2b3c4d-0000-4000-8000-000000000000";
    home.write(older.mid(home.path().size() + 1), "/work/old\n{}");
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ::chmod(QFile::encodeName(older).constData(), 0644);

    ClaudeAttention::writeScript();
    EXPECT_EQ(test::modeOf(folder), 0700u);
    EXPECT_EQ(test::modeOf(older), 0600u);
    EXPECT_EQ(runHook("set", "{}", kPane).exitCode, 0);
    EXPECT_EQ(test::modeOf(folder + "/" + kPane), 0600u);

    // The folder the script makes itself is private as well.
    QDir(folder).removeRecursively();
    EXPECT_EQ(runHook("set", "{}", kPane).exitCode, 0);
    EXPECT_EQ(test::modeOf(folder), 0700u);
    EXPECT_EQ(test::modeOf(folder + "/" + kPane), 0600u);
    ::umask(umask);
}
