#pragma once

#include "files/Language.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace kestro {

// The kind of a coloured range of text: code kinds, and Markdown kinds (a
// Markdown horizontal rule is a `comment`). Two headings are equal when their
// levels are.
struct TokenKind {
    enum Kind {
        heading,
        keyword,
        type,
        function,
        string,
        number,
        comment,
        property,
        tag,
        strong,
        emphasis,
        code,
        link,
        quote,
        marker,
    };

    constexpr TokenKind(Kind k, int headingLevel = 0) : kind(k), level(k == heading ? headingLevel : 0) {}
    static constexpr TokenKind headingOf(int level) { return TokenKind(heading, level); }

    Kind kind;
    // The number of '#' of a heading (1 to 6); 0 for every other kind.
    int level;

    bool operator==(const TokenKind&) const = default;
};

// A range of text in UTF-16 code units.
struct TokenRange {
    qsizetype location = 0;
    qsizetype length = 0;
    qsizetype end() const { return location + length; }
    bool operator==(const TokenRange&) const = default;
};

// One coloured range; its length is at least 1.
struct SyntaxToken {
    TokenRange range;
    TokenKind kind;
    bool operator==(const SyntaxToken&) const = default;
};

// The description of one language's code: what its comments and strings look
// like, a few patterns of its own, and how the remaining words are classified.
// Patterns are ICU regular expressions.
struct Grammar {
    struct BlockComment {
        QString open;
        QString close;
    };
    struct Extra {
        QString pattern;
        TokenKind kind;
        // The capture group coloured; 0 for the whole match.
        int group = 0;
    };

    QSet<QString> keywords;
    // Words coloured as numbers.
    QSet<QString> literals;
    std::optional<QString> lineComment;
    std::optional<BlockComment> blockComment;
    // One pattern per kind of string literal, tried in order.
    QStringList strings;
    QList<Extra> extras;
    // Without it no word or number is classified.
    bool classifyWords = true;
    // A word that starts with an uppercase letter is a type.
    bool capitalizedTypes = false;
    // A word followed by "(" is a function.
    bool functionCalls = false;
    // A word starting with "@" or "#" is a keyword.
    bool attributes = false;
    // A string followed by ":" is a property.
    bool stringKeysAsProperties = false;
};

namespace Grammars {
// A language's grammar; none for Markdown and prose.
std::optional<Grammar> grammar(Language language);
// The pieces of `words` split at whitespace, empty pieces left out.
QSet<QString> words(QStringView words);
} // namespace Grammars

// Turns a text into coloured ranges. No state between calls beyond the
// compiled patterns: every call tokenizes the whole text. Safe to call from
// any thread (each thread matches with its own copy of the patterns).
namespace SyntaxHighlighter {
// The tokens of `text`, sorted by location, never overlapping. Offsets are
// UTF-16 code units of `text`.
QList<SyntaxToken> tokens(QStringView text, Language language);
} // namespace SyntaxHighlighter

} // namespace kestro
