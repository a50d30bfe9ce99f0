#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace kestro {

// What one change of a transcript did to its messages, so that a view
// updates only those: messages appended (in order), changed in place or
// removed, all by id; messages put before the first (history loaded from
// the session file); or a reset, after which nothing of the old transcript
// holds (another session, a cleared conversation). `status` tells that the
// session's status (model, effort, mode, cost, tokens) or its subagents
// changed, which a banner or a status line follows without touching rows.
struct ChatTranscriptChange {
    bool reset = false;
    bool status = false;
    qsizetype prepended = 0;
    QStringList appended;
    QSet<QString> changed;
    QSet<QString> removed;

    bool touchesMessages() const {
        return reset || prepended > 0 || !appended.isEmpty() || !changed.isEmpty() || !removed.isEmpty();
    }
    bool isEmpty() const { return !touchesMessages() && !status; }

    void noteAppended(const QString& id);
    // A message that was appended in the same change stays appended.
    void noteChanged(const QString& id);
    void noteRemoved(const QString& id);
    void noteReset();
    // This change followed by `later`, as one.
    void merge(const ChatTranscriptChange& later);

    bool operator==(const ChatTranscriptChange&) const = default;
};

} // namespace kestro
