#include "console/views/PaneIcon.h"

#include "kit/ClaudeMark.h"
#include "platform/Symbols.h"

#include <QPainter>

namespace kestro {

namespace PaneIcon {

void paint(QPainter& painter, const QRectF& rect, bool isClaude, const QColor& foreground) {
    if (isClaude) {
        ClaudeMark::paint(painter, rect, ClaudeMark::clay());
        return;
    }
    const double side = std::min(rect.width(), rect.height()) * 0.9;
    const QRectF square(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    Symbols::paint(painter, square, QStringLiteral("terminal"), foreground);
}

} // namespace PaneIcon

} // namespace kestro
