/*
 * Lays out the two collections of the home: a wrapping grid of cards and a vertical list of
 * project rows. The grid derives its column count and width from the space it has, in the height
 * it reports as well as in the places it gives. The list keeps the full order in m_shown and the
 * part near the viewport in m_placed; a scroll, resize, move or new order leads back to placeRows,
 * which brings the second in line with the first. A new order may also animate: placeRows sets the
 * final places first, then moveRows takes the rows back and glides them there.
 */
#include "projects/views/HomeLists.h"

#include "kit/Spring.h"
#include "projects/views/HomeStyle.h"
#include "projects/views/OnlineCard.h"
#include "projects/views/ProjectRow.h"

#include <QPainter>
#include <QSet>
#include <QVariantAnimation>

#include <cmath>

#include <algorithm>

namespace kestro {

namespace {
constexpr int kHomeListInset = 4;
constexpr int kHomeDividerInset = 62;
} // namespace

OnlineGrid::OnlineGrid(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth, since a narrower grid wraps into more rows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// n columns take n * 230 + (n - 1) * 16 pixels, so adding one spacing to the width lets a plain
// division count them: 1000 gives 1016 / 246 = 4. A width too small for one column still gives 1,
// which keeps the divisions by it valid.
int OnlineGrid::columnCount(int width) { return std::max(1, (width + kSpacing) / (kMinColumn + kSpacing)); }

int OnlineGrid::columnWidth(int width) {
    const int n = columnCount(width);
    // At 1000 wide, four columns share 1000 - 48 and get 238 each; at 700, two would get 342 and
    // are held to 320, leaving the rest empty at the trailing edge.
    return std::clamp((width - kSpacing * (n - 1)) / n, 1, kMaxColumn);
}

void OnlineGrid::setCards(const QList<OnlineCard*>& cards) {
    m_cards = cards;
    for (OnlineCard* card : cards) {
        card->setParent(this);
        // setParent hides a widget, so it has to be shown again.
        card->show();
    }
    updateGeometry();
    layOut();
}

int OnlineGrid::heightForWidth(int width) const {
    if (m_cards.isEmpty())
        return 0;
    const int n = columnCount(width);
    // Division rounded up: 5 cards in 4 columns make (5 + 3) / 4 = 2 rows. The height below counts
    // on the cards being equally tall, as it measures the first one alone.
    const int rows = int((m_cards.size() + n - 1) / n);
    return rows * m_cards.first()->sizeHint().height() + (rows - 1) * kSpacing;
}

QSize OnlineGrid::sizeHint() const { return {kMaxColumn, heightForWidth(kMaxColumn * 3)}; }

void OnlineGrid::resizeEvent(QResizeEvent*) { layOut(); }

void OnlineGrid::layOut() {
    const int n = columnCount(width());
    const int w = columnWidth(width());
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        OnlineCard* card = m_cards[i];
        const int h = card->sizeHint().height();
        card->setGeometry(int(i % n) * (w + kSpacing), int(i / n) * (h + kSpacing), w, h);
    }
}

ProjectList::ProjectList(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProjectList::setViewport(QWidget* viewport) {
    // The rows are measured against this widget, and its resize changes how many are near.
    m_viewport = viewport;
    viewport->installEventFilter(this);
    // What stands between the list and the viewport moves it on screen when
    // a section above it comes or goes, with no scroll.
    for (QWidget* w = parentWidget(); w && w != viewport; w = w->parentWidget())
        w->installEventFilter(this);
    placeRows();
}

bool ProjectList::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_viewport && event->type() == QEvent::Resize)
        || (watched != m_viewport && event->type() == QEvent::Move))
        placeRows();
    return QWidget::eventFilter(watched, event);
}

void ProjectList::setRows(const QList<ProjectRow*>& shown, bool animated) {
    // Where the rows on screen stood, for those that stay.
    QHash<ProjectRow*, int> from;
    if (animated) {
        // Taken before the order and places change below. A list that is not on screen has an
        // empty region, so nothing is recorded and nothing animates.
        const QRect seen = visibleRegion().boundingRect();
        for (ProjectRow* row : std::as_const(m_placed))
            if (row->geometry().intersects(seen))
                from.insert(row, row->y());
    }
    m_shown = shown;
    setFixedHeight(sizeHint().height());
    // Must come before placeRows, which leaves geometry alone while a move runs; otherwise the
    // rows would stay where the old animation left them.
    if (m_move)
        m_move->stop();
    placeRows();
    if (!from.isEmpty())
        moveRows(from);
    update();
}

QSize ProjectList::sizeHint() const {
    return {480, m_shown.isEmpty() ? 0 : int(m_shown.size()) * ProjectRow::kHeight + 2 * kHomeListInset};
}

void ProjectList::resizeEvent(QResizeEvent*) { placeRows(); }

void ProjectList::moveEvent(QMoveEvent*) { placeRows(); }

void ProjectList::placeRows() {
    // Only the rows near the viewport (a screenful above and below) are
    // placed and shown; the others stay hidden until a scroll brings them
    // near, so a keystroke that reorders a long list touches few widgets.
    qsizetype first = 0;
    qsizetype last = m_shown.size() - 1;
    // Without a viewport, or while the list stands outside it, the whole list is placed.
    if (m_viewport && m_viewport->isAncestorOf(this)) {
        // The viewport's top edge in the list's coordinates: 0 when the list starts there,
        // positive once it is scrolled up past it.
        const int top = mapFrom(m_viewport, QPoint(0, 0)).y();
        // At least one row high, so a viewport with no height yet still gets rows.
        const int screen = std::max(m_viewport->height(), ProjectRow::kHeight);
        first = std::max<qsizetype>(0, (top - screen - kHomeListInset) / ProjectRow::kHeight);
        last = std::min<qsizetype>(last, (top + 2 * screen - kHomeListInset) / ProjectRow::kHeight);
    }
    QList<ProjectRow*> placed;
    // The range is empty when the list is empty or lies more than a screenful away.
    if (first <= last)
        placed = m_shown.mid(first, last - first + 1);
    const QSet<ProjectRow*> keep(placed.begin(), placed.end());
    for (ProjectRow* row : std::as_const(m_placed))
        if (!keep.contains(row))
            row->hide();
    const int w = width() - 2 * kHomeListInset;
    for (qsizetype i = 0; i < placed.size(); ++i) {
        ProjectRow* row = placed[i];
        const QRect place(kHomeListInset, kHomeListInset + int(first + i) * ProjectRow::kHeight, w, ProjectRow::kHeight);
        // A running move owns the rows' positions; placing them here would snap them to their ends
        // midway.
        if (row->geometry() != place && !isMoving())
            row->setGeometry(place);
        // isHidden tells whether the row itself was hidden; isVisible would also be false whenever
        // a parent is.
        if (row->isHidden())
            row->show();
    }
    // Keyboard order follows the list.
    if (placed != m_placed)
        for (qsizetype i = 1; i < placed.size(); ++i)
            setTabOrder(placed[i - 1], placed[i]);
    m_placed = placed;
}

// Both lists hold plain pointers, so this has to run before the row is deleted, or the next
// placeRows would touch freed memory. The list's height is not changed until the next setRows.
void ProjectList::forget(ProjectRow* row) {
    m_shown.removeAll(row);
    m_placed.removeAll(row);
}

bool ProjectList::isMoving() const { return m_move && m_move->state() == QAbstractAnimation::Running; }

void ProjectList::moveRows(const QHash<ProjectRow*, int>& from) {
    // Each row glides from where it stood to where placeRows put it. A row
    // deleted meanwhile (its project went) is passed over.
    struct Path {
        QPointer<ProjectRow> row;
        int from;
        int to;
    };
    QList<Path> paths;
    // A row that dropped out of the placed range was hidden without being moved, so its y is
    // unchanged and it makes no path.
    for (auto it = from.cbegin(); it != from.cend(); ++it)
        if (it.key()->y() != it.value())
            paths.append({it.key(), it.value(), it.key()->y()});
    if (paths.isEmpty())
        return;
    auto* move = new QVariantAnimation(this);
    Spring::apply(*move, 0.25);
    move->setStartValue(0.0);
    move->setEndValue(1.0);
    // Holds its own copy of the paths, as it outlives this call. A row going from 4 to 124 stands
    // at 64 when t is 0.5.
    const auto place = [paths](double t) {
        for (const Path& path : paths)
            if (path.row)
                path.row->move(path.row->x(), int(std::lround(path.from + (path.to - path.from) * t)));
    };
    // The rows already stand at their ends; this takes them back before anything is painted, so
    // they don't flash there.
    place(0);
    connect(move, &QVariantAnimation::valueChanged, this, [place](const QVariant& t) { place(t.toDouble()); });
    // Stopped early (a new order or search), the rows stand where placeRows put
    // them already; only a run to the end needs the last step.
    connect(move, &QVariantAnimation::finished, this, [place] { place(1); });
    m_move = move;
    // The animation deletes itself when it stops, and m_move, a QPointer, then turns null by
    // itself.
    move->start(QAbstractAnimation::DeleteWhenStopped);
}

void ProjectList::paintEvent(QPaintEvent* event) {
    if (m_shown.isEmpty())
        return;
    QPainter p(this);
    HomeStyle::panel(p, rect(), 14, HomeStyle::white(0.025), HomeStyle::white(0.06));
    QColor divider = HomeStyle::white(0.16 * 0.5);
    // Only the dividers in the repainted strip are drawn. Starting at 1 or later leaves the first
    // row without one.
    const int first = std::max(1, (event->rect().top() - kHomeListInset) / ProjectRow::kHeight);
    const int last = std::min(int(m_shown.size()) - 1, (event->rect().bottom() - kHomeListInset) / ProjectRow::kHeight + 1);
    for (int i = first; i <= last; ++i) {
        const double y = kHomeListInset + i * ProjectRow::kHeight;
        // The line starts 66 pixels in and ends 4 before the right edge, level with the rows' own
        // end.
        p.fillRect(QRectF(kHomeListInset + kHomeDividerInset, y - 0.5, width() - 2 * kHomeListInset - kHomeDividerInset, 1), divider);
    }
}

} // namespace kestro
