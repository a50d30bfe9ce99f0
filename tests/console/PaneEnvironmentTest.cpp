#include "console/PaneEnvironment.h"

#include "browser/BrowserBridge.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"
#include "ConsoleTestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kestro {
namespace {

const QString kPane = QStringLiteral("6f1c0a52-3b1e-4d8a-9c55-0e2f7b9a1d34");

TEST(PaneEnvironment, DropsWhatEnclosingHostsLeftAndKeepsTheRest) {
    test::TempHome home;
    test::EnvironmentGuard guard{
        {"CLAUDECODE", "1"}, {"CLAUDE_CODE_ENTRYPOINT", "cli"}, {"VSCODE_PID", "7"},
        {"ELECTRON_RUN_AS_NODE", "1"}, {"TERM_SESSION_ID", "w0t0p0"}, {"TERM_PROGRAM_VERSION", "3.5"},
        {"ITERM_PROFILE", "Default"}, {"GIT_ASKPASS", "/x/askpass.sh"},
        // Near misses that stay.
        {"MY_CLAUDE", "k1"}, {"CLAUD", "k2"}, {"VSCODE", "k3"}, {"claude_lower", "k4"}, {"ITERM", "k5"},
        {"LC_ALL", "C"}, {"TERM_PROGRAM", "vscode"}, {"TERM", "dumb"}, {"LANG", "de_DE.ISO-8859-1"},
        {"ZDOTDIR", "/somewhere"}, {"KESTRO_BUNDLE_ID", "stale"}};

    const QMap<QString, QString> env =
        PaneEnvironment::variables(kPane, QStringLiteral("/a/b/../c/./"), QStringLiteral("/bin/zsh"));

    for (const char* removed : {"CLAUDECODE", "CLAUDE_CODE_ENTRYPOINT", "VSCODE_PID", "ELECTRON_RUN_AS_NODE",
                                "TERM_SESSION_ID", "TERM_PROGRAM_VERSION", "ITERM_PROFILE", "GIT_ASKPASS"})
        EXPECT_FALSE(env.contains(QString::fromLatin1(removed))) << removed;
    const std::pair<const char*, const char*> expected[] = {
        {"MY_CLAUDE", "k1"}, {"CLAUD", "k2"}, {"VSCODE", "k3"}, {"claude_lower", "k4"}, {"ITERM", "k5"},
        {"LC_ALL", "C"}, {"LANG", "de_DE.ISO-8859-1"}, {"KESTRO_USER_ZDOTDIR", "/somewhere"},
        {"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}, {"TERM_PROGRAM", "Kestro"},
        {"KESTRO_PROJECT", "/a/c"},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(env.value(QString::fromLatin1(name)), QString::fromLatin1(value)) << name;
    EXPECT_EQ(env.value("KESTRO_PANE"), kPane);
    EXPECT_EQ(env.value("ZDOTDIR"), BrowserBridge::zshDirectory());
    EXPECT_EQ(env.value("HOME"), home.path());
    // Not started from an application bundle.
    EXPECT_FALSE(env.contains("KESTRO_BUNDLE_ID"));
}

TEST(PaneEnvironment, GivesADefaultLanguageOnlyWhenNoneIsInherited) {
    test::TempHome home;
    test::EnvironmentGuard guard;
    guard.unset("LANG");
    guard.set("LC_CTYPE", "C.UTF-8");
    const auto env = PaneEnvironment::variables(kPane, home.path(), QStringLiteral("/bin/bash"));
    EXPECT_EQ(env.value("LANG"), u"en_US.UTF-8");
    EXPECT_EQ(env.value("LC_CTYPE"), u"C.UTF-8");
}

TEST(PaneEnvironment, PutsThePrivateFolderFirstOnThePath) {
    test::TempHome home;
    const QString bin = BrowserBridge::bin();
    test::EnvironmentGuard guard{{"PATH", QFile::encodeName("/usr/local/bin::/usr/bin:" + bin + ":/bin:" + bin)}};
    const auto env = PaneEnvironment::variables(kPane, home.path(), QStringLiteral("/bin/bash"));
    EXPECT_EQ(env.value("KESTRO_BIN"), bin);
    EXPECT_EQ(bin, Paths::supportFolder() + "/bin");
    EXPECT_EQ(env.value("PATH"), bin + ":/usr/local/bin:/usr/bin:/bin");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(bin).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    guard.unset("PATH");
    EXPECT_EQ(PaneEnvironment::variables(kPane, home.path(), QStringLiteral("/bin/sh")).value("PATH"),
              bin + ":/usr/bin:/bin:/usr/sbin:/sbin");
}

TEST(PaneEnvironment, LeavesKestroBinOutWhenItsFolderCannotBeMade) {
    test::TempHome home;
    home.write(".local/share/kestro", "a file where the support folder belongs");
    test::EnvironmentGuard guard{{"PATH", "/usr/bin:/bin"}, {"KESTRO_BIN", "/inherited"}};
    const auto env = PaneEnvironment::variables(kPane, home.path(), QStringLiteral("/bin/bash"));
    EXPECT_FALSE(env.contains("KESTRO_BIN"));
    EXPECT_EQ(env.value("PATH"), u"/usr/bin:/bin");
}

} // namespace
} // namespace kestro
