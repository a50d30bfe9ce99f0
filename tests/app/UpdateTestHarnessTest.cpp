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

// A framework that loads and records what the test asks of it.
struct FakeBackend final : UpdateBackend {
    bool loaded = true;
    std::optional<QString> startFailure;
    std::optional<QUrl> feed = QUrl(QStringLiteral("https://example.com/appcast.xml"));
    int checks = 0;
    QString name() const override { return "Fake"; }
    QString bundleName() const override { return "Fake.framework"; }
    bool isLoaded() const override { return loaded; }
    std::optional<QString> start(HeadlessDriver&, Delegate&) override { return startFailure; }
    std::optional<QUrl> feedURL() const override { return feed; }
    void checkForUpdates() override { ++checks; }
};

// The test's clock: work waits here until the test runs it.
struct Clock {
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> pending;
    Schedule schedule() {
        return [this](std::chrono::milliseconds d, std::function<void()> f) { pending.emplace_back(d, std::move(f)); };
    }
};

struct Harness {
    QTemporaryDir dir;
    QString path = dir.filePath("update.log");
    FakeBackend backend;
    Clock clock;
    int terminated = 0;
    Delegate delegate{Log{path, fixedStamp("1.0", "7")}, backend, clock.schedule(), [this] { ++terminated; },
                      "/apps/Kestro.app"};
};

const Error kError{"SUErrorDomain", 1001, "The feed is broken.", "Bad XML.",
                   Error::Underlying{"NSCocoaErrorDomain", 3840, "Garbage at end."}};
const QString kErrorText = "domain=SUErrorDomain code=1001 The feed is broken. reason=Bad XML. "
                           "underlying=NSCocoaErrorDomain#3840 Garbage at end.";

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
    Error bare{"D", -5, "Plain.", {}, {}};
    EXPECT_EQ(describe(bare), "domain=D code=-5 Plain.");
    EXPECT_EQ(describe(kError), kErrorText);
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

TEST(UpdateTestHarness, ABackendThatDoesNotLoadEndsAtOnce) {
    Harness h;
    h.backend.loaded = false;
    h.delegate.didFinishLaunching();
    EXPECT_EQ(events(h.path),
              QStringList({"launched path=/apps/Kestro.app Fake=false", "error Fake.framework did not load"}));
    EXPECT_EQ(h.terminated, 1);
    EXPECT_TRUE(h.clock.pending.empty());

    Harness failing;
    failing.backend.startFailure = "no key";
    failing.delegate.didFinishLaunching();
    EXPECT_EQ(events(failing.path), QStringList({"launched path=/apps/Kestro.app Fake=true", "error start: no key"}));
    EXPECT_EQ(failing.terminated, 1);
}

TEST(UpdateTestHarness, ACycleLogsEveryReportAndEndsASecondAfterIt) {
    Harness h;
    h.delegate.didFinishLaunching();
    EXPECT_EQ(h.backend.checks, 1);
    ASSERT_EQ(h.clock.pending.size(), 1u);
    EXPECT_EQ(h.clock.pending[0].first, std::chrono::milliseconds(120000));

    HeadlessDriver& d = h.delegate.driver();
    const Item item{"2.0", "200", 123456789012ull, QString(100, u'n')};
    const auto permission = d.requestPermission();
    EXPECT_FALSE(permission.automaticChecks);
    EXPECT_FALSE(permission.sendSystemProfile);
    d.checkBegan();
    h.delegate.foundValidUpdate(item);
    EXPECT_TRUE(d.updateFound(item));
    d.releaseNotes();
    d.downloadStarted();
    d.downloadProgress();
    h.delegate.didDownloadUpdate();
    h.delegate.failedToDownloadUpdate(kError);
    d.extractionStarted();
    d.extractionProgress();
    h.delegate.didExtractUpdate();
    int acks = 0;
    d.notFound([&] { ++acks; });
    d.updaterError(kError, [&] { ++acks; });
    h.delegate.didNotFindUpdate(kError);
    h.delegate.didAbortWithError(kError);
    int retries = 0;
    d.installing(true, [&] { ++retries; });
    d.installed(false, [&] { ++acks; });
    d.dismissInstallation();
    h.delegate.willInstallUpdate();
    h.delegate.willRelaunchApplication();
    EXPECT_EQ(acks, 3);
    EXPECT_EQ(retries, 0);
    EXPECT_FALSE(d.isInstalling());
    h.delegate.didFinishUpdateCycle(std::nullopt);
    h.delegate.didFinishUpdateCycle(kError);

    const QStringList expected = {
        "launched path=/apps/Kestro.app Fake=true",
        "checking feed=https://example.com/appcast.xml",
        "found version=2.0 build=200 length=123456789012",
        "ui-update-found version=2.0 notes=" + QString(80, u'n'),
        "ui-download-started",
        "downloaded",
        "download-failed " + kErrorText,
        "ui-extracting",
        "extracted",
        "ui-not-found",
        "ui-error " + kErrorText,
        "no-update The feed is broken.",
        "aborted " + kErrorText,
        "ui-installing terminated=true",
        "ui-installed relaunched=false",
        "installing",
        "relaunching",
        "cycle-finished ok",
        "cycle-finished " + kErrorText,
    };
    EXPECT_EQ(events(h.path), expected);
    // The end comes a second after the cycle, not at once.
    EXPECT_EQ(h.terminated, 0);
    ASSERT_EQ(h.clock.pending.size(), 3u);
    EXPECT_EQ(h.clock.pending[1].first, std::chrono::milliseconds(1000));
    h.clock.pending[1].second();
    EXPECT_EQ(h.terminated, 1);
}

TEST(UpdateTestHarness, AnInstallKeepsRunningUntilTheTimeout) {
    Harness h;
    h.backend.feed.reset();
    h.delegate.didFinishLaunching();
    EXPECT_TRUE(h.delegate.driver().readyToInstall());
    EXPECT_TRUE(h.delegate.driver().isInstalling());
    h.delegate.didFinishUpdateCycle(std::nullopt);
    ASSERT_EQ(h.clock.pending.size(), 1u); // only the time-out
    h.clock.pending[0].second();
    EXPECT_EQ(events(h.path), QStringList({"launched path=/apps/Kestro.app Fake=true", "checking feed=none",
                                           "ui-ready-to-install", "cycle-finished ok", "timeout"}));
    EXPECT_EQ(h.terminated, 1);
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
