#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QWidget>

namespace kestro::test {

// The colour `widget`'s text is drawn in, as its window shows it: of the
// pixels of its place in the window, the one farthest from the most common
// (the background).
inline QColor drawnInk(QWidget* widget) {
    QWidget* window = widget->window();
    const QImage image =
        window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())).toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    const auto distance = [&](QRgb c) {
        return std::abs(qRed(c) - qRed(background)) + std::abs(qGreen(c) - qGreen(background)) +
               std::abs(qBlue(c) - qBlue(background));
    };
    QRgb ink = background;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (distance(it.key()) > distance(ink))
            ink = it.key();
    return QColor(ink);
}

} // namespace kestro::test
