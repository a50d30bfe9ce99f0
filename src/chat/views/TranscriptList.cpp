#include "chat/views/TranscriptList.h"

#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "kit/SlimScrollBar.h"
#include "kit/Spring.h"
#include "platform/Appearance.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

namespace kestro {

namespace {

constexpr double kRowSpacing = 18;
constexpr double kColumnWidth = 780;
constexpr double kSidePadding = 20;
constexpr double kTopPadding = 16;
constexpr double kBottomPadding = 20;
constexpr double kFirstEstimate = 80;
constexpr double kGlideResponse = 0.32;
// Building rows can change heights, which can bring more rows into view:
// a few rounds settle it.
constexpr int kLayoutRounds = 6;
// How long one layout may spend building rows out of view before it leaves
// the rest to the layouts that follow.
constexpr qint64 kBuildBudgetNs = 8'000'000;
// While the slider is held, what the layouts of one frame may take in all,
// building, measuring, showing and retiring rows. Painting the rows built
// and deleting those that left take about twice as long again, and the
// row begun last may overrun by a few milliseconds (a long reply).
constexpr qint64 kDragBudgetNs = 3'000'000;

// The list's scroll bar, painted again only when it would look different:
// while a long conversation grows at the bottom its range changes with
// every line, but its handle seldom moves by a pixel. Its range and value
// are set one after the other: it looks once both are.
class TranscriptScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange change) override {
        if (change == SliderOrientationChange || isSliderDown()) {
            QScrollBar::sliderChange(change);
            return;
        }
        if (std::exchange(m_checkPending, true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_checkPending = false;
                if (m_drawn != look())
                    update();
            },
            Qt::QueuedConnection);
    }
    void paintEvent(QPaintEvent* event) override {
        m_drawn = look();
        QScrollBar::paintEvent(event);
    }

private:
    // The handle's place and whether either end is reached.
    struct Look {
        QRect handle;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum()};
    }
    Look m_drawn;
    bool m_checkPending = false;
};

} // namespace

TranscriptList::TranscriptList(Delegate delegate, QWidget* parent, const Timers& timers)
    : QAbstractScrollArea(parent), m_delegate(std::move(delegate)),
      m_settle(timers ? timers() : OneShotTimer::create()) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBar(new TranscriptScrollBar(Qt::Vertical, this));
    SlimScrollBar::apply(verticalScrollBar());
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Conversation"));
    viewport()->setAutoFillBackground(false);
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::sliderPressed, this, [this] {
        m_sliderHeld = true;
        m_frameLayoutNs = 0;
        userScrolled();
    });
    connect(bar, &QScrollBar::sliderReleased, this, [this] {
        m_sliderHeld = false;
        startSettling();
        // The rows around the view, which a held slider leaves out.
        scheduleLayout();
    });
    // A click on the bar's track or arrows.
    connect(bar, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove && !m_settingScroll)
            userScrolled();
    });
    ChatContext::follow(this, [this] { scheduleLayout(); });
}

TranscriptList::~TranscriptList() = default;

// ---- Rows.

void TranscriptList::reindex() const {
    if (m_indexed)
        return;
    m_index.clear();
    m_index.reserve(qsizetype(m_rows.size()));
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_index.insert(m_rows[i].key, int(i));
    m_indexed = true;
}

int TranscriptList::indexOf(const QString& key) const {
    reindex();
    return m_index.value(key, -1);
}

QWidget* TranscriptList::rowWidget(const QString& key) const { return m_live.value(key); }

void TranscriptList::setRows(const QList<Row>& rows) {
    for (Item& item : m_rows)
        retire(item);
    m_rows.clear();
    m_rows.reserve(size_t(rows.size()));
    for (const Row& row : rows)
        m_rows.push_back(Item{row.key, row.revision});
    m_indexed = false;
    m_anchorKey.clear();
    m_measuredSum = m_measuredCount = 0;
    scheduleLayout();
}

void TranscriptList::insertRows(int at, const QList<Row>& rows) {
    at = std::clamp(at, 0, rowCount());
    std::vector<Item> made;
    made.reserve(size_t(rows.size()));
    for (const Row& row : rows)
        made.push_back(Item{row.key, row.revision});
    m_rows.insert(m_rows.begin() + at, made.begin(), made.end());
    m_indexed = false;
    scheduleLayout();
}

void TranscriptList::removeRows(int at, int count) {
    at = std::clamp(at, 0, rowCount());
    count = std::clamp(count, 0, rowCount() - at);
    if (count == 0)
        return;
    bool anchorGone = false;
    for (int i = at; i < at + count; ++i) {
        anchorGone = anchorGone || m_rows[size_t(i)].key == m_anchorKey;
        retire(m_rows[size_t(i)]);
    }
    m_rows.erase(m_rows.begin() + at, m_rows.begin() + at + count);
    m_indexed = false;
    // The row below a removed first row in view takes its place.
    if (anchorGone) {
        m_anchorKey = at < rowCount() ? m_rows[size_t(at)].key : QString();
        m_anchorDelta = 0;
    }
    scheduleLayout();
}

void TranscriptList::replaceRows(const QList<Row>& rows) {
    reindex();
    // Where each new row was, if it was.
    std::vector<int> from(size_t(rows.size()), -1);
    std::vector<bool> kept(m_rows.size(), false);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const int at = m_index.value(rows[i].key, -1);
        if (at >= 0 && !kept[size_t(at)]) {
            kept[size_t(at)] = true;
            from[size_t(i)] = at;
        }
    }
    // The first row in view, or the nearest row below it that stays.
    if (const int anchor = m_anchorKey.isEmpty() ? -1 : m_index.value(m_anchorKey, -1); anchor >= 0) {
        m_anchorKey.clear();
        for (size_t i = size_t(anchor); i < kept.size(); ++i) {
            if (kept[i]) {
                m_anchorKey = m_rows[i].key;
                break;
            }
        }
    }
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (!kept[i])
            retire(m_rows[i]);
    std::vector<Item> next;
    next.reserve(size_t(rows.size()));
    m_measuredSum = m_measuredCount = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (from[size_t(i)] < 0) {
            next.push_back(Item{rows[i].key, rows[i].revision});
            continue;
        }
        Item item = std::move(m_rows[size_t(from[size_t(i)])]);
        // Shown again from the owner's content, so measured again once built.
        item.revision = std::max(item.revision, rows[i].revision) + 1;
        if (item.height >= 0) {
            m_measuredSum += item.height;
            ++m_measuredCount;
        }
        next.push_back(std::move(item));
    }
    m_rows = std::move(next);
    m_indexed = false;
    if (m_delegate.refresh)
        for (const Item& item : m_rows)
            if (item.widget)
                m_delegate.refresh(item.key, item.widget);
    scheduleLayout();
}

void TranscriptList::touch(const QString& key) {
    const int at = indexOf(key);
    if (at < 0)
        return;
    Item& item = m_rows[size_t(at)];
    ++item.revision;
    if (item.widget && m_delegate.refresh)
        m_delegate.refresh(item.key, item.widget);
    scheduleLayout();
}

void TranscriptList::retire(Item& item) {
    if (!item.widget)
        return;
    QWidget* widget = std::exchange(item.widget, nullptr);
    m_live.remove(item.key);
    if (m_delegate.retire)
        m_delegate.retire(item.key, widget);
    // Later: the row may be handling the event that brought this about.
    // Deleting a widget marks its place for repainting, even when hidden:
    // moved out of the viewport first, it asks for no second paint of
    // a frame that is already drawn.
    widget->hide();
    widget->move(-2 * widget->width() - 1, 0);
    widget->deleteLater();
}

// ---- Layout.

int TranscriptList::heightOf(const Item& item) const {
    if (item.height >= 0)
        return item.height;
    if (m_measuredCount > 0)
        return int(m_measuredSum / m_measuredCount);
    return ChatStyle::pixels(kFirstEstimate, ChatContext::scaleOf(this));
}

int TranscriptList::measure(Item& item, int width, double z) {
    QWidget* widget = item.widget;
    const int height = std::max(0, widget->hasHeightForWidth() ? widget->heightForWidth(width)
                                                               : widget->sizeHint().height());
    if (item.height < 0)
        ++m_measuredCount;
    else
        m_measuredSum -= item.height;
    m_measuredSum += height;
    item.height = height;
    item.measuredWidth = width;
    item.measuredScale = z;
    item.measuredRevision = item.revision;
    ++m_layouts;
    return height;
}

void TranscriptList::computeTops(int spacing, int top) {
    m_tops.resize(m_rows.size());
    int y = top;
    const int estimate = m_measuredCount > 0 ? int(m_measuredSum / m_measuredCount)
                                             : ChatStyle::pixels(kFirstEstimate, ChatContext::scaleOf(this));
    for (size_t i = 0; i < m_rows.size(); ++i) {
        m_tops[i] = y;
        y += (m_rows[i].height >= 0 ? m_rows[i].height : estimate) + spacing;
    }
    if (!m_rows.empty())
        y -= spacing;
    m_contentHeight = y + ChatStyle::pixels(kBottomPadding, ChatContext::scaleOf(this));
}

int TranscriptList::contentHeight() const { return m_contentHeight; }

QRect TranscriptList::rowRect(const QString& key) const {
    const int at = indexOf(key);
    if (at < 0 || size_t(at) >= m_tops.size())
        return {};
    return QRect(m_columnX, m_tops[size_t(at)], m_columnWidth, heightOf(m_rows[size_t(at)]));
}

int TranscriptList::maximumScroll() const { return std::max(0, m_contentHeight - viewport()->height()); }

void TranscriptList::scheduleLayout() {
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    QMetaObject::invokeMethod(this, [this] { if (m_layoutPending) relayout(); }, Qt::QueuedConnection);
}

void TranscriptList::flushLayout() {
    if (m_layoutPending)
        relayout();
}

void TranscriptList::relayout(bool followBottom) {
    if (m_inLayout)
        return;
    m_inLayout = true;
    m_layoutPending = false;
    const double z = ChatContext::scaleOf(this);
    const int width = viewport()->width();
    const int visible = viewport()->height();
    // Nothing is built before the list has a size.
    if (width <= 0 || visible <= 0) {
        m_inLayout = false;
        return;
    }
    const int side = ChatStyle::pixels(kSidePadding, z);
    m_columnWidth = std::max(0, std::min(ChatStyle::pixels(kColumnWidth, z), width - 2 * side));
    m_columnX = std::max(0, (width - m_columnWidth) / 2);
    const int spacing = ChatStyle::pixels(kRowSpacing, z);
    const int top = ChatStyle::pixels(kTopPadding, z);
    const bool pinned = followBottom && m_atBottom;
    // Rows around the view are built a frame's worth per layout, the rest
    // in the layouts that follow. A held slider can take the view anywhere
    // at each move: only the rows in view are built then, and those too a
    // frame's worth at a time.
    const bool dragging = m_sliderHeld;
    const int margin = dragging ? 0 : visible;
    // While dragging, the layouts until the next paint (the scroll's own,
    // and those that rows asked for) share one frame's budget, which counts
    // the whole layout: once it is spent, or rows were left for lack of it,
    // they build nothing more.
    const qint64 budget = dragging ? kDragBudgetNs - m_frameLayoutNs : kBuildBudgetNs;
    const bool builtThisFrame = dragging && m_frameLayoutNs > 0;
    const bool framesWorthBuilt = dragging && (m_buildAfterPaint || budget <= 0);
    QElapsedTimer clock;
    clock.start();
    int built = 0;
    bool deferred = false;
    int scroll = verticalScrollBar()->value();
    size_t first = 0;
    size_t end = 0;
    for (int round = 0; round < kLayoutRounds; ++round) {
        computeTops(spacing, top);
        const int anchor = m_anchorKey.isEmpty() ? -1 : indexOf(m_anchorKey);
        if (pinned)
            scroll = maximumScroll();
        else if (anchor >= 0)
            scroll = m_tops[size_t(anchor)] + m_anchorDelta;
        scroll = std::clamp(scroll, 0, maximumScroll());
        // The rows in view and, unless the slider is held, a screen around.
        const int from = scroll - margin;
        const int to = scroll + visible + margin;
        first = size_t(std::upper_bound(m_tops.begin(), m_tops.end(), from) - m_tops.begin());
        first = first > 0 ? first - 1 : 0;
        bool moved = false;
        for (end = first; end < m_rows.size() && m_tops[end] <= to; ++end) {
            Item& item = m_rows[end];
            const int before = heightOf(item);
            if (!item.widget) {
                const bool inView = m_tops[end] < scroll + visible && m_tops[end] + heightOf(item) > scroll;
                if (framesWorthBuilt ||
                    ((dragging || !inView) && (built > 0 || builtThisFrame) && clock.nsecsElapsed() >= budget)) {
                    deferred = true;
                    continue;
                }
                ++built;
                item.widget = m_delegate.build(item.key, viewport());
                m_live.insert(item.key, item.widget);
                item.measuredWidth = -1;
            }
            if (item.measuredWidth != m_columnWidth || item.measuredScale != z ||
                item.measuredRevision != item.revision)
                measure(item, m_columnWidth, z);
            moved = moved || item.height != before;
        }
        if (!moved)
            break;
    }
    // Rows out of reach go; what was opened in them the delegate keeps.
    // A built row stays until it is a quarter screen beyond where rows are
    // built: one at the edge is not destroyed and built again (its web
    // pages loaded again) as the view goes back and forth or heights
    // settle, while the rows alive stay at about three screens' worth.
    const int keep = dragging ? 0 : visible + visible / 4;
    size_t keptFirst = first;
    size_t keptEnd = end;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (!m_rows[i].widget || (i >= first && i < end))
            continue;
        if (m_tops[i] + heightOf(m_rows[i]) < scroll - keep || m_tops[i] > scroll + visible + keep) {
            retire(m_rows[i]);
            continue;
        }
        keptFirst = std::min(keptFirst, i);
        keptEnd = std::max(keptEnd, i + 1);
    }

    QScrollBar* bar = verticalScrollBar();
    m_settingScroll = true;
    bar->setRange(0, maximumScroll());
    bar->setPageStep(visible);
    bar->setSingleStep(ChatStyle::pixels(20, z));
    bar->setValue(scroll);
    m_settingScroll = false;
    for (size_t i = keptFirst; i < keptEnd; ++i) {
        Item& item = m_rows[i];
        if (!item.widget)
            continue;
        item.widget->setGeometry(m_columnX, m_tops[i] - scroll, m_columnWidth, item.height);
        if (item.widget->isHidden())
            item.widget->show();
    }
    m_inLayout = false;
    if (dragging)
        m_frameLayoutNs += clock.nsecsElapsed();
    rememberAnchor();
    noteAtBottom();
    // While the slider is held, the rows still missing in view wait until
    // those built now are painted: a layout asked for at once would run
    // before that paint, in the same turn of the event loop, and double the
    // frame.
    if (deferred && dragging)
        m_buildAfterPaint = true;
    else if (deferred)
        scheduleLayout();
}

// The first row in view, and where its top lies against the viewport's.
void TranscriptList::rememberAnchor() {
    const int scroll = verticalScrollBar()->value();
    if (m_tops.size() != m_rows.size() || m_rows.empty()) {
        m_anchorKey.clear();
        return;
    }
    size_t at = size_t(std::upper_bound(m_tops.begin(), m_tops.end(), scroll) - m_tops.begin());
    at = at > 0 ? at - 1 : 0;
    if (at + 1 < m_rows.size() && m_tops[at] + heightOf(m_rows[at]) <= scroll)
        ++at;
    m_anchorKey = m_rows[at].key;
    m_anchorDelta = scroll - m_tops[at];
}

void TranscriptList::noteAtBottom() {
    const bool now = m_contentHeight - kBottomSlack <= verticalScrollBar()->value() + viewport()->height();
    if (now == m_atBottom)
        return;
    m_atBottom = now;
    Q_EMIT atBottomChanged(!now, now);
}

void TranscriptList::scrollContentsBy(int, int) {
    if (m_inLayout)
        return;
    rememberAnchor();
    noteAtBottom();
    relayout(false);
}

void TranscriptList::scrollToBottom(bool animated) {
    if (m_glide)
        m_glide->stop();
    if (!animated || Appearance::shared().reduceMotion()) {
        // Pinned, so that rows built on the way down settle at the bottom.
        const bool was = std::exchange(m_atBottom, true);
        relayout(true);
        if (!was && m_atBottom)
            Q_EMIT atBottomChanged(false, true);
        return;
    }
    flushLayout();
    auto* glide = new QVariantAnimation(this);
    m_glide = glide;
    Spring::apply(*glide, kGlideResponse);
    glide->setStartValue(0.0);
    glide->setEndValue(1.0);
    const int start = verticalScrollBar()->value();
    // Toward the bottom as it is at each step: content may grow meanwhile.
    connect(glide, &QVariantAnimation::valueChanged, this, [this, start](const QVariant& progress) {
        verticalScrollBar()->setValue(start + qRound((maximumScroll() - start) * progress.toDouble()));
    });
    connect(glide, &QAbstractAnimation::finished, this, [this] { scrollToBottom(false); });
    glide->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- Who scrolls.

void TranscriptList::userScrolled() {
    if (m_glide)
        m_glide->stop();
    setUserScrolling(true);
    startSettling();
}

void TranscriptList::startSettling() {
    m_settle->start(std::chrono::milliseconds(kScrollSettleMs), [this] {
        if (!m_sliderHeld)
            setUserScrolling(false);
    });
}

void TranscriptList::setUserScrolling(bool scrolling) {
    if (scrolling == m_userScrolling)
        return;
    m_userScrolling = scrolling;
    Q_EMIT userScrollingChanged(scrolling);
}

bool TranscriptList::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Wheel:
        userScrolled();
        break;
    case QEvent::Resize:
        scheduleLayout();
        break;
    case QEvent::Paint:
        m_frameLayoutNs = 0;
        if (std::exchange(m_buildAfterPaint, false))
            scheduleLayout();
        break;
    case QEvent::LayoutRequest:
        // A row changed its size (an image arrived, a card opened): measure
        // the built rows again.
        for (Item& item : m_rows)
            if (item.widget)
                item.measuredWidth = -1;
        scheduleLayout();
        return true;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TranscriptList::keyPressEvent(QKeyEvent* event) {
    QScrollBar* bar = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_PageUp:
        userScrolled();
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        return;
    case Qt::Key_PageDown:
        userScrolled();
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        return;
    case Qt::Key_Home:
        userScrolled();
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        return;
    case Qt::Key_End:
        userScrolled();
        scrollToBottom(false);
        return;
    case Qt::Key_Up:
        userScrolled();
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return;
    case Qt::Key_Down:
        userScrolled();
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TranscriptList::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        scheduleLayout();
}

} // namespace kestro
