// The speech form of a reply: ICU regular expressions, applied in order.
#include "chat/VoiceChat.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace kestro {

namespace {

struct Step {
    const char16_t* pattern;
    uint32_t flags;
    const char16_t* replacement;
};

constexpr uint32_t kLines = UREGEX_MULTILINE;
constexpr uint32_t kLinesDotAll = UREGEX_MULTILINE | UREGEX_DOTALL;

// Order matters: link and image text is taken before bare addresses are
// replaced; headings get their full stop before emphasis goes; pipes turn
// into commas only once the separator rows are gone.
const Step kSteps[] = {
    // A fenced code block, up to the same fence or the end of the text.
    {u"^[ \\t]*(`{3,}|~{3,})[^\\n]*\\n.*?(^[ \\t]*\\1[ \\t]*$|\\z)", kLinesDotAll, u"Code omitted.\n"},
    {u"<[^>\\n]+>", 0, u""},
    {u"!\\[([^\\]]*)\\]\\([^)]*\\)", 0, u"$1"},
    {u"\\[([^\\]]+)\\]\\([^)]*\\)", 0, u"$1"},
    {u"https?://\\S+", 0, u"a link"},
    {u"`([^`\\n]+)`", 0, u"$1"},
    {u"^[ \\t]*([-*_][ \\t]*){3,}$", kLines, u""},
    {u"^[ \\t]*\\|?[ \\t]*:?-{3,}.*$", kLines, u""},
    {u"^[ \\t]{0,3}#{1,6}[ \\t]+(.*?)[ \\t#]*$", kLines, u"$1."},
    {u"^[ \\t]*>[ \\t]?", kLines, u""},
    {u"^[ \\t]*(?:[-*+]|\\d+[.)])[ \\t]+(?:\\[[ xX]\\][ \\t]+)?", kLines, u""},
    {u"(\\*\\*|__)(.+?)\\1", 0, u"$2"},
    {u"(?<![\\w*])[*_]([^*_\\n]+)[*_](?![\\w*])", 0, u"$1"},
    {u"~~(.+?)~~", 0, u"$1"},
    {u"[ \\t]*\\|[ \\t]*", 0, u", "},
    {u"(?m)^, |, $", 0, u""},
    {u"([.!?:])\\.(?=\\s|$)", 0, u"$1"},
    {u"[ \\t]+", 0, u" "},
    {u"\\n{3,}", 0, u"\n\n"},
};

} // namespace

QString VoiceChat::speakableText(const QString& markdown) {
    icu::UnicodeString text(reinterpret_cast<const UChar*>(markdown.utf16()), int32_t(markdown.size()));
    for (const Step& step : kSteps) {
        UErrorCode status = U_ZERO_ERROR;
        icu::RegexMatcher matcher(icu::UnicodeString(step.pattern), step.flags, status);
        if (U_FAILURE(status))
            continue;
        matcher.reset(text);
        icu::UnicodeString replaced = matcher.replaceAll(icu::UnicodeString(step.replacement), status);
        if (U_SUCCESS(status))
            text = replaced;
    }
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length()).trimmed();
}

} // namespace kestro
