#include "files/SyntaxHighlighter.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

#include <unicode/uregex.h>

#include <algorithm>
#include <functional>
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

// Calls `onMatch` with the matcher for each match of `pattern` in `text`
// from `from` on, left to right, without overlap, until it returns false.
// The matcher sees the whole text: lookbehinds and anchors before `from`
// read it as they would in a scan from the start.
template <typename OnMatch>
void forEachMatch(const Pattern& pattern, QStringView text, qsizetype from, OnMatch&& onMatch) {
    URegularExpression* re = pattern.forThisThread();
    UErrorCode status = U_ZERO_ERROR;
    uregex_setText(re, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
    if (from > 0)
        uregex_reset(re, int32_t(from), &status);
    while (U_SUCCESS(status) && uregex_findNext(re, &status))
        if (!onMatch(re))
            break;
    // Let go of the caller's text.
    static const UChar none[1] = {0};
    status = U_ZERO_ERROR;
    uregex_setText(re, none, 0, &status);
}

// The same for the matches that start before `end` (which `onMatch` may
// move on), found as that scan finds them, without reading ahead for the
// next match past `end`: each place is tried in turn, the matcher seeing the
// whole text around it (lookbehinds, word boundaries and line anchors as in
// a scan from the start). A search from `from` would run on to the next
// match wherever it lies, which in a long text with few matches of a pass
// is most of the text.
template <typename OnMatch>
void forEachMatchBefore(const Pattern& pattern, QStringView text, qsizetype from, const qsizetype& end,
                        OnMatch&& onMatch) {
    URegularExpression* re = pattern.forThisThread();
    UErrorCode status = U_ZERO_ERROR;
    uregex_setText(re, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
    uregex_useTransparentBounds(re, true, &status);
    uregex_useAnchoringBounds(re, false, &status);
    for (qsizetype at = from; at < end && U_SUCCESS(status);) {
        uregex_setRegion(re, int32_t(at), int32_t(text.size()), &status);
        if (!uregex_lookingAt(re, -1, &status) || U_FAILURE(status)) {
            ++at;
            continue;
        }
        const qsizetype matchEnd = uregex_end(re, 0, &status);
        if (!onMatch(re))
            break;
        // On past the match, and past an empty one by one place, as a
        // search goes on.
        at = matchEnd > at ? matchEnd : at + 1;
    }
    status = U_ZERO_ERROR;
    uregex_useTransparentBounds(re, false, &status);
    uregex_useAnchoringBounds(re, true, &status);
    static const UChar none[1] = {0};
    uregex_setText(re, none, 0, &status);
}

// The end of the match of `pattern` that starts exactly at `at`; `at` when
// there is none.
qsizetype matchEndAt(const Pattern& pattern, QStringView text, qsizetype at) {
    URegularExpression* re = pattern.forThisThread();
    UErrorCode status = U_ZERO_ERROR;
    uregex_setText(re, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
    qsizetype end = at;
    if (U_SUCCESS(status) && uregex_lookingAt(re, int32_t(at), &status) && U_SUCCESS(status))
        end = uregex_end(re, 0, &status);
    static const UChar none[1] = {0};
    status = U_ZERO_ERROR;
    uregex_setText(re, none, 0, &status);
    return end;
}

// The tokens of one call, with the offsets already taken: a match that
// overlaps a claimed offset is dropped whole. Covers the `length`
// characters from `origin`.
class Claims {
public:
    Claims(qsizetype origin, qsizetype length) : m_origin(origin), m_claimed(size_t(length), false) {}

    void claim(TokenRange range, TokenKind kind) {
        if (range.location < 0 || range.length < 1)
            return;
        const auto from = m_claimed.begin() + (range.location - m_origin);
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
    qsizetype m_origin;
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

// The string literals of the grammars. A backtick string may hold line
// breaks and needs no closing on its line.
const QString& backtickString() {
    static const QString pattern = QStringLiteral(R"re(`(?:\\.|[^`\\])*`)re");
    return pattern;
}

// One match of a pass: its whole range, and the range it claims with its
// kind (nothing when it claims nothing).
struct PassMatch {
    TokenRange whole;
    TokenRange claim;
    std::optional<TokenKind> kind;
};

// One pass of a tokenizer: a pattern run over the whole text, left to
// right, and what each of its matches claims. Passes run in order; a claim
// that overlaps an earlier one is dropped.
struct Pass {
    const Pattern* pattern = nullptr;
    std::function<PassMatch(URegularExpression*, QStringView)> read;
    // Whether a match may hold a line break.
    bool crossesLines = true;
    // An attempt at this character may fail only after reading across line
    // breaks (an unclosed backtick string): `reach` matches as far as such
    // an attempt reads.
    QChar opener;
    const Pattern* reach = nullptr;
};

// The passes of one language, built once for the process.
struct Tokenizer {
    std::vector<Pass> passes;
    std::vector<std::unique_ptr<Pattern>> patterns;

    const Pattern* own(const QString& source) {
        patterns.push_back(std::make_unique<Pattern>(source));
        return patterns.back().get();
    }
};

class CompiledGrammar {
public:
    explicit CompiledGrammar(Grammar grammar)
        : m_grammar(std::move(grammar)), m_keywords(m_grammar.keywords), m_literals(m_grammar.literals) {
        Pass comments;
        comments.pattern = m_tokenizer.own(protectedPattern(m_grammar));
        comments.read = [this](URegularExpression* re, QStringView text) {
            const TokenRange whole = groupRange(re, 0);
            if (groupRange(re, 1).location >= 0)
                return PassMatch{whole, whole, TokenKind::comment};
            const bool key = m_grammar.stringKeysAsProperties && nextCharacter(text, whole.end()) == u':';
            return PassMatch{whole, whole, key ? TokenKind::property : TokenKind::string};
        };
        if (m_grammar.strings.contains(backtickString())) {
            comments.opener = u'`';
            // The backtick string without its closing: what an attempt
            // reads before it looks for the closing backtick.
            comments.reach = m_tokenizer.own(backtickString().chopped(1));
        }
        m_tokenizer.passes.push_back(std::move(comments));
        for (const Grammar::Extra& extra : m_grammar.extras) {
            Pass pass;
            pass.pattern = m_tokenizer.own(extra.pattern);
            pass.read = [kind = extra.kind, group = extra.group](URegularExpression* re, QStringView) {
                return PassMatch{groupRange(re, 0), groupRange(re, group), kind};
            };
            m_tokenizer.passes.push_back(std::move(pass));
        }
        if (m_grammar.classifyWords) {
            Pass words;
            words.pattern = &wordsPattern();
            words.crossesLines = false;
            words.read = [this](URegularExpression* re, QStringView text) {
                const TokenRange whole = groupRange(re, 0);
                const TokenRange number = groupRange(re, 1);
                if (number.location >= 0)
                    return PassMatch{whole, number, TokenKind::number};
                const TokenRange word = groupRange(re, 2);
                return PassMatch{whole, word, classify(text, word)};
            };
            m_tokenizer.passes.push_back(std::move(words));
        }
    }

    const Tokenizer& tokenizer() const { return m_tokenizer; }

private:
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
    Tokenizer m_tokenizer;
};

// Markdown: a fixed table of patterns, each claiming its whole match.
Tokenizer markdownTokenizer() {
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
    Tokenizer tokenizer;
    for (const auto& [source, kind] : table) {
        Pass pass;
        pass.pattern = tokenizer.own(QString::fromUtf8(source));
        pass.read = [kind = kind](URegularExpression* re, QStringView) {
            const TokenRange whole = groupRange(re, 0);
            const TokenKind k = kind == TokenKind::heading ? TokenKind::headingOf(int(groupRange(re, 1).length)) : kind;
            return PassMatch{whole, whole, k};
        };
        tokenizer.passes.push_back(std::move(pass));
    }
    return tokenizer;
}

// The tokenizer of a language, built on first use (unless `build` is false);
// none for a language without a grammar.
const Tokenizer* tokenizerOf(Language language, bool build = true) {
    static QMutex mutex;
    static std::unique_ptr<Tokenizer> markdown;
    static std::map<int, std::unique_ptr<CompiledGrammar>> cache;
    QMutexLocker lock(&mutex);
    if (language == Language::markdown) {
        if (!markdown && build)
            markdown = std::make_unique<Tokenizer>(markdownTokenizer());
        return markdown.get();
    }
    auto found = cache.find(int(language));
    if (found == cache.end()) {
        if (!build)
            return nullptr;
        std::optional<Grammar> grammar = Grammars::grammar(language);
        if (!grammar)
            return nullptr;
        found = cache.emplace(int(language), std::make_unique<CompiledGrammar>(std::move(*grammar))).first;
    }
    return &found->second->tokenizer();
}

// ---- following edits

// Whether a range holds a line start inside it (after its first character):
// a scan that resumed there would not see the match whole.
bool holdsLineStart(QStringView text, TokenRange range) {
    return range.length > 1 && text.sliced(range.location, range.length - 1).contains(u'\n');
}

// The start of the line that holds `at`.
qsizetype lineStartOf(QStringView text, qsizetype at) {
    return at <= 0 ? 0 : text.first(at).lastIndexOf(u'\n') + 1;
}

// The first line start at or after `at`; the end of the text when none.
qsizetype lineStartFrom(QStringView text, qsizetype at) {
    if (at >= text.size())
        return text.size();
    if (at == 0 || text[at - 1] == u'\n')
        return at;
    const qsizetype newline = text.indexOf(u'\n', at);
    return newline < 0 ? text.size() : newline + 1;
}

// The first line start whose line break lies at or after `at`; the end of
// the text when none.
qsizetype lineStartAfter(QStringView text, qsizetype at) {
    const qsizetype newline = at < text.size() ? text.indexOf(u'\n', at) : -1;
    return newline < 0 ? text.size() : newline + 1;
}

// The spans of `spans` (sorted by start) that start before `at` and end
// after it; spans of matches never overlap, attempts' reaches may.
const TokenRange* spanOver(const std::vector<TokenRange>& spans, qsizetype at) {
    auto it = std::lower_bound(spans.begin(), spans.end(), at,
                               [](const TokenRange& span, qsizetype x) { return span.location < x; });
    while (it != spans.begin()) {
        --it;
        if (it->end() > at)
            return &*it;
    }
    return nullptr;
}

// Replaces the items of `list` (sorted by location) that start in
// [from, oldTo) with `fresh`, and moves the items after them by `delta`.
template <typename List, typename Item, typename Location>
void splice(List& list, qsizetype from, qsizetype oldTo, const std::vector<Item>& fresh, qsizetype delta,
            Location location) {
    const auto before = [&](const Item& item, qsizetype x) { return location(const_cast<Item&>(item)) < x; };
    const qsizetype first = std::lower_bound(list.begin(), list.end(), from, before) - list.begin();
    const qsizetype last = std::lower_bound(list.begin() + first, list.end(), oldTo, before) - list.begin();
    const qsizetype removed = last - first;
    const qsizetype added = qsizetype(fresh.size());
    if (added > removed)
        list.insert(list.begin() + last, added - removed, fresh.front());
    else if (added < removed)
        list.erase(list.begin() + first + added, list.begin() + last);
    std::copy(fresh.begin(), fresh.end(), list.begin() + first);
    if (delta != 0)
        std::for_each(list.begin() + first + added, list.end(), [&](Item& item) { location(item) += delta; });
}

// The reaches of the failed attempts at `pass.opener` in [from, to) of
// `text`, a stretch no match of the pass covers, that hold a line start.
void noteReaches(const Pass& pass, QStringView text, qsizetype from, qsizetype to, std::vector<TokenRange>& out) {
    for (qsizetype at = text.indexOf(pass.opener, from); at >= 0 && at < to; at = text.indexOf(pass.opener, at + 1)) {
        // It read up to where the closing was looked for, and that character.
        const qsizetype end = std::min(text.size(), matchEndAt(*pass.reach, text, at) + 1);
        if (holdsLineStart(text, {at, end - at}))
            out.push_back({at, end - at});
    }
}

// Scans [from, …) with one pass: the matches that start before `to`, which
// grows to the line start past any match or reach that runs over it.
// Returns false once `to` passes `limit`.
bool scanPass(const Pass& pass, QStringView text, qsizetype from, qsizetype& to, qsizetype limit,
              std::vector<PassMatch>& matches, std::vector<TokenRange>& spans) {
    matches.clear();
    spans.clear();
    qsizetype gap = from;
    bool within = true;
    const auto take = [&](URegularExpression* re) {
        PassMatch m = pass.read(re, text);
        if (m.whole.location >= to)
            return false;
        if (pass.reach)
            noteReaches(pass, text, gap, m.whole.location, spans);
        gap = m.whole.end();
        if (pass.crossesLines && holdsLineStart(text, m.whole))
            spans.push_back(m.whole);
        if (m.whole.end() > to)
            to = lineStartFrom(text, m.whole.end());
        matches.push_back(std::move(m));
        within = to <= limit;
        return within;
    };
    // Over the whole text one search finds every match; over a stretch of
    // it (following an edit) each place of the stretch is tried.
    if (to < text.size())
        forEachMatchBefore(*pass.pattern, text, from, to, take);
    else
        forEachMatch(*pass.pattern, text, from, take);
    if (within && pass.reach) {
        noteReaches(pass, text, gap, to, spans);
        std::sort(spans.begin(), spans.end(),
                  [](const TokenRange& a, const TokenRange& b) { return a.location < b.location; });
        for (const TokenRange& reach : spans)
            if (reach.end() > to)
                to = lineStartFrom(text, reach.end());
        within = to <= limit;
    }
    return within;
}

} // namespace

// The patterns are compiled when a text is first tokenized, not when its
// tokens are made: a window can show a document before any of its colours.
SyntaxTokens::SyntaxTokens(Language language) : m_language(language) {}

void SyntaxTokens::tokenize(QStringView text) {
    m_exact = true;
    m_tokens.clear();
    m_spans.clear();
    const Tokenizer* tokenizer = tokenizerOf(m_language);
    if (!tokenizer || text.isEmpty())
        return;
    m_spans.resize(tokenizer->passes.size());
    Claims claims(0, text.size());
    std::vector<PassMatch> matches;
    for (size_t p = 0; p < tokenizer->passes.size(); ++p) {
        qsizetype to = text.size();
        scanPass(tokenizer->passes[p], text, 0, to, text.size(), matches, m_spans[p]);
        for (const PassMatch& m : matches)
            if (m.kind)
                claims.claim(m.claim, *m.kind);
    }
    m_tokens = claims.sorted();
}

std::optional<TokenRange> SyntaxTokens::update(QStringView text, qsizetype position, qsizetype removed,
                                               qsizetype added, qsizetype budget) {
    const Tokenizer* tokenizer = tokenizerOf(m_language);
    if (!m_exact)
        return std::nullopt;
    if (!tokenizer)
        return TokenRange{position, 0};
    // Never tokenized: the text was empty, nothing ran over a line.
    m_spans.resize(tokenizer->passes.size());
    const qsizetype delta = added - removed;
    const qsizetype editEnd = position + added;

    // From the start of the line before the edited one (a match may start
    // at that line's break and run into the edited line), moved back over
    // every span of the old tokenization that runs over it. The text before
    // the edit is the same before and after it.
    // Nor more than `budget` before it: an edit in a very long line gives
    // up at once.
    const qsizetype lookBack = std::max<qsizetype>(0, position - budget);
    if (lookBack > 0 && text.sliced(lookBack, position - lookBack).lastIndexOf(u'\n') < 0)
        return std::nullopt;
    qsizetype from = lineStartOf(text, position);
    if (from > 0)
        from = lineStartOf(text, from - 1);
    for (bool moved = true; moved;) {
        moved = false;
        for (const auto& spans : m_spans)
            if (const TokenRange* over = spanOver(spans, from)) {
                from = lineStartOf(text, over->location);
                moved = true;
            }
    }
    if (position - from > budget)
        return std::nullopt;

    // Up to a line start past the edit where every pass, before the edit
    // and after it, finds nothing running over it: from there on both scans
    // see the same text in the same state, so their matches are the same.
    const size_t passes = tokenizer->passes.size();
    std::vector<std::vector<PassMatch>> matches(passes);
    std::vector<std::vector<TokenRange>> spans(passes);
    qsizetype to = lineStartAfter(text, editEnd);
    const qsizetype limit = editEnd + budget;
    for (bool moved = true; moved;) {
        moved = false;
        for (size_t p = 0; p < passes; ++p) {
            const qsizetype was = to;
            if (!scanPass(tokenizer->passes[p], text, from, to, limit, matches[p], spans[p]))
                return std::nullopt;
            if (const TokenRange* over = spanOver(m_spans[p], to - delta))
                to = lineStartFrom(text, over->end() + delta);
            if (to > limit)
                return std::nullopt;
            moved = moved || to != was;
        }
    }

    // The tokens of the stretch, claimed afresh: nothing outside it
    // overlaps anything inside.
    Claims claims(from, to - from);
    for (size_t p = 0; p < passes; ++p)
        for (const PassMatch& m : matches[p])
            if (m.kind)
                claims.claim(m.claim, *m.kind);
    const QList<SyntaxToken> fresh = claims.sorted();
    const qsizetype oldTo = to - delta;
    splice(m_tokens, from, oldTo, std::vector<SyntaxToken>(fresh.begin(), fresh.end()), delta,
           [](SyntaxToken& token) -> qsizetype& { return token.range.location; });
    for (size_t p = 0; p < passes; ++p)
        splice(m_spans[p], from, oldTo, spans[p], delta, [](TokenRange& span) -> qsizetype& { return span.location; });
    return TokenRange{from, to - from};
}

void SyntaxTokens::approximate(QList<SyntaxToken> tokens) {
    m_tokens = std::move(tokens);
    m_exact = false;
    for (auto& spans : m_spans)
        spans.clear();
}

void SyntaxTokens::shift(qsizetype position, qsizetype removed, qsizetype added) {
    m_exact = false;
    for (auto& spans : m_spans)
        spans.clear();
    // Tokens the edit touched go until the next tokenization; those after it
    // move.
    const qsizetype editEnd = position + removed;
    auto first = std::lower_bound(m_tokens.begin(), m_tokens.end(), position,
                                  [](const SyntaxToken& t, qsizetype x) { return t.range.end() <= x; });
    auto touched = first;
    while (touched != m_tokens.end() && touched->range.location < editEnd)
        ++touched;
    const qsizetype at = first - m_tokens.begin();
    m_tokens.remove(at, touched - first);
    std::for_each(m_tokens.begin() + at, m_tokens.end(),
                  [delta = added - removed](SyntaxToken& t) { t.range.location += delta; });
}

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
    const QString bt = backtickString();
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

bool SyntaxHighlighter::isCompiled(Language language) {
    return tokenizerOf(language, false) || (language != Language::markdown && !Grammars::grammar(language));
}

QList<SyntaxToken> SyntaxHighlighter::tokens(QStringView text, Language language) {
    SyntaxTokens tokens(language);
    tokens.tokenize(text);
    return tokens.tokens();
}

} // namespace kestro
