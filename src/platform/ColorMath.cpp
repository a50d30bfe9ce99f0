/*
 * Colour arithmetic on sRGB components for keeping ink readable on its background. Inks are first
 * composited with `over`, since luminance takes no account of alpha, and then `crossing` searches
 * the blends between two colours for the point where the contrast meets a ratio. `reaching` and
 * `readableOn` use that search to raise contrast, `fadedToward` to lower it no further than
 * allowed. Results of the raising search are cached per thread.
 */
#include "platform/ColorMath.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace kestro::ColorMath {

QColor blend(const QColor& from, const QColor& to, double f) {
    const QColor x = from.toRgb();
    const QColor y = to.toRgb();
    const double t = std::clamp(f, 0.0, 1.0);
    auto mix = [t](float a, float b) { return float((1 - t) * a + t * b); };
    return QColor::fromRgbF(mix(x.redF(), y.redF()), mix(x.greenF(), y.greenF()), mix(x.blueF(), y.blueF()),
                            mix(x.alphaF(), y.alphaF()));
}

double relativeLuminance(const QColor& color) {
    if (!color.isValid())
        return 0;
    const QColor c = color.toRgb();
    // Undoes the sRGB transfer curve before the weights apply: a component of 0.5 gives about
    // 0.214, not 0.5.
    auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

namespace {
double contrastOfLuminances(double x, double y) { return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05); }
} // namespace

double contrast(const QColor& a, const QColor& b) {
    return contrastOfLuminances(relativeLuminance(a), relativeLuminance(b));
}

QColor inkOn(const QColor& background) {
    const double l = relativeLuminance(background);
    // White has luminance 1, hence 1.05 on top; the dark ink's luminance plus 0.05 is about 0.062.
    // The two ratios are equal near a background luminance of 0.206: lighter backgrounds get the
    // dark ink, darker ones white.
    const double againstWhite = 1.05 / (l + 0.05);
    const double againstDark = (l + 0.05) / 0.0622;
    return againstWhite < againstDark ? QColor::fromRgb(29, 29, 31) : QColor(Qt::white);
}

QColor over(const QColor& ink, const QColor& background) {
    const QColor top = ink.toRgb();
    QColor composite = blend(background.toRgb(), top, top.alphaF());
    // The blend mixes alpha as well: ink of alpha 0.5 on an opaque background would come out at
    // 0.75.
    composite.setAlphaF(1);
    return composite;
}

namespace {
// Of the blends of `from` toward `to` by 0 to `limit`, the one where the
// contrast against `background` crosses `ratio`, on the side that reaches
// it (to 1/65536 of the way); the blend by `limit` when the crossing is not
// on the way.
QColor crossing(const QColor& from, const QColor& to, const QColor& background, double ratio, double limit) {
    // The background's luminance once, not at every step.
    const double back = relativeLuminance(background);
    const auto reachesAt = [&](double f) {
        return contrastOfLuminances(relativeLuminance(blend(from, to, f)), back) >= ratio;
    };
    const bool startReaches = contrastOfLuminances(relativeLuminance(from), back) >= ratio;
    // Both ends on the same side of `ratio` means that there is no crossing to search for.
    if (startReaches == reachesAt(limit))
        return blend(from, to, limit);
    // The two bounds close in on the crossing from opposite sides, and `reaches` may be the larger
    // or the smaller. Returning `reaches` keeps the result on the side that meets the ratio.
    double reaches = startReaches ? 0 : limit, fails = startReaches ? limit : 0;
    for (int step = 0; step < 16; ++step) {
        const double mid = (reaches + fails) / 2;
        (reachesAt(mid) ? reaches : fails) = mid;
    }
    return blend(from, to, reaches);
}

// `drawn` blended toward `extreme` by the least step that reaches `ratio`
// against `background`; `extreme` itself when nothing less does.
QColor toward(const QColor& drawn, const QColor& background, double ratio, const QColor& extreme) {
    return crossing(drawn, extreme, background, ratio, 1);
}
} // namespace

QColor reaching(const QColor& ink, const QColor& background, double ratio) {
    const QColor drawn = over(ink, background);
    if (contrast(drawn, background) >= ratio)
        return drawn;
    // The search is asked for the same few inks on the same few backgrounds
    // by every row and label a view paints: each answer is kept.
    struct Key {
        QRgba64 ink;
        QRgba64 background;
        double ratio;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return qHashMulti(0, quint64(k.ink), quint64(k.background), k.ratio);
        }
    };
    thread_local std::unordered_map<Key, QColor, KeyHash> known;
    // Keyed by the composited ink, so different translucent inks that look the same share an
    // entry. The map belongs to one thread and needs no lock; at 4096 entries it is emptied to
    // bound its size.
    const Key key{drawn.rgba64(), background.rgba64(), ratio};
    if (const auto found = known.find(key); found != known.end())
        return found->second;
    if (known.size() >= 4096)
        known.clear();
    const bool lighter = relativeLuminance(drawn) >= relativeLuminance(background);
    return known.emplace(key, toward(drawn, background, ratio, lighter ? QColor(Qt::white) : QColor(Qt::black)))
        .first->second;
}

QColor readableOn(const QColor& ink, const QColor& background, double ratio) {
    const QColor near = reaching(ink, background, ratio);
    const double nearContrast = contrast(near, background);
    if (nearContrast >= ratio)
        return near;
    const bool lighter = relativeLuminance(over(ink, background)) >= relativeLuminance(background);
    // White ink on white with a ratio of 4.5 comes here: the near end is white, at a contrast of
    // 1, so the search goes toward black and stops at a grey that reaches 4.5.
    const QColor far = toward(over(ink, background), background, ratio, lighter ? QColor(Qt::black) : QColor(Qt::white));
    return contrast(far, background) > nearContrast ? far : near;
}

QColor fadedToward(const QColor& ink, const QColor& background, double f, double ratio) {
    const QColor drawn = over(ink, background);
    if (contrast(drawn, background) <= ratio)
        return drawn;
    // The start is above `ratio` here, so the search either finds the blend where the contrast
    // falls to it or, if `f` stops short of that, returns the blend by `f`.
    return crossing(drawn, background, background, ratio, std::clamp(f, 0.0, 1.0));
}

QColor lighter(const QColor& color, double amount) {
    if (!color.isValid())
        return color;
    const QColor rgb = color.toRgb();
    // Clamped because `fromHsvF` gives an invalid colour for a value outside 0 to 1.
    const double brightness = std::clamp(rgb.valueF() + amount, 0.0, 1.0);
    return QColor::fromHsvF(rgb.hsvHueF(), rgb.hsvSaturationF(), float(brightness), rgb.alphaF()).toRgb();
}

QString hexString(const QColor& color) {
    if (!color.isValid())
        return QStringLiteral("000000");
    const QColor rgb = color.toRgb();
    auto byte = [](float c) { return int(double(c) * 255.0); };
    return QString::asprintf("%02X%02X%02X", byte(rgb.redF()), byte(rgb.greenF()), byte(rgb.blueF()));
}

} // namespace kestro::ColorMath
