#include "vt/Terminal.h"

#include "support/TestSupport.h"
#include "vt/TerminalScreen.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kestro;

TEST(Terminal, RunsAShellFeedsAndSends) {
    Terminal term;
    QSignalSpy titles(&term, &Terminal::titleChanged);
    QSignalSpy exits(&term, &Terminal::finished);
    term.feed(QStringLiteral("restored text\r\n"));
    ASSERT_TRUE(term.start(QStringLiteral("/bin/sh"), {QStringLiteral("-i")},
                                  {QStringLiteral("PS1=$ "), QStringLiteral("PATH=/usr/bin:/bin")}, QStringLiteral("-sh"),
                                  QString())
                    .ok());
    EXPECT_GT(term.processId(), 0);
    term.send(QStringLiteral("printf '\\033]2;my title\\007'; echo one; echo two\n"));
    ASSERT_TRUE(test::waitFor([&] { return term.normalBufferText().contains("one\ntwo\n"); }, 20000))
        << term.normalBufferText().toStdString();
    ASSERT_TRUE(test::waitFor([&] { return titles.count() > 0; }));
    EXPECT_EQ(titles.last().at(0).toString(), "my title");
    EXPECT_TRUE(term.normalBufferText().startsWith("restored text\n"));

    term.send(QStringLiteral("exit 4\n"));
    ASSERT_TRUE(test::waitFor([&] { return exits.count() == 1; }, 20000));
    EXPECT_EQ(exits.first().at(0).toInt(), 4);
    EXPECT_EQ(term.processId(), 0);
}


// A line typed for the user while input is held goes in first; keys and a
// paste (with its markers) sent meanwhile follow it, in order.
TEST(Terminal, HeldInputFollowsTheReleasedLine) {
    Terminal term;
    ASSERT_TRUE(term.start(QStringLiteral("/bin/sh"),
                           {QStringLiteral("-c"),
                            QStringLiteral("stty -echo -icanon; printf '\\033[?2004h'; "
                                           "dd bs=1 count=15 2>/dev/null | od -An -tx1 | tr -d ' \\n'; echo ' END'; "
                                           "sleep 60")},
                           {QStringLiteral("PATH=/usr/bin:/bin")}, QString(), QString())
                    .ok());
    ASSERT_TRUE(test::waitFor([&] { return term.screen().bracketedPaste(); }, 20000));
    term.holdInput();
    term.send(QByteArrayLiteral("a"));
    term.paste(QStringLiteral("b"));
    term.releaseInput("X");
    ASSERT_TRUE(test::waitFor([&] { return term.normalBufferText().contains(" END"); }, 20000))
        << term.normalBufferText().toStdString();
    EXPECT_TRUE(term.normalBufferText().contains("58611b5b3230307e621b5b3230317e END"))
        << term.normalBufferText().toStdString();
    term.terminate(0);
}

TEST(Terminal, ReportsWhatChangedOnceAFrame) {
    Terminal term;
    term.flush(); // a new screen is all new
    QList<QList<int>> reports;
    QObject::connect(&term, &Terminal::damaged,
                     [&](int first, int last, int scrolledOut) { reports.append({first, last, scrolledOut}); });
    for (int i = 0; i < 100; ++i)
        term.feed(QByteArray("\x1b[3;1Hx\x1b[5;1Hy"));
    EXPECT_TRUE(reports.isEmpty()) << "nothing before the frame";
    ASSERT_TRUE(test::waitFor([&] { return !reports.isEmpty(); }));
    EXPECT_EQ(reports, (QList<QList<int>>{{2, 4, 0}}));

    // Lines that went into the scrollback meanwhile.
    term.feed(QByteArray("\x1b[24;1H\n\n\n"));
    term.flush();
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[1][2], 3);

    // A new grid is the view's to draw: nothing is reported for it.
    term.resize(10, 40, 400, 200);
    EXPECT_EQ(term.screen().rows(), 10);
    EXPECT_EQ(term.screen().cols(), 40);
    term.flush();
    EXPECT_EQ(reports.last(), (QList<int>{-1, -1, 0}));
}

// After a frame that carried a flood of output, the next one waits twice
// as long.
TEST(Terminal, ReportsAtHalfTheRateWhileOutputFloods) {
    Terminal term;
    int reports = 0;
    QObject::connect(&term, &Terminal::damaged, [&] { ++reports; });
    term.feed(QByteArray(300 * 1024, 'x'));
    term.flush();
    QElapsedTimer sinceFlood;
    sinceFlood.start();
    term.feed(QByteArray("y"));
    ASSERT_TRUE(test::waitFor([&] { return reports == 2; }));
    // The frame timer may fire a little early, never by a whole frame.
    EXPECT_GE(sinceFlood.elapsed(), 24);
}

// Output full of BEL characters rings now and then, not once for each: each
// ring is a request to the display server on the main thread.
TEST(Terminal, AFloodOfBellsRingsRarely) {
    Terminal term;
    int rings = 0;
    QObject::connect(&term, &Terminal::bell, [&] { ++rings; });
    term.feed(QByteArray(100000, '\a'));
    EXPECT_GE(rings, 1);
    EXPECT_LE(rings, 5);
}

// A program that keeps asking and never reads its input: the answers kept
// for it stay few, so memory stays bounded and a key typed after them is
// not stuck behind an endless backlog.
TEST(Terminal, AnswersAProgramNeverReadsStayBounded) {
    Terminal term;
    ASSERT_TRUE(term.start(QStringLiteral("/bin/sh"),
                           {QStringLiteral("-c"), QStringLiteral("stty raw -echo; echo READY; sleep 60")},
                           {QStringLiteral("PATH=/usr/bin:/bin")}, QString(), QString())
                    .ok());
    ASSERT_TRUE(test::waitFor([&] { return term.normalBufferText().contains("READY"); }, 20000));
    QByteArray queries;
    for (int i = 0; i < 100000; ++i)
        queries += "\x1b[6n\x1b[c";
    term.feed(queries); // well over a megabyte of answers, more than any pseudo-terminal holds
    EXPECT_GT(term.unsentBytes(), 0u) << "the pseudo-terminal took every answer: nothing was shown";
    EXPECT_LE(term.unsentBytes(), 5u * 1024u);
    term.terminate(0);
}

// The line discipline acts on ^C even within the paste markers: pasted, it
// would interrupt the program reading the paste, and what follows it would
// run as typed.
TEST(Terminal, PastedInterruptNeitherInterruptsNorRunsTheRest) {
    Terminal term;
    ASSERT_TRUE(term.start(QStringLiteral("/bin/sh"),
                           {QStringLiteral("-c"),
                            QStringLiteral("trap 'echo INTERRUPTED; exit' INT; stty -echo; printf '\\033[?2004h'; "
                                           "read -r line; echo \"got [$line]\"; sleep 60")},
                           {QStringLiteral("PATH=/usr/bin:/bin")}, QString(), QString())
                    .ok());
    ASSERT_TRUE(test::waitFor([&] { return term.screen().bracketedPaste(); }, 20000));
    term.paste(QStringLiteral("safe\x03\x15 tail\n"));
    ASSERT_TRUE(test::waitFor(
        [&] { return term.normalBufferText().contains("got") || term.normalBufferText().contains("INTERRUPTED"); },
        20000));
    EXPECT_TRUE(term.normalBufferText().contains("safe tail")) << term.normalBufferText().toStdString();
    EXPECT_FALSE(term.normalBufferText().contains("INTERRUPTED"));
    term.terminate(0);
}

TEST(Terminal, PastedTextKeepsNoControlButTabsAndLineEnds) {
    const struct {
        QString text;
        QByteArray typed;
    } cases[] = {
        {QStringLiteral("one\ntwo\r\nthree\rfour"), "one\rtwo\rthree\rfour"},
        {QStringLiteral("\x1b[20\x1b[201~1~"), "[20[201~1~"},
        {QStringLiteral("a\u009b201~b\u0085c\u009fd\u00a0e"), "a201~bcd\u00a0e"},
        {QStringLiteral("tab\there \u00e9\U0001F600"), "tab\there \u00e9\U0001F600"},
        {QStringLiteral("s\x03t\x04u\x1av\x1c\x15\x17w\x16\x08\x7fx\x00y\x0cz"), "stuvwxyz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Terminal::pastedBytes(c.text), c.typed) << c.text.toStdString();
}
