#include "platform/AtomicFile.h"
#include "platform/Defaults.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

using namespace kestro;

namespace {

const QString kDomain = QStringLiteral("com.quillmoor.kestro.test");

// Collects the warnings logged while it lives.
class LogCapture {
public:
    LogCapture() {
        s_lines.clear();
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            s_lines.append(text);
        });
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QStringList lines() const { return s_lines; }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

QString env(const char* name) { return qEnvironmentVariable(name); }

} // namespace

TEST(Defaults, ValuesReadBackWithTheirType) {
    test::TempHome home;
    Defaults& d = Defaults::domain(kDomain);
    const QByteArray bytes("\x00\x01\xff{\"$data\":1}", 15);
    const QVariantMap nested{{"$data", QStringLiteral("not data")},
                             {"$$twice", true},
                             {"list", QVariantList{qint64(1), QStringLiteral("two"), QByteArray("3")}}};
    struct Case {
        const char* key;
        QVariant value;
        QMetaType::Type type;
    } cases[] = {
        {"flag", true, QMetaType::Bool},
        {"count", 42, QMetaType::LongLong},
        {"ratio", 0.25, QMetaType::Double},
        {"/home/me/a.b:c", QStringLiteral("path.with:colons"), QMetaType::QString},
        {"session:/p/x.split", QString(), QMetaType::QString},
        {"blob", bytes, QMetaType::QByteArray},
        {"strings", QStringList{"a", "b"}, QMetaType::QVariantList},
        {"dict", nested, QMetaType::QVariantMap},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(d.setValue(c.key, c.value).ok()) << c.key;

    // Another process rewrites the file: everything is read again from disk.
    QJsonObject object = QJsonDocument::fromJson([&] {
                             QFile f(d.filePath());
                             EXPECT_TRUE(f.open(QIODevice::ReadOnly));
                             return f.readAll();
                         }())
                             .object();
    object.insert("other", 7);
    ASSERT_TRUE(AtomicFile::write(d.filePath(), QJsonDocument(object).toJson()).ok());
    EXPECT_EQ(d.value("other"), QVariant(qint64(7)));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QVariant back = d.value(c.key);
        EXPECT_EQ(back.typeId(), c.type);
        if (c.type == QMetaType::QVariantList)
            EXPECT_EQ(Defaults::asStringList(back), QStringList({"a", "b"}));
        else if (c.type == QMetaType::LongLong)
            EXPECT_EQ(back.toLongLong(), 42);
        else
            EXPECT_EQ(back, c.value);
    }
    EXPECT_EQ(d.value("dict").toMap().value("list").toList().value(2).typeId(), QMetaType::QByteArray);
    ASSERT_TRUE(d.setValue("flag", false).ok());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(d.filePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Defaults, RemovingUpdatingAndRefusing) {
    test::TempHome home;
    Defaults& d = Defaults::domain(kDomain);
    EXPECT_FALSE(d.contains("k"));
    EXPECT_EQ(d.string("k"), QString());
    EXPECT_TRUE(d.string("k").isNull());
    EXPECT_TRUE(d.boolValue("k", true));

    ASSERT_TRUE(d.setValue("k", 1).ok());
    EXPECT_TRUE(d.string("k").isNull()) << "a number is not a string";
    EXPECT_TRUE(d.boolValue("k"));

    ASSERT_TRUE(d.update("k", [](const QVariant& old) { return QVariant(old.toLongLong() + 1); }).ok());
    EXPECT_EQ(d.value("k").toLongLong(), 2);

    ASSERT_TRUE(d.setValue("k", QVariant()).ok());
    EXPECT_FALSE(d.contains("k"));
    ASSERT_TRUE(d.setValue("k", QStringLiteral("v")).ok());
    ASSERT_TRUE(d.remove("k").ok());
    EXPECT_FALSE(d.contains("k"));

    const Status refused = d.setValue("when", QDateTime::currentDateTime());
    EXPECT_FALSE(refused.ok());
    EXPECT_FALSE(d.update("list", [](const QVariant&) { return QVariant(QVariantList{QDateTime()}); }).ok());
    EXPECT_TRUE(d.dictionaryRepresentation().isEmpty());
}

TEST(Defaults, AFileThatIsNotJsonIsMovedAsideOnce) {
    test::TempHome home;
    Defaults& d = Defaults::domain(kDomain);
    const QString path = d.filePath();
    home.write(QDir(home.path()).relativeFilePath(path), "{\"half\": tru");

    LogCapture log;
    EXPECT_FALSE(d.contains("half"));
    EXPECT_TRUE(d.dictionaryRepresentation().isEmpty());
    ASSERT_TRUE(d.setValue("after", true).ok());
    EXPECT_TRUE(d.boolValue("after"));

    const QStringList aside = QDir(QFileInfo(path).absolutePath())
                                  .entryList({QFileInfo(path).fileName() + ".corrupt-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QFileInfo(path).absolutePath() + "/" + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{\"half\": tru"));
    ASSERT_EQ(log.lines().size(), 1) << log.lines().join("\n").toStdString();
    EXPECT_TRUE(log.lines().first().contains(path));
    EXPECT_TRUE(log.lines().first().contains("moved it aside"));

    // A JSON file that holds no object is just as unusable; a write moves it aside too.
    ASSERT_TRUE(AtomicFile::write(path, "[1, 2]").ok());
    ASSERT_TRUE(d.setValue("again", 1).ok());
    EXPECT_EQ(d.dictionaryRepresentation().keys(), QStringList{"again"});
}

// Children of the tests below: each acts as another instance of the application.
TEST(DISABLED_DefaultsChild, WriteKeys) {
    Defaults& d = Defaults::domain(kDomain);
    const int count = env("KESTRO_CHILD_COUNT").toInt();
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(d.setValue(QStringLiteral("%1.%2").arg(env("KESTRO_CHILD_PREFIX")).arg(i), i).ok());
        ASSERT_TRUE(d.update("dict", [&](const QVariant& old) {
                         QVariantMap m = old.toMap();
                         m.insert(QStringLiteral("%1:%2").arg(env("KESTRO_CHILD_PREFIX")).arg(i), true);
                         return QVariant(m);
                     }).ok());
    }
}

TEST(DISABLED_DefaultsChild, WaitForChange) {
    Defaults& d = Defaults::domain(kDomain);
    ASSERT_EQ(d.string("signal"), QStringLiteral("before"));
    std::fputs("KESTRO-READY\n", stdout);
    std::fflush(stdout);
    EXPECT_TRUE(test::waitFor([&] { return d.string("signal") == QStringLiteral("after"); }, 60000));
}

TEST(Defaults, TwoProcessesWritingDifferentKeysKeepEveryKey) {
    test::TempHome home;
    constexpr int count = 60;
    const auto results = test::runSelfConcurrently(
        "DISABLED_DefaultsChild.WriteKeys",
        {{{"KESTRO_CHILD_PREFIX", "first"}, {"KESTRO_CHILD_COUNT", QString::number(count)}},
         {{"KESTRO_CHILD_PREFIX", "second"}, {"KESTRO_CHILD_COUNT", QString::number(count)}}});
    for (const auto& r : results)
        EXPECT_TRUE(r.exitCode == 0 && !r.crashed && !r.timedOut) << r.out.toStdString();
    Defaults& d = Defaults::domain(kDomain);
    const QVariantMap dict = d.dictionary("dict");
    for (const char* prefix : {"first", "second"}) {
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(d.value(QStringLiteral("%1.%2").arg(prefix).arg(i)).toInt(), i) << prefix << i;
            EXPECT_TRUE(dict.value(QStringLiteral("%1:%2").arg(prefix).arg(i)).toBool()) << prefix << i;
        }
    }
}

TEST(Defaults, AnotherProcessSeesAChangeWithoutRestarting) {
    test::TempHome home;
    Defaults& d = Defaults::domain(kDomain);
    ASSERT_TRUE(d.setValue("signal", QStringLiteral("before")).ok());
    auto reader = test::startSelf("DISABLED_DefaultsChild.WaitForChange");
    QByteArray out;
    ASSERT_TRUE(test::waitFor([&] { return out.append(reader->readAllStandardOutput()).contains("KESTRO-READY"); },
                              60000));
    ASSERT_TRUE(d.setValue("signal", QStringLiteral("after")).ok());
    ASSERT_TRUE(reader->waitForFinished(90000));
    EXPECT_EQ(reader->exitCode(), 0) << reader->readAllStandardOutput().toStdString();
}

namespace {

// The key's value as it stands in the data file, read past every cache.
QVariant onDisk(const Defaults& d, const QString& key) {
    QFile file(d.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(key).toVariant();
}

} // namespace

TEST(Defaults, ACoalescedValueSetManyTimesIsWrittenOnceAfterAQuietSpell) {
    test::TempHome home;
    Defaults& d = Defaults::domain(kDomain);
    const quint64 before = d.writeCount();
    for (int i = 1; i <= 1000; ++i)
        ASSERT_TRUE(d.setValueCoalesced(QStringLiteral("split"), i / 1000.0).ok());
    // Readers here see the newest value before it reaches the file.
    EXPECT_EQ(d.value(QStringLiteral("split")).toDouble(), 1.0);
    EXPECT_EQ(d.dictionaryRepresentation().value(QStringLiteral("split")).toDouble(), 1.0);

    EXPECT_TRUE(QTest::qWaitFor([&] { return d.writeCount() > before; }, 30000));
    EXPECT_EQ(onDisk(d, QStringLiteral("split")).toDouble(), 1.0);
    // A later key goes through the same quiet spell: by the time it is on
    // disk, any second write of the first key would have happened.
    ASSERT_TRUE(d.setValueCoalesced(QStringLiteral("other"), true).ok());
    EXPECT_TRUE(QTest::qWaitFor([&] { return onDisk(d, QStringLiteral("other")).isValid(); }, 30000));
    EXPECT_EQ(d.writeCount(), before + 2);
}

TEST(Defaults, ACoalescedValueIsWrittenWhenTheProgramQuitsOrTheKeyIsWritten) {
    test::TempHome home;
    Defaults& d = Defaults::domain(kDomain);
    const quint64 before = d.writeCount();
    for (int i = 1; i <= 1000; ++i)
        ASSERT_TRUE(d.setValueCoalesced(QStringLiteral("split"), i).ok());
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(d.writeCount(), before + 1);
    EXPECT_EQ(onDisk(d, QStringLiteral("split")).toLongLong(), 1000);

    // A direct write or update of a pending key takes the pending value over.
    ASSERT_TRUE(d.setValueCoalesced(QStringLiteral("split"), 5).ok());
    ASSERT_TRUE(d.update(QStringLiteral("split"), [](const QVariant& v) { return QVariant(v.toLongLong() + 1); }).ok());
    EXPECT_EQ(onDisk(d, QStringLiteral("split")).toLongLong(), 6);
    ASSERT_TRUE(d.flush().ok());
    EXPECT_EQ(d.writeCount(), before + 2);
    EXPECT_EQ(d.value(QStringLiteral("split")).toLongLong(), 6);

    // A value that cannot be stored is refused at once.
    EXPECT_FALSE(d.setValueCoalesced(QStringLiteral("when"), QDateTime::currentDateTime()).ok());
}
