#pragma once

#include "chat/engine/ChatEvent.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

namespace kestro {

class ChatLineReader;

// The reading side of one chat: cuts the agent's output into lines and
// decodes them on a thread of its own, one read at a time and in order, so
// that a huge line never holds up the window. The events of each read travel
// back to the receiver's thread as one batch, with the generation of the
// process that wrote them and whether its output has ended. The thread lives
// as long as the chat, since the reads must stay in order, which the tasks
// of the shared background pool do not.
class ChatOutputReader {
public:
    // Runs on the receiver's thread; never after the receiver is gone.
    using Deliver = std::function<void(qint64 generation, QList<ChatEvent> batch, bool ended)>;

    ChatOutputReader(QObject* receiver, Deliver deliver);
    // Finishes the reads already handed over, then ends the thread. Batches
    // not yet delivered are dropped with the receiver.
    ~ChatOutputReader();
    ChatOutputReader(const ChatOutputReader&) = delete;
    ChatOutputReader& operator=(const ChatOutputReader&) = delete;

    // Bytes just read from the output of process `generation`.
    void read(const std::shared_ptr<ChatLineReader>& lines, qint64 generation, QByteArray bytes);
    // The output of process `generation` has ended: its rest is decoded as a
    // last line and a batch is delivered even when it holds no event.
    void end(const std::shared_ptr<ChatLineReader>& lines, qint64 generation);

    // Decodes complete lines; lines that are not JSON objects give nothing.
    static QList<ChatEvent> decode(const QList<QByteArray>& lines);

private:
    void post(QList<ChatEvent> batch, qint64 generation, bool ended);

    QThread m_thread;
    QObject* m_context = nullptr;
    QObject* m_receiver;
    std::shared_ptr<Deliver> m_deliver;
};

} // namespace kestro
