/*
 * Tests how a frame meter is switched on, what its line says and where the line goes. Fixed
 * records passed to FrameMeter::line give exact figures; meters on shown windows wait for real
 * frames, so there the tests check lower bounds and line counts. A finished meter hands its line
 * to the static hook writeLine, which CapturedLines points at a list; with the hook null the line
 * goes to the log file. The hook and the resize counter are shared by the whole process, so a test
 * that changes one puts it back.
 */
#include "kit/FrameMeter.h"

#include "platform/Defaults.h"
#include "platform/SharedDefaults.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// Lines the meters wrote while it lives.
struct CapturedLines {
    QList<QByteArray> lines;
    CapturedLines() {
        // The lambda keeps this object's address, so a CapturedLines must stay where it was made;
        // a copy would leave the hook writing to the first one.
        FrameMeter::writeLine = [this](const QByteArray& line) { lines.append(line); };
    }
    // Without this a later meter would write into a dead list, and the log test would find no
    // file.
    ~CapturedLines() { FrameMeter::writeLine = nullptr; }
};

FrameMeter::Record recordOf(std::vector<double> stamps, int maxFPS) {
    FrameMeter::Record r;
    // A fixed UTC time prints the same in any time zone: 2026-12-13T18:30:05Z.
    r.now = QDateTime(QDate(2026, 12, 13), QTime(18, 30, 5), Qt::UTC);
    r.appName = QStringLiteral("My-Project");
    r.action = QStringLiteral("toggle console");
    r.start = 10.0;
    // 4 ms after start, which the line gives as "first 4.0ms".
    r.firstArrival = 10.004;
    r.stamps = std::move(stamps);
    r.resizes = 2;
    r.maxFPS = maxFPS;
    return r;
}

} // namespace

TEST(FrameMeter, TheSwitchIsOnInEitherPlace) {
    test::TempHome home;
    Defaults& shared = Defaults::domain(QStringLiteral("test.meter.shared"));
    Defaults& own = Defaults::domain(QStringLiteral("test.meter.own"));
    struct Case {
        QVariant shared, own;
        bool on;
    } cases[] = {
        {{}, {}, false},
        {false, false, false},
        {false, true, true},
        {true, {}, true},
        {QStringLiteral("yes"), {}, false},
    };
    for (const auto& c : cases) {
        // Both places are written in every round, so no value is left over from the case before.
        // The last case shows that the text "yes" does not count as on.
        ASSERT_TRUE(shared.setValue(QStringLiteral("debugFrameMeter"), c.shared).ok());
        ASSERT_TRUE(own.setValue(QStringLiteral("debugFrameMeter"), c.own).ok());
        EXPECT_EQ(FrameMeter::isEnabled(shared, own), c.on) << c.shared.toString().toStdString() << " / "
                                                            << c.own.toString().toStdString();
    }
}

TEST(FrameMeter, TheLineGivesEachFigure) {
    // 60 Hz: a hitch is an interval over 25 ms; 120 Hz: over 12.5 ms.
    const std::vector<double> stamps{10.010, 10.026, 10.043, 10.073, 10.083};
    // The intervals are 16, 17, 30 and 10 ms. They add up to 73 ms, and 4 intervals in 0.073 s
    // average 54.8 fps. Only the 30 is over 25 ms, so there is one hitch.
    const QByteArray at60 = FrameMeter::line(recordOf(stamps, 60));
    EXPECT_EQ(at60, QByteArray("2026-12-13T18:30:05Z My-Project toggle console  73ms  5 frames  avg 54.8fps  "
                               "first 4.0ms  worst 30.0ms  hitches 1  resizes 2  display 60fps\n"));
    // The same stamps against 12.5 ms: 16, 17 and 30 are over it, so three hitches.
    const QByteArray at120 = FrameMeter::line(recordOf(stamps, 120));
    EXPECT_TRUE(at120.contains("hitches 3  resizes 2  display 120fps\n")) << at120.constData();

    // No first frame: its latency is 0; a zero duration averages 0.
    auto still = recordOf({10.5, 10.5}, 60);
    still.firstArrival.reset();
    EXPECT_TRUE(FrameMeter::line(still).contains("0ms  2 frames  avg 0.0fps  first 0.0ms  worst 0.0ms  hitches 0"));
    // Fewer than two frames: nothing.
    EXPECT_TRUE(FrameMeter::line(recordOf({10.5}, 60)).isEmpty());
    EXPECT_TRUE(FrameMeter::line(recordOf({}, 60)).isEmpty());
}

TEST(FrameMeter, BeginNeedsTheSwitchAndAVisibleWindow) {
    test::TempHome home;
    // A switch already on in either place would let the first begin return a meter, so the test
    // stops here if one is.
    ASSERT_FALSE(Shared::defaults().boolValue(QStringLiteral("debugFrameMeter")));
    ASSERT_FALSE(Defaults::standard().boolValue(QStringLiteral("debugFrameMeter")));
    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(test::waitExposed(&window));
    // The window is exposed by now, so the null comes from the switch alone.
    EXPECT_EQ(FrameMeter::begin(QStringLiteral("off"), 5), nullptr);

    ASSERT_TRUE(Defaults::standard().setValue(QStringLiteral("debugFrameMeter"), true).ok());
    auto meter = FrameMeter::begin(QStringLiteral("on"), 5);
    ASSERT_NE(meter, nullptr);
    EXPECT_TRUE(meter->isRunning());
    meter.reset();

    // Now the other way round: the switch stays on and only the window is gone.
    window.hide();
    EXPECT_EQ(FrameMeter::begin(QStringLiteral("hidden"), 5), nullptr);
    ASSERT_TRUE(Defaults::standard().remove(QStringLiteral("debugFrameMeter")).ok());
}

TEST(FrameMeter, AMeterStampsFramesUntilFinishedOrItsLimit) {
    CapturedLines captured;
    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(test::waitExposed(&window));

    // Finished before a second frame: no line.
    FrameMeter quick(window.windowHandle(), QStringLiteral("quick"), 5);
    quick.finish();
    EXPECT_TRUE(captured.lines.isEmpty());

    // The counter is kept here and restored below. The 3 added after the meter starts must show in
    // its line as "resizes 3".
    const int resizesBefore = FrameMeter::gridResizes;
    FrameMeter meter(window.windowHandle(), QStringLiteral("drag seam"), 60);
    // Frames arrive while the window stays as it is.
    FrameMeter::gridResizes += 3;
    ASSERT_TRUE(test::waitFor([&] { return meter.frames() >= 3; }, 20000));
    meter.finish();
    // A second finish must not write again; the count of one line below checks that.
    meter.finish();
    FrameMeter::gridResizes = resizesBefore;
    ASSERT_EQ(captured.lines.size(), 1);
    const QString line = QString::fromUtf8(captured.lines.first());
    EXPECT_TRUE(line.contains(QStringLiteral(" drag seam  "))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("  resizes 3  "))) << line.toStdString();
    const auto frames = QRegularExpression(QStringLiteral("  (\\d+) frames  ")).match(line);
    ASSERT_TRUE(frames.hasMatch()) << line.toStdString();
    // More frames may arrive between the wait and finish, so 3 is only the least.
    EXPECT_GE(frames.captured(1).toInt(), 3);

    // A short limit ends the meter by itself.
    FrameMeter limited(window.windowHandle(), QStringLiteral("limited"), 0.05);
    ASSERT_TRUE(test::waitFor([&] { return !limited.isRunning(); }, 20000));
    // The quick meter wrote nothing, so these are the lines of "drag seam" and "limited".
    EXPECT_EQ(captured.lines.size(), 2);
}

TEST(FrameMeter, LinesGoToTheLogInTheSupportFolder) {
    test::TempHome home;
    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(test::waitExposed(&window));
    ASSERT_FALSE(QFile::exists(FrameMeter::logPath()));
    {
        FrameMeter meter(window.windowHandle(), QStringLiteral("logged"), 0.05);
        ASSERT_TRUE(test::waitFor([&] { return !meter.isRunning(); }, 20000));
    }
    // The file can exist before its text is in it, so the test waits first for the file and then
    // for its size.
    ASSERT_TRUE(test::waitFor([&] { return QFile::exists(FrameMeter::logPath()); }, 20000));
    QFile log(FrameMeter::logPath());
    ASSERT_TRUE(test::waitFor([&] { return log.size() > 0; }, 20000));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // A line ends in its own newline, so one newline means one line written.
    EXPECT_EQ(text.count('\n'), 1);
    EXPECT_TRUE(text.contains(" logged  ")) << text.constData();
}
