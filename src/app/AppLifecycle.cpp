/*
 * Saves the workspace's state at the points where the application may lose it: on leaving the
 * foreground, on a quit request and on a termination signal. Both ways of quitting write the
 * session and terminals, but only the signal path also copies unsaved text to files of its own,
 * because nobody is there to answer a question. The two meet in m_endingBySignal:
 * terminateBySignal sets it before it calls the quit callback, so a shouldTerminate call on the
 * way out answers true without asking.
 */
#include "app/AppLifecycle.h"

#include "app/KeptText.h"
#include "app/OpenTabs.h"
#include "app/Workspace.h"
#include "files/EditorDocument.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/QuitSignals.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <climits>

namespace kestro {

AppLifecycle::AppLifecycle(Workspace& workspace, bool spaceApp, std::function<void()> quit, QObject* parent)
    : QObject(parent), m_workspace(workspace), m_spaceApp(spaceApp), m_quit(std::move(quit)) {
    m_signals = new QuitSignals([this](int) { terminateBySignal(); }, this);
    qCDebug(lcApp) << "termination signals save the workspace";
    // The cast gives null when there is no GUI application object; focus changes are then not
    // followed, while the signal handler above still works.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // Any state other than active, be it inactive, hidden or suspended, counts as
            // resigning, so the saves may run several times in a row.
            if (state == Qt::ApplicationActive)
                becameActive();
            else
                resignedActive();
        });
}

AppLifecycle::~AppLifecycle() = default;

void AppLifecycle::becameActive() { m_workspace.syncWithDisk(); }

void AppLifecycle::resignedActive() {
    if (m_spaceApp)
        m_workspace.markUsed();
    m_workspace.saveAll();
    m_workspace.persistTerminals();
}

bool AppLifecycle::shouldTerminate() {
    m_workspace.persistSession();
    m_workspace.saveSessionNow();
    m_workspace.persistTerminals();
    // A signal waits for no answer (the sender kills what lingers): what
    // could not be saved was kept aside instead.
    if (m_endingBySignal)
        return true;
    return m_workspace.confirmDiscardingChanges(m_workspace.openTabs().documents());
}

namespace {

// `prefix` and as much of `name` as a file name can hold after it.
QString fitted(const QString& prefix, QString name) {
    // The limit counts encoded bytes, not characters. With a NAME_MAX of 255, the 20-byte prefix
    // "2031-05-06 07.08.09 " leaves 235 bytes for the name. Characters go from the end, a
    // surrogate pair as a whole, so the extension is lost first and the prefix never.
    while (!name.isEmpty() && QFile::encodeName(prefix + name).size() > NAME_MAX)
        name.chop(name.size() > 1 && name.back().isLowSurrogate() ? 2 : 1);
    return prefix + name;
}

} // namespace

QString AppLifecycle::unsavedFolder() { return Paths::supportFolder() + QStringLiteral("/Unsaved"); }

void AppLifecycle::keepUnsavedText() {
    const QString folder = unsavedFolder();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    QList<KeptText::Entry> keptHere;
    for (EditorDocument* d : m_workspace.openTabs().documents()) {
        if (d->text() == d->savedText())
            continue;
        // Checked inside the loop so that the folder is made only once some document needs it.
        if (!Paths::ensureFolder(folder, 0700)) {
            qCWarning(lcApp) << "unsaved edits of" << d->url() << "are lost: no folder" << folder;
            continue;
        }
        const QString name = QFileInfo(d->url()).fileName();
        QString kept = folder + QLatin1Char('/') + fitted(stamp + QLatin1Char(' '), name);
        // Two documents called "a.txt" kept in the same second would collide; the second becomes
        // "<stamp> (2) a.txt". The number sits in the prefix, where shortening cannot remove it.
        for (int n = 2; QFileInfo::exists(kept); ++n)
            kept = folder + QLatin1Char('/') + fitted(QStringLiteral("%1 (%2) ").arg(stamp).arg(n), name);
        if (const Status written = AtomicFile::write(kept, d->text().toUtf8()); written) {
            qCWarning(lcApp) << "unsaved edits of" << d->url() << "kept in" << kept;
            keptHere << KeptText::Entry{d->url(), kept};
        } else {
            qCWarning(lcApp) << "unsaved edits of" << d->url() << "are lost:" << written.error();
        }
    }
    // The project's next start tells the user where the text went.
    if (const auto& root = m_workspace.root())
        KeptText::record(root->url(), keptHere);
}

void AppLifecycle::terminateBySignal() {
    qCInfo(lcApp) << "asked to end by a signal: saving and quitting";
    m_endingBySignal = true;
    // Saving comes first because keepUnsavedText copies each document whose text still differs
    // from its saved text.
    m_workspace.saveAll();
    keepUnsavedText();
    m_workspace.persistSession();
    m_workspace.saveSessionNow();
    m_workspace.persistTerminals();
    if (m_quit)
        m_quit();
}

} // namespace kestro
