#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <functional>

class QScrollBar;
class QWidget;

namespace kestro::SlimScrollBar {

// A slim scroll bar without arrow buttons, vertical or horizontal, as a
// style sheet. Its track is what the bar lies on; its handle is the
// scheme's text colour, faint, made just strong enough to stand out at
// 3:1 from each of `grounds` (opaque colours the bar may lie on), and
// stronger while hovered or held. `dark`: the scheme's handle is light.
QString styleSheet(bool dark, const QList<QColor>& grounds);

// A fill a view paints under its bar, in the scheme of `view` (the one the
// bar belongs to); a translucent one lies on the view's backgrounds.
using Ground = std::function<QColor(const QWidget* view)>;

// Gives `bar` that look in the scheme of the view it belongs to (its
// palette: a pane may have a scheme of its own), on that view's
// backgrounds, on the glass cards drawn over them and on `ground` when
// given, and follows that scheme as it changes. Applying it again to the
// same bar replaces `ground`.
void apply(QScrollBar* bar, Ground ground = {});

} // namespace kestro::SlimScrollBar
