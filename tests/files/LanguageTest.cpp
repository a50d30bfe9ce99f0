#include "files/FileKind.h"
#include "files/Language.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kestro;

TEST(Language, DetectsFromNameThenExtension) {
    const struct {
        const char* name;
        Language expected;
    } cases[] = {
        {"Makefile", Language::shell},        {"MAKEFILE", Language::shell},
        {"Dockerfile", Language::shell},      {".zprofile", Language::shell},
        {"makefile.am", Language::plain},     {"Dockerfile.dev", Language::plain},
        {"App.JSX", Language::javascript},    {"types.d.ts", Language::typescript},
        {"x.JSON5", Language::json},          {"site.webmanifest", Language::json},
        {"notes.TXT", Language::text},        {"paper.rtf", Language::text},
        {"README", Language::text},           {"LICENSE", Language::text},
        {"trailing.", Language::text},        {".gitattributes", Language::config},
        {".eslintrc", Language::config},      {".gitignore", Language::config},
        {".env", Language::config},           {"/a/b/c.swift", Language::swift},
        {"main.rs", Language::rust},          {"x.kts", Language::cFamily},
        {"Info.plist", Language::html},       {"a.storyboard", Language::html},
        {"s.less", Language::css},            {"doc.mdown", Language::markdown},
        {"conf.properties", Language::config}, {"gem.gemspec", Language::ruby},
        {"run.command", Language::shell},     {"photo.png", Language::plain},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Language::detect(QString::fromUtf8(c.name)).rawValue(), c.expected.rawValue()) << c.name;
}

TEST(Language, RawValuesNamesAndProse) {
    ASSERT_EQ(Language::allCases().size(), 17);
    EXPECT_EQ(Language::allCases().first(), Language::swift);
    EXPECT_EQ(Language::allCases().last(), Language::plain);
    for (Language language : Language::allCases())
        EXPECT_EQ(Language::fromRawValue(language.rawValue()), language);
    EXPECT_EQ(Language::fromRawValue(u"cFamily"), Language::cFamily);
    EXPECT_FALSE(Language::fromRawValue(u"c"));
    EXPECT_FALSE(Language::fromRawValue(u"Swift"));
    EXPECT_EQ(Language(Language::text).displayName(), "Plain Text");
    EXPECT_EQ(Language(Language::plain).displayName(), "Text");
    EXPECT_EQ(Language(Language::html).displayName(), "Markup");
    EXPECT_EQ(Language(Language::cFamily).displayName(), "C-family");
    for (Language language : Language::allCases())
        EXPECT_EQ(language.isProse(), language == Language::markdown || language == Language::text)
            << language.rawValue().toStdString();
}

TEST(FileKind, KindsOfTheUsualFiles) {
    const struct {
        const char* name;
        bool isDirectory;
        FileKind expected;
    } cases[] = {
        {"notes.TXT", false, FileKind::forCode(Language::text)},
        {"paper.rtf", false, FileKind::forCode(Language::text)},
        {"LICENSE", false, FileKind::forCode(Language::text)},
        {".gitattributes", false, FileKind::forCode(Language::config)},
        {"main.swift", false, FileKind::forCode(Language::swift)},
        {"photo.PNG", false, FileKind::image},
        {"icon.svgz", false, FileKind::image},
        {"clip.mov", false, FileKind::movie},
        {"clip.mp4", false, FileKind::movie},
        {"song.m4a", false, FileKind::audio},
        {"song.mp3", false, FileKind::audio},
        {"manual.pdf", false, FileKind::pdf},
        {"font.ttf", false, FileKind::font},
        {"font.otf", false, FileKind::font},
        {"data.zip", false, FileKind::archive},
        {"data.tar.gz", false, FileKind::archive},
        {"data.7z", false, FileKind::archive},
        {"disk.dmg", false, FileKind::diskImage},
        {"disk.iso", false, FileKind::diskImage},
        {"sheet.xlsx", false, FileKind::spreadsheet},
        {"sheet.ods", false, FileKind::spreadsheet},
        {"slides.pptx", false, FileKind::presentation},
        {"letter.docx", false, FileKind::document},
        {"table.csv", false, FileKind::document},
        {"blob.qqqzzz", false, FileKind::other},
        {"Tool.app", true, FileKind::folder},
        {"Tool.app", false, FileKind::appBundle},
        {"src", true, FileKind::folder},
    };
    for (const auto& c : cases) {
        const FileKind kind = FileKind::of(QString::fromUtf8(c.name), c.isDirectory);
        EXPECT_TRUE(kind == c.expected) << c.name << ": got " << kind.kind() << " " << kind.symbol().toStdString();
    }
}

TEST(FileKind, SymbolsTintsAndPreviews) {
    EXPECT_EQ(FileKind::forCode(Language::shell).symbol(), "terminal");
    EXPECT_EQ(FileKind::forCode(Language::json).tint(), QColor(201, 162, 39));
    EXPECT_FALSE(FileKind::forCode(Language::yaml).tint());
    EXPECT_EQ(FileKind::of("Tool.app", false).tint(), QColor(74, 155, 214));
    EXPECT_EQ(FileKind::of("Tool.app", false).symbol(), "app.dashed");
    EXPECT_EQ(FileKind(FileKind::diskImage).tint(), QColor(74, 155, 214));
    EXPECT_EQ(FileKind(FileKind::folder).symbol(), "folder");
    EXPECT_FALSE(FileKind(FileKind::folder).tint());
    EXPECT_EQ(FileKind(FileKind::other).symbol(), "doc");
    for (FileKind::Kind k : {FileKind::image, FileKind::movie, FileKind::audio, FileKind::pdf, FileKind::font})
        EXPECT_TRUE(FileKind(k).isPreview());
    for (FileKind::Kind k : {FileKind::code, FileKind::archive, FileKind::document, FileKind::other})
        EXPECT_FALSE(FileKind(k).isPreview());
    EXPECT_EQ(FileKind::forCode(Language::css).language(), Language::css);
    EXPECT_FALSE(FileKind(FileKind::image).language());
}
