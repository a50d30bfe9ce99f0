/*
 * Derives the chat's fonts, colours and painted panels from a widget's zoom and palette. The
 * scheme comes from isDark, which reads the widget's own palette, and picks the shade. Link,
 * green, red and glass colours then go through readable, together with the background they stand
 * on, blended into one colour beforehand. The state kept between calls is readable's small cache
 * of answers.
 */
#include "chat/views/ChatStyle.h"

#include "kit/ContinuousCorners.h"
#include "kit/FontSize.h"
#include "kit/GlassButton.h"
#include "kit/Shades.h"
#include "kit/SystemColors.h"
#include "kit/TranslucentFill.h"
#include "platform/ColorMath.h"
#include "platform/FixedFont.h"

#include <QFontDatabase>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <array>

namespace kestro::ChatStyle {

QFont font(double size, double z, QFont::Weight weight) {
    QFont f = FontSize::sized(QFontDatabase::systemFont(QFontDatabase::GeneralFont), size * z);
    f.setWeight(weight);
    return f;
}

QFont monospaced(double size, double z) {
    return FontSize::sized(FixedFont::system(), size * z);
}

bool isDark(const QWidget* widget) {
    // Equal lightness counts as light; text at 0.9 on a background at 0.1 is dark.
    const QPalette& p = widget->palette();
    return p.color(QPalette::WindowText).lightnessF() > p.color(QPalette::Window).lightnessF();
}

QColor resolve(const DynamicColor& color, const QWidget* widget) { return color.resolve(isDark(widget)); }

QColor primary(const QWidget* widget) { return Shades::primary(isDark(widget)); }
QColor secondary(const QWidget* widget) {
    // Secondary text must still read at 4.5:1 on the chat's light
    // backgrounds, which the half-strength label colour does not quite.
    const bool dark = isDark(widget);
    QColor color = Shades::secondary(dark);
    // Raises the alpha to at least 0.6: 0.5 becomes 0.6, while 0.7 stays.
    if (!dark)
        color.setAlphaF(std::max(color.alphaF(), 0.6f));
    return color;
}
QColor tertiary(const QWidget* widget) { return Shades::tertiary(isDark(widget)); }
QColor quaternary(const QWidget* widget) { return Shades::quaternary(isDark(widget)); }
QColor quinary(const QWidget* widget) { return Shades::quinary(isDark(widget)); }
QColor separator(const QWidget* widget) { return Shades::separator(isDark(widget)); }
QColor tint(const QWidget* widget) { return Shades::tint(widget); }

QColor link(const QWidget* widget) {
    QColor label = primary(widget);
    // The label is made opaque because its alpha goes into the blend weight below: at an alpha of
    // 0.8 the weight is 0.07 × 0.8 = 0.056.
    label.setAlphaF(1);
    // Inline code lies on the primary colour at 0.07, which brings the
    // background a little toward the text.
    const QColor under =
        ColorMath::blend(widget->palette().color(QPalette::Window), label, 0.07 * primary(widget).alphaF());
    return readable(tint(widget), widget, under);
}

namespace {

// The answers `readable` gave last. A screen of chat text asks with a few
// combinations of colours, over and over (every link, every inline code
// span), and each answer costs up to forty contrast ratios.
struct ReadableAnswer {
    // An invalid `result` marks a slot not filled yet.
    QColor color, window, below, toward, result;
};
constexpr size_t kReadableAnswers = 8;

} // namespace

QColor readable(const QColor& color, const QWidget* widget, std::optional<QColor> under) {
    const QColor window = widget->palette().color(QPalette::Window);
    const QColor below = under.value_or(window);
    const QColor toward = isDark(widget) ? QColor(Qt::white) : QColor(Qt::black);
    // Each thread has its own slots, so no lock is needed.
    thread_local std::array<ReadableAnswer, kReadableAnswers> answers;
    thread_local size_t nextAnswer = 0;
    // The scheme's direction is part of the key, since the same window colour can go with lighter
    // or darker text.
    for (const ReadableAnswer& known : answers)
        if (known.result.isValid() && known.color == color && known.window == window && known.below == below &&
            known.toward == toward)
            return known.result;
    QColor result = color;
    // The worse of the two contrasts decides, and a colour that already passes comes back
    // unchanged. Each step blends from the original colour, so shares do not compound: step 3 is
    // 15 % toward the end colour. Step 20 reaches it fully, which ends the search even if 4.5 is
    // not met.
    for (int step = 1;
         step <= 20 && std::min(ColorMath::contrast(result, window), ColorMath::contrast(result, below)) < 4.5; ++step)
        result = ColorMath::blend(color, toward, step * 0.05);
    // Slots are filled in turn, so a ninth answer replaces the first.
    answers[nextAnswer++ % kReadableAnswers] = ReadableAnswer{color, window, below, toward, result};
    return result;
}

QColor readableOnGlass(const QColor& color, const QWidget* widget) {
    const QColor window = widget->palette().color(QPalette::Window);
    const QColor fill = glassFill(isDark(widget));
    // `rgb()` drops the alpha, which serves as the blend weight instead.
    const QColor glass = ColorMath::blend(window, QColor(fill.rgb()), fill.alphaF());
    const QColor flat = ColorMath::blend(glass, QColor(color.rgb()), color.alphaF());
    return readable(flat, widget, glass);
}

namespace {

// The window under a card's full fill, where marks and counts stand.
QColor underCard(const QWidget* widget) {
    const QColor fill = quinary(widget);
    return ColorMath::blend(widget->palette().color(QPalette::Window), QColor(fill.rgb()), fill.alphaF());
}

} // namespace

QColor green(const QWidget* widget) {
    return readable(resolve(SystemColors::green(), widget), widget, underCard(widget));
}
QColor red(const QWidget* widget) { return readable(resolve(SystemColors::red(), widget), widget, underCard(widget)); }

void paintTextBlock(QPainter& painter, const QRectF& rect, double z, const QWidget* widget) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDark(widget) ? QColor(30, 30, 30, 153) : QColor(255, 255, 255, 153));
    ContinuousCorners::draw(painter, rect, length(6, z));
    painter.restore();
}

QColor withAlpha(QColor color, double alpha) {
    // Scales the alpha the colour already has: 0.5 with `alpha` 0.5 gives 0.25.
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

void paintGlass(QPainter& painter, const QRectF& rect, double radius, const QWidget* widget) {
    // The qualifier is needed: a plain `paintGlass` would find only this namespace's function,
    // which takes a widget.
    kestro::paintGlass(painter, rect, radius, isDark(widget));
}

} // namespace kestro::ChatStyle
