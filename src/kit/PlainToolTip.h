#pragma once

#include <QString>
#include <QVariant>

namespace kestro {

// A tooltip that shows `text` exactly as it stands. Qt's tooltips take a
// text that looks like markup (Qt::mightBeRichText) for rich text, so text
// from outside (an agent's message, a folder's name) that looks so is
// escaped and handed over as rich text, on the lines it has; any other text
// is handed over as it is.
QString plainToolTip(const QString& text);

namespace PlainToolTip {
// The dynamic property holding the description setPlainToolTip gave a
// widget, so that it can tell its own from one the widget set itself.
inline constexpr char kDescription[] = "kestroToolTipDescription";
} // namespace PlainToolTip

// Sets the tooltip of `target` (a widget, an action) to show `text` as it
// stands (plainToolTip), and has screen readers hear `text` too. A widget
// without a description of its own is described to them by its tooltip,
// which for escaped text is markup ("&lt;b&gt;"): such a widget is given
// `text` as its description instead, and that description follows the
// tooltip from then on. A description the widget set itself stays: a widget
// that sets one (or none, clearing it) does so before its tooltip. Setting
// an empty text takes the tooltip away.
template <typename Target>
void setPlainToolTip(Target* target, const QString& text) {
    const QString tip = plainToolTip(text);
    target->setToolTip(tip);
    if constexpr (requires { target->setAccessibleDescription(text); }) {
        const QString own = target->accessibleDescription();
        const QVariant given = target->property(PlainToolTip::kDescription);
        if (!own.isEmpty() && (!given.isValid() || own != given.toString()))
            return;
        // Plain text is heard from the tooltip itself.
        const QString description = tip == text ? QString() : text;
        target->setAccessibleDescription(description);
        target->setProperty(PlainToolTip::kDescription, description);
    }
}

// The same for an item of a list (a combo box's): an item view's cell is
// described to screen readers by Qt::AccessibleDescriptionRole, never by
// its tooltip, so it is given `text` there.
template <typename View>
void setPlainItemToolTip(View* view, int index, const QString& text) {
    view->setItemData(index, plainToolTip(text), Qt::ToolTipRole);
    view->setItemData(index, text, Qt::AccessibleDescriptionRole);
}

} // namespace kestro
