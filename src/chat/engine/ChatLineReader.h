#pragma once

#include <QByteArray>
#include <QList>

#include <mutex>

namespace kestro {

// The line buffer of one agent process's standard output: bytes go in as they
// are read, complete lines (without their line feeds) come out in order.
// A new one is made for every process.
class ChatLineReader {
public:
    // The complete lines that `bytes` finish; empty lines are left out, a
    // carriage return before the line feed stays. The caller holds `lock`.
    QList<QByteArray> feed(const QByteArray& bytes);
    // The unfinished rest as one last line (none when the buffer is empty);
    // empties the buffer. Takes `lock` itself.
    QList<QByteArray> finish();

    std::mutex lock;

private:
    QByteArray m_buffer;
};

} // namespace kestro
