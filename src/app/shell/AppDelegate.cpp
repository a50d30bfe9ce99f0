#include "app/shell/AppDelegate.h"

#include "app/Workspace.h"
#include "app/shell/ZoomFocus.h"
#include "kit/Zoom.h"
#include "platform/Defaults.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace kestro {

namespace {
void run(const std::function<void()>& step) {
    if (step)
        step();
}
} // namespace

AppDelegate::AppDelegate(Workspace& workspace, Environment environment, QObject* parent)
    : QObject(parent), m_workspace(workspace), m_env(std::move(environment)) {}

AppDelegate::~AppDelegate() {
    if (m_zoomKeysInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void AppDelegate::willFinishLaunching() {
    // Kept for the stored settings' sake; nothing here reads it.
    if (m_env.own && m_env.own->value(QStringLiteral("NSFullScreenMenuItemEverywhere")) != QVariant(false))
        warnIfFailed(lcApp, m_env.own->setValue(QStringLiteral("NSFullScreenMenuItemEverywhere"), false),
                     "store the full-screen menu setting");
}

void AppDelegate::didFinishLaunching() {
    // 1. The zoom keys, before any widget sees them.
    if (!m_zoomKeysInstalled) {
        QCoreApplication::instance()->installEventFilter(this);
        m_zoomKeysInstalled = true;
    }
    // 2. A host started at login stays out of sight.
    const bool startHidden = !m_env.isFolderApp && m_env.launchedAsLoginItem;
    if (!startHidden)
        run(m_env.activate);
    // 3 to 9.
    if (m_env.installMenuBar)
        m_env.installMenuBar(startHidden);
    run(m_env.startAttention);
    run(m_env.startBrowserControl);
    run(m_env.startUsage);
    run(m_env.startSwitcher);
    run(m_env.startWidgetSnapshot);
    run(m_env.startUpdater);
    // 10.
    if (m_env.after)
        m_env.after(kReopenCheckDelay, [this, startHidden] { reopenCheck(startHidden); });
    // 11.
    if (m_env.isFolderApp) {
        run(m_env.showSpaceIcon);
        return;
    }
    // 12. The folder the one-time migration left to open; the key goes
    // first, so a launch that fails is not tried again at every start.
    if (!m_env.shared)
        return;
    const QString pending = m_env.shared->string(QLatin1String(kPendingLaunchKey));
    if (pending.isEmpty())
        return;
    warnIfFailed(lcApp, m_env.shared->remove(QLatin1String(kPendingLaunchKey)), "forget the migrated folder");
    m_workspace.openFolder(pending);
}

void AppDelegate::reopenCheck(bool startHidden) {
    if (m_env.mainWindowShows && m_env.mainWindowShows())
        return;
    if (startHidden) {
        qCInfo(lcApp) << "started at login: the window stays hidden until asked for";
        return;
    }
    run(m_env.reopen);
}

bool AppDelegate::handleZoomKey(int key, Qt::KeyboardModifiers modifiers) {
    const auto mods = modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods != Qt::ControlModifier || !m_workspace.root() || !m_env.zoom)
        return false;
    if (key == Qt::Key_Plus) {
        m_env.zoom->zoomIn(ZoomFocus::area(m_workspace));
        return true;
    }
    if (key == Qt::Key_Minus && (modifiers & Qt::KeypadModifier)) {
        m_env.zoom->zoomOut(ZoomFocus::area(m_workspace));
        return true;
    }
    return false;
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const auto mods = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const bool zoomKey = mods == Qt::ControlModifier && m_workspace.root()
            && (key->key() == Qt::Key_Plus || (key->key() == Qt::Key_Minus && (key->modifiers() & Qt::KeypadModifier)));
        if (zoomKey && watched->isWidgetType()) {
            // The override keeps the key from the menu's items; the press
            // then zooms once.
            if (event->type() == QEvent::KeyPress)
                handleZoomKey(key->key(), key->modifiers());
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kestro
