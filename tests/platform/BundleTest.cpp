/*
 * Covers the property list reader and writer, then the Bundle lookups built on Info.plist. Values
 * are serialized and parsed back, and malformed input must come back as an error with a message.
 * Bundles are looked up from the built program, from made-up folders and from a copy of this test
 * program. That last case takes two tests: one starts the copy with an environment variable set,
 * and the other runs inside it and checks Bundle::main.
 */
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kestro;

TEST(PropertyList, RoundTripsEveryValueType) {
    // The values sit at the edges: Big needs more than 32 bits, Blob has a zero byte and so gives
    // its length of 10 explicitly, and the text needs XML escaping and characters beyond ASCII.
    const QVariantMap dict{
        {"CFBundleIdentifier", QStringLiteral("com.quillmoor.kestro.space.a1b2c3d4e5f6")},
        {"KestroFolder", QStringLiteral("/home/me/Projects/a & <b> \"c\" \u00e9\U0001F600")},
        {"Count", qint64(-42)},
        {"Big", qint64(1) << 40},
        {"Ratio", 0.1},
        {"Yes", true},
        {"No", false},
        {"Blob", QByteArray("\x00\x01\xff binary", 10)},
        {"Empty", QString()},
        {"When", QDateTime(QDate(2026, 12, 13), QTime(8, 30, 0), Qt::UTC)},
        {"List", QVariantList{QStringLiteral("one"), qint64(2), QVariantList{true}, QVariantMap{{"k", 1.5}}}},
        {"Nested", QVariantMap{{"inner", QVariantMap{{"deep", QStringLiteral("value")}}}, {"keys.with:dots", false}}},
    };
    const auto back = PropertyList::parse(PropertyList::serialize(dict));
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    EXPECT_EQ(back.value(), dict);
    // QVariant can call numbers of different types equal, so the map comparison alone would not
    // notice a changed type.
    EXPECT_EQ(back->value("Count").typeId(), QMetaType::LongLong);
    EXPECT_EQ(back->value("Ratio").typeId(), QMetaType::Double);
    EXPECT_EQ(back->value("Yes").typeId(), QMetaType::Bool);
    EXPECT_EQ(back->value("Blob").typeId(), QMetaType::QByteArray);
}

TEST(PropertyList, MalformedInputIsAnErrorNotACrash) {
    // The last input opens 2000 arrays and closes none, so it tests deep nesting as well as
    // missing end tags.
    const QByteArray inputs[] = {
        "",
        "not xml at all",
        "<plist version=\"1.0\"><dict><key>a</key><string>unterminated</dict></plist>",
        "<plist><array><string>x</string></array></plist>",
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><dict><string>no key</string></dict></plist>",
        "<plist><dict><key>n</key><integer>12x</integer></dict></plist>",
        "<plist><dict><key>d</key><data>!!!</data></dict></plist>",
        "<plist><dict><key>u</key><unknown/></dict></plist>",
        "<other/>",
        QByteArray("<plist>") + QByteArray(2000, '[').replace('[', "<array>") + QByteArray("</plist>"),
    };
    for (const QByteArray& input : inputs) {
        // Cut to 80 bytes because the nested input is 14015 bytes long and would flood a failure
        // message.
        SCOPED_TRACE(input.left(80).constData());
        const auto result = PropertyList::parse(input);
        EXPECT_FALSE(result.ok());
        EXPECT_FALSE(result.error().isEmpty());
    }
}

TEST(Bundle, ReadsTheBuiltBundle) {
    const auto bundle = Bundle::containing(QStringLiteral(KESTRO_BINARY));
    ASSERT_TRUE(bundle.ok()) << bundle.error().toStdString();
    EXPECT_EQ(bundle->identifier(), QStringLiteral("com.quillmoor.kestro"));
    EXPECT_FALSE(bundle->shortVersion().isEmpty());
    EXPECT_FALSE(bundle->buildVersion().isEmpty());
    EXPECT_TRUE(bundle->path().endsWith(QStringLiteral("/Kestro.app")));
    // Canonical paths resolve symlinks and relative parts, so two spellings of the same file
    // compare equal.
    EXPECT_EQ(QFileInfo(bundle->executablePath()).canonicalFilePath(),
              QFileInfo(QStringLiteral(KESTRO_BINARY)).canonicalFilePath());
}

TEST(Bundle, ExecutableOutsideABundleOrBrokenPlistFails) {
    test::TempHome home;
    EXPECT_FALSE(Bundle::containing(home.write("bin/tool", "x")).ok());
    // The folder layout is that of a real bundle, so the lookup gets as far as the plist, which
    // ends before its dict and plist tags are closed.
    const QString exe = home.write("Broken.app/Contents/MacOS/Broken", "x");
    home.write("Broken.app/Contents/Info.plist", "<plist><dict><key>a</key>");
    const auto broken = Bundle::containing(exe);
    ASSERT_FALSE(broken.ok());
    EXPECT_TRUE(broken.error().contains(QStringLiteral("Info.plist")));
}

// Run by the test below from a copy of this program placed inside a bundle.
TEST(Bundle, MainIsTheRunningBundle) {
    const QByteArray expected = qgetenv("KESTRO_TEST_EXPECT_BUNDLE_ID");
    // In an ordinary run the variable is unset and the program lies outside a bundle, so the main
    // bundle must be invalid.
    if (expected.isEmpty()) {
        EXPECT_FALSE(Bundle::main().isValid());
        return;
    }
    EXPECT_TRUE(Bundle::main().isValid());
    EXPECT_EQ(Bundle::main().identifier().toUtf8(), expected);
    EXPECT_EQ(Bundle::main().value("Extra").toStringList(), QStringList({"a", "b"}));
}

// Copies the running test program into a bundle layout and starts it there, since a process cannot
// move itself into a bundle to test Bundle::main.
TEST(Bundle, MainIsFoundFromProcSelfExe) {
    test::TempHome home;
    const QString macos = home.file("Copy.app/Contents/MacOS");
    QDir().mkpath(macos);
    const QString copy = macos + "/Copy";
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QVariantMap info{{"CFBundleIdentifier", QStringLiteral("org.example.copy")},
                           {"CFBundleExecutable", QStringLiteral("Copy")},
                           {"Extra", QVariantList{QStringLiteral("a"), QStringLiteral("b")}}};
    ASSERT_TRUE(PropertyList::writeFile(home.file("Copy.app/Contents/Info.plist"), info).ok());

    // Starts from the current environment, so the copy keeps whatever settings this process was
    // started with.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KESTRO_TEST_EXPECT_BUNDLE_ID", "org.example.copy");
    const auto r = test::run(copy, {"--gtest_filter=Bundle.MainIsTheRunningBundle"}, env);
    EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
    // A filter that matches no test can also exit with 0, so the output must show that one test
    // really passed.
    EXPECT_TRUE(r.out.contains("[  PASSED  ] 1 test"));
}
