/*
 * Works out what the widget shows, without drawing: sizes, project order, row counts, detail
 * texts, colours, tile measures and the window's place on the screens. The functions keep no state
 * between calls and take the current time as an argument. Projects and waiting items are matched
 * by path throughout, so ranking and lookup agree. Colours go from hex text to QColor, and mixing
 * takes them through linear light into OKLab and back. An unreadable colour yields a fixed
 * fallback, while an unknown family name yields no value.
 */
#include "widget/WidgetParts.h"

#include "platform/DateText.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace kestro::Widget {

namespace {

constexpr quint32 kFallbackColor = 0x147CA3;

struct Oklab {
    double l, a, b;
};

double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
// The inverse curve. A negative value, which a mix outside sRGB can produce, takes the straight
// branch, so pow never gets a negative base and returns no NaN.
double fromLinear(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }

// Three steps: decode to linear light, mix into three cone-like responses and take their cube
// roots, then combine those into lightness `l` and the colour axes `a` and `b`. Neutral greys and
// white end up with both axes near zero.
Oklab toOklab(const QColor& color) {
    const QColor rgb = color.toRgb();
    const double r = toLinear(rgb.redF()), g = toLinear(rgb.greenF()), b = toLinear(rgb.blueF());
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// Runs toOklab backwards, with cubes in place of the cube roots. The coefficients of both
// functions belong together; changing one set alone would shift colours even at a mix of 0.
QColor fromOklab(const Oklab& c, double alpha) {
    const double l = std::pow(c.l + 0.3963377774 * c.a + 0.2158037573 * c.b, 3);
    const double m = std::pow(c.l - 0.1055613458 * c.a - 0.0638541728 * c.b, 3);
    const double s = std::pow(c.l - 0.0894841775 * c.a - 1.2914855480 * c.b, 3);
    // A mix can land slightly outside what sRGB holds, so each channel is clamped after encoding.
    const auto channel = [](double v) { return std::clamp(fromLinear(v), 0.0, 1.0); };
    return QColor::fromRgbF(float(channel(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s)),
                            float(channel(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s)),
                            float(channel(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)), float(alpha));
}

// An unsigned 32-bit number in base 16 as the standard parser reads one: an
// optional sign, at least one digit, nothing else; "-" only before zero.
std::optional<quint32> parseHex32(QStringView text) {
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // Wider than the result so the range check can follow each digit: before a step the value is
    // at most 0xFFFFFFFF, and sixteen times that plus 15 still fits. Text of any length therefore
    // cannot wrap around.
    quint64 value = 0;
    for (const QChar c : text) {
        const int digit = c >= u'0' && c <= u'9'   ? c.unicode() - u'0'
                          : c >= u'a' && c <= u'f' ? c.unicode() - u'a' + 10
                          : c >= u'A' && c <= u'F' ? c.unicode() - u'A' + 10
                                                   : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + quint64(digit);
        if (value > 0xFFFFFFFFULL)
            return std::nullopt;
    }
    if (negative && value != 0)
        return std::nullopt;
    return quint32(value);
}

} // namespace

// The match is exact and case-sensitive: "Small" gives no family.
std::optional<Family> familyNamed(const QString& name) {
    if (name == QLatin1String("small"))
        return Family::small;
    if (name == QLatin1String("medium"))
        return Family::medium;
    if (name == QLatin1String("large"))
        return Family::large;
    return std::nullopt;
}

QString familyName(Family family) {
    switch (family) {
    case Family::small: return QStringLiteral("small");
    case Family::medium: return QStringLiteral("medium");
    case Family::large: return QStringLiteral("large");
    }
    // Reached just for a value outside the enum; familySize falls back to medium too, so name and
    // size stay in step.
    return QStringLiteral("medium");
}

QSize familySize(Family family) {
    switch (family) {
    case Family::small: return {170, 170};
    case Family::medium: return {364, 170};
    case Family::large: return {364, 382};
    }
    return {364, 170};
}

ProjectsSnapshot sample(const QDateTime& now) {
    // lastUsed is in seconds since the epoch, so the offsets below read as ten minutes, an hour
    // and a day ago.
    const double t = double(now.toMSecsSinceEpoch()) / 1000.0;
    const auto project = [](const char* name, const char* color, ProjectsSnapshot::Glyph glyph, bool running,
                            qint64 claudes, QList<qint64> ports, double used) {
        ProjectsSnapshot::Project p;
        p.name = QString::fromUtf8(name);
        p.path = QStringLiteral("/sample/") + p.name;
        p.color = QString::fromLatin1(color);
        p.glyph = std::move(glyph);
        p.isRunning = running;
        p.claudes = claudes;
        p.ports = std::move(ports);
        p.lastUsed = used;
        return p;
    };
    using Glyph = ProjectsSnapshot::Glyph;
    ProjectsSnapshot s;
    // Between them these cover the detail line's forms: "2 Claudes", "Claude" with ":3000",
    // ":8090" alone, and a relative date for the last. Nothing waits in the sample.
    s.projects = {project("Kestro", "C04638", Glyph::mark(), true, 2, {}, t),
                  project("Tide Garden", "EB8240", Glyph::monogram("TG"), true, 1, {3000}, t - 600),
                  project("Orchard", "3FB06A", Glyph::monogram("O"), false, 0, {8090}, t - 3600),
                  project("Notes", "8E6A9E", Glyph::symbol("book.fill"), false, 0, {}, t - 86400)};
    return s;
}

QColor colorFromHex(const QString& hex) {
    // Strips repeated "#" as well, so "##C04638#" reads as C04638. There is no short form: "FFF"
    // is the number 0x000FFF, a blue with red 0 and green 15.
    QStringView text(hex);
    while (!text.isEmpty() && text.front() == u'#')
        text = text.mid(1);
    while (!text.isEmpty() && text.back() == u'#')
        text.chop(1);
    const quint32 value = parseHex32(text).value_or(kFallbackColor);
    return QColor::fromRgbF(float(((value >> 16) & 0xFF) / 255.0), float(((value >> 8) & 0xFF) / 255.0),
                            float((value & 0xFF) / 255.0), 1.0f);
}

QColor mixOklab(const QColor& from, const QColor& to, double amount) {
    const Oklab a = toOklab(from), b = toOklab(to);
    // Outside 0…1 the mix stops at one of the two colours. For the tile's 0.14 toward white, a
    // lightness of 0.6 becomes 0.6 + 0.4 × 0.14 = 0.656, and both colour axes shrink to about 86
    // %. Alpha is mixed separately, in a straight line.
    const double f = std::clamp(amount, 0.0, 1.0);
    return fromOklab({a.l + (b.l - a.l) * f, a.a + (b.a - a.a) * f, a.b + (b.b - a.b) * f},
                     from.alphaF() + (to.alphaF() - from.alphaF()) * f);
}

QList<ProjectsSnapshot::Project> ranked(const ProjectsSnapshot& snapshot) {
    // Collected once so that the comparisons of the sort need no scan of the waiting list.
    QSet<QString> waiting;
    for (const auto& w : snapshot.waiting)
        waiting.insert(w.path);
    QList<ProjectsSnapshot::Project> out = snapshot.projects;
    const auto tier = [&](const ProjectsSnapshot::Project& p) { return waiting.contains(p.path) ? 0 : p.isOnline() ? 1 : 2; };
    // Has to be a stable sort: projects of one tier compare as equal, and only stability keeps
    // them in snapshot order. A waiting project is in tier 0 whether or not it is online.
    std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) { return tier(a) < tier(b); });
    return out;
}

std::optional<ProjectsSnapshot::Waiting> waitingFor(const ProjectsSnapshot& snapshot,
                                                    const ProjectsSnapshot::Project& project) {
    for (const auto& w : snapshot.waiting) {
        if (w.path == project.path)
            return w;
    }
    return std::nullopt;
}

// Gives 8, 6, 5 and 4 rows for 0, 1, 2 and 3 waiting items. The first item costs two rows, since
// two section headings come with it.
int largeProjectRows(int waitingShown) { return waitingShown <= 0 ? 8 : 7 - std::min(waitingShown, kLargeWaitingRows); }

// Follows the same precedence as paintDetail, labels before text, so what is read out matches what
// is drawn: "2 Claudes, :3000 :5173".
QString DetailLine::spoken() const {
    if (agents.isEmpty() && ports.isEmpty())
        return text;
    QStringList parts;
    if (!agents.isEmpty())
        parts << agents;
    if (!ports.isEmpty())
        parts << ports;
    return parts.join(QStringLiteral(", "));
}

DetailLine detailLine(const ProjectsSnapshot::Project& project, const QDateTime& now) {
    DetailLine line;
    // Fills either the labels or `text`, never both, which spoken() and paintDetail rely on.
    // Agents or ports win over "Open", even for a project that is not running.
    if (project.claudes > 0 || !project.ports.isEmpty()) {
        if (project.claudes == 1)
            line.agents = QStringLiteral("Claude");
        else if (project.claudes > 1)
            line.agents = QStringLiteral("%1 Claudes").arg(project.claudes);
        QStringList ports;
        for (qsizetype i = 0; i < std::min<qsizetype>(2, project.ports.size()); ++i)
            ports << u':' + QString::number(project.ports[i]);
        line.ports = ports.join(u' ');
    } else if (project.isRunning) {
        line.text = QStringLiteral("Open");
    } else {
        // Converting a double beyond the range of qint64 is undefined, so an extreme lastUsed is
        // clamped first. floor rounds down: 59.9 seconds ago counts as 59.
        const double ago = double(now.toMSecsSinceEpoch()) / 1000.0 - project.lastUsed;
        line.text = DateText::relative(qint64(std::floor(std::clamp(ago, -1e15, 1e15))));
    }
    return line;
}

double tileRadius(double size) { return 0.27 * size; }

double monogramFontSize(const QString& letters, double size) {
    // Counts graphemes, so a letter with combining marks or a joined emoji is one character.
    // Counting stops at two, as more makes no difference. In a 26 px tile "O" gets 12.48 px and
    // "TG" 10.4 px.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, letters);
    int count = 0;
    while (graphemes.toNextBoundary() >= 0 && count < 2)
        ++count;
    return size * (count > 1 ? 0.40 : 0.48);
}

QSizeF tileMarkSize(double size) {
    // A 26 px tile gets a mark of 16.12 × 11.24 px.
    const double width = size * 0.62;
    return {width, width / (66.0 / 46.0)};
}

QColor tileInk(bool darkInk) { return darkInk ? QColor::fromRgbF(0, 0, 0, 0.82f) : QColor(Qt::white); }

QString onlineText(int online) { return QStringLiteral("%1 online").arg(online); }

QPoint placeOnScreens(std::optional<QPoint> stored, QSize size, const QList<QRect>& screens) {
    if (screens.isEmpty())
        return stored.value_or(QPoint());
    const QRect* best = nullptr;
    qint64 bestArea = 0;
    if (stored) {
        const QRect window(*stored, size);
        for (const QRect& screen : screens) {
            const QRect overlap = screen.intersected(window);
            const qint64 area = qint64(overlap.width()) * overlap.height();
            // The strict comparison lets the earlier screen win a tie. The area is computed in 64
            // bits so that large rectangles do not overflow int.
            if (!overlap.isEmpty() && area > bestArea) {
                best = &screen;
                bestArea = area;
            }
        }
    }
    // `best` is set only when a place was stored, so `stored` can be read below this block.
    // QRect::right() is the last pixel inside, hence the + 1: on a 1920 px wide primary screen at
    // 0, a 364 px window goes to x = 1920 − 364 − 24 = 1532.
    if (!best) {
        const QRect& primary = screens.first();
        return {primary.right() + 1 - size.width() - 24, primary.top() + 24};
    }
    // A window larger than its screen keeps its top left corner on it.
    const int x = std::max(best->left(), std::min(stored->x(), best->right() + 1 - size.width()));
    // With a screen from 0 to 1040 and a 382 px high window stored at y = 900, the limit is 1040 −
    // 382 = 658, so it moves up to 658.
    const int y = std::max(best->top(), std::min(stored->y(), best->bottom() + 1 - size.height()));
    return {x, y};
}

} // namespace kestro::Widget
