/*
 * Maps a path to a kind, and a kind to its symbol, tint and preview flag. The checks in `of` run
 * from the most certain to the least: the caller's folder flag, the `app` extension, the
 * programming language, and last the MIME types registered for the extension. `kindOfType` judges
 * one such type by its whole ancestry, so a rare subtype still gets the kind of a listed parent.
 * The result is a small value holding the kind and, for code, the language; the remaining methods
 * only read those two.
 */
#include "files/FileKind.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QStringList>

namespace kestro {

namespace {

// A type and every type it inherits from, in the freedesktop MIME database.
QStringList lineage(const QMimeType& type) {
    // The type's own name must be added because the ancestors don't include it. Callers only test
    // membership, so the order of the list carries no meaning.
    QStringList names = type.allAncestors();
    names.prepend(type.name());
    return names;
}

bool anyHasPrefix(const QStringList& names, std::initializer_list<const char*> prefixes) {
    for (const QString& name : names)
        for (const char* prefix : prefixes)
            if (name.startsWith(QLatin1String(prefix)))
                return true;
    return false;
}

// Whole names are compared here, unlike in anyHasPrefix; a subtype missing from `set` still
// matches through an ancestor in `names`.
bool anyIn(const QStringList& names, const QStringList& set) {
    for (const QString& name : names)
        if (set.contains(name))
            return true;
    return false;
}

// Office formats are zip files underneath; they are documents, spreadsheets
// or presentations, never archives.
bool isOfficeFormat(const QStringList& names) {
    // The prefix "application/vnd.ms-" also covers the font type "application/vnd.ms-opentype".
    // That does no harm, as the answer is only used to keep a type out of the archives.
    return anyHasPrefix(names, {"application/vnd.oasis.opendocument", "application/vnd.openxmlformats",
                                "application/vnd.ms-", "application/msword", "application/x-iwork"});
}

const QStringList kArchives = {
    "application/zip", "application/gzip", "application/x-tar", "application/x-7z-compressed",
    "application/vnd.rar", "application/x-rar", "application/x-bzip", "application/x-bzip2",
    "application/x-bzip-compressed-tar", "application/x-xz", "application/x-lzma", "application/zstd",
    "application/x-compress", "application/x-archive", "application/x-cpio", "application/x-lzip",
    "application/x-lz4", "application/x-java-archive", "application/x-zip-compressed"};

// A template or other variant counts only if the MIME database derives it from one of these names.
const QStringList kSpreadsheets = {
    "application/vnd.oasis.opendocument.spreadsheet",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "application/vnd.ms-excel",
    "application/x-iwork-numbers-sffnumbers"};

const QStringList kPresentations = {
    "application/vnd.oasis.opendocument.presentation",
    "application/vnd.openxmlformats-officedocument.presentationml.presentation",
    "application/vnd.ms-powerpoint", "application/x-iwork-keynote-sffkey"};

const QStringList kDiskImages = {
    "application/x-apple-diskimage", "application/x-iso9660-image", "application/x-raw-disk-image",
    "application/x-cd-image", "application/x-qemu-disk", "application/x-vhd-disk", "application/x-vhdx-disk",
    "application/x-vmdk-disk"};

// Text, rich text and composite content (word-processing documents, e-books).
const QStringList kDocuments = {
    "text/plain", "text/rtf", "application/rtf", "application/vnd.oasis.opendocument.text",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "application/msword",
    "application/epub+zip", "application/x-iwork-pages-sffpages"};

// The first match wins, so the order matters: broad ancestors such as text/plain must be tested
// last. An SVG image, for example, descends from application/xml and so from text/plain; the image
// test catches it before kDocuments would make it a document.
FileKind kindOfType(const QMimeType& type) {
    const QStringList names = lineage(type);
    if (anyHasPrefix(names, {"image/"}))
        return FileKind::image;
    if (anyHasPrefix(names, {"video/"}))
        return FileKind::movie;
    if (anyHasPrefix(names, {"audio/"}))
        return FileKind::audio;
    if (names.contains(QLatin1String("application/pdf")))
        return FileKind::pdf;
    // A word-processing file with application/zip in its lineage matches kArchives, but the second
    // test lets it pass on to kDocuments below.
    if (anyIn(names, kArchives) && !isOfficeFormat(names))
        return FileKind::archive;
    if (anyHasPrefix(names, {"font/", "application/x-font", "application/vnd.ms-opentype"}))
        return FileKind::font;
    if (anyIn(names, kSpreadsheets))
        return FileKind::spreadsheet;
    if (anyIn(names, kPresentations))
        return FileKind::presentation;
    if (anyIn(names, kDiskImages))
        return FileKind::diskImage;
    if (anyIn(names, kDocuments))
        return FileKind::document;
    return FileKind::other;
}

} // namespace

FileKind FileKind::of(const QString& path, bool isDirectory) {
    // The flag is tested before the name, so a directory called "Foo.app" is a folder, and only a
    // non-directory of that name becomes an appBundle.
    if (isDirectory)
        return folder;
    const QString extension = Language::pathExtension(path).toLower();
    if (extension == QLatin1String("app"))
        return appBundle;
    // The language decides before the MIME database is asked, so an extension registered there for
    // something else can't take a recognised source file away from code.
    const Language language = Language::detect(path);
    if (language != Language::plain)
        return forCode(language);
    // The registered type of the extension alone, never the file's content.
    // An extension can be registered for several types (".otf" names both a
    // font and an office template): the first one that has a kind decides.
    static const QMimeDatabase database;
    // Without an extension there is nothing to look up; a name that Language::detect recognises as
    // a whole has already returned above.
    if (extension.isEmpty())
        return other;
    // A made-up base name stands in for the real one, so that only the extension can match a
    // pattern. With "photo.PNG", provided pathExtension gives "PNG", the name looked up is
    // "file.png". An unregistered extension gives no types, and the result is `other`.
    for (const QMimeType& type : database.mimeTypesForFileName(QStringLiteral("file.") + extension)) {
        const FileKind kind = kindOfType(type);
        if (kind.kind() != other)
            return kind;
    }
    return other;
}

// m_language is Language::plain for the other kinds too, so the kind has to be tested: returning
// the field alone would make an image look like plain-text code.
std::optional<Language> FileKind::language() const {
    if (m_kind == code)
        return m_language;
    return std::nullopt;
}

QString FileKind::symbol() const {
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a Kind is added. Until it has a case, it gets the generic symbol after the switch.
    switch (m_kind) {
    case code: return m_language.symbol();
    case folder: return QStringLiteral("folder");
    case appBundle: return QStringLiteral("app.dashed");
    case image: return QStringLiteral("photo");
    case movie: return QStringLiteral("film");
    case audio: return QStringLiteral("waveform");
    case pdf: return QStringLiteral("doc.richtext");
    case archive: return QStringLiteral("archivebox");
    case font: return QStringLiteral("textformat");
    case spreadsheet: return QStringLiteral("tablecells");
    case presentation: return QStringLiteral("rectangle.on.rectangle.angled");
    case diskImage: return QStringLiteral("externaldrive");
    case document: return QStringLiteral("doc.text");
    case other: break;
    }
    return QStringLiteral("doc");
}

std::optional<QColor> FileKind::tint() const {
    switch (m_kind) {
    case code:
        switch (m_language) {
        case Language::swift: return QColor(240, 102, 63);
        case Language::javascript: return QColor(217, 178, 50);
        case Language::typescript: return QColor(60, 140, 220);
        case Language::python: return QColor(79, 140, 201);
        case Language::go: return QColor(63, 182, 207);
        case Language::rust: return QColor(208, 122, 79);
        case Language::ruby: return QColor(217, 83, 79);
        case Language::shell: return QColor(127, 181, 90);
        case Language::json: return QColor(201, 162, 39);
        case Language::html: return QColor(227, 99, 45);
        case Language::css: return QColor(60, 153, 220);
        case Language::markdown: return QColor(90, 159, 212);
        // Every branch of the inner switch returns, this one included; a `break` here would leave
        // only the inner switch and run on into the appBundle colour.
        default: return std::nullopt;
        }
    case appBundle:
    case diskImage: return QColor(74, 155, 214);
    case image: return QColor(63, 176, 106);
    case movie: return QColor(166, 107, 214);
    case audio: return QColor(224, 96, 154);
    case pdf: return QColor(224, 88, 79);
    case archive: return QColor(217, 160, 50);
    case font: return QColor(47, 165, 165);
    case spreadsheet: return QColor(52, 168, 83);
    case presentation: return QColor(235, 130, 64);
    case folder:
    case document:
    case other: break;
    }
    return std::nullopt;
}

bool FileKind::isPreview() const {
    // The kinds are listed one by one, so a new Kind counts as not previewed until it is added
    // here.
    return m_kind == image || m_kind == movie || m_kind == audio || m_kind == pdf || m_kind == font;
}

} // namespace kestro
