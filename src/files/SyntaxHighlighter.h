#pragma once

#include "files/Language.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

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
// Whether tokenizing `language` can start at once: its patterns are compiled
// (on the first text of the language that is tokenized) or it has none.
bool isCompiled(Language language);
} // namespace SyntaxHighlighter

// The tokens of one text, kept as the text is edited: an edit tokenizes the
// lines around it again, as far as it can change what the patterns find,
// and the tokens are then exactly those of tokenizing the whole text anew.
// A value: made on one thread, it may be handed to another.
class SyntaxTokens {
public:
    // How far past an edit an update scans before it gives up, by default.
    static constexpr qsizetype defaultBudget = 256 * 1024;

    explicit SyntaxTokens(Language language = Language::plain);

    Language language() const { return m_language; }
    const QList<SyntaxToken>& tokens() const { return m_tokens; }
    // False after shift(): the tokens only approximate the text until the
    // next tokenize().
    bool isExact() const { return m_exact; }

    // Tokenizes the whole text.
    void tokenize(QStringView text);
    // Follows an edit: `text` is the text after it, where `added` characters
    // at `position` replaced `removed` ones. Returns the range of `text`
    // whose tokens were made anew; nothing, and no change, when that would
    // take scanning more than `budget` characters before or past the edit,
    // or when the tokens are not exact.
    std::optional<TokenRange> update(QStringView text, qsizetype position, qsizetype removed, qsizetype added,
                                     qsizetype budget = defaultBudget);
    // Follows an edit without tokenizing: the tokens after it move, those it
    // touched go, and the tokens are no longer exact.
    void shift(qsizetype position, qsizetype removed, qsizetype added);
    // Takes tokens that only approximate the text (those of a part of it),
    // until the next tokenize().
    void approximate(QList<SyntaxToken> tokens);

private:
    Language m_language;
    QList<SyntaxToken> m_tokens;
    // For each pass of the language's tokenizer, sorted by start: the
    // matches that hold a line start inside them, and the attempts that
    // failed only after reading across a line break. Nothing else reaches
    // past the end of its own line.
    std::vector<std::vector<TokenRange>> m_spans;
    bool m_exact = true;
};

} // namespace kestro
