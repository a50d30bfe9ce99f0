#pragma once

#include <QDebug>
#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <optional>

namespace kestro {

// The id of an agent session, from the pane or chat that runs it to the
// layout record that brings it back. The agent, the pane environment and
// transcript file names know it by its lower-case key; layout files store it
// in upper case. Two ids are equal when their keys are.
class ClaudeSessionID {
public:
    // A new random id.
    static ClaudeSessionID make();
    // The 36-character hyphenated form in either case; none for anything
    // else (braces, other lengths, stray characters).
    static std::optional<ClaudeSessionID> parse(const QString& text);
    explicit ClaudeSessionID(const QUuid& uuid) : m_uuid(uuid) {}

    const QUuid& uuid() const { return m_uuid; }
    // "xxxxxxxx-xxxx-…" in lower case: what the agent, hooks and file names use.
    QString key() const;
    // The same in upper case, as layout files store it.
    QString storedForm() const;

    friend bool operator==(const ClaudeSessionID&, const ClaudeSessionID&) = default;

private:
    QUuid m_uuid;
};

inline size_t qHash(const ClaudeSessionID& id, size_t seed = 0) { return qHash(id.uuid(), seed); }

inline QDebug operator<<(QDebug debug, const ClaudeSessionID& id) {
    QDebugStateSaver saver(debug);
    debug.noquote() << id.key();
    return debug;
}

} // namespace kestro
