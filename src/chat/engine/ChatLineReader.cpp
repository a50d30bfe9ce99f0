#include "chat/engine/ChatLineReader.h"

namespace kestro {

namespace {

constexpr qsizetype keptCapacity = 1024 * 1024;

} // namespace

QList<QByteArray> ChatLineReader::feed(const QByteArray& bytes) {
    QList<QByteArray> lines;
    const qsizetype known = m_buffer.size();
    m_buffer.append(bytes);
    // Only the new bytes can hold a line feed that was not seen before.
    qsizetype start = 0;
    qsizetype end = m_buffer.indexOf('\n', known);
    while (end >= 0) {
        if (start == 0 && end >= keptCapacity) {
            // A huge line keeps the buffer it was read into rather than
            // being copied out of it (its spare room also spares the
            // decoder a padded copy); the bytes after it start a new buffer.
            QByteArray line = std::move(m_buffer);
            m_buffer = line.sliced(end + 1);
            line.truncate(end);
            lines.append(std::move(line));
            end = m_buffer.indexOf('\n');
            continue;
        }
        if (end > start)
            lines.append(m_buffer.sliced(start, end - start));
        start = end + 1;
        end = m_buffer.indexOf('\n', start);
    }
    if (start > 0) {
        m_buffer.remove(0, start);
        // The room a huge line took goes back once it is cut.
        if (m_buffer.capacity() > keptCapacity && m_buffer.size() < keptCapacity)
            m_buffer = QByteArray(m_buffer.constData(), m_buffer.size());
    }
    return lines;
}

QList<QByteArray> ChatLineReader::finish() {
    std::lock_guard guard(lock);
    QList<QByteArray> lines;
    if (!m_buffer.isEmpty())
        lines.append(m_buffer);
    m_buffer.clear();
    return lines;
}

} // namespace kestro
