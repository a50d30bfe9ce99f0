#include "chat/views/MarkdownList.h"

#include "chat/ChatFileLinks.h"
#include "chat/ChatInline.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatInlineText.h"
#include "chat/views/ChatStyle.h"
#include "kit/FontSize.h"
#include "kit/Shades.h"
#include "platform/FixedFont.h"
#include "platform/Symbols.h"

#include <QAccessibleWidget>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

constexpr double kListTextSize = 14;
// What is measured at once when a list arrives, changes or is laid out at a
// new width (the rest goes to a worker): enough for the lists replies
// usually hold, little enough to keep a frame short.
constexpr int kItemsMeasuredAtOnce = 400;
constexpr qsizetype kItemCharsMeasuredAtOnce = 24'000;
// Characters measured by one worker batch.
constexpr qsizetype kItemBatchChars = 400'000;
// Laid-out items kept beyond those in view.
constexpr size_t kKeptLaidItems = 512;

// Lays an item out wrapped to `width`, lines `spacing` apart; the height.
int layOutItem(QTextLayout& layout, int width, double spacing) {
    layout.setTextOption(LaidText::option(true));
    return int(std::ceil(LaidText::layOut(layout, std::max(width, 1), spacing)));
}

// The widest digit's advance: numbers are set in cells of this width, so
// that digits line up from row to row.
double markerDigitCell(const QFontMetricsF& metrics) {
    double cell = 0;
    for (char d = '0'; d <= '9'; ++d)
        cell = std::max(cell, metrics.horizontalAdvance(QChar(d)));
    return cell;
}

double markerNumberWidth(const QString& marker, const QFontMetricsF& metrics) {
    const double cell = markerDigitCell(metrics);
    double width = 0;
    for (const QChar c : marker)
        width += c.isDigit() ? cell : metrics.horizontalAdvance(c);
    return width;
}

// A task box's symbol, a little taller than the capitals beside it.
double markerTaskSize(const QFontMetricsF& metrics) { return metrics.capHeight() * 1.35; }

double listMarkerWidth(const MarkdownBlock::ListItem& item, const QFontMetricsF& metrics, double z) {
    const double least = ChatStyle::length(12, z);
    if (item.checked)
        return std::max(least, std::ceil(markerTaskSize(metrics)));
    if (!item.marker)
        return least;
    return std::max(least, std::ceil(markerNumberWidth(*item.marker, metrics)));
}

// Draws an item's marker right-aligned at `right`, on `baseline`.
void drawListMarker(QPainter& painter, const QWidget* view, const MarkdownBlock::ListItem& item, const QFont& font,
                double right, double baseline) {
    const QFontMetricsF metrics(font);
    if (item.checked) {
        const double size = markerTaskSize(metrics);
        const QRectF box(right - size, baseline - metrics.capHeight() / 2 - size / 2, size, size);
        if (*item.checked)
            Symbols::paint(painter, box, QStringLiteral("checkmark.circle.fill"), ChatStyle::tint(view));
        else
            Symbols::paint(painter, box, QStringLiteral("circle"),
                           Shades::thinMark(ChatStyle::tertiary(view), view->palette().color(QPalette::Window)));
        return;
    }
    painter.setFont(font);
    painter.setPen(ChatStyle::secondary(view));
    if (!item.marker) {
        const QString bullet = item.depth == 0 ? QStringLiteral("\u2022") : QStringLiteral("\u25e6");
        painter.drawText(QPointF(right - metrics.horizontalAdvance(bullet), baseline), bullet);
        return;
    }
    // Digits of equal width, each centred in the widest digit's cell.
    const double cell = markerDigitCell(metrics);
    const QString& marker = *item.marker;
    double x = right - markerNumberWidth(marker, metrics);
    for (const QChar c : marker) {
        const double advance = c.isDigit() ? cell : metrics.horizontalAdvance(c);
        painter.drawText(QPointF(x + (advance - metrics.horizontalAdvance(c)) / 2, baseline), QString(c));
        x += advance;
    }
}

// --- Accessibility --------------------------------------------------------

// One item: its text can be read and selected (the list's selection, as
// far as it lies in the item); a task item is checkable.
class MarkdownListItemAccessible : public PieceAccessible<MarkdownListPosition> {
public:
    MarkdownListItemAccessible(MarkdownList* list, int index)
        : PieceAccessible(list, {index, 0}, QAccessible::ListItem) {}

    QAccessible::State state() const override {
        QAccessible::State s = PieceAccessible::state();
        const auto* list = static_cast<const MarkdownList*>(view());
        if (isValid() && list->item(m_first.item).checked) {
            s.checkable = true;
            s.checked = *list->item(m_first.item).checked;
        }
        return s;
    }
};

// The list: its items made only when asked for.
class MarkdownListAccessible : public QAccessibleWidget {
public:
    explicit MarkdownListAccessible(MarkdownList* list) : QAccessibleWidget(list, QAccessible::List) {}

    MarkdownList* list() const { return static_cast<MarkdownList*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return QStringLiteral("List");
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return list()->count(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        return list()->accessiblePiece({index, 0}, [&] { return new MarkdownListItemAccessible(list(), index); });
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || child->role() != QAccessible::ListItem || child->parent() != this)
            return -1;
        const std::optional<MarkdownListPosition> first = list()->accessiblePieceStart(child);
        return first ? first->item : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = list()->mapFromGlobal(QPoint(x, y));
        if (!list()->rect().contains(local) || list()->count() == 0)
            return nullptr;
        return child(list()->positionAt(local).item);
    }
};

QAccessibleInterface* listAccessibleFactory(const QString&, QObject* object) {
    if (auto* list = qobject_cast<MarkdownList*>(object))
        return new MarkdownListAccessible(list);
    return nullptr;
}

} // namespace

MarkdownList::MarkdownList(ChatFileLinks& links, QWidget* parent) : TextPiecesAt(parent), m_links(links) {
    static const bool factory = [] {
        QAccessible::installFactory(listAccessibleFactory);
        return true;
    }();
    (void)factory;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Items whose inline code waited for its file check take their links.
    restyleOnAnswers(m_links, [this] { return m_laid.awaitsLinks(); });
}

MarkdownList::~MarkdownList() = default;

void MarkdownList::setItems(QList<MarkdownBlock::ListItem> items) {
    if (items == m_items && m_styled)
        return;
    // The first item that differs: the items above keep their heights.
    int same = 0;
    const int shared = int(std::min(items.size(), m_items.size()));
    while (same < shared && items[same] == m_items[same])
        ++same;
    m_items = std::move(items);
    m_chars = 0;
    for (const MarkdownBlock::ListItem& item : std::as_const(m_items))
        m_chars += item.text.size();
    m_heightFor.clear();
    computeIndents();
    const Position last{std::max(count() - 1, 0), count() ? int(plainText(count() - 1).size()) : 0};
    if (anchor() > last || cursor() > last)
        keepSelection({}, {});
    m_laid.clear();
    forgetAccessiblePieces();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
    if (m_styled) {
        restartMeasuring(same);
    } else {
        m_heights.assign(size_t(count()), 0);
        heightsChanged();
    }
}

void MarkdownList::refresh() {
    const double z = ChatContext::scaleOf(this);
    const QString folder = ChatContext::folderOf(this);
    // Colours follow the palette (changeEvent); the same scale and folder
    // again, as each streamed piece of a reply brings, change nothing.
    if (m_styled && z == m_z && folder == m_folder)
        return;
    m_styled = true;
    m_z = z;
    m_folder = folder;
    m_font = ChatStyle::font(kListTextSize, z);
    const QFont code = FontSize::sized(FixedFont::system(), 0.9 * kListTextSize * z);
    m_look = Look{m_font.toString(), code.family(), code.pointSizeF(), ChatStyle::length(2, z)};
    m_rowSpacing = ChatStyle::pixels(5, z);
    const QFontMetricsF metrics(m_font);
    m_averageChar = std::max(metrics.averageCharWidth(), 1.0);
    m_lineHeight = std::max(metrics.height(), QFontMetricsF(code).height());
    computeIndents();
    m_heightFor.clear();
    m_width = width();
    m_measured = 0;
    m_laid.clear();
    restartMeasuring(0);
    update();
}

// --- Places ---------------------------------------------------------------

int MarkdownList::indent(int index) const {
    return size_t(index) < m_indents.size() ? m_indents[size_t(index)] : 0;
}

// Each item's indent: its depth's, its marker's column and the gap after it.
void MarkdownList::computeIndents() {
    const QFontMetricsF metrics(m_font);
    const double gap = ChatStyle::length(7, m_z);
    const double step = ChatStyle::length(18, m_z);
    // Markers of one kind and length are as wide: measured once each.
    QHash<QString, double> widths;
    m_indents.resize(size_t(count()));
    for (int i = 0; i < count(); ++i) {
        const MarkdownBlock::ListItem& item = m_items[i];
        const QString kind = item.checked ? QStringLiteral("[]") : item.marker.value_or(QString());
        auto found = widths.find(kind);
        if (found == widths.end())
            found = widths.insert(kind, listMarkerWidth(item, metrics, m_z));
        m_indents[size_t(i)] = int(std::round(item.depth * step + *found + gap));
    }
}

int MarkdownList::textWidth(int index, int width) const { return std::max(width - indent(index), 1); }

int MarkdownList::textLeft(int index) const { return indent(index); }

// An item's height before it is measured: its length in average
// characters, wrapped to the width.
int MarkdownList::estimate(int index, int width) const {
    const double perLine = std::max(1.0, std::floor(textWidth(index, width) / m_averageChar));
    const int lines = std::max(1, int(std::ceil(double(m_items[index].text.size()) / perLine)));
    return int(std::ceil(lines * m_lineHeight + (lines - 1) * m_look.lineSpacing));
}

int MarkdownList::itemAt(double y) const {
    if (m_items.isEmpty() || m_tops.size() != size_t(count()) + 1)
        return 0;
    // The last item whose top is at or above y.
    const auto after = std::upper_bound(m_tops.begin(), m_tops.begin() + count(), int(std::floor(y)));
    return std::clamp(int(after - m_tops.begin()) - 1, 0, count() - 1);
}

QRect MarkdownList::itemRect(int index) const {
    if (index < 0 || index >= count() || size_t(index) >= m_heights.size())
        return {};
    return QRect(0, itemTop(index), width(), m_heights[size_t(index)]);
}

QSize MarkdownList::sizeHint() const {
    const int width = m_width > 0 ? m_width : 400;
    return QSize(width, heightForWidth(width));
}

QSize MarkdownList::minimumSizeHint() const { return QSize(0, m_items.isEmpty() ? 0 : int(std::ceil(m_lineHeight))); }

int MarkdownList::heightForWidth(int width) const {
    if (m_items.isEmpty())
        return 0;
    if (width == m_width && !m_tops.empty())
        return m_tops.back();
    const auto known = m_heightFor.constFind(width);
    if (known != m_heightFor.cend())
        return *known;
    // At another width: a short list measured there and then; a long one
    // estimated, until it is given that width and measures itself.
    int total = (count() - 1) * m_rowSpacing;
    if (m_styled && count() <= kItemsMeasuredAtOnce && m_chars <= kItemCharsMeasuredAtOnce) {
        for (const int height : measure(jobs(0, count(), width), m_look))
            total += height;
    } else {
        for (int i = 0; i < count(); ++i)
            total += estimate(i, width);
    }
    if (m_heightFor.size() > 8)
        m_heightFor.clear();
    m_heightFor.insert(width, total);
    return total;
}

void MarkdownList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (width() != m_width && m_styled) {
        m_width = width();
        m_measured = 0;
        m_laid.clear();
        restartMeasuring(0);
    }
}

// --- Items ----------------------------------------------------------------

MarkdownList::Laid& MarkdownList::laid(int index) const {
    if (Laid* kept = m_laid.find(index))
        return *kept;
    auto item = std::make_unique<Laid>();
    bool waiting = false;
    item->text = ChatInline::attributed(m_items[index].text, kListTextSize * m_z, m_folder, this, m_links, &waiting);
    item->layout.setText(LaidText::lines(item->text.text));
    item->layout.setFont(m_font);
    item->layout.setFormats(item->text.formats);
    item->layout.setCacheEnabled(true);
    item->height = layOutItem(item->layout, textWidth(index, width()), m_look.lineSpacing);
    return m_laid.keep(index, std::move(item), waiting);
}

StyledText MarkdownList::itemText(int index) const { return laid(index).text; }

QString MarkdownList::plainText(int index) const {
    if (index < 0 || index >= count())
        return {};
    if (const Laid* kept = m_laid.find(index))
        return kept->text.text;
    return ChatInline::parse(m_items[index].text).text;
}

double MarkdownList::firstBaseline(int index) const {
    const Laid& item = laid(index);
    const double ascent = item.layout.lineCount() > 0 ? item.layout.lineAt(0).ascent() : QFontMetricsF(m_font).ascent();
    return itemTop(index) + ascent;
}

QRectF MarkdownList::characterRect(int index, int offset) const {
    return LaidText::characterRect(laid(index).layout, offset).translated(origin(index));
}

// --- Measuring ------------------------------------------------------------

std::vector<MarkdownList::Job> MarkdownList::jobs(int from, int to, int width) const {
    std::vector<Job> list;
    list.reserve(size_t(to - from));
    for (int i = from; i < to; ++i)
        list.push_back({m_items[i].text, textWidth(i, width)});
    return list;
}

std::vector<int> MarkdownList::measure(const std::vector<Job>& jobs, const Look& look) {
    QFont font;
    font.fromString(look.font);
    const QTextCharFormat code = LaidText::codeFormat(look.codeFamily, look.codeSize);
    std::vector<int> heights;
    heights.reserve(jobs.size());
    QTextLayout layout;
    layout.setFont(font);
    for (const Job& job : jobs) {
        const ChatInline::Markup markup = ChatInline::parse(job.text);
        layout.setText(LaidText::lines(markup.text));
        layout.setFormats(LaidText::measuringFormats(markup, code));
        heights.push_back(layOutItem(layout, job.width, look.lineSpacing));
    }
    return heights;
}

// Measures from `fromItem` on at the present width: the items above keep
// their heights, the others count as estimated until measured.
void MarkdownList::restartMeasuring(int fromItem) {
    m_measuring.restart();
    m_measured = std::min(m_measured, fromItem);
    m_heights.resize(size_t(count()));
    if (m_width > 0) {
        for (int i = m_measured; i < count(); ++i)
            m_heights[size_t(i)] = estimate(i, m_width);
        measureNow();
    }
    heightsChanged();
    measureLater();
}

// The next items up to a small number of items and characters, here.
void MarkdownList::measureNow() {
    const int from = m_measured;
    int to = from;
    qsizetype chars = 0;
    while (to < count() && to - from < kItemsMeasuredAtOnce && chars < kItemCharsMeasuredAtOnce)
        chars += m_items[to++].text.size();
    if (to > from)
        takeHeights(from, measure(jobs(from, to, m_width), m_look));
}

// The rest, a batch at a time on a worker; a newer list, width or look
// drops the answers still to come.
void MarkdownList::measureLater() {
    const int from = m_measured;
    if (m_measuring.isBusy() || m_width <= 0 || from >= count())
        return;
    int to = from;
    qsizetype chars = 0;
    while (to < count() && chars < kItemBatchChars)
        chars += m_items[to++].text.size();
    m_measuring.run(
        this, [work = jobs(from, to, m_width), look = m_look] { return measure(work, look); },
        [this, from](std::vector<int> heights) {
            takeHeights(from, heights);
            heightsChanged();
            measureLater();
        });
}

void MarkdownList::takeHeights(int from, const std::vector<int>& heights) {
    if (from != m_measured)
        return;
    for (size_t i = 0; i < heights.size() && from + int(i) < count(); ++i) {
        // An item in view was laid out already: its height is known.
        const Laid* kept = m_laid.find(from + int(i));
        m_heights[size_t(from) + i] = kept ? kept->height : heights[i];
    }
    m_measured = std::min(count(), from + int(heights.size()));
}

// The tops from the heights; the layout around follows a change of size.
void MarkdownList::heightsChanged() {
    m_tops.resize(size_t(count()) + 1);
    int y = 0;
    for (int i = 0; i < count(); ++i) {
        m_tops[size_t(i)] = y;
        y += (size_t(i) < m_heights.size() ? m_heights[size_t(i)] : 0) + (i + 1 < count() ? m_rowSpacing : 0);
    }
    m_tops[size_t(count())] = y;
    updateGeometry();
    update();
}

// --- Painting -------------------------------------------------------------

void MarkdownList::paintEvent(QPaintEvent* event) {
    if (!m_styled || m_items.isEmpty() || m_width != width())
        return;
    const QRect area = event->rect();
    if (m_laid.size() > kKeptLaidItems)
        m_laid.clear();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor primary = ChatStyle::primary(this);
    const QColor highlight = TextSelection::highlight(this);
    const int first = itemAt(area.top());
    const int last = itemAt(area.bottom());
    const double markerGap = ChatStyle::length(7, m_z);
    int painted = 0;
    bool resized = false;
    for (int i = first; i <= last; ++i) {
        Laid& item = laid(i);
        ++painted;
        // Laid out, the item's height is known: the rows below follow.
        if (item.height != m_heights[size_t(i)]) {
            m_heights[size_t(i)] = item.height;
            resized = true;
        }
        const int left = indent(i);
        const int top = itemTop(i);
        const double ascent = item.layout.lineCount() > 0 ? item.layout.lineAt(0).ascent() : QFontMetricsF(m_font).ascent();
        drawListMarker(painter, this, m_items[i], m_font, left - markerGap, top + ascent);
        const auto [from, to] = selectedIn({i, 0}, int(item.text.text.size()));
        painter.setPen(primary);
        item.layout.draw(&painter, QPointF(left, top), LaidText::selection(from, to, highlight));
    }
    m_lastPainted = painted;
    if (resized)
        relayoutAfterPaint();
}

// --- Selection and links --------------------------------------------------

int MarkdownList::hit(int index, const QPointF& point, QTextLine::CursorPosition mode) const {
    return LaidText::hit(laid(index).layout, point - origin(index), mode);
}

MarkdownList::Position MarkdownList::positionAt(const QPointF& point) const {
    if (m_items.isEmpty())
        return {};
    const int index = itemAt(point.y());
    return Position{index, hit(index, point, QTextLine::CursorBetweenCharacters)};
}

QUrl MarkdownList::linkAt(const QPointF& point) const {
    if (m_items.isEmpty())
        return {};
    const int index = itemAt(point.y());
    const Laid& item = laid(index);
    // Only over the text itself, not beside a line's end.
    if (!LaidText::isOverText(item.layout, point - origin(index)))
        return {};
    return LaidText::anchorAt(item.text, hit(index, point, QTextLine::CursorOnCharacter));
}

MarkdownList::Position MarkdownList::clamped(Position at) const {
    at.item = std::clamp(at.item, 0, count() - 1);
    at.offset = std::clamp(at.offset, 0, int(plainText(at.item).size()));
    return at;
}

MarkdownList::Position MarkdownList::textEnd() const { return Position{count() - 1, int(plainText(count() - 1).size())}; }

std::pair<MarkdownList::Position, MarkdownList::Position> MarkdownList::wordAt(const QPointF& point) const {
    const int index = itemAt(point.y());
    const auto [start, end] =
        TextSelection::wordAt(plainText(index), hit(index, point, QTextLine::CursorOnCharacter));
    return {Position{index, start}, Position{index, end}};
}

QString MarkdownList::selectedText() const {
    if (!hasSelection())
        return {};
    const Position start = selectionStart();
    const Position end = selectionEnd();
    QString text;
    for (int i = start.item; i <= end.item; ++i) {
        if (i > start.item)
            text += QLatin1Char('\n');
        const QString item = plainText(i);
        const int from = i == start.item ? start.offset : 0;
        const int to = i == end.item ? end.offset : int(item.size());
        text += QStringView(item).mid(from, std::max(to - from, 0));
    }
    return text;
}

} // namespace kestro
