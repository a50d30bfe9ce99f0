#pragma once

#include "platform/OneShotTimer.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QVariantAnimation;

namespace kestro {

// A scrolling column of rows that builds widgets only for the rows within
// the viewport and about a screen around it, and keeps them until they are
// a quarter screen farther: the rest of a long conversation exists only as
// keys and cached heights. Rows are known by
// key (a message's id, "banner" …) and carry a revision that the owner
// raises whenever the row's content changes. A row's height is cached per
// width, scale and revision; a row never built counts with an estimate
// (the mean of the rows measured so far) that its first build corrects.
//
// The column is at most 780 × z wide, centred, padded 20 × z at the sides,
// 16 × z on top and 20 × z below, its rows 18 × z apart. While the view is at
// the bottom, growth keeps the bottom in view; otherwise the first row in
// view stays where it is when rows above it change height, arrive or go.
//
// Rows out of view are built a frame's worth per layout, the rest in the
// layouts that follow. While the scroll bar's slider is held, only the
// rows in view are built, a frame's worth per painted frame, and the rows
// around them follow its release.
//
// It reports whether it is at the bottom (within 48 pixels) when that
// changes, and whether the user is scrolling it (a held scroll bar, a wheel
// or touchpad, the scroll keys, until 150 ms after the last such event);
// scrolls made by the program never count.
class TranscriptList : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Row {
        QString key;
        quint64 revision = 0;
    };
    // `build` makes the widget of a row coming into view (as a child of
    // `parent`); `refresh` shows a live row's new revision in place;
    // `retire`, when given, hears of a widget about to be destroyed (to keep
    // what the user opened in it).
    struct Delegate {
        std::function<QWidget*(const QString& key, QWidget* parent)> build;
        std::function<void(const QString& key, QWidget* row)> refresh;
        std::function<void(const QString& key, QWidget* row)> retire;
    };

    // Makes the timer that ends a scroll's settle time (tests pass a
    // manual clock's).
    using Timers = std::function<std::unique_ptr<OneShotTimer>()>;

    explicit TranscriptList(Delegate delegate, QWidget* parent = nullptr, const Timers& timers = {});
    ~TranscriptList() override;

    // The rows, all at once (a reset), or changed in place.
    void setRows(const QList<Row>& rows);
    void insertRows(int at, const QList<Row>& rows);
    void removeRows(int at, int count);
    // The rows anew, keeping what is known of every key that stays: its
    // cached height, its widget (refreshed, as its content may have
    // changed) and, when it is the first row in view, its place.
    void replaceRows(const QList<Row>& rows);
    // Raises a row's revision: a live row is refreshed and measured again.
    void touch(const QString& key);
    int rowCount() const { return int(m_rows.size()); }
    int indexOf(const QString& key) const;
    QString keyAt(int index) const { return m_rows.at(size_t(index)).key; }

    // The widget of a row while it is built; none otherwise.
    QWidget* rowWidget(const QString& key) const;
    // How many row widgets exist now.
    int liveRowCount() const { return int(m_live.size()); }
    // Where a row lies in the content (top, and height as known or guessed).
    QRect rowRect(const QString& key) const;
    int contentHeight() const;

    bool isAtBottom() const { return m_atBottom; }
    bool isUserScrolling() const { return m_userScrolling; }
    // Scrolls to the bottom edge, animated along the chat's spring unless
    // asked not to or under Reduce Motion.
    void scrollToBottom(bool animated = false);
    // Lays out now what changed since the last layout (a layout is otherwise
    // made once control returns to the event loop).
    void flushLayout();
    // The number of row layouts so far (builds plus measures), for benchmarks.
    qint64 layoutCount() const { return m_layouts; }

    // The at-bottom threshold, in pixels whatever the scale.
    static constexpr int kBottomSlack = 48;
    // How long after the last wheel or key event a scroll counts as the user's.
    static constexpr int kScrollSettleMs = 150;

Q_SIGNALS:
    void atBottomChanged(bool was, bool now);
    void userScrollingChanged(bool scrolling);

protected:
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Item {
        QString key;
        quint64 revision = 0;
        // The cached height and what it was measured for.
        int height = -1;
        int measuredWidth = -1;
        double measuredScale = 0;
        quint64 measuredRevision = 0;
        QWidget* widget = nullptr;
    };

    // Lays the rows out; `followBottom` keeps the bottom in view if it was
    // (not for a scroll, which goes where it was sent).
    void relayout(bool followBottom = true);
    void scheduleLayout();
    void reindex() const;
    int heightOf(const Item& item) const;
    int measure(Item& item, int width, double z);
    void retire(Item& item);
    void computeTops(int spacing, int top);
    void noteAtBottom();
    void userScrolled();
    void setUserScrolling(bool scrolling);
    // Starts the settle time anew: once it runs out, the user's scroll is
    // over unless the slider is still held.
    void startSettling();
    void rememberAnchor();
    int maximumScroll() const;
    void setScroll(int value);

    Delegate m_delegate;
    std::vector<Item> m_rows;
    mutable QHash<QString, int> m_index;
    mutable bool m_indexed = false;
    // The built rows, by key.
    QHash<QString, QWidget*> m_live;
    std::vector<int> m_tops;
    int m_contentHeight = 0;
    int m_columnX = 0;
    int m_columnWidth = 0;
    // Measured heights, for the estimate of rows never built.
    qint64 m_measuredSum = 0;
    qint64 m_measuredCount = 0;
    // The first row in view and how far its top lies above the viewport's.
    QString m_anchorKey;
    int m_anchorDelta = 0;
    bool m_atBottom = true;
    bool m_userScrolling = false;
    bool m_sliderHeld = false;
    bool m_inLayout = false;
    bool m_layoutPending = false;
    // Rows in view were left for the layout after the next paint.
    bool m_buildAfterPaint = false;
    // Time the layouts made while dragging took since the last paint.
    qint64 m_frameLayoutNs = 0;
    bool m_settingScroll = false;
    std::unique_ptr<OneShotTimer> m_settle;
    QPointer<QVariantAnimation> m_glide;
    qint64 m_layouts = 0;
};

} // namespace kestro
