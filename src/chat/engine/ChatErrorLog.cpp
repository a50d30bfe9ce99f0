/*
 * Keeps the tail of a byte stream, trimmed from the front; only tail locks for itself.
 */
#include "chat/engine/ChatErrorLog.h"

namespace kestro {

void ChatErrorLog::append(const QByteArray& bytes) {
    // A chunk of 4,096 bytes or more replaces everything held, so nothing is joined first.
    if (bytes.size() >= capacity) {
        m_data = bytes.right(capacity);
        return;
    }
    m_data.append(bytes);
    if (m_data.size() > capacity)
        m_data.remove(0, m_data.size() - capacity);
}

void ChatErrorLog::clear() { m_data.clear(); }

bool ChatErrorLog::takeThrough(QByteArrayView mark) {
    const qsizetype at = m_data.indexOf(mark);
    if (at < 0)
        return false;
    qsizetype end = at + mark.size();
    if (end < m_data.size() && m_data.at(end) == '\n')
        ++end;
    m_data.remove(0, end);
    return true;
}

QString ChatErrorLog::tail() {
    QByteArray bytes;
    {
        std::lock_guard guard(lock);
        bytes = m_data.right(tailSize);
    }
    // Decoded from a copy, after the lock is released.
    return QString::fromUtf8(bytes);
}

} // namespace kestro
