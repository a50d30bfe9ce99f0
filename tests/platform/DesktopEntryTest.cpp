#include "platform/DesktopEntry.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace kestro;

TEST(DesktopEntry, ValuesAreEscapedSoNoValueStartsALine) {
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"Plain", "Plain"},
        {"a\nInjected=1", "a\\nInjected=1"},
        {"tab\there", "tab\\there"},
        {"cr\rhere", "cr\\rhere"},
        {"back\\slash", "back\\\\slash"},
        {" leading", "\\sleading"},
        {"bell\x07", "bell-"},
        {QString::fromUtf8("Caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D"), QString::fromUtf8("Caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesktopEntry::escapeValue(c.in), c.out);
        EXPECT_FALSE(DesktopEntry::escapeValue(c.in).contains(u'\n'));
    }
}

TEST(DesktopEntry, ExecArgumentsAreQuotedWhenTheyMustBe) {
    EXPECT_EQ(DesktopEntry::quoteArgument("/a b/K"), "\"/a b/K\"");
    EXPECT_EQ(DesktopEntry::quoteArgument("/x\"y`z$w\\v/K"), "\"/x\\\"y\\`z\\$w\\\\v/K\"");
    EXPECT_EQ(DesktopEntry::quoteArgument("/it's/K"), "\"/it's/K\"");
    EXPECT_EQ(DesktopEntry::quoteArgument(""), "\"\"");
    // A plain path stays bare, as the fallback of xdg-open needs it.
    EXPECT_EQ(DesktopEntry::quoteArgument("/opt/Kestro.app/Contents/MacOS/Kestro"),
              "/opt/Kestro.app/Contents/MacOS/Kestro");
    EXPECT_EQ(DesktopEntry::quoteArgument("/100%/K"), "/100%%/K");

    DesktopEntry::Entry e;
    e.name = "It's \"mine\"\nExec=evil";
    e.arguments = {"/home/me/A \"q\"\\b/K"};
    e.fieldCodes = "%U";
    e.startupWMClass = "com.quillmoor.kestro.space.0123456789ab";
    const QString text = QString::fromUtf8(DesktopEntry::render(e));
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.first(), "[Desktop Entry]");
    EXPECT_TRUE(lines.contains("Name=It's \"mine\"\\nExec=evil"));
    // The quoted argument's backslash escapes are themselves value-escaped.
    EXPECT_TRUE(lines.contains("Exec=\"/home/me/A \\\\\"q\\\\\"\\\\\\\\b/K\" %U")) << text.toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression("^Exec=")).size(), 1);
}

TEST(DesktopEntry, ValidatorAcceptsAHostileName) {
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    test::TempHome home;
    DesktopEntry::Entry e;
    e.name = QString::fromUtf8("Caf\xC3\xA9 \"quoted\" it's\ttab\nNoDisplay=true");
    e.icon = "com.quillmoor.kestro.space.0123456789ab";
    e.arguments = {home.file(QString::fromUtf8("My \"App\" $x `y` 100% \xC3\xA9.app/Contents/MacOS/Kestro"))};
    e.fieldCodes = "%U";
    e.startupWMClass = e.icon;
    e.categories = "Development;";
    const QString path = home.write("com.quillmoor.kestro.space.0123456789ab.desktop", DesktopEntry::render(e));
    const test::ProcessResult r = test::run(validator, {path});
    EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
}
