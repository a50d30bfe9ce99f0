#pragma once

#include <QObject>

#include <functional>

namespace kestro {

class QuitSignals;
class Workspace;

// Drives the workspace's fixed moments from the application's life: becoming
// active brings it in line with the disk; resigning active saves documents
// and the console layout (and, in a space app, records the project's use);
// quitting saves the session and layout and asks about documents that could
// not be saved. SIGTERM and SIGHUP quit the same way, without asking: the
// text of a document that cannot be saved is kept in unsavedFolder().
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    AppLifecycle(Workspace& workspace, bool spaceApp, std::function<void()> quit, QObject* parent = nullptr);
    ~AppLifecycle() override;

    void becameActive();
    void resignedActive();
    // Asked before the application quits at the user's request; false
    // cancels the quit (the user chose to keep editing).
    bool shouldTerminate();
    // A termination signal: everything is written, then the application quits.
    void terminateBySignal();
    // Where a termination signal keeps the edits that could not be saved:
    // <support>/Unsaved, one file per document, named by the time and the
    // document's file name. The project remembers them (KeptText) until
    // its next start has shown the user where they are.
    static QString unsavedFolder();

private:
    void keepUnsavedText();
    bool m_endingBySignal = false;
    Workspace& m_workspace;
    bool m_spaceApp;
    std::function<void()> m_quit;
    QuitSignals* m_signals = nullptr;
};

} // namespace kestro
