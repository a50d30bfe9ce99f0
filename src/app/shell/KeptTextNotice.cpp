#include "app/shell/KeptTextNotice.h"

#include "app/AppLifecycle.h"
#include "app/Workspace.h"
#include "platform/Paths.h"
#include "platform/VisibleText.h"

#include <QFileInfo>
#include <QStringList>

namespace kestro {

namespace {

// A file's name in the notice, as the tabs and the sidebar show it.
QString quotedName(const QString& path) { return VisibleText::quoted(VisibleText::fileName(QFileInfo(path).fileName())); }

} // namespace

KeptTextNotice::KeptTextNotice(Workspace& workspace, QWidget* parent) : NoticeBar(parent), m_workspace(workspace) {
    setObjectName(QStringLiteral("keptTextNotice"));
    if (const auto& root = workspace.root()) {
        m_folder = root->url();
        m_entries = KeptText::unseen(m_folder);
    }
    setText(message(m_entries));
    addAction(m_entries.size() > 1 ? QStringLiteral("Open All") : QStringLiteral("Open"), [this] {
        for (const KeptText::Entry& e : std::as_const(m_entries))
            m_workspace.openFile(e.kept);
        seen();
    });
    // A folder goes to the desktop's file manager.
    addAction(QStringLiteral("Show in Folder"), [this] {
        if (!m_entries.isEmpty())
            m_workspace.openFile(QFileInfo(m_entries.constFirst().kept).absolutePath());
        seen();
    });
    connect(this, &NoticeBar::dismissed, this, &KeptTextNotice::seen);
    setVisible(!m_entries.isEmpty());
}

QString KeptTextNotice::message(const QList<KeptText::Entry>& entries) {
    if (entries.isEmpty())
        return {};
    QStringList names;
    for (const KeptText::Entry& e : entries)
        names << quotedName(e.original);
    const QString start = QStringLiteral("Kestro was ended before it could save %1, so your text was kept ")
                              .arg(names.join(QStringLiteral(", ")));
    if (entries.size() == 1)
        return start + QStringLiteral("in %1 in %2.")
                           .arg(quotedName(entries.constFirst().kept),
                                Paths::withTilde(QFileInfo(entries.constFirst().kept).absolutePath()));
    return start + QStringLiteral("in %1.").arg(Paths::withTilde(AppLifecycle::unsavedFolder()));
}

void KeptTextNotice::seen() {
    KeptText::markSeen(m_folder);
    m_entries.clear();
    hide();
}

} // namespace kestro
