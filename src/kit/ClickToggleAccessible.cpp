#include "kit/ClickToggleAccessible.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>

namespace kestro::ClickToggleAccessible {

namespace {

constexpr char kProperty[] = "kestroClickToggles";

class Interface : public QAccessibleWidget {
public:
    explicit Interface(QAbstractButton* button)
        : QAccessibleWidget(button, button->autoExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox) {}
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

    QString text(QAccessible::Text t) const override {
        const QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            return button()->text();
        return text;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }
    QStringList actionNames() const override {
        if (!button()->isEnabled())
            return {};
        return {toggleAction(), pressAction()};
    }
    void doAction(const QString& action) override {
        if (!button()->isEnabled())
            return;
        if (action == toggleAction() || action == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (button && button->property(kProperty).toBool())
        return new Interface(button);
    return nullptr;
}

} // namespace

void apply(QAbstractButton* button) {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    button->setProperty(kProperty, true);
}

} // namespace kestro::ClickToggleAccessible
