#include "files/WordCount.h"

#include "files/EditorDocument.h"

#include <unicode/ubrk.h>

namespace kestro {

WordCount::WordCount(const EditorDocument& document, QObject* parent) : QObject(parent), m_document(document) {
    m_pause.setSingleShot(true);
    m_pause.setInterval(pauseMs);
    connect(&m_pause, &QTimer::timeout, this, &WordCount::recount);
    connect(&m_document, &EditorDocument::textChanged, this, [this] {
        ++m_revision;
        m_pause.start();
    });
    // A document still loading has no text yet: it is counted once the
    // whole text is there, not shown as holding no words meanwhile.
    connect(&m_document, &EditorDocument::loadingFinished, this, [this] {
        ++m_revision;
        recount();
    });
    recount();
}

int WordCount::of(QStringView text) {
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* words = ubrk_open(UBRK_WORD, "", reinterpret_cast<const UChar*>(text.utf16()),
                                      static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status))
        return 0;
    int count = 0;
    for (int32_t end = ubrk_next(words); end != UBRK_DONE; end = ubrk_next(words))
        if (ubrk_getRuleStatus(words) >= UBRK_WORD_NONE_LIMIT)
            ++count;
    ubrk_close(words);
    return count;
}

void WordCount::recount() {
    if (m_document.isLoading())
        return;
    const QString& text = m_document.text();
    if (text.size() < largeText) {
        set(of(text));
        return;
    }
    m_worker.start([shared = m_document.text()]() mutable { return of(EditorDocument::unshared(shared)); },
                   [this, revision = m_revision](int count) {
                       // The text changed meanwhile: counted again once typing pauses.
                       if (revision == m_revision)
                           set(count);
                       else if (!m_pause.isActive())
                           recount();
                   });
}

void WordCount::set(int count) {
    if (m_count == count)
        return;
    m_count = count;
    Q_EMIT changed();
}

} // namespace kestro
