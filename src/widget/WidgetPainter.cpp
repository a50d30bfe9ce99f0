/*
 * Draws the projects widget with QPainter and reports which rectangles open a link. renderEntry
 * prepares an image and calls paintEntry, which ranks the projects, paints the rounded backdrop
 * with a wash of the first project's colour, and hands the inset area to the family's painter or
 * to the empty state. Those compose their content from the text, tile, dot and badge helpers,
 * measuring fonts first and placing text afterwards. One Palette, built from the same tint as the
 * wash, supplies the text colours outside the tiles. Text helpers leave font and pen changed, so
 * drawing code sets its own each time.
 */
#include "widget/WidgetPainter.h"

#include "kit/FontSize.h"
#include "platform/ColorMath.h"
#include "platform/Symbols.h"
#include "platform/VisibleText.h"
#include "shared/KestroGlyph.h"
#include "shared/KestroLink.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace kestro::Widget {

namespace {

// Inset on each side: the 364 × 170 medium widget leaves 332 × 138 to draw in.
constexpr double kMargin = 16;
constexpr double kRowTile = 26;
// Four of these with gaps of 6 between them fill the medium area exactly: 4 × 30 + 3 × 6 = 138. A
// taller row or gap would push the fourth row into the bottom margin.
constexpr double kProjectRowHeight = 30;
// waitingRow insets its content by 5 at top and bottom, so 29 px remain and the 26 px tile keeps
// 1.5 px above and below.
constexpr double kWaitingRowHeight = 39;

const QColor kOrange(0xFF, 0x9F, 0x0A);
const QColor kGreen(0x30, 0xD1, 0x58);

// Texts keep a contrast of 4.5:1 against the backdrop, the tinted corner
// and a dimmed row included: the dark scheme's secondary and tertiary greys
// are lifted where they would fall short.
class Palette {
public:
    // The 0.22 has to match the wash in paintEntry; otherwise contrast would be worked out against
    // a ground that differs from the one drawn. Without a tint, as when there are no projects, the
    // plain backdrop is the ground.
    explicit Palette(const std::optional<QColor>& tint) {
        // The lightest the backdrop gets: the tint at full strength.
        m_ground = tint ? ColorMath::over(withAlpha(*tint, 0.22), backdropColor()) : backdropColor();
    }
    // `opacity` goes into the ink's alpha before the contrast is worked out, so a dimmed row's
    // text is judged as it will look: at 0.6 the white starts from 0.92 × 0.6 = 0.552. Painter
    // opacity set on top would dim the colour after that check.
    QColor primary(double opacity = 1) const { return readable(withAlpha(Qt::white, 0.92 * opacity)); }
    QColor secondary(double opacity = 1) const { return readable(withAlpha(Qt::white, 0.55 * opacity)); }
    QColor tertiary(double opacity = 1) const { return readable(withAlpha(Qt::white, 0.3 * opacity)); }
    QColor orange(double opacity = 1) const { return readable(withAlpha(kOrange, opacity)); }
    QColor readable(const QColor& ink) const { return ColorMath::reaching(ink, m_ground, 4.5); }
    static QColor withAlpha(QColor c, double a) {
        // The clamp keeps the alpha within the 0…1 that setAlphaF accepts, whatever opacity was
        // multiplied in.
        c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
        return c;
    }

private:
    QColor m_ground;
};

QFont font(double pixels, QFont::Weight weight = QFont::Normal) { return FontSize::weighted(pixels, weight); }

// One line of text in `rect`, elided at its end; returns the width drawn.
double drawLine(QPainter& p, const QRectF& rect, const QString& text, const QFont& f, const QColor& color,
                Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    // Measured with `f` itself, since the painter may still hold another font at this point.
    const QFontMetricsF m(f);
    const QString shown = m.elidedText(text, Qt::ElideRight, rect.width());
    p.setFont(f);
    p.setPen(color);
    p.drawText(rect, int(align) | Qt::TextSingleLine, shown);
    // The cap keeps callers that chain pieces, as waitingRow does, from moving past the rect even
    // if the elided text measures wider.
    return std::min(rect.width(), m.horizontalAdvance(shown));
}

// Up to `lines` lines of wrapped text from the top of `rect`, the last
// elided; returns the height used.
double drawLines(QPainter& p, const QRectF& rect, const QString& text, const QFont& f, const QColor& color, int lines,
                 Qt::Alignment align = Qt::AlignLeft) {
    const QFontMetricsF m(f);
    // The layout serves to find where lines break; the pieces are then drawn with drawText, so
    // that each can be trimmed and the last one elided.
    QTextLayout layout(text, f);
    QTextOption option(align);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList out;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        // The last allowed line takes all the text from its start, not just what fits, so
        // elidedText has an overflow to cut and shows an ellipsis. simplified() turns line breaks
        // in that remainder into spaces. With `lines` 2 and a text that wraps to three, the first
        // line is drawn as wrapped and the second holds the rest, cut at the width.
        const bool last = i == lines - 1;
        const QString piece = last ? text.mid(line.textStart()) : text.mid(line.textStart(), line.textLength());
        out << (last ? m.elidedText(piece.simplified(), Qt::ElideRight, rect.width()) : piece.trimmed());
    }
    layout.endLayout();
    p.setFont(f);
    p.setPen(color);
    double y = rect.top();
    for (const QString& line : out) {
        p.drawText(QRectF(rect.left(), y, rect.width(), m.height()), int(align) | Qt::TextSingleLine, line);
        y += m.lineSpacing();
    }
    // `y` has moved a full lineSpacing past each line, so the leading below the last one comes off
    // again: two lines use lineSpacing + height, the same sum paintSmall works out in advance.
    return out.isEmpty() ? 0 : (y - rect.top() - m.leading());
}

// Layers go bottom up: shadow, gradient, hairline, glyph. The painter's opacity set by the caller
// applies to each of them, which is how projectRow dims a tile; save and restore keep the pen,
// brush and font changes in here.
void paintTile(QPainter& p, const ProjectsSnapshot::Project& project, const QPointF& at, double size) {
    const QRectF box(at, QSizeF(size, size));
    const double r = tileRadius(size);
    const QColor base = colorFromHex(project.color);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The shadow: black at 0.25, soft, one pixel down.
    for (int i = 3; i >= 1; --i) {
        // The three shapes spread 1.5, 1 and 0.5 px, each with a third of the 0.25. Where all
        // three overlap they build up to about 0.23, while the outermost rim has just 0.083, which
        // softens the edge without a blur. The radius grows with the spread so the corners stay
        // concentric.
        const double spread = 1.5 * i / 3.0;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0, 0, 0, 0.25f / 3));
        p.drawRoundedRect(box.translated(0, 1).adjusted(-spread, -spread, spread, spread), r + spread, r + spread);
    }
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, mixOklab(base, Qt::white, 0.14));
    fill.setColorAt(1, base);
    p.setBrush(fill);
    p.drawRoundedRect(box, r, r);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.16f), 0.5));
    // A pen is centred on its path, so the path moves in by half the 0.5 px width to keep the
    // hairline within the tile; the radius shrinks by the same amount to follow the edge.
    p.drawRoundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), r - 0.25, r - 0.25);

    const QColor ink = tileInk(project.darkInk);
    using Kind = ProjectsSnapshot::Glyph::Kind;
    switch (project.glyph.kind) {
    case Kind::monogram: {
        QFont f = font(monogramFontSize(project.glyph.text, size), QFont::DemiBold);
        // It may shrink to half its size to fit.
        const double room = size * 0.9;
        // Two letters in a 26 px tile start at 0.40 × 26 = 10.4 px with 23.4 px of room. If they
        // measure 26 px, the factor is 0.9 and the font becomes 9.36 px. Beyond twice the room the
        // factor stays at 0.5.
        const double wide = QFontMetricsF(f).horizontalAdvance(project.glyph.text);
        if (wide > room)
            FontSize::apply(f, monogramFontSize(project.glyph.text, size) * std::max(0.5, room / wide));
        p.setFont(f);
        p.setPen(ink);
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, project.glyph.text);
        break;
    }
    case Kind::symbol: {
        const double s = size * 0.44;
        Symbols::paint(p, QRectF(box.center() - QPointF(s / 2, s / 2), QSizeF(s, s)), project.glyph.text, ink);
        break;
    }
    case Kind::emoji:
        p.setFont(font(size * 0.56));
        // White whatever darkInk says: colour emoji bring their own colours, so the pen shows just
        // for a glyph that has none.
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, project.glyph.text);
        break;
    case Kind::mark: {
        const QSizeF mark = tileMarkSize(size);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(KestroGlyph().path(QRectF(box.center() - QPointF(mark.width() / 2, mark.height() / 2), mark)));
        break;
    }
    }
    p.restore();
}

// The glow is three discs of radius 6.5, 5.5 and 4.5 at alpha 0.15 each, so it gains strength
// toward the solid 3.5 px core. Callers centre the dot 3.5 px in from the right edge, which puts
// the core flush with that edge and lets the glow reach 3 px into the margin.
void paintOnlineDot(QPainter& p, const QPointF& centre) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 3; i >= 1; --i) {
        QColor glow = kGreen;
        glow.setAlphaF(0.6f / 4);
        p.setBrush(glow);
        p.drawEllipse(centre, 3.5 + i, 3.5 + i);
    }
    p.setBrush(kGreen);
    p.drawEllipse(centre, 3.5, 3.5);
    p.restore();
}

// The orange "Waiting" capsule with its top-right corner at `topRight`.
void paintWaitingBadge(QPainter& p, const QPointF& topRight, const Palette& palette) {
    const QFont f = font(10, QFont::DemiBold);
    const QFontMetricsF m(f);
    const QString text = QStringLiteral("Waiting");
    // Padding of 7 px at each side and 3 px above and below. The text is drawn in the whole box,
    // so this slack also keeps drawLine from eliding it.
    const QSizeF size(m.horizontalAdvance(text) + 14, m.height() + 6);
    const QRectF box(topRight - QPointF(size.width(), 0), size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::withAlpha(kOrange, 0.16));
    p.drawRoundedRect(box, size.height() / 2, size.height() / 2);
    p.restore();
    drawLine(p, box, text, f, palette.orange(), Qt::AlignCenter);
}

// A label: its symbol at a small scale, 3 apart from its title. Returns
// its width.
double paintLabel(QPainter& p, const QPointF& leftCentre, const QString& symbol, const QString& title,
                  const QFont& f, const QColor& color) {
    const QFontMetricsF m(f);
    // Sized from the font's ascent, so the symbol follows the text size.
    const double icon = m.ascent() * 0.8;
    Symbols::paint(p, QRectF(leftCentre.x(), leftCentre.y() - icon / 2, icon, icon), symbol, color);
    const double text = m.horizontalAdvance(title);
    p.setFont(f);
    p.setPen(color);
    // The rect is 1 px wider than the measured title so that rounding does not cut its last glyph;
    // the returned width leaves that pixel out.
    p.drawText(QRectF(leftCentre.x() + icon + 3, leftCentre.y() - m.height() / 2, text + 1, m.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    return icon + 3 + text;
}

void paintDetail(QPainter& p, const QRectF& rect, const DetailLine& line, const QColor& color) {
    const QFont f = font(11);
    // Plain text is elided to fit. Labels are not: what runs past the rect is cut off by the clip
    // below.
    if (line.agents.isEmpty() && line.ports.isEmpty()) {
        drawLine(p, rect, line.text, f, color);
        return;
    }
    p.save();
    // setClipRect replaces the rounded clip of paintEntry instead of narrowing it, so the restore
    // below is what brings the outline back.
    p.setClipRect(rect);
    double x = rect.left();
    const double y = rect.center().y();
    // The ports start 6 px after the agents' label, or at the left edge when there is none.
    if (!line.agents.isEmpty())
        x += paintLabel(p, {x, y}, QStringLiteral("sparkle"), line.agents, f, color) + 6;
    if (!line.ports.isEmpty())
        paintLabel(p, {x, y}, QStringLiteral("network"), line.ports, f, color);
    p.restore();
}

Hit projectRow(QPainter& p, const QRectF& rect, const ProjectsSnapshot::Project& project,
               const std::optional<ProjectsSnapshot::Waiting>& waiting, const QDateTime& now, const Palette& palette) {
    // A waiting project shows at full strength even when it is not online. The value works in two
    // ways: as painter opacity for the tile and the dot, and through the palette for the text,
    // whose contrast has to include the dimming. Text drawn under setOpacity as well would be
    // dimmed twice, 0.6 × 0.6 = 0.36.
    const double opacity = project.isOnline() || waiting ? 1.0 : 0.6;
    p.save();
    p.setOpacity(opacity);
    paintTile(p, project, {rect.left(), rect.center().y() - kRowTile / 2}, kRowTile);
    p.restore();
    const double textLeft = rect.left() + kRowTile + 10;
    // The 7 px dot and a 4 px gap come off the text width while the project runs, so a long name
    // is elided before it reaches the dot.
    const double dot = project.isRunning ? 7 + 4 : 0;
    const double width = rect.right() - textLeft - dot;
    const QFont nameFont = font(13, QFont::DemiBold);
    const double nameHeight = QFontMetricsF(nameFont).height();
    const double detailHeight = QFontMetricsF(font(11)).height();
    // Name, 1 px gap and detail are centred in the row as one block.
    const double top = rect.center().y() - (nameHeight + 1 + detailHeight) / 2;
    const QString name = VisibleText::name(project.name);
    drawLine(p, QRectF(textLeft, top, width, nameHeight), name, nameFont, palette.primary(opacity));
    const QRectF detailRect(textLeft, top + nameHeight + 1, width, detailHeight);
    QString spoken;
    // `waiting` serves as a flag here: the item's own message is not drawn, and the row's link
    // still opens the project by its path instead of revealing the pane.
    if (waiting) {
        spoken = QStringLiteral("Claude is waiting");
        drawLine(p, detailRect, spoken, font(11, QFont::Medium), palette.orange());
    } else {
        const DetailLine line = detailLine(project, now);
        spoken = line.spoken();
        paintDetail(p, detailRect, line, palette.secondary(opacity));
    }
    if (project.isRunning) {
        p.save();
        p.setOpacity(opacity);
        paintOnlineDot(p, {rect.right() - 3.5, rect.center().y()});
        p.restore();
    }
    return {rect, KestroLink::open(project.path).url(), name + QStringLiteral(", ") + spoken};
}

Hit waitingRow(QPainter& p, const QRectF& rect, const ProjectsSnapshot::Project& project,
               const ProjectsSnapshot::Waiting& item, const Palette& palette) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::withAlpha(kOrange, 0.12));
    p.drawRoundedRect(rect, 9, 9);
    p.restore();
    const QRectF inner = rect.adjusted(6, 5, -6, -5);
    paintTile(p, project, {inner.left(), inner.center().y() - kRowTile / 2}, kRowTile);
    const double left = inner.left() + kRowTile + 10;
    const double width = inner.right() - left;
    const QFont header = font(11, QFont::Medium);
    const QFont message = font(12, QFont::Medium);
    const double headerHeight = QFontMetricsF(header).height();
    const double messageHeight = QFontMetricsF(message).height();
    const double top = inner.center().y() - (headerHeight + 1 + messageHeight) / 2;
    double x = left;
    const QString name = VisibleText::name(project.name);
    const QRectF headerRow(left, top, width, headerHeight);
    // The kind gets at most 60 % of the text width: in the large widget that width is 332 − 12 −
    // 36 = 284, so 170.4 px. Its drawn width is returned, so the dot follows closely and the name
    // gets what remains.
    x += drawLine(p, QRectF(x, top, width * 0.6, headerHeight), item.kind, header, palette.orange()) + 4;
    x += drawLine(p, QRectF(x, top, headerRow.right() - x, headerHeight), QStringLiteral("·"), header,
                  palette.tertiary()) + 4;
    // Skips the name when kind and dot have used up the row, since its rect would have no width
    // left.
    if (x < headerRow.right())
        drawLine(p, QRectF(x, top, headerRow.right() - x, headerHeight), name, header, palette.secondary());
    drawLine(p, QRectF(left, top + headerHeight + 1, width, messageHeight), item.message, message, palette.primary());
    return {rect, KestroLink::reveal(item.pane, item.path).url(),
            item.kind + QStringLiteral(", ") + name + QStringLiteral(": ") + item.message};
}

// The heading of a section; returns its height.
double sectionLabel(QPainter& p, const QPointF& at, double width, const QString& title, const Palette& palette) {
    QFont f = font(10, QFont::DemiBold);
    // Set on the font itself, so that the measuring and eliding in drawLine count the spacing too.
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    const double height = QFontMetricsF(f).height();
    drawLine(p, QRectF(at, QSizeF(width, height)), title.toUpper(), f, palette.tertiary());
    return height;
}

void paintEmptyState(QPainter& p, const QRectF& rect, const Palette& palette) {
    const QFont title = font(13, QFont::DemiBold);
    const QFont body = font(11);
    const QSizeF mark(30, 30 / KestroGlyph::aspectRatio);
    const double titleHeight = QFontMetricsF(title).height();
    const QString text = QStringLiteral("Open Kestro to see them here.");
    // The sentence is measured as it wraps at the real width; 1000 is just a height that leaves it
    // room. This comes before any drawing because mark, title and sentence are centred as one
    // block of height `total`.
    const QRectF bodyBounds =
        QFontMetricsF(body).boundingRect(QRectF(0, 0, rect.width(), 1000), Qt::AlignHCenter | Qt::TextWordWrap, text);
    const double total = mark.height() + 6 + titleHeight + 6 + bodyBounds.height();
    double y = rect.center().y() - total / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette.secondary());
    p.drawPath(KestroGlyph().path(QRectF(QPointF(rect.center().x() - mark.width() / 2, y), mark)));
    p.restore();
    y += mark.height() + 6;
    drawLine(p, QRectF(rect.left(), y, rect.width(), titleHeight), QStringLiteral("No projects yet"), title,
             palette.primary(), Qt::AlignCenter);
    y += titleHeight + 6;
    p.setFont(body);
    p.setPen(palette.secondary());
    // The 2 px beyond the measured height keep rounding from cutting the last line.
    p.drawText(QRectF(rect.left(), y, rect.width(), bodyBounds.height() + 2), Qt::AlignHCenter | Qt::TextWordWrap, text);
}

QList<Hit> paintSmall(QPainter& p, const QRectF& area, const ProjectsSnapshot& snapshot,
                      const ProjectsSnapshot::Project& top, const QDateTime& now, const Palette& palette) {
    const auto waiting = waitingFor(snapshot, top);
    paintTile(p, top, area.topLeft(), 40);
    // The corner holds one sign, and waiting wins: a running project that waits shows the badge
    // and no dot.
    if (waiting)
        paintWaitingBadge(p, area.topRight(), palette);
    else if (top.isRunning)
        paintOnlineDot(p, {area.right() - 3.5, area.top() + 4 + 3.5});

    // Name and detail sit at the bottom; the name takes up to two lines.
    const QFont nameFont = font(15, QFont::DemiBold);
    const QFont detailFont = font(11);
    const QFontMetricsF nameMetrics(nameFont), detailMetrics(detailFont);
    QString detailSpoken;
    double detailHeight = detailMetrics.height();
    // Heights are needed before drawing because the texts are anchored to the bottom. A text
    // counts as two lines once its single-line width exceeds the area's 138 px.
    if (waiting) {
        detailSpoken = waiting->message;
        const int lines = detailMetrics.horizontalAdvance(waiting->message) > area.width() ? 2 : 1;
        detailHeight = detailMetrics.lineSpacing() * (lines - 1) + detailMetrics.height();
    }
    const QString name = VisibleText::name(top.name);
    const int nameLines = nameMetrics.horizontalAdvance(name) > area.width() ? 2 : 1;
    const double nameHeight = nameMetrics.lineSpacing() * (nameLines - 1) + nameMetrics.height();
    const double detailTop = area.bottom() - detailHeight;
    // The name normally ends 2 px above the detail; the max keeps it 8 px clear of the 40 px tile.
    // With the area running from 16 to 154, a 14 px detail and a 36 px name start at 140 and 102,
    // well below the limit of 64.
    const double nameTop = std::max(area.top() + 40 + 8, detailTop - 2 - nameHeight);
    drawLines(p, QRectF(area.left(), nameTop, area.width(), nameHeight + 1), name, nameFont, palette.primary(), 2);
    if (waiting) {
        drawLines(p, QRectF(area.left(), detailTop, area.width(), detailHeight + 1), waiting->message, detailFont,
                  palette.secondary(), 2);
    } else {
        const DetailLine line = detailLine(top, now);
        detailSpoken = line.spoken();
        paintDetail(p, QRectF(area.left(), detailTop, area.width(), detailHeight), line, palette.secondary());
    }
    // While something waits, the click leads to the waiting pane, otherwise to the project.
    const QUrl link = waiting ? KestroLink::reveal(waiting->pane, waiting->path).url() : KestroLink::open(top.path).url();
    // Growing the area by the margins turns the whole 170 × 170 widget into one target. A waiting
    // project's name comes out as "Notes, Waiting, " followed by the message.
    return {{area.adjusted(-kMargin, -kMargin, kMargin, kMargin), link,
             name + (waiting ? QStringLiteral(", Waiting") : QString()) + QStringLiteral(", ") + detailSpoken}};
}

QList<Hit> paintMedium(QPainter& p, const QRectF& area, const ProjectsSnapshot& snapshot,
                       const QList<ProjectsSnapshot::Project>& order, const QDateTime& now, const Palette& palette) {
    QList<Hit> hits;
    double y = area.top();
    // `order` is ranked, so the projects left out are the lowest in rank. Fewer than four leave
    // the bottom of the area empty.
    for (qsizetype i = 0; i < std::min<qsizetype>(kMediumRows, order.size()); ++i) {
        hits << projectRow(p, QRectF(area.left(), y, area.width(), kProjectRowHeight), order[i],
                           waitingFor(snapshot, order[i]), now, palette);
        y += kProjectRowHeight + 6;
    }
    return hits;
}

QList<Hit> paintLarge(QPainter& p, const QRectF& area, const ProjectsSnapshot& snapshot,
                      const QList<ProjectsSnapshot::Project>& order, const QDateTime& now, const Palette& palette) {
    QList<Hit> hits;
    const int waitingShown = int(std::min<qsizetype>(kLargeWaitingRows, snapshot.waiting.size()));
    int online = 0;
    // Counts across the whole snapshot, so the figure can be higher than the number of rows shown.
    for (const auto& project : snapshot.projects)
        online += project.isOnline() ? 1 : 0;
    const int rows = largeProjectRows(waitingShown);

    const QFont heading = font(13, QFont::DemiBold);
    const QFont count = font(11, QFont::Medium);
    const QFontMetricsF headingMetrics(heading), countMetrics(count);
    // Title and count differ in font size; drawing both from one baseline lines up their letters.
    const double baseline = area.top() + headingMetrics.ascent();
    p.setFont(heading);
    p.setPen(palette.primary());
    p.drawText(QPointF(area.left(), baseline), QStringLiteral("Kestro"));
    if (online > 0) {
        const QString text = onlineText(online);
        p.setFont(count);
        p.setPen(palette.secondary());
        p.drawText(QPointF(area.right() - countMetrics.horizontalAdvance(text), baseline), text);
    }
    double y = area.top() + headingMetrics.height() + 10;

    if (waitingShown > 0) {
        y += sectionLabel(p, {area.left(), y}, area.width(), QStringLiteral("Waiting"), palette) + 6;
        for (int i = 0; i < waitingShown; ++i) {
            const auto& item = snapshot.waiting[i];
            // An item of a project the snapshot does not list draws nothing,
            // but still counts.
            if (const auto project = snapshot.project(item.path)) {
                hits << waitingRow(p, QRectF(area.left(), y, area.width(), kWaitingRowHeight), *project, item,
                                   palette);
                y += kWaitingRowHeight + 6;
            }
        }
        // The loop leaves a gap of 6 after its last row; this widens it to the 10 that separates
        // sections.
        y += 10 - 6;
        y += sectionLabel(p, {area.left(), y}, area.width(), QStringLiteral("Projects"), palette) + 6;
    }
    // Projects with a waiting row above appear here again, ranked first, with the waiting text as
    // their detail.
    for (qsizetype i = 0; i < std::min<qsizetype>(rows, order.size()); ++i) {
        hits << projectRow(p, QRectF(area.left(), y, area.width(), kProjectRowHeight), order[i],
                           waitingFor(snapshot, order[i]), now, palette);
        y += kProjectRowHeight + 6;
    }
    return hits;
}

} // namespace

QColor backdropColor() { return QColor::fromRgbF(0.075f, 0.075f, 0.085f); }

QList<Hit> paintEntry(QPainter& p, const ProjectsEntry& entry, Family family, const QDateTime& now) {
    const QSize size = familySize(family);
    const QRectF all(QPointF(0, 0), QSizeF(size));
    // The ranking also picks the tint, so a project that starts waiting can change the widget's
    // colour as well as its order.
    const QList<ProjectsSnapshot::Project> order = ranked(entry.snapshot);
    const std::optional<QColor> tint =
        order.isEmpty() ? std::nullopt : std::optional<QColor>(colorFromHex(order.first().color));

    // Matched by the restore at the end, which gives the caller back its own clip, hints, pen and
    // font. Pixels outside the 22 px corners are left as they were.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath outline;
    outline.addRoundedRect(all, 22, 22);
    p.setClipPath(outline);
    p.fillRect(all, backdropColor());
    if (tint) {
        // The wash starts in the top left corner and has faded out at the centre, so its full 0.22
        // is reached at that corner alone, the case Palette takes as its ground.
        QLinearGradient wash(all.topLeft(), all.center());
        wash.setColorAt(0, Palette::withAlpha(*tint, 0.22));
        wash.setColorAt(1, Qt::transparent);
        p.fillRect(all, wash);
    }
    const Palette palette(tint);
    const QRectF area = all.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    QList<Hit> hits;
    // Has to come before the switch: paintSmall is given order.first(), which needs a non-empty
    // list. The empty state returns no hits, so nothing on it opens a link.
    if (order.isEmpty()) {
        paintEmptyState(p, area, palette);
    } else {
        switch (family) {
        case Family::small: hits = paintSmall(p, area, entry.snapshot, order.first(), now, palette); break;
        case Family::medium: hits = paintMedium(p, area, entry.snapshot, order, now, palette); break;
        case Family::large: hits = paintLarge(p, area, entry.snapshot, order, now, palette); break;
        }
    }
    p.restore();
    return hits;
}

QImage renderEntry(const ProjectsEntry& entry, Family family, const QDateTime& now, qreal scale) {
    const QSize size = familySize(family);
    // A new QImage holds uninitialised pixels, hence the fill, which also leaves the area outside
    // the rounded outline transparent. The ratio is set before the painter opens, so drawing stays
    // in logical pixels: at scale 2 the small family yields 340 × 340 device pixels.
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintEntry(p, entry, family, now);
    return image;
}

} // namespace kestro::Widget
