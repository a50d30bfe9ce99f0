#include "kit/PressWatcher.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPointF>
#include <QWidget>

#include <optional>

namespace kestro {

namespace {

// Filters the view and each widget inside it; a widget put in later
// announces itself to its parent, which is filtered already.
class PressWatcher : public QObject {
public:
    PressWatcher(QWidget* view, Qt::MouseButtons buttons, std::function<void()> onPress)
        : QObject(view), m_view(view), m_buttons(buttons), m_onPress(std::move(onPress)) {
        watch(view);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ChildAdded:
            if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType())
                watch(static_cast<QWidget*>(child));
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (watched->isWidgetType())
                pressed(static_cast<QWidget*>(watched), *static_cast<QMouseEvent*>(event));
            break;
        default:
            break;
        }
        return false;
    }

private:
    struct Press {
        quint64 timestamp;
        QPointF at;
        Qt::MouseButton button;
        bool operator==(const Press&) const = default;
    };

    void watch(QWidget* widget) {
        widget->installEventFilter(this);
        for (QObject* child : widget->children())
            if (child->isWidgetType())
                watch(static_cast<QWidget*>(child));
    }

    bool isInside(const QWidget* widget) const {
        for (const QWidget* w = widget; w; w = w->parentWidget()) {
            if (w == m_view)
                return true;
            if (w->isWindow())
                return false;
        }
        return false;
    }

    void pressed(QWidget* widget, const QMouseEvent& mouse) {
        if (!(m_buttons & mouse.button()) || !isInside(widget))
            return;
        // A press a widget ignores is offered to its parent next, and the
        // second press of a double click comes again as a double click.
        const Press press{mouse.timestamp(), mouse.globalPosition(), mouse.button()};
        if (press == m_last)
            return;
        m_last = press;
        if (m_onPress)
            m_onPress();
    }

    QWidget* m_view;
    Qt::MouseButtons m_buttons;
    std::function<void()> m_onPress;
    std::optional<Press> m_last;
};

} // namespace

void watchPresses(QWidget* view, Qt::MouseButtons buttons, std::function<void()> onPress) {
    new PressWatcher(view, buttons, std::move(onPress));
}

} // namespace kestro
