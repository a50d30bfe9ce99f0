#pragma once

#include <QList>
#include <QWidget>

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

    void setRows(const QList<ProjectRow*>& shown);
    const QList<ProjectRow*>& rows() const { return m_shown; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOut();

    QList<ProjectRow*> m_shown;
};

} // namespace kestro
