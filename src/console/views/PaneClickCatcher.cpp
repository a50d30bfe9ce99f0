#include "console/views/PaneClickCatcher.h"

#include <QApplication>
#include <QList>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

namespace kestro {

// Watches the presses that reach the application's windows: each press
// arrives there once, before it goes to the widget under the pointer.
class PaneClickCatcher::Monitor : public QObject {
public:
    // The one monitor, installed on first use; none once the application
    // has gone.
    static Monitor* shared() {
        static QPointer<Monitor> monitor;
        static bool installed = false;
        if (!installed && qApp) {
            installed = true;
            monitor = new Monitor(qApp);
            qApp->installEventFilter(monitor);
        }
        return monitor;
    }

    QList<QPointer<PaneClickCatcher>> catchers;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
            return false;
        auto* window = qobject_cast<QWindow*>(watched);
        if (!window)
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton)
            return false;
        const QList<QPointer<PaneClickCatcher>> all = catchers;
        for (const QPointer<PaneClickCatcher>& catcher : all) {
            if (!catcher || !catcher->isVisible() || !catcher->m_onClick)
                continue;
            const QWidget* top = catcher->window();
            if (!top || top->windowHandle() != window)
                continue;
            const QPointF p = catcher->mapFromGlobal(mouse->globalPosition());
            if (p.x() >= 0 && p.y() >= 0 && p.x() < catcher->width() && p.y() < catcher->height())
                catcher->m_onClick();
        }
        return false;
    }

private:
    using QObject::QObject;
};

PaneClickCatcher::PaneClickCatcher(std::function<void()> onClick, QWidget* parent)
    : QWidget(parent), m_onClick(std::move(onClick)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    if (Monitor* monitor = Monitor::shared())
        monitor->catchers.append(this);
}

PaneClickCatcher::~PaneClickCatcher() {
    if (Monitor* monitor = Monitor::shared())
        monitor->catchers.removeIf([this](const QPointer<PaneClickCatcher>& c) { return !c || c == this; });
}

} // namespace kestro
