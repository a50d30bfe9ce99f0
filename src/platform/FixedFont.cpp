#include "platform/FixedFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>

#include <cmath>

namespace kestro::FixedFont {

namespace {

bool measuredMonospaced(const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(QLatin1Char('M'));
    if (width <= 0)
        return false;
    for (const char letter : {'i', 'l', 'W', '.', '0', ' '})
        if (std::abs(metrics.horizontalAdvance(QLatin1Char(letter)) - width) > 0.01)
            return false;
    return true;
}

} // namespace

bool isMonospaced(const QFont& font) {
    // Fontconfig's fonts do not always say they are fixed-pitch (QFontInfo
    // answers no for some that are): the widths tell. Asked for every view
    // that draws with the font, so the answer is kept per font.
    thread_local QHash<QString, bool> known;
    const QString key = font.key();
    auto found = known.constFind(key);
    if (found == known.cend())
        found = known.insert(key, measuredMonospaced(font));
    return *found;
}

QFont from(const QFont& desktop) {
    // Every fixed-width font the views make carries the same hint: fonts
    // that differ only in it are each resolved and loaded on their own.
    QFont given = desktop;
    given.setStyleHint(QFont::Monospace);
    if (isMonospaced(given))
        return given;
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    if (desktop.pixelSize() > 0)
        font.setPixelSize(desktop.pixelSize());
    else if (desktop.pointSizeF() > 0)
        font.setPointSizeF(desktop.pointSizeF());
    return font;
}

QFont system() { return from(QFontDatabase::systemFont(QFontDatabase::FixedFont)); }

} // namespace kestro::FixedFont
