/*
 * Shows a folder's path on one line, both as a widget of its own and through a static painter that
 * other views call to draw the same text without a child widget.
 */
#include "projects/views/ProjectPath.h"

#include "kit/PlainToolTip.h"
#include "platform/Paths.h"
#include "projects/views/HomeStyle.h"

#include <QFontMetricsF>
#include <QPainter>

namespace kestro {

ProjectPath::ProjectPath(const QString& folder, QWidget* parent) : QWidget(parent), m_folder(folder) {
    setAccessibleName(text(folder));
    // The tool tip keeps the full path, which the painted text may cut.
    setPlainToolTip(this, folder);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString ProjectPath::text(const QString& folder) { return Paths::withTilde(folder); }

QFont ProjectPath::font() { return HomeStyle::font(11); }

void ProjectPath::paint(QPainter& painter, const QRectF& rect, const QString& folder) {
    const QFont f = font();
    painter.setFont(f);
    painter.setPen(HomeStyle::secondaryText());
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                     HomeStyle::elided(text(folder), f, rect.width(), Qt::ElideMiddle));
}

QSize ProjectPath::sizeHint() const {
    // Dropping the fraction and adding 1 leaves room for the whole text: 100.4 becomes 101.
    const QFontMetricsF m(font());
    return {int(m.horizontalAdvance(text(m_folder))) + 1, int(std::ceil(m.height()))};
}

void ProjectPath::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, rect(), m_folder);
}

} // namespace kestro
