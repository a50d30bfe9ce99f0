#pragma once

#include "files/SyntaxHighlighter.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class Hunhandle;

namespace kestro {

// Spelling of prose, through Hunspell and the first installed dictionary of
// the user's language (English when there is none of theirs). Without any
// dictionary every word passes. Main thread only.
class SpellChecker {
public:
    static SpellChecker& shared();
    // Over the dictionary at `affPath` and `dicPath` (tests).
    SpellChecker(const QString& affPath, const QString& dicPath);
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    bool isAvailable() const { return m_handle != nullptr; }
    bool isCorrect(const QString& word) const;
    // The misspelled words of a text (UTF-16 ranges into it). Words with
    // digits, and words in capitals alone, are not checked.
    QList<TokenRange> misspellings(QStringView text) const;
    QStringList suggestions(const QString& word) const;

private:
    Hunhandle* m_handle = nullptr;
    mutable QHash<QString, bool> m_known;
};

} // namespace kestro
