#include "kit/MenuMarks.h"

#include "kit/SystemColors.h"
#include "kit/WindowAppearance.h"
#include "platform/ColorMath.h"

#include <QAction>
#include <QMenu>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QVariant>

namespace kestro::MenuMarks {

namespace {

const char kDestructive[] = "kestroDestructive";

// Draws a marked item's text in red; everything else as the application's
// style does.
class MarkingStyle : public QProxyStyle {
public:
    static MarkingStyle* shared() {
        static auto* style = new MarkingStyle;
        return style;
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* menu = qobject_cast<const QMenu*>(widget);
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuItem && menu && item && !(item->state & State_Selected)) {
            const QAction* action = menu->actionAt(item->rect.center());
            if (action && isDestructive(action)) {
                QStyleOptionMenuItem marked = *item;
                const QColor ground = item->palette.color(QPalette::Window);
                const QColor red = ColorMath::reaching(SystemColors::red().resolve(WindowAppearance::isDark(menu)),
                                                       ground, 4.5);
                for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
                    marked.palette.setColor(role, red);
                QProxyStyle::drawControl(element, &marked, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    // On the application's style, whichever it is when first needed.
    MarkingStyle() : QProxyStyle(nullptr) {}
};

} // namespace

void markDestructive(QAction* action) {
    action->setProperty(kDestructive, true);
    for (QObject* holder : action->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(holder); menu && menu->style() != MarkingStyle::shared())
            menu->setStyle(MarkingStyle::shared());
}

bool isDestructive(const QAction* action) { return action->property(kDestructive).toBool(); }

} // namespace kestro::MenuMarks
