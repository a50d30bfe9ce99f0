#pragma once

#include "chat/views/TextPieces.h"

#include <QFont>
#include <QList>
#include <QStringList>
#include <QTextLayout>

#include <compare>
#include <memory>
#include <optional>
#include <vector>

namespace kestro {

class ChatFileLinks;

// A place in a table's text: a cell and an offset into its shown text.
struct MarkdownTablePosition {
    int row = 0;
    int column = 0;
    int offset = 0;
    auto operator<=>(const MarkdownTablePosition&) const = default;
};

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
class MarkdownTableGrid : public TextPiecesAt<MarkdownTablePosition> {
    Q_OBJECT
public:
    using Position = MarkdownTablePosition;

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

    // The selection, cells apart by tabs, rows by line feeds.
    QString selectedText() const override;
    // The place nearest `point`, and the link under it, if any.
    Position positionAt(const QPointF& point) const override;
    QUrl linkAt(const QPointF& point) const override;

    bool holdsPiece(const Position& first) const override {
        return first.row < rowCount() && first.column < columnCount();
    }
    QString pieceText(const Position& first) const override { return plainText(first.row, first.column); }
    QRect pieceRect(const Position& first) const override { return cellRect(first.row, first.column); }
    QRectF characterRectAt(const Position& at) const override { return characterRect(at.row, at.column, at.offset); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void restyle() override { m_laid.clear(); }
    void relayout() override { columnsChanged(); }
    Position clamped(Position at) const override;
    Position textEnd() const override;
    std::pair<Position, Position> wordAt(const QPointF& point) const override;

private:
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
    // Where a laid cell's line is drawn: on its row's baseline.
    QPointF cellOrigin(int row, int column, const Laid& cell) const;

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
    PieceMeasuring m_measuring;

    mutable LaidPieces<qint64, Laid> m_laid;
    int m_lastPainted = 0;
};

} // namespace kestro
