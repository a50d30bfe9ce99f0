#include "console/TerminalSession.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

TEST(TerminalSessionText, TypedLineHasThePathPrefixOnlyUnderBashOrShWithABridgeFolder) {
    const QString command = QStringLiteral("claude --chrome --session-id x");
    const QString prefix = QStringLiteral("PATH=\"$KESTRO_BIN:$PATH\" ");
    EXPECT_EQ(prefix.size(), 25);
    const std::tuple<QString, QString, QString> cases[] = {
        {"/bin/bash", "/k/bin", prefix + command + "\n"},
        {"/usr/bin/sh", "/k/bin", prefix + command + "\n"},
        {"/bin/zsh", "/k/bin", command + "\n"},
        {"/usr/bin/fish", "/k/bin", command + "\n"},
        {"/bin/bash5", "/k/bin", command + "\n"},
        // Without the folder PATH=":$PATH" would search the current folder first.
        {"/bin/bash", "", command + "\n"},
    };
    for (const auto& [shell, bin, expected] : cases)
        EXPECT_EQ(TerminalSession::typedLine(shell, bin, command), expected) << shell.toStdString();
}

TEST(TerminalSessionText, BackToFolderQuotesTheFolderAsTheShellReadsIt) {
    const std::tuple<QString, QString, QString> cases[] = {
        {"/bin/bash", "/p/it's here", "cd '/p/it'\\''s here' && "},
        {"/usr/bin/zsh", "/p/$(rm x)!`y`", "cd '/p/$(rm x)!`y`' && "},
        {"/bin/dash", "/p/a b", "cd '/p/a b' && "},
        {"/usr/bin/fish", "/p/it's a\\b", "cd '/p/it\\'s a\\\\b' && "},
        {"/bin/tcsh", "/p/a b", "cd '/p/a b' && "},
        // What csh's quoting cannot carry, and shells whose quoting is not known.
        {"/bin/csh", "/p/wow!", ""},
        {"/bin/tcsh", "/p/it's", ""},
        {"/usr/bin/nu", "/p/a", ""},
        {"/bin/bash", "/p/line\nbreak", ""},
        {"/bin/bash", "", ""},
    };
    for (const auto& [shell, folder, expected] : cases)
        EXPECT_EQ(TerminalSession::backToFolder(shell, folder), expected)
            << shell.toStdString() << " " << folder.toStdString();
}

TEST(TerminalSessionText, RestoredBannerIsADimLineWithTheDate) {
    const QDateTime when(QDate(2026, 3, 14), QTime(15, 9));
    const QString banner = TerminalSession::restoredBanner(when);
    EXPECT_TRUE(banner.startsWith(QStringLiteral("\r\n\x1b[2m\u2500\u2500 restored "))) << banner.toStdString();
    EXPECT_TRUE(banner.endsWith(QStringLiteral(" \u2500\u2500\x1b[0m\r\n"))) << banner.toStdString();
    EXPECT_TRUE(banner.contains(QStringLiteral("2026"))) << banner.toStdString();
}

TEST(TerminalSessionText, ReplayedTextCannotCarryControlSequences) {
    const QString saved = QStringLiteral("ok\tline\nred \x1b[31mtext\x07\nosc \x1b]0;evil\x1b\\ \u009b2J\x7f\r\nend");
    EXPECT_EQ(TerminalSession::replayText(saved, QStringLiteral("<banner>")),
              QStringLiteral("ok\tline\r\nred [31mtext\r\nosc ]0;evil\\ 2J\r\r\nend<banner>"));
    EXPECT_EQ(TerminalSession::replayText(QStringLiteral("a\u00e9\u4e2d"), QString()), QStringLiteral("a\u00e9\u4e2d"));
}

TEST(TerminalSessionText, ReplayKeepsNoMoreThanASaveKeeps) {
    // A store written by hand (or damaged) can hold any amount; the pane
    // replays what a save of its own would have kept.
    QString many;
    for (int i = 1; i <= 4000; ++i)
        many += QStringLiteral("line %1\n").arg(i);
    many += QStringLiteral("last");
    const QStringList replayed = TerminalSession::replayText(many, QString()).split(QStringLiteral("\r\n"));
    ASSERT_EQ(replayed.size(), TerminalSession::maxScrollbackLines);
    EXPECT_EQ(replayed.first(), u"line 2502");
    EXPECT_EQ(replayed.last(), u"last");

    // One line longer than the cap keeps its end, never half a character:
    // here the cut falls between the two halves of the emoji.
    const QString wide = QStringLiteral("\U0001F600") + QString(TerminalSession::maxReplayedChars - 1, u'x');
    EXPECT_EQ(TerminalSession::replayText(wide, QStringLiteral("<banner>")),
              QString(TerminalSession::maxReplayedChars - 1, u'x') + QStringLiteral("<banner>"));
}

TEST(TerminalSessionText, SavedTextLeavesOutBannersBlankEndAndPrompt) {
    const QByteArray banner = "\xe2\x94\x80\xe2\x94\x80 restored Mar 14, 2026, 3:09 PM \xe2\x94\x80\xe2\x94\x80";
    const std::pair<QByteArray, QString> cases[] = {
        {"$ make\nbuilt.\n" + banner + "\nuser@host ~ % \n  \n\t\n", "$ make\nbuilt."},
        {"one\n" + banner + "\ntwo\n" + banner + "\nthree.\n\n", "one\ntwo\nthree."},
        {"done.\n", "done."},
        {"a\nroot# ", "a"},
        {"a\n> \n", "a"},
        {"a\n$ \n$ ", "a\n$ "},
        {"", ""},
        {"\n\n", ""},
        {"bad \xff\xfe bytes", ""},
    };
    for (const auto& [buffer, expected] : cases)
        EXPECT_EQ(TerminalSession::scrollbackText(buffer), expected) << buffer.toStdString();
    // The session's own notes go, wherever they are; other text that holds them stays.
    EXPECT_EQ(TerminalSession::scrollbackText("a\nShell gone.\nb: Shell gone.\n\nShell gone.\n", {"Shell gone."}),
              "a\nb: Shell gone.");

    QByteArray many;
    for (int i = 1; i <= 4000; ++i)
        many += "line " + QByteArray::number(i) + "\n";
    const QStringList kept = TerminalSession::scrollbackText(many).split(u'\n');
    ASSERT_EQ(kept.size(), 1500);
    EXPECT_EQ(kept.first(), u"line 2501");
    EXPECT_EQ(kept.last(), u"line 4000");
}

} // namespace
} // namespace kestro
