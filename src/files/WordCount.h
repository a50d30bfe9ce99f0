#pragma once

#include "platform/LatestResult.h"

#include <QObject>
#include <QStringView>
#include <QTimer>

#include <optional>

namespace kestro {

class EditorDocument;

// The number of words in a document's text, kept for the status pill so
// that typing never waits on a count. It is counted when made, then again
// once typing pauses after an edit: on the main thread for a short text, on
// a worker for a long one, whose result is dropped when the text changed
// meanwhile. Main thread only.
class WordCount : public QObject {
    Q_OBJECT
public:
    static constexpr int pauseMs = 200;
    // Texts at least this long (UTF-16 units) are counted on a worker.
    static constexpr qsizetype largeText = 64 * 1024;

    explicit WordCount(const EditorDocument& document, QObject* parent = nullptr);

    // The words of the text as last counted; none before the first count
    // of a long text ends, nor while the document is loading.
    std::optional<int> count() const { return m_count; }
    // True while a count waits for a pause or a worker.
    bool isPending() const { return m_pause.isActive() || m_worker.isBusy(); }

    // The words of a text, by ICU's word boundaries; any thread.
    static int of(QStringView text);

Q_SIGNALS:
    void changed();

private:
    void recount();
    void set(int count);

    const EditorDocument& m_document;
    std::optional<int> m_count;
    quint64 m_revision = 0;
    QTimer m_pause;
    LatestResult m_worker;
};

} // namespace kestro
