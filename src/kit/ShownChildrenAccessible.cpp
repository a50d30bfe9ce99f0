#include "kit/ShownChildrenAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace kestro::ShownChildrenAccessible {

namespace {

constexpr char kProperty[] = "kestroShownChildrenOnly";

class Interface : public QAccessibleWidget {
public:
    explicit Interface(QWidget* container) : QAccessibleWidget(container) {}

    int childCount() const override { return int(shown().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = shown();
        return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child)
            return -1;
        return int(shown().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    // Child widgets that are part of this window and not hidden, in the
    // order of the widget's own children.
    QList<QWidget*> shown() const {
        QList<QWidget*> out;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child && !child->isWindow() && !child->isHidden())
                out << child;
        }
        return out;
    }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->property(kProperty).toBool())
        return new Interface(widget);
    return nullptr;
}

} // namespace

void apply(QWidget* container) {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    container->setProperty(kProperty, true);
    // An interface made before (a name's change asks for one) is dropped,
    // so that the next question makes this one.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(container);
    if (made && !dynamic_cast<Interface*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace kestro::ShownChildrenAccessible
