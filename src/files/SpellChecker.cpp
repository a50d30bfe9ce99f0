#include "files/SpellChecker.h"

#include <QFileInfo>
#include <QLocale>

#include <hunspell/hunspell.h>

#include <unicode/ubrk.h>

namespace kestro {

namespace {

// Where Debian keeps Hunspell dictionaries.
const char kDictionaries[] = "/usr/share/hunspell/";

} // namespace

SpellChecker& SpellChecker::shared() {
    static SpellChecker checker = [] {
        QStringList names{QLocale().name(), QStringLiteral("en_US"), QStringLiteral("en_GB")};
        for (const QString& name : names) {
            const QString base = QString::fromLatin1(kDictionaries) + name;
            if (QFileInfo::exists(base + QStringLiteral(".aff")) && QFileInfo::exists(base + QStringLiteral(".dic")))
                return SpellChecker(base + QStringLiteral(".aff"), base + QStringLiteral(".dic"));
        }
        return SpellChecker(QString(), QString());
    }();
    return checker;
}

SpellChecker::SpellChecker(const QString& affPath, const QString& dicPath) {
    if (!affPath.isEmpty() && QFileInfo::exists(affPath) && QFileInfo::exists(dicPath))
        m_handle = Hunspell_create(QFile::encodeName(affPath).constData(), QFile::encodeName(dicPath).constData());
}

SpellChecker::~SpellChecker() {
    if (m_handle)
        Hunspell_destroy(m_handle);
}

bool SpellChecker::isCorrect(const QString& word) const {
    if (!m_handle)
        return true;
    const auto known = m_known.constFind(word);
    if (known != m_known.constEnd())
        return *known;
    // The dictionaries here are UTF-8.
    const bool correct = Hunspell_spell(m_handle, word.toUtf8().constData()) != 0;
    m_known.insert(word, correct);
    return correct;
}

QList<TokenRange> SpellChecker::misspellings(QStringView text) const {
    QList<TokenRange> out;
    if (!m_handle || text.isEmpty())
        return out;
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* words = ubrk_open(UBRK_WORD, "", reinterpret_cast<const UChar*>(text.utf16()),
                                      int32_t(text.size()), &status);
    if (U_FAILURE(status))
        return out;
    int32_t start = ubrk_first(words);
    for (int32_t end = ubrk_next(words); end != UBRK_DONE; start = end, end = ubrk_next(words)) {
        if (ubrk_getRuleStatus(words) < UBRK_WORD_LETTER || ubrk_getRuleStatus(words) >= UBRK_WORD_LETTER_LIMIT)
            continue;
        const QStringView word = text.sliced(start, end - start);
        bool lower = false;
        bool digit = false;
        for (QChar c : word) {
            lower = lower || c.isLower();
            digit = digit || c.isDigit();
        }
        if (digit || !lower)
            continue;
        if (!isCorrect(word.toString()))
            out.append({start, end - start});
    }
    ubrk_close(words);
    return out;
}

QStringList SpellChecker::suggestions(const QString& word) const {
    QStringList out;
    if (!m_handle)
        return out;
    char** list = nullptr;
    const int n = Hunspell_suggest(m_handle, &list, word.toUtf8().constData());
    for (int i = 0; i < n && i < 8; ++i)
        out << QString::fromUtf8(list[i]);
    Hunspell_free_list(m_handle, &list, n);
    return out;
}

} // namespace kestro
