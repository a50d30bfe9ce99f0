#include "app/UpdateTestHarness.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace kestro::UpdateTestHarness {

namespace {

Log::Stamp fixedStamp(std::optional<QString> v, std::optional<QString> b) {
    Log::Stamp s;
    s.now = [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 890), Qt::UTC); };
    s.pid = 4242;
    s.shortVersion = std::move(v);
    s.build = std::move(b);
    return s;
}

QStringList lines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// The events after the stamp ("launched path=…").
QStringList events(const QString& path) {
    QStringList out;
    static const QRegularExpression stamp(QStringLiteral("^\\S+ pid=\\d+ v=\\S+ b=\\S+ "));
    for (QString line : lines(path))
        out << line.remove(stamp);
    return out;
}

} // namespace

TEST(UpdateTestLog, LineFormat) {
    struct Case {
        const char* name;
        std::optional<QString> v, b;
        QString event, detail;
        QByteArray line;
    };
    const Case cases[] = {
        {"plain", "1.2", "34", "launched", "path=/a", "2026-03-04T05:06:07Z pid=4242 v=1.2 b=34 launched path=/a\n"},
        {"no detail, no trailing blank", "1.2", "34", "downloaded", "",
         "2026-03-04T05:06:07Z pid=4242 v=1.2 b=34 downloaded\n"},
        {"missing versions", std::nullopt, std::nullopt, "timeout", "", "2026-03-04T05:06:07Z pid=4242 v=? b=? timeout\n"},
        {"line feeds become blanks", "1", "2", "error", "a\nb\n", "2026-03-04T05:06:07Z pid=4242 v=1 b=2 error a b \n"},
        {"utf-8", "1", "2", "no-update", "Kein Update verf\u00fcgbar",
         "2026-03-04T05:06:07Z pid=4242 v=1 b=2 no-update Kein Update verf\xC3\xBC" "gbar\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Log::line(fixedStamp(c.v, c.b), c.event, c.detail), c.line);
    }
}

TEST(UpdateTestLog, AppendsToAnExistingFileAndCreatesAMissingOne) {
    QTemporaryDir dir;
    const QString path = dir.filePath("log");
    Log log{path, fixedStamp("1", "2")};
    log.write("a");
    log.write("b", "x");
    EXPECT_EQ(events(path), QStringList({"a", "b x"}));
    Log{dir.filePath("missing/log"), {}}.write("c"); // an unwritable place is silently skipped
}

// Written by each of the concurrent runs below.
TEST(UpdateTestLog, DISABLED_WriteMany) {
    const Log log{qEnvironmentVariable("UPDATE_LOG"), Log::Stamp{}};
    for (int i = 0; i < 200; ++i)
        log.write("line", qEnvironmentVariable("WRITER") + u'-' + QString::number(i));
}

TEST(UpdateTestLog, RunsWritingAtOnceKeepEveryLine) {
    QTemporaryDir dir;
    const QString path = dir.filePath("shared.log");
    QList<QHash<QString, QString>> runs;
    for (int i = 0; i < 4; ++i)
        runs << QHash<QString, QString>{{"UPDATE_LOG", path}, {"WRITER", QString::number(i)}};
    for (const auto& r : test::runSelfConcurrently("UpdateTestLog.DISABLED_WriteMany", runs))
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QStringList written = events(path);
    EXPECT_EQ(written.size(), 800);
    QSet<QString> unique(written.cbegin(), written.cend());
    EXPECT_EQ(unique.size(), 800);
}

TEST(UpdateTestHarness, TheCycleLogsTheMissingFrameworkAndEnds) {
    QTemporaryDir dir;
    const QString path = dir.filePath("update.log");
    runCycle(Log{path, fixedStamp("1.0", "7")}, "/apps/Kestro.app");
    EXPECT_EQ(events(path), QStringList({"launched path=/apps/Kestro.app UpdateFramework=false",
                                         "error UpdateFramework.framework did not load"}));
}

TEST(UpdateTestHarness, WhichBundlesRunTheTest) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QVariantMap info;
        bool test;
    };
    const Case cases[] = {
        {"test identifier", {{"KestroUpdateTestLog", "/tmp/l"}, {"CFBundleIdentifier", "com.quillmoor.kestro.test"}}, true},
        {"no identifier", {{"KestroUpdateTestLog", "/tmp/l"}}, true},
        {"release identifier", {{"KestroUpdateTestLog", "/tmp/l"}, {"CFBundleIdentifier", KESTRO_BUNDLE_ID}}, false},
        {"a number is no path", {{"KestroUpdateTestLog", qint64(3)}, {"CFBundleIdentifier", "x.test"}}, false},
        {"no log", {{"CFBundleIdentifier", "x.test"}}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString bundle = dir.filePath(QString::number(n++) + ".app");
        QDir().mkpath(bundle + "/Contents");
        ASSERT_TRUE(PropertyList::writeFile(bundle + "/Contents/Info.plist", c.info));
        const auto b = Bundle::at(bundle);
        ASSERT_TRUE(b);
        EXPECT_EQ(isTestBuild(b.value()), c.test);
    }
}

// The real program in a test bundle: two lines, status 0, no window.
TEST(UpdateTestHarness, ATestBundleLogsAndEndsWithoutAWindow) {
    test::TempHome home;
    const QString folder = home.file("p");
    QDir().mkpath(folder);
    const auto installed = test::run(QStringLiteral(KESTRO_BINARY), {"--install-space", folder});
    ASSERT_EQ(installed.exitCode, 0) << installed.err.constData();
    const QString bundle = QString::fromUtf8(installed.out).trimmed();
    const QString plist = bundle + "/Contents/Info.plist";
    auto info = PropertyList::readFile(plist);
    ASSERT_TRUE(info);
    const QString log = home.file("update.log");
    info.value().insert("KestroUpdateTestLog", log);
    info.value().insert("CFBundleIdentifier", "com.quillmoor.kestro.updatetest");
    ASSERT_TRUE(PropertyList::writeFile(plist, info.value()));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY"); // a window would fail to open
    env.remove("QT_QPA_PLATFORM");
    const auto r = test::run(bundle + "/Contents/MacOS/Kestro", {}, env, 60000);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(events(log), QStringList({"launched path=" + bundle + " UpdateFramework=false",
                                        "error UpdateFramework.framework did not load"}));
}

} // namespace kestro::UpdateTestHarness
