#pragma once

#include "chat/MarkdownBlock.h"
#include "chat/views/TextPieces.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QTextLayout>

#include <compare>
#include <memory>
#include <vector>

namespace kestro {

class ChatFileLinks;

// A place in a list's text: an item and an offset into its shown text.
struct MarkdownListPosition {
    int item = 0;
    int offset = 0;
    auto operator<=>(const MarkdownListPosition&) const = default;
};

// The items of a list, drawn by one widget however many there are: rows
// 5 × z apart, indented 18 × z per depth, each with a bullet, a number or a
// task mark in the indent beside its first line, and its text wrapped to
// the width, lines 2 × z apart. Where an item lies follows from the
// heights of those above it: the first items are measured at once, the
// rest on a worker, and until then an item counts as high as its length
// suggests; only the items in view are styled, laid out and painted. The
// text can be selected across items with the mouse (a drag, a double click
// for a word), copied with Ctrl+C or the context menu (items apart by line
// feeds); links open through the chat's link handler. Screen readers see a
// list of items, each with its text.
class MarkdownList : public TextPiecesAt<MarkdownListPosition> {
    Q_OBJECT
public:
    using Position = MarkdownListPosition;

    explicit MarkdownList(ChatFileLinks& links, QWidget* parent = nullptr);
    ~MarkdownList() override;

    // New items; the heights of those it shares with the last ones stay.
    void setItems(QList<MarkdownBlock::ListItem> items);
    // Takes the chat's scale and folder again (colours follow the palette).
    void refresh();

    int count() const { return int(m_items.size()); }
    const MarkdownBlock::ListItem& item(int index) const { return m_items.at(index); }
    // The shown text of an item, styled as it is drawn.
    StyledText itemText(int index) const;
    QString plainText(int index) const;
    // Where an item's row lies (its marker and text).
    QRect itemRect(int index) const;
    // Where the item's text starts, from the widget's left.
    int textLeft(int index) const;
    // Where its first line's baseline lies, from the widget's top.
    double firstBaseline(int index) const;
    // Where the character at `offset` of an item lies.
    QRectF characterRect(int index, int offset) const;

    // How many items have been measured at the present width, from the
    // top; how many the last paint laid out (tests).
    int measuredItems() const { return m_measured; }
    int lastPaintedItems() const { return m_lastPainted; }

    QString selectedText() const override;
    Position positionAt(const QPointF& point) const override;
    QUrl linkAt(const QPointF& point) const override;

    bool holdsPiece(const Position& first) const override { return first.item < count(); }
    QString pieceText(const Position& first) const override { return plainText(first.item); }
    QRect pieceRect(const Position& first) const override { return itemRect(first.item); }
    QRectF characterRectAt(const Position& at) const override { return characterRect(at.item, at.offset); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void restyle() override { m_laid.clear(); }
    void relayout() override { heightsChanged(); }
    bool isBlank() const override { return m_items.isEmpty(); }
    Position clamped(Position at) const override;
    Position textEnd() const override;
    std::pair<Position, Position> wordAt(const QPointF& point) const override;

private:
    // An item styled and laid out at its width.
    struct Laid {
        StyledText text;
        QTextLayout layout;
        int height = 0;
    };
    // What measuring needs, as plain values a worker can take.
    struct Look {
        QString font;
        QString codeFamily;
        double codeSize = 0;
        double lineSpacing = 0;
    };
    struct Job {
        QString text;
        int width = 0;
    };

    int indent(int index) const;
    void computeIndents();
    int textWidth(int index, int width) const;
    int itemTop(int index) const { return m_tops.at(size_t(index)); }
    int itemAt(double y) const;
    int estimate(int index, int width) const;
    Laid& laid(int index) const;
    int hit(int index, const QPointF& point, QTextLine::CursorPosition mode) const;
    QPointF origin(int index) const { return QPointF(indent(index), itemTop(index)); }

    void restartMeasuring(int fromItem);
    void measureNow();
    void measureLater();
    std::vector<Job> jobs(int from, int to, int width) const;
    static std::vector<int> measure(const std::vector<Job>& jobs, const Look& look);
    void takeHeights(int from, const std::vector<int>& heights);
    void heightsChanged();

    ChatFileLinks& m_links;
    QList<MarkdownBlock::ListItem> m_items;
    qsizetype m_chars = 0;
    std::vector<int> m_indents;
    // Heights of the whole list at widths other than its own.
    mutable QHash<int, int> m_heightFor;

    // The look, as of the last refresh.
    bool m_styled = false;
    double m_z = 1;
    QString m_folder;
    QFont m_font;
    Look m_look;
    int m_rowSpacing = 5;
    double m_averageChar = 7;
    double m_lineHeight = 17;

    // The width heights are for; each item's height (measured for the first
    // m_measured, else estimated) and top.
    int m_width = 0;
    std::vector<int> m_heights;
    std::vector<int> m_tops;
    int m_measured = 0;
    PieceMeasuring m_measuring;

    mutable LaidPieces<int, Laid> m_laid;
    int m_lastPainted = 0;
};

} // namespace kestro
