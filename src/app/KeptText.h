#pragma once

#include <QList>
#include <QString>

namespace kestro::KeptText {

// Text that could not be saved when the app was ended by a signal is kept in
// a file of its own (AppLifecycle::unsavedFolder()). Each project remembers
// its kept files in the shared settings until the user has seen them, so
// that its next start can say where the text went.
struct Entry {
    // The document's file, and the file its text was kept in.
    QString original;
    QString kept;
    bool operator==(const Entry&) const = default;
};

// Adds `entries` to what the project `folder` has yet to show.
void record(const QString& folder, const QList<Entry>& entries);
// What the project has yet to show whose kept file is still there, oldest
// first.
QList<Entry> unseen(const QString& folder);
// The user has seen them: nothing is shown again.
void markSeen(const QString& folder);

} // namespace kestro::KeptText
