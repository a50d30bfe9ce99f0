/*
 * Moves line cutting and decoding off the receiver's thread and sends the resulting events back to
 * it. Both read() and end() queue a task on an object living in the reading thread, so tasks run
 * one after another in posting order; each cuts lines with the given line reader, decodes them and
 * passes the batch to post(). That queues the callback on the receiver, tagged with the
 * generation. Call end() after the last read() of a process, since it flushes the unfinished line.
 */
#include "chat/engine/ChatOutputReader.h"

#include "chat/engine/ChatLineReader.h"
#include "chat/engine/ChatProtocol.h"

#include <mutex>
#include <string_view>

namespace kestro {

ChatOutputReader::ChatOutputReader(QObject* receiver, Deliver deliver)
    : m_receiver(receiver), m_deliver(std::make_shared<Deliver>(std::move(deliver))) {
    m_thread.setObjectName(QStringLiteral("com.quillmoor.kestro.chat-reader"));
    m_context = new QObject;
    // Queued calls run in the thread their context object lives in, so this move is what puts the
    // work on the reading thread.
    m_context->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

ChatOutputReader::~ChatOutputReader() {
    // The queued tasks capture this, so the destructor blocks until the thread has ended and no
    // task can still touch the members.
    m_thread.quit();
    m_thread.wait();
}

QList<ChatEvent> ChatOutputReader::decode(const QList<QByteArray>& lines) {
    QList<ChatEvent> batch;
    for (const QByteArray& line : lines)
        batch.append(ChatProtocol::decode(line, false));
    return batch;
}

void ChatOutputReader::read(const std::shared_ptr<ChatLineReader>& lines, qint64 generation, QByteArray bytes) {
    QMetaObject::invokeMethod(
        m_context,
        [this, lines, generation, bytes = std::move(bytes)] {
            QList<QByteArray> complete;
            {
                // The lock covers just the cutting; decoding a long line happens after it is
                // released.
                std::lock_guard guard(lines->lock);
                complete = lines->feed(bytes);
            }
            if (complete.isEmpty())
                return;
            QList<ChatEvent> batch = decode(complete);
            if (!batch.isEmpty())
                post(std::move(batch), generation, false);
        },
        Qt::QueuedConnection);
}

void ChatOutputReader::end(const std::shared_ptr<ChatLineReader>& lines, qint64 generation) {
    // finish() takes the line reader's lock itself, and the mutex is not recursive, so it must not
    // be held here.
    QMetaObject::invokeMethod(
        m_context, [this, lines, generation] { post(decode(lines->finish()), generation, true); },
        Qt::QueuedConnection);
}

// The task shares ownership of the callback, which keeps it valid if the batch is delivered after
// this reader is destroyed.
void ChatOutputReader::post(QList<ChatEvent> batch, qint64 generation, bool ended) {
    // Runs on the reading thread, which ends before the receiver does. The
    // receiver's thread runs the batches in the order they were posted; a
    // receiver that is destroyed drops those it has not run.
    QMetaObject::invokeMethod(
        m_receiver,
        [deliver = m_deliver, generation, batch = std::move(batch), ended]() mutable {
            (*deliver)(generation, std::move(batch), ended);
        },
        Qt::QueuedConnection);
}

} // namespace kestro
