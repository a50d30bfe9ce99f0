// The live world the workspace talks to: the desktop, the windows' focus and
// the modal alert. Tests replace these with answers of their own.
#include "app/shell/FocusArea.h"
#include "app/shell/LiveServices.h"
#include "app/shell/MainWindow.h"
#include "app/shell/OpenPanel.h"
#include "app/shell/Prompt.h"
#include "app/shell/WindowIcon.h"
#include "app/Workspace.h"
#include "browser/BrowserTab.h"
#include "kit/Zoom.h"
#include "platform/FirstFrameGate.h"
#include "spaces/SpaceApps.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace kestro {

namespace {

// A modal warning; names in the texts are shown as they are.
void setUpWarning(QMessageBox& box, const QString& heading, const QString& informative) {
    box.setIcon(QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    box.setText(heading);
    box.setInformativeText(informative);
}

} // namespace

Workspace::Environment liveWorkspaceEnvironment() {
    Workspace::Environment env;
    env.spaceFolder = [] { return SpaceApps::folder().value_or(QString()); };
    env.focusedTabID = [](const QList<WorkspaceTab>& tabs) { return FocusArea::focusedTabID(tabs); };
    env.confirmDiscard = [](const QString& message, const QString& informative) {
        QMessageBox box;
        setUpWarning(box, message, informative);
        QPushButton* keep = box.addButton(QStringLiteral("Keep Editing"), QMessageBox::RejectRole);
        QPushButton* discard = box.addButton(QStringLiteral("Discard Changes"), QMessageBox::DestructiveRole);
        box.setDefaultButton(keep);
        box.exec();
        return box.clickedButton() == discard;
    };
    env.openExternally = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    env.now = [] { return QDateTime::currentDateTime(); };
    // Every console's chats share what agents reported of a folder's commands.
    env.consoleServices = [known = std::make_shared<ClaudeChat::KnownCommands>()] {
        return liveConsoleServices(known);
    };
    env.showSpaceIcon = [](const SpaceTheme& space, const QString& name) {
        if (QCoreApplication::instance())
            setSpaceWindowIcon(space, name);
    };
    env.focusArea = [] { return FocusArea::current(); };
    env.prompt = &Prompt::text;
    env.alert = [](const QString& heading, const QString& informative) {
        QMessageBox box;
        setUpWarning(box, heading, informative);
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.exec();
    };
    env.chooseFolderOrFile = &OpenPanel::run;
    env.launchSpaceApp = [](const QString& folder, const QList<QUrl>& files) {
        QStringList urls;
        for (const QUrl& file : files)
            urls << file.toString(QUrl::FullyEncoded);
        SpaceApps::launch(folder, urls);
    };
    env.activateApp = [] { MainWindow::showMain(); };
    env.terminate = [] { QCoreApplication::quit(); };
    env.copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
    env.followBrowserZoom = [](BrowserTab& tab) { followBrowserZoom(tab); };
    // The workspace is restored before the window is made; the app holds
    // the gate until that window's first frame.
    env.afterFirstFrame = [](std::function<void()> work) {
        FirstFrameGate::whenOpen(QCoreApplication::instance(), std::move(work));
    };
    return env;
}

void followBrowserZoom(BrowserTab& tab) {
    Zoom& zoom = Zoom::shared();
    tab.setZoomFactor(zoom.level(Zoom::Area::browser));
    QObject::connect(&zoom, &Zoom::didChange, &tab, [&tab](Zoom::Area area) {
        if (area == Zoom::Area::browser)
            tab.setZoomFactor(Zoom::shared().level(Zoom::Area::browser));
    });
}

} // namespace kestro
