#pragma once

#include <QByteArray>
#include <QString>

#include <mutex>

namespace kestro {

// The end of an agent's standard error: never more than its last 4,096 bytes.
// One per chat, shared by all its processes and emptied at every start, and
// at a turn's start and end once the login files are done.
class ChatErrorLog {
public:
    static constexpr qsizetype capacity = 4096;
    static constexpr qsizetype tailSize = 600;

    // Adds bytes, keeping the last 4,096. The caller holds `lock`.
    void append(const QByteArray& bytes);
    // Empties the log. The caller holds `lock`.
    void clear();
    // When the log holds `mark`, drops it with everything before it and the
    // line end after it, and answers true. The caller holds `lock`.
    bool takeThrough(QByteArrayView mark);
    // The number of bytes kept. The caller holds `lock`.
    qsizetype size() const { return m_data.size(); }
    // The last 600 bytes as UTF-8 text; a character cut at the front shows as
    // U+FFFD. Takes `lock` itself.
    QString tail();

    std::mutex lock;

private:
    QByteArray m_data;
};

} // namespace kestro
