#pragma once

#include "widget/WidgetParts.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QUrl>

class QPainter;

namespace kestro::Widget {

// A place on the widget that a click opens a link from: a project row, a
// waiting row, or the whole small widget. `name` is what a screen reader
// says of it (its visible texts).
struct Hit {
    QRectF rect;
    QUrl link;
    QString name;
};

// Draws one entry in a family, always in the dark scheme, into the
// family's size at the painter's origin. Returns the places a click opens.
QList<Hit> paintEntry(QPainter& painter, const ProjectsEntry& entry, Family family, const QDateTime& now);

// The entry drawn offscreen at `scale` device pixels per logical pixel.
QImage renderEntry(const ProjectsEntry& entry, Family family, const QDateTime& now, qreal scale = 2);

// The dark backdrop's base colour, (0.075, 0.075, 0.085).
QColor backdropColor();

} // namespace kestro::Widget
