#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace kestro {

class OnlineCard;
class ProjectRow;

// The home's grid of online cards: as many columns of 230 to 320 pixels as
// fit, 16 apart, rows 16 apart, aligned to the leading edge.
class OnlineGrid : public QWidget {
    Q_OBJECT
public:
    explicit OnlineGrid(QWidget* parent = nullptr);

    static constexpr int kMinColumn = 230;
    static constexpr int kMaxColumn = 320;
    static constexpr int kSpacing = 16;

    // The cards, in order; they are the grid's children.
    void setCards(const QList<OnlineCard*>& cards);
    const QList<OnlineCard*>& cards() const { return m_cards; }
    // How many columns fit in `width`, and how wide each is.
    static int columnCount(int width);
    static int columnWidth(int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOut();

    QList<OnlineCard*> m_cards;
};

// The home's list of project rows on a faint rounded panel, with a divider
// before every row but the first. It keeps a row for every project and
// shows those it is given, in that order; the others are hidden.
class ProjectList : public QWidget {
    Q_OBJECT
public:
    explicit ProjectList(QWidget* parent = nullptr);

    // With `animated`, rows that stay move to their new places along a
    // spring of 0.25 s (a new sort order); otherwise they jump.
    void setRows(const QList<ProjectRow*>& shown, bool animated = false);
    const QList<ProjectRow*>& rows() const { return m_shown; }
    bool isMoving() const;
    // The scroll area's viewport the list stands in: only rows near it are
    // shown. The list must stand in it already.
    void setViewport(QWidget* viewport);
    // Shows the rows near the viewport again, after a scroll.
    void placeRows();
    // The rows shown now, in order.
    const QList<ProjectRow*>& placedRows() const { return m_placed; }
    // Lets go of a row about to be deleted (its project went): it is
    // neither shown nor placed any more.
    void forget(ProjectRow* row);

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void moveRows(const QHash<ProjectRow*, int>& from);

    QList<ProjectRow*> m_shown;
    QList<ProjectRow*> m_placed;
    QPointer<QWidget> m_viewport;
    QPointer<QVariantAnimation> m_move;
};

} // namespace kestro
