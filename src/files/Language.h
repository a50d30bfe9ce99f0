#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace kestro {

// The language of a file, worked out from its name alone: it drives syntax
// colouring, prose handling and the status pill. Compared and hashed by its
// raw value; `allCases()` lists every language in a fixed order.
class Language {
public:
    enum Value {
        swift,
        javascript,
        typescript,
        python,
        go,
        rust,
        cFamily,
        ruby,
        shell,
        json,
        yaml,
        config,
        html,
        css,
        markdown,
        text,
        plain,
    };

    constexpr Language(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // The language of a file from its name and extension; `plain` when the
    // name is not recognised. Accepts a path or a bare file name.
    static Language detect(const QString& path);
    // Exactly the raw values of the cases; nothing for any other text.
    static std::optional<Language> fromRawValue(QStringView rawValue);
    static const QList<Language>& allCases();

    // The stable key under which a language is stored.
    QString rawValue() const;
    QString displayName() const;
    // The name of the symbol shown for files of this language.
    QString symbol() const;
    // Markdown and plain prose: word count, prose insets and list editing.
    bool isProse() const;

    // The extension as the file system names it: the text after the last dot
    // of the last path component; empty when the name has no dot, ends in a
    // dot, or has its only dot in front.
    static QString pathExtension(const QString& path);

private:
    Value m_value;
};

inline size_t qHash(Language language, size_t seed = 0) { return qHash(language.rawValue(), seed); }

} // namespace kestro
