#pragma once

#include "files/Language.h"

#include <QColor>
#include <QString>

#include <optional>

namespace kestro {

// What a file is, from its name alone: decides its symbol and colour in the
// sidebar, tabs and attachment chips, and whether it is previewed instead of
// edited. Nothing here touches the disk.
class FileKind {
public:
    enum Kind {
        code,
        folder,
        appBundle,
        image,
        movie,
        audio,
        pdf,
        archive,
        font,
        spreadsheet,
        presentation,
        diskImage,
        document,
        other,
    };

    constexpr FileKind(Kind kind) : m_kind(kind), m_language(Language::plain) {}
    static constexpr FileKind forCode(Language language) { return FileKind(code, language); }

    // The kind of a file. The caller says whether the path is a folder.
    static FileKind of(const QString& path, bool isDirectory);

    Kind kind() const { return m_kind; }
    // The language of a `code` kind; nothing for the other kinds.
    std::optional<Language> language() const;

    QString symbol() const;
    // The kind's own colour (sRGB, opaque); nothing where the view uses its
    // neutral style.
    std::optional<QColor> tint() const;
    // Image, movie, audio, PDF and font files are previewed and never written.
    bool isPreview() const;

    friend bool operator==(const FileKind& a, const FileKind& b) {
        return a.m_kind == b.m_kind && (a.m_kind != code || a.m_language == b.m_language);
    }

private:
    constexpr FileKind(Kind kind, Language language) : m_kind(kind), m_language(language) {}

    Kind m_kind;
    Language m_language;
};

} // namespace kestro
