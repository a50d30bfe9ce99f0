#pragma once

#include "chat/views/StyledText.h"
#include "chat/views/TextSelection.h"

#include <QAccessible>
#include <QFont>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QTextLayout>
#include <QUrl>
#include <QWidget>

#include <compare>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kestro {

class ChatFileLinks;

// The cells of a pipe table, drawn by one widget however many there are:
// row 0 is the header (semibold), the others the body. Every row is one
// line high, so where a row lies is known without laying anything out;
// only the cells in view are styled, laid out and painted, and only while
// they are in view. A column is as wide as its widest cell: the first rows
// are measured at once, the rest on a worker, and the widths grow as the
// answers come. The text can be selected across cells with the mouse (a
// drag, a double click for a word), copied with Ctrl+C or the context menu
// (cells apart by tabs, rows by line feeds); links in cells open through
// the chat's link handler. Screen readers see a table of cells.
class MarkdownTableGrid : public QWidget {
    Q_OBJECT
public:
    // A place in the text: a cell and an offset into its shown text.
    struct Position {
        int row = 0;
        int column = 0;
        int offset = 0;
        auto operator<=>(const Position&) const = default;
    };

    explicit MarkdownTableGrid(ChatFileLinks& links, QWidget* parent = nullptr);
    ~MarkdownTableGrid() override;

    // A new table; the widths of the rows it shares with the last one stay.
    void setTable(QStringList header, QList<QStringList> rows);
    // Takes the chat's scale and folder again: the cells are styled and
    // measured anew when either changed (colours follow the palette).
    void refresh();

    // Rows, the header included.
    int rowCount() const { return int(m_rows.size()) + 1; }
    int columnCount() const { return int(m_columnWidths.size()); }
    // The cells of a row (a row may have more or fewer than the header).
    int cellCount(int row) const;
    // The shown text of a cell, styled as it is drawn; none past a row's
    // end.
    std::optional<StyledText> cellText(int row, int column) const;
    // The shown text without styles.
    QString plainText(int row, int column) const;
    // Where a cell's box lies: its column's width, one line high.
    QRect cellRect(int row, int column) const;
    // Where the character at `offset` of a cell lies.
    QRectF characterRect(int row, int column, int offset) const;
    int columnWidth(int column) const { return m_columnWidths.at(column); }

    // How many rows (from the top, the header included) have been measured
    // for the column widths.
    int measuredRows() const { return int(m_widths.size()); }
    // How many cells the last paint laid out (tests).
    int lastPaintedCells() const { return m_lastPainted; }

    // The selection.
    Position selectionStart() const { return std::min(m_anchor, m_cursor); }
    Position selectionEnd() const { return std::max(m_anchor, m_cursor); }
    bool hasSelection() const { return m_anchor != m_cursor; }
    void setSelection(Position anchor, Position cursor);
    void selectAll();
    QString selectedText() const;
    void copy() const;

    // The place nearest `point`, and the link under it, if any.
    Position positionAt(const QPointF& point) const;
    QUrl linkAt(const QPointF& point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class MarkdownTableAccessible;

    // A cell styled and laid out for drawing.
    struct Laid {
        StyledText text;
        QTextLayout layout;
        double width = 0;
    };
    // What measuring needs, as plain values a worker can take.
    struct Fonts {
        QString header;
        QString body;
        QString codeFamily;
        double codeSize = 0;
    };

    const QStringList& cells(int row) const { return row == 0 ? m_header : m_rows[row - 1]; }
    int rowTop(int row) const;
    int rowHeight(int row) const { return row == 0 ? m_headerHeight : m_rowHeight; }
    int rowAtY(double y) const;
    int columnAtX(double x) const;
    int columnLeft(int column) const { return m_columnLefts.at(column); }
    Laid& laid(int row, int column) const;
    void dropLaid();

    // Measuring the column widths: rows from m_widths.size() on, the first
    // ones here and now, the rest on a worker, a batch at a time.
    void restartMeasuring(int fromRow);
    void measureNow();
    void measureLater();
    void takeWidths(int fromRow, std::vector<std::vector<float>> widths);
    static std::vector<std::vector<float>> measure(const QList<QStringList>& rows, bool startsWithHeader,
                                                   const Fonts& fonts);
    void columnsChanged();
    void sizeChanged();
    void relayColumns();

    void select(Position anchor, Position cursor);
    void offerSelection() const;
    TextSelection::Actions actions();

    void dropAccessibleCells();

    ChatFileLinks& m_links;
    QStringList m_header;
    QList<QStringList> m_rows;

    // The look, as of the last refresh.
    bool m_styled = false;
    double m_z = 1;
    QString m_folder;
    QFont m_headerFont;
    QFont m_bodyFont;
    Fonts m_fonts;
    int m_padding = 4;
    int m_columnSpacing = 16;
    int m_rowSpacing = 6;
    int m_headerHeight = 0;
    int m_rowHeight = 0;
    double m_headerAscent = 0;
    double m_rowAscent = 0;

    // The measured widths of the first rows' cells, the widest per column
    // among them, the widest seen while painting, and the columns' widths
    // and left edges from those.
    std::vector<std::vector<float>> m_widths;
    std::vector<float> m_measuredWidths;
    std::vector<float> m_seenWidths;
    std::vector<int> m_columnWidths;
    std::vector<int> m_columnLefts;
    int m_contentWidth = 0;
    quint64 m_generation = 0;
    bool m_measuring = false;
    bool m_relayPosted = false;

    mutable std::unordered_map<qint64, std::unique_ptr<Laid>> m_laid;
    // Whether a styled cell waits for a file check.
    mutable bool m_awaitsLinks = false;
    int m_lastPainted = 0;

    Position m_anchor;
    Position m_cursor;
    TextSelection::Gesture m_gesture;

    // The accessible cells made so far (MarkdownTableAccessible), by row
    // and column; they go with the table they belong to.
    mutable QHash<std::pair<int, int>, QAccessible::Id> m_accessibleCells;
};

} // namespace kestro
