#include "console/views/ConsoleDragSource.h"

#include "console/views/DragPreview.h"
#include "kit/Motion.h"
#include "platform/X11Desktop.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace kestro {

namespace {

// Set when a drag's platform loop has returned: the drag's own release
// counts, so the button reads as up until the server has reported it up.
bool g_releasedByDragEnd = false;

// The left button's state as the X server has it; Qt's own state does not
// follow while an X11 drag holds the pointer. Elsewhere Qt's state.
bool serverLeftButtonDown() {
    auto* x11 = QGuiApplication::platformName() == u"xcb"
                    ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                    : nullptr;
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        if (screen) {
            xcb_query_pointer_reply_t* reply =
                xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr);
            if (reply) {
                const bool down = (reply->mask & XCB_BUTTON_MASK_1) != 0;
                std::free(reply);
                return down;
            }
        }
    }
    return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
}

bool leftButtonDown() {
    const bool down = serverLeftButtonDown();
    if (g_releasedByDragEnd) {
        if (!down)
            g_releasedByDragEnd = false;
        return false;
    }
    return down;
}

QStringList consoleTypesOf(const QMimeData* data) {
    QStringList offered;
    if (!data)
        return offered;
    for (const QString& type : ConsoleDrag::types())
        if (data->hasFormat(type))
            offered.append(type);
    return offered;
}

} // namespace

ConsoleDrag& liveConsoleDrag() {
    static ConsoleDrag& drag = []() -> ConsoleDrag& {
        ConsoleDrag& shared = ConsoleDrag::shared();
        ConsoleDrag::Environment live;
        live.primaryButtonDown = leftButtonDown;
        live.beginMotion = [](const QString& label) { return Motion::begin(label); };
        live.endMotion = [](int token) { Motion::end(token); };
        shared.setEnvironment(live);
        return shared;
    }();
    return drag;
}

void startConsoleDrag(QWidget* source, const ConsoleDrag::Item& item, const QString& title, bool isClaude) {
    const DragPreview preview(title, isClaude, X11Desktop::windowsAreComposited());
    const QPixmap pixmap = preview.render(source ? source->devicePixelRatioF() : 1.0, source);
    const QPoint hotSpot = preview.hotSpot();
    // The platform's drag runs its own loop until the drop, and the drop can
    // take the source's pane or tab (and so the source) away: run it from
    // the event loop, with nothing of the source on the stack, and hang the
    // drag object off the application.
    QMetaObject::invokeMethod(
        qApp,
        [item, pixmap, hotSpot] {
            if (!serverLeftButtonDown())
                return; // released before the drag could start
            ConsoleDrag& drag = liveConsoleDrag();
            const ConsoleDrag::Payload payload = drag.provider(item);
            auto* data = new QMimeData;
            data->setData(payload.type, payload.bytes);
            auto* platformDrag = new QDrag(qApp);
            platformDrag->setMimeData(data);
            platformDrag->setPixmap(pixmap);
            platformDrag->setHotSpot(hotSpot);
            g_releasedByDragEnd = false;
            platformDrag->exec(Qt::MoveAction, Qt::MoveAction);
            g_releasedByDragEnd = true;
        },
        Qt::QueuedConnection);
}

namespace ConsoleDropEvents {

Step step(QEvent* event, DropInfo& info) {
    Step step = Step::none;
    switch (event->type()) {
    case QEvent::DragEnter:
        step = Step::enter;
        break;
    case QEvent::DragMove:
        step = Step::move;
        break;
    case QEvent::Drop:
        step = Step::drop;
        break;
    case QEvent::DragLeave:
        return Step::leave;
    default:
        return Step::none;
    }
    const auto* drop = static_cast<QDropEvent*>(event);
    info.types = consoleTypesOf(drop->mimeData());
    info.location = drop->position();
    return info.types.isEmpty() ? Step::none : step;
}

void answer(QEvent* event, bool accepted) {
    auto* drop = static_cast<QDropEvent*>(event);
    if (event->type() == QEvent::Drop) {
        drop->setDropAction(Qt::MoveAction);
        drop->setAccepted(accepted);
        return;
    }
    // A console drop area keeps every console drag, also one it forbids,
    // so an enclosing area (the header around a chip) never takes it.
    drop->setDropAction(accepted ? Qt::MoveAction : Qt::IgnoreAction);
    drop->accept();
}

} // namespace ConsoleDropEvents

} // namespace kestro
