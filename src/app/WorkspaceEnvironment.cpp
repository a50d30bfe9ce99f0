// The live world the workspace talks to: the desktop, the windows' focus and
// the modal alert. Tests replace these with answers of their own.
#include "app/FocusArea.h"
#include "app/WindowIcon.h"
#include "app/Workspace.h"
#include "spaces/SpaceApps.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

namespace kestro {

Workspace::Environment Workspace::Environment::live() {
    Environment env;
    env.spaceFolder = [] { return SpaceApps::folder().value_or(QString()); };
    env.focusedTabID = [](const QList<WorkspaceTab>& tabs) { return FocusArea::focusedTabID(tabs); };
    env.focusTab = [](const WorkspaceTab& tab) { FocusArea::focusTabView(tab); };
    env.confirmDiscard = [](const QString& message, const QString& informative) {
        QMessageBox box;
        box.setIcon(QMessageBox::Warning);
        box.setTextFormat(Qt::PlainText);
        box.setText(message);
        box.setInformativeText(informative);
        QPushButton* keep = box.addButton(QStringLiteral("Keep Editing"), QMessageBox::RejectRole);
        QPushButton* discard = box.addButton(QStringLiteral("Discard Changes"), QMessageBox::DestructiveRole);
        box.setDefaultButton(keep);
        box.exec();
        return box.clickedButton() == discard;
    };
    env.openExternally = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    env.now = [] { return QDateTime::currentDateTime(); };
    env.consoleServices = [] { return ConsoleServices::live(); };
    env.showSpaceIcon = [](const SpaceTheme& space, const QString& name) {
        if (QCoreApplication::instance())
            setSpaceWindowIcon(space, name);
    };
    return env;
}

} // namespace kestro
