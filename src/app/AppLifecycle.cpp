#include "app/AppLifecycle.h"

#include "app/Workspace.h"
#include "platform/Log.h"
#include "platform/QuitSignals.h"

#include <QGuiApplication>

namespace kestro {

AppLifecycle::AppLifecycle(Workspace& workspace, bool spaceApp, std::function<void()> quit, QObject* parent)
    : QObject(parent), m_workspace(workspace), m_spaceApp(spaceApp), m_quit(std::move(quit)) {
    m_signals = new QuitSignals([this](int) { terminateBySignal(); }, this);
    qCDebug(lcApp) << "termination signals save the workspace";
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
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
    return m_workspace.confirmDiscardingChanges(m_workspace.openTabs().documents());
}

void AppLifecycle::terminateBySignal() {
    qCInfo(lcApp) << "asked to end by a signal: saving and quitting";
    m_workspace.saveAll();
    m_workspace.persistSession();
    m_workspace.saveSessionNow();
    m_workspace.persistTerminals();
    if (m_quit)
        m_quit();
}

} // namespace kestro
