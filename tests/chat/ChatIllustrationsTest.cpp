#include "chat/ChatIllustrations.h"
#include "chat/ChatMediaExtractor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace kestro;
namespace il = kestro::ChatIllustrations;

namespace {

using Kind = ChatMedia::Kind;

QStringList cacheFiles() {
    return QDir(il::folder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

TEST(ChatIllustrations, WrapsAFragmentInTheChatsPage) {
    const QString html = il::document(QStringLiteral("\n  <p>Hi</p>\n<p>there</p>  \n"), Kind::html);
    EXPECT_EQ(html, QStringLiteral("<!doctype html>\n"
                                   "<html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                                   "content=\"width=device-width, initial-scale=1\">\n"
                                   "<style>\n"
                                   ":root{color-scheme:light dark}\n"
                                   "html,body{background:transparent;margin:0}\n"
                                   "body{font:14px/1.45 -apple-system,BlinkMacSystemFont,sans-serif;"
                                   "color:CanvasText;padding:12px}\n"
                                   "\n"
                                   "</style></head>\n"
                                   "<body>\n"
                                   "<p>Hi</p>\n<p>there</p>\n"
                                   "</body></html>"));
    const QString svg = il::document(QStringLiteral("<svg/>"), Kind::svg);
    EXPECT_EQ(svg, QString(html).replace(
                       QStringLiteral("padding:12px}\n\n"),
                       QStringLiteral("padding:12px}\nbody{display:flex;justify-content:center}"
                                      "svg{max-width:100%;height:auto}\n"))
                       .replace(QStringLiteral("<p>Hi</p>\n<p>there</p>"), QStringLiteral("<svg/>")));
}

TEST(ChatIllustrations, OnlyWholeHtmlDocumentsStandAsTheyAre) {
    struct Case {
        QString markup;
        Kind kind;
        bool wrapped;
    };
    const QString longStart = QString(198, QLatin1Char(' ')) + QStringLiteral("<html>");
    for (const Case& c : {
             Case{QStringLiteral("<!DOCTYPE html><html><body>x</body></html>"), Kind::html, false},
             Case{QStringLiteral("  <!DocType html>\n<p>x</p>\n"), Kind::html, false},
             Case{QStringLiteral("<HTML><body>x</body></HTML>"), Kind::html, false},
             Case{QStringLiteral("<html lang=\"en\">x</html>"), Kind::html, false},
             Case{QStringLiteral("<div><html></html></div>"), Kind::html, true},
             Case{QStringLiteral("<html><svg/></html>"), Kind::svg, true},
             Case{QStringLiteral("<!doctype html><svg/>"), Kind::svg, true},
             // Outer white space is trimmed before the look.
             Case{longStart, Kind::html, false},
         }) {
        const QString page = il::document(c.markup, c.kind);
        EXPECT_EQ(page.startsWith(QStringLiteral("<!doctype html>\n<html><head><meta charset")), c.wrapped)
            << c.markup.toStdString();
        if (!c.wrapped) {
            EXPECT_EQ(page, c.markup.trimmed());
        }
    }
}

TEST(ChatIllustrations, AWebSvgIsOneImageOnItsAddress) {
    EXPECT_EQ(il::imageMarkup(QUrl(QStringLiteral("https://example.com/a b.svg?x=1"))),
              QStringLiteral("<img src=\"https://example.com/a%20b.svg?x=1\" alt=\"\">"));
    // A quote in the address cannot end the attribute.
    EXPECT_EQ(il::imageMarkup(QUrl(QStringLiteral("https://example.com/\"><script>.svg"))),
              QStringLiteral("<img src=\"https://example.com/%22%3E%3Cscript%3E.svg\" alt=\"\">"));
}

TEST(ChatIllustrations, StoresEachDocumentOnceOwnerOnly) {
    test::TempHome home;
    const auto a = il::file(QStringLiteral("<p>a</p>"), Kind::html);
    ASSERT_TRUE(a) << a.error().toStdString();
    const QString path = a->toLocalFile();
    EXPECT_EQ(QFileInfo(path).path(), il::folder());
    EXPECT_EQ(il::folder(), QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("kestro/Illustrations"));
    EXPECT_EQ(QFileInfo(path).fileName(),
              ChatMediaExtractor::stableHash(il::document(QStringLiteral("<p>a</p>"), Kind::html)) + ".html");
    EXPECT_EQ(test::readAll(path), il::document(QStringLiteral("<p>a</p>"), Kind::html).toUtf8());
    EXPECT_EQ(test::modeOf(il::folder()), 0700u);
    EXPECT_EQ(test::modeOf(path), 0600u);

    // Outer white space makes no other file; the other kind does.
    EXPECT_EQ(il::file(QStringLiteral("\n <p>a</p>\t\n"), Kind::html).value(), *a);
    const auto svg = il::file(QStringLiteral("<p>a</p>"), Kind::svg);
    ASSERT_TRUE(svg);
    EXPECT_NE(*svg, *a);
    EXPECT_EQ(cacheFiles().size(), 2);

    // What stands at the name is trusted and left alone; a file that went is
    // written again.
    {
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly | QIODevice::Truncate));
        stale.write("kept");
    }
    EXPECT_EQ(il::file(QStringLiteral("<p>a</p>"), Kind::html).value(), *a);
    EXPECT_EQ(test::readAll(path), QByteArray("kept"));
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(il::file(QStringLiteral("<p>a</p>"), Kind::html).value(), *a);
    EXPECT_EQ(test::readAll(path), il::document(QStringLiteral("<p>a</p>"), Kind::html).toUtf8());
    EXPECT_EQ(cacheFiles().size(), 2);
}

TEST(ChatIllustrations, APlainFileInPlaceOfTheFolderFailsEveryCall) {
    test::TempHome home;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(il::folder()).path()));
    {
        QFile blocker(il::folder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    for (int i = 0; i < 2; ++i) {
        const auto result = il::file(QStringLiteral("<svg/>"), Kind::svg);
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().contains(il::folder())) << result.error().toStdString();
    }
    EXPECT_TRUE(QFileInfo(il::folder()).isFile());
}

} // namespace
