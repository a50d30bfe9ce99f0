#include "files/SyntaxHighlighter.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

#include <unicode/uregex.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kestro {

namespace {

// A pattern compiled once for the process, with anchors that match at every
// line. ICU's matcher keeps its match state in the compiled object, so each
// thread matches with a clone of its own.
class Pattern {
public:
    explicit Pattern(const QString& source) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError where{};
        m_master = uregex_open(reinterpret_cast<const UChar*>(source.utf16()), int32_t(source.size()),
                               UREGEX_MULTILINE, &where, &status);
        if (U_FAILURE(status))
            qFatal("Syntax pattern does not compile at %d: %s", where.offset, qPrintable(source));
    }
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;
    // Patterns live as long as the process.
    ~Pattern() = default;

    URegularExpression* forThisThread() const {
        struct Clones {
            std::unordered_map<const Pattern*, URegularExpression*> byPattern;
            ~Clones() {
                for (auto& [pattern, clone] : byPattern)
                    uregex_close(clone);
            }
        };
        thread_local Clones clones;
        URegularExpression*& clone = clones.byPattern[this];
        if (!clone) {
            static QMutex cloning;
            QMutexLocker lock(&cloning);
            UErrorCode status = U_ZERO_ERROR;
            clone = uregex_clone(m_master, &status);
            if (U_FAILURE(status))
                qFatal("Syntax pattern could not be copied");
        }
        return clone;
    }

private:
    URegularExpression* m_master = nullptr;
};

// A capture group's range in the last match; location -1 when the group
// took no part in it.
TokenRange groupRange(URegularExpression* re, int group) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t start = uregex_start(re, group, &status);
    const int32_t end = uregex_end(re, group, &status);
    if (U_FAILURE(status) || start < 0)
        return {-1, 0};
    return {start, end - start};
}

// Calls `onMatch` with the matcher for each match of `pattern` in `text`,
// left to right, without overlap.
template <typename OnMatch>
void forEachMatch(const Pattern& pattern, QStringView text, OnMatch&& onMatch) {
    URegularExpression* re = pattern.forThisThread();
    UErrorCode status = U_ZERO_ERROR;
    uregex_setText(re, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
    while (U_SUCCESS(status) && uregex_findNext(re, &status))
        onMatch(re);
    // Let go of the caller's text.
    static const UChar none[1] = {0};
    status = U_ZERO_ERROR;
    uregex_setText(re, none, 0, &status);
}

// The tokens of one call, with the offsets already taken: a match that
// overlaps a claimed offset is dropped whole.
class Claims {
public:
    explicit Claims(qsizetype length) : m_claimed(size_t(length), false) {}

    void claim(TokenRange range, TokenKind kind) {
        if (range.location < 0 || range.length < 1)
            return;
        const auto from = m_claimed.begin() + range.location;
        const auto to = from + range.length;
        if (std::find(from, to, true) != to)
            return;
        std::fill(from, to, true);
        m_tokens.append({range, kind});
    }

    QList<SyntaxToken> sorted() {
        std::stable_sort(m_tokens.begin(), m_tokens.end(), [](const SyntaxToken& a, const SyntaxToken& b) {
            return a.range.location < b.range.location;
        });
        return std::move(m_tokens);
    }

private:
    std::vector<bool> m_claimed;
    QList<SyntaxToken> m_tokens;
};

// The first character at or after `from` that is not a space or tab; none at
// the end of the text. Line breaks are not skipped.
std::optional<QChar> nextCharacter(QStringView text, qsizetype from) {
    for (qsizetype i = from; i < text.size(); ++i)
        if (text[i] != u' ' && text[i] != u'\t')
            return text[i];
    return std::nullopt;
}

QString escaped(const QString& literal) {
    QString out;
    for (QChar c : literal) {
        if (!c.isLetterOrNumber())
            out += u'\\';
        out += c;
    }
    return out;
}

// A set of words looked up by view, without building a string per word.
class WordSet {
public:
    explicit WordSet(const QSet<QString>& words) : m_storage(words.begin(), words.end()) {
        for (const QString& w : m_storage)
            m_views.insert(std::u16string_view(reinterpret_cast<const char16_t*>(w.utf16()), size_t(w.size())));
    }
    bool contains(QStringView word) const {
        return m_views.count(std::u16string_view(reinterpret_cast<const char16_t*>(word.utf16()), size_t(word.size())));
    }

private:
    std::vector<QString> m_storage;
    std::unordered_set<std::u16string_view> m_views;
};

const Pattern& wordsPattern() {
    static const Pattern pattern(QStringLiteral(
        R"re((?<![\w$])(0[xXbBoO][0-9A-Fa-f_]+|\d[\d_]*(?:\.\d[\d_]*)?(?:[eE][+-]?\d+)?)|([@#]?[A-Za-z_$][A-Za-z0-9_$]*))re"));
    return pattern;
}

class CompiledGrammar {
public:
    explicit CompiledGrammar(Grammar grammar)
        : m_grammar(std::move(grammar)), m_keywords(m_grammar.keywords), m_literals(m_grammar.literals),
          m_protected(protectedPattern(m_grammar)) {
        for (const Grammar::Extra& extra : m_grammar.extras)
            m_extras.push_back({std::make_unique<Pattern>(extra.pattern), extra.kind, extra.group});
    }

    // The compiled grammar of a language, built on first use; none for a
    // language without a grammar.
    static const CompiledGrammar* of(Language language) {
        static QMutex mutex;
        static std::map<int, std::unique_ptr<CompiledGrammar>> cache;
        QMutexLocker lock(&mutex);
        auto found = cache.find(int(language));
        if (found != cache.end())
            return found->second.get();
        std::optional<Grammar> grammar = Grammars::grammar(language);
        if (!grammar)
            return nullptr;
        return cache.emplace(int(language), std::make_unique<CompiledGrammar>(std::move(*grammar)))
            .first->second.get();
    }

    QList<SyntaxToken> tokens(QStringView text) const {
        Claims claims(text.size());
        forEachMatch(m_protected, text, [&](URegularExpression* re) {
            const TokenRange whole = groupRange(re, 0);
            if (groupRange(re, 1).location >= 0) {
                claims.claim(whole, TokenKind::comment);
                return;
            }
            const bool key = m_grammar.stringKeysAsProperties && nextCharacter(text, whole.end()) == u':';
            claims.claim(whole, key ? TokenKind::property : TokenKind::string);
        });
        for (const ExtraPattern& extra : m_extras)
            forEachMatch(*extra.pattern, text,
                         [&](URegularExpression* re) { claims.claim(groupRange(re, extra.group), extra.kind); });
        if (m_grammar.classifyWords)
            forEachMatch(wordsPattern(), text, [&](URegularExpression* re) {
                const TokenRange number = groupRange(re, 1);
                if (number.location >= 0) {
                    claims.claim(number, TokenKind::number);
                    return;
                }
                const TokenRange word = groupRange(re, 2);
                if (const std::optional<TokenKind> kind = classify(text, word))
                    claims.claim(word, *kind);
            });
        return claims.sorted();
    }

private:
    struct ExtraPattern {
        std::unique_ptr<Pattern> pattern;
        TokenKind kind;
        int group;
    };

    static QString protectedPattern(const Grammar& grammar) {
        QStringList comments;
        if (grammar.lineComment)
            comments << escaped(*grammar.lineComment) + QStringLiteral(R"re([^\n]*)re");
        if (grammar.blockComment)
            comments << escaped(grammar.blockComment->open) + QStringLiteral(R"re([\s\S]*?(?:)re") +
                            escaped(grammar.blockComment->close) + QStringLiteral(R"re(|\z))re");
        const QString commentPart = comments.isEmpty() ? QStringLiteral("(?!)") : comments.join(u'|');
        const QString stringPart = grammar.strings.isEmpty() ? QStringLiteral("(?!)") : grammar.strings.join(u'|');
        return u'(' + commentPart + QStringLiteral(")|(") + stringPart + u')';
    }

    std::optional<TokenKind> classify(QStringView text, TokenRange range) const {
        if (range.location < 0)
            return std::nullopt;
        const QStringView word = text.sliced(range.location, range.length);
        if (m_keywords.contains(word))
            return TokenKind::keyword;
        if (m_literals.contains(word))
            return TokenKind::number;
        const QChar first = word.front();
        if (m_grammar.attributes && (first == u'@' || first == u'#'))
            return TokenKind::keyword;
        if (m_grammar.capitalizedTypes && first >= u'A' && first <= u'Z')
            return TokenKind::type;
        if (m_grammar.functionCalls && nextCharacter(text, range.end()) == u'(')
            return TokenKind::function;
        return std::nullopt;
    }

    Grammar m_grammar;
    WordSet m_keywords;
    WordSet m_literals;
    Pattern m_protected;
    std::vector<ExtraPattern> m_extras;
};

struct MarkdownRule {
    MarkdownRule(const QString& source, TokenKind k) : pattern(source), kind(k) {}
    Pattern pattern;
    TokenKind kind;
};

const std::vector<std::unique_ptr<MarkdownRule>>& markdownRules() {
    static const auto rules = [] {
        const std::pair<const char*, TokenKind> table[] = {
            {R"re(^(```|~~~)[^\n]*\n[\s\S]*?(?:^\1[ \t]*$|\z))re", TokenKind::code},
            {R"re(`[^`\n]+`)re", TokenKind::code},
            {R"re(^(#{1,6})[ \t]+[^\n]*$)re", TokenKind::heading},
            {R"re(^[ \t]*(?:-{3,}|\*{3,}|_{3,})[ \t]*$)re", TokenKind::comment},
            {R"re(^>[^\n]*$)re", TokenKind::quote},
            {R"re(^[ \t]*(?:[-*+]|\d+[.)])[ \t]+(?:\[[ xX]\][ \t]+)?)re", TokenKind::marker},
            {R"re(\[\[[^\]\n]+\]\])re", TokenKind::link},
            {R"re(!?\[[^\]\n]*\]\([^)\n]*\))re", TokenKind::link},
            {R"re(<https?://[^>\s]+>|(?<![(\w])https?://[^\s)]+)re", TokenKind::link},
            {R"re((\*\*|__)(?=\S)[^\n]*?\S\1)re", TokenKind::strong},
            {R"re((?<![\w*])\*(?=[^\s*])(?:[^*\n]*?\S)?\*(?![\w*]))re", TokenKind::emphasis},
            {R"re((?<![\w_])_(?=[^\s_])(?:[^_\n]*?\S)?_(?![\w_]))re", TokenKind::emphasis},
            {R"re((?<![\w#&])#[A-Za-z][\w/-]*)re", TokenKind::marker},
        };
        std::vector<std::unique_ptr<MarkdownRule>> compiled;
        for (const auto& [pattern, kind] : table)
            compiled.push_back(std::make_unique<MarkdownRule>(QString::fromUtf8(pattern), kind));
        return compiled;
    }();
    return rules;
}

QList<SyntaxToken> markdownTokens(QStringView text) {
    Claims claims(text.size());
    for (const auto& rule : markdownRules())
        forEachMatch(rule->pattern, text, [&](URegularExpression* re) {
            TokenKind kind = rule->kind;
            if (kind == TokenKind::heading)
                kind = TokenKind::headingOf(int(groupRange(re, 1).length));
            claims.claim(groupRange(re, 0), kind);
        });
    return claims.sorted();
}

} // namespace

QSet<QString> Grammars::words(QStringView words) {
    QSet<QString> set;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= words.size(); ++i) {
        const bool space = i == words.size() || words[i].isSpace();
        if (space && start >= 0) {
            set.insert(words.sliced(start, i - start).toString());
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return set;
}

std::optional<Grammar> Grammars::grammar(Language language) {
    const QString dq = QStringLiteral(R"re("(?:\\.|[^"\\\n])*")re");
    const QString sq = QStringLiteral(R"re('(?:\\.|[^'\\\n])*')re");
    const QString bt = QStringLiteral(R"re(`(?:\\.|[^`\\])*`)re");
    const QString tdq = QStringLiteral(R"re("""[\s\S]*?(?:"""|\z))re");
    const QString tsq = QStringLiteral(R"re('''[\s\S]*?(?:'''|\z))re");
    const QString slashes = QStringLiteral("//");
    const QString hash = QStringLiteral("#");
    const Grammar::BlockComment cBlock{QStringLiteral("/*"), QStringLiteral("*/")};

    Grammar g;
    switch (language) {
    case Language::swift:
        g.keywords = words(u"let var func class struct enum protocol extension if else guard return for in while "
                           u"repeat switch case default break continue fallthrough import public private fileprivate "
                           u"internal open static final override init deinit self Self super throws rethrows throw "
                           u"try catch async await some any where as is inout lazy weak unowned mutating nonmutating "
                           u"typealias associatedtype subscript defer do get set willSet didSet convenience required "
                           u"indirect operator nonisolated isolated consume borrowing consuming sending actor macro "
                           u"package");
        g.literals = words(u"true false nil");
        g.lineComment = slashes;
        g.blockComment = cBlock;
        g.strings = {tdq, dq};
        g.capitalizedTypes = g.functionCalls = g.attributes = true;
        return g;
    case Language::javascript:
    case Language::typescript:
        g.keywords = words(u"break case catch class const continue debugger default delete do else export extends "
                           u"finally for function if import in instanceof let new return super switch this throw try "
                           u"typeof var void while with yield async await of static get set from as interface type "
                           u"enum implements private public protected readonly declare namespace abstract keyof "
                           u"satisfies");
        g.literals = words(u"true false null undefined NaN Infinity");
        g.lineComment = slashes;
        g.blockComment = cBlock;
        g.strings = {dq, sq, bt};
        g.capitalizedTypes = g.functionCalls = g.attributes = true;
        return g;
    case Language::python:
        g.keywords = words(u"and as assert async await break class continue def del elif else except finally for "
                           u"from global if import in is lambda nonlocal not or pass raise return try while with "
                           u"yield match case self");
        g.literals = words(u"True False None");
        g.lineComment = hash;
        g.strings = {tdq, tsq, dq, sq};
        g.capitalizedTypes = g.functionCalls = g.attributes = true;
        return g;
    case Language::go:
        g.keywords = words(u"break case chan const continue default defer else fallthrough for func go goto if "
                           u"import interface map package range return select struct switch type var");
        g.literals = words(u"true false nil iota");
        g.lineComment = slashes;
        g.blockComment = cBlock;
        g.strings = {dq, bt};
        g.capitalizedTypes = g.functionCalls = true;
        return g;
    case Language::rust:
        g.keywords = words(u"as async await break const continue crate dyn else enum extern fn for if impl in let "
                           u"loop match mod move mut pub ref return self Self static struct super trait type unsafe "
                           u"use where while");
        g.literals = words(u"true false");
        g.lineComment = slashes;
        g.blockComment = cBlock;
        g.strings = {dq};
        g.capitalizedTypes = g.functionCalls = true;
        return g;
    case Language::cFamily:
        g.keywords = words(u"auto break case char const continue default do double else enum extern float for goto "
                           u"if int long register return short signed sizeof static struct switch typedef union "
                           u"unsigned void volatile while class public private protected virtual namespace using "
                           u"template typename new delete this bool include define ifdef ifndef endif import "
                           u"interface implementation end property self super extends implements package final "
                           u"abstract override val var fun when object try catch throw throws");
        g.literals = words(u"true false NULL nullptr nil YES NO null");
        g.lineComment = slashes;
        g.blockComment = cBlock;
        g.strings = {dq, sq};
        g.capitalizedTypes = g.functionCalls = g.attributes = true;
        return g;
    case Language::ruby:
        g.keywords = words(u"alias and begin break case class def do else elsif end ensure for if in module next "
                           u"not or redo rescue retry return self super then undef unless until when while yield "
                           u"require attr_accessor");
        g.literals = words(u"true false nil");
        g.lineComment = hash;
        g.strings = {dq, sq};
        g.capitalizedTypes = g.functionCalls = true;
        return g;
    case Language::shell:
        g.keywords = words(u"if then else elif fi for while until do done case esac function in return local export "
                           u"source exit set unset readonly shift alias");
        g.literals = words(u"true false");
        g.lineComment = hash;
        g.strings = {dq, sq};
        g.extras = {{QStringLiteral(R"re(\$\{?[A-Za-z_][\w]*\}?|\$[0-9@#?*])re"), TokenKind::property, 0}};
        g.functionCalls = true;
        return g;
    case Language::json:
        g.literals = words(u"true false null");
        g.lineComment = slashes;
        g.strings = {dq};
        g.stringKeysAsProperties = true;
        return g;
    case Language::yaml:
        g.literals = words(u"true false null yes no on off");
        g.lineComment = hash;
        g.strings = {dq, sq};
        g.extras = {{QStringLiteral(R"re(^[ \t-]*([\w.\-/]+)(?=[ \t]*:(?:\s|$)))re"), TokenKind::property, 1}};
        return g;
    case Language::config:
        g.literals = words(u"true false");
        g.lineComment = hash;
        g.strings = {dq, sq};
        g.extras = {{QStringLiteral(R"re(^[ \t]*\[[^\]\n]+\])re"), TokenKind::keyword, 0},
                    {QStringLiteral(R"re(^[ \t]*([\w.\-]+)[ \t]*(?==))re"), TokenKind::property, 1}};
        return g;
    case Language::html:
        g.blockComment = Grammar::BlockComment{QStringLiteral("<!--"), QStringLiteral("-->")};
        g.strings = {dq, sq};
        g.extras = {{QStringLiteral(R"re(</?([A-Za-z][\w:.-]*))re"), TokenKind::tag, 1},
                    {QStringLiteral(R"re(\s([\w:@.-]+)(?==))re"), TokenKind::property, 1}};
        g.classifyWords = false;
        return g;
    case Language::css:
        g.literals = words(u"true false");
        g.blockComment = cBlock;
        g.strings = {dq, sq};
        g.extras = {{QStringLiteral(R"re(^[ \t]*([\w-]+)(?=[ \t]*:[^:]))re"), TokenKind::property, 1}};
        g.functionCalls = g.attributes = true;
        return g;
    case Language::markdown:
    case Language::text:
    case Language::plain:
        return std::nullopt;
    }
    return std::nullopt;
}

QList<SyntaxToken> SyntaxHighlighter::tokens(QStringView text, Language language) {
    if (text.isEmpty())
        return {};
    if (language == Language::markdown)
        return markdownTokens(text);
    const CompiledGrammar* grammar = CompiledGrammar::of(language);
    return grammar ? grammar->tokens(text) : QList<SyntaxToken>{};
}

} // namespace kestro
