/*
 * Folds successive edits of a transcript into one net change by message id; a reset drops the
 * message notes before it and turns later note calls into no-ops, while the status flag survives.
 */
#include "chat/engine/ChatTranscriptChange.h"

namespace kestro {

void ChatTranscriptChange::noteAppended(const QString& id) {
    if (reset)
        return;
    removed.remove(id);
    changed.remove(id);
    if (!appended.contains(id))
        appended.append(id);
}

void ChatTranscriptChange::noteChanged(const QString& id) {
    if (!reset && !appended.contains(id))
        changed.insert(id);
}

void ChatTranscriptChange::noteRemoved(const QString& id) {
    if (reset)
        return;
    changed.remove(id);
    // A message that came and went within the change was never there.
    if (appended.removeOne(id))
        return;
    removed.insert(id);
}

void ChatTranscriptChange::noteReset() {
    const bool keptStatus = status;
    *this = ChatTranscriptChange{};
    reset = true;
    status = keptStatus;
}

void ChatTranscriptChange::merge(const ChatTranscriptChange& later) {
    if (later.reset)
        noteReset();
    status = status || later.status;
    if (reset)
        return;
    prepended += later.prepended;
    // Applied to the notes already held, a removal can cancel an append: appended [a] merged with
    // removed {a} leaves neither.
    for (const QString& id : later.removed)
        noteRemoved(id);
    for (const QString& id : later.appended)
        noteAppended(id);
    // Runs after the appends, so an id appended on either side isn't listed as changed too.
    for (const QString& id : later.changed)
        noteChanged(id);
}

} // namespace kestro
