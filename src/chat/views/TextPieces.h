#pragma once

#include "chat/views/StyledText.h"
#include "chat/views/TextSelection.h"
#include "platform/Background.h"

#include <QAccessible>
#include <QPointer>
#include <QTextLayout>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace kestro {

class ChatFileLinks;

namespace ChatInline {
struct Markup;
}

// What every piece of chat text does with its QTextLayout, in the layout's
// own coordinates.
namespace LaidText {

// A line width no text reaches: laid out on it, text does not wrap.
constexpr int kUnwrappedLineWidth = 10'000'000;

// The text as QTextLayout reads it: a line feed is a line separator, one
// code unit for one, so offsets stay those of the text.
QString lines(const QString& text);
// The option pieces are laid out with: wrapped at word boundaries (or
// anywhere in a word longer than a line), or not at all; design metrics.
QTextOption option(bool wraps);
// Lays the layout's text out in lines `lineWidth` wide, `spacing` apart,
// from the top; the height, and the widest line's natural width in
// `widest`.
double layOut(QTextLayout& layout, double lineWidth, double spacing, double* widest = nullptr);
// The offset at `at`: on the line at that height (the last one below
// them all), by `mode`.
int hit(const QTextLayout& layout, const QPointF& at, QTextLine::CursorPosition mode);
// Where the character at `offset` lies; empty past the text.
QRectF characterRect(const QTextLayout& layout, int offset);
// Whether `at` lies on the text of a line, not beside a line's end.
bool isOverText(const QTextLayout& layout, const QPointF& at);
// The link of the run holding `offset`, if any.
QUrl anchorAt(const StyledText& text, int offset);
// The selected part [from, to) drawn on `highlight`, as QTextLayout::draw
// takes it; none when it is empty.
QList<QTextLayout::FormatRange> selection(int from, int to, const QColor& highlight);
// Inline code's font for measuring on a worker, from plain values.
QTextCharFormat codeFormat(const QString& family, double pointSize);
// The runs of `markup` that change where lines break and how wide text is
// (code, emphasis, strong), in the fonts they are drawn in: links and
// colours are left out, so a worker can measure without the chat's look.
QList<QTextLayout::FormatRange> measuringFormats(const ChatInline::Markup& markup, const QTextCharFormat& code);

} // namespace LaidText

// Chat text in one or more pieces (a paragraph; a list's items; a table's
// cells), drawn by one widget and selected as one: a press puts the cursor,
// Shift+press extends the selection, a drag selects in reading order, a
// double click takes a word, Ctrl+C or the context menu copy, Ctrl+A
// selects all; a click on a link opens it through the chat's link handler
// (ChatContext), under a pointing hand. The selection ends when the focus
// goes elsewhere (not to a context menu), and goes to the desktop's primary
// selection once it is made. Where places and links lie is the subclass's
// (TextPiecesAt, by its own kind of place).
class TextPieces : public QWidget {
    Q_OBJECT
public:
    explicit TextPieces(QWidget* parent = nullptr);

    virtual bool hasSelection() const = 0;
    virtual QString selectedText() const = 0;
    virtual void selectAll() = 0;
    void copy() const;
    // The link under `point`, if any.
    virtual QUrl linkAt(const QPointF& point) const = 0;

Q_SIGNALS:
    void selectionChanged();

protected:
    // Whether there is nothing to select (presses pass through).
    virtual bool isBlank() const { return false; }
    // A press puts the cursor at `point`; with `extend`, the selection's
    // end.
    virtual void pressAt(const QPointF& point, bool extend) = 0;
    virtual void dragTo(const QPointF& point) = 0;
    // Selects the word at `point`; false where there is none.
    virtual bool selectWordAt(const QPointF& point) = 0;
    // Ends the selection where its cursor is.
    virtual void collapse() = 0;
    // Drops what was styled, to style it again when next drawn: when the
    // palette changes (inline code's background and links take their
    // colours from the scheme), and when a file check answers that styled
    // pieces wait for (restyleOnAnswers).
    virtual void restyle() {}
    // Restyles when `links` answers a file check while `waiting()`.
    void restyleOnAnswers(ChatFileLinks& links, std::function<bool()> waiting);
    // Places the pieces again from what painting found of their sizes.
    virtual void relayout() {}
    // Relays out once after the paint going on, however often a paint asks.
    void relayoutAfterPaint();
    // The selection as the desktop's primary selection (once it is made,
    // not on every move of a drag: a selection over many pieces takes a
    // while to gather).
    void offerSelection() const;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TextSelection::Actions actions();

    TextSelection::Gesture m_gesture;
    bool m_relayoutPosted = false;
};

// The offset into its piece that a place holds: a place is an offset (one
// piece), or a struct whose last member `offset` is one.
template <class Position>
int& pieceOffset(Position& at) {
    if constexpr (std::is_same_v<Position, int>)
        return at;
    else
        return at.offset;
}

// TextPieces whose places are `Position`s, ordered in reading order, the
// default one the start of the text. It keeps the selection and answers
// the gestures with the subclass's hit-testing; what a screen reader reads
// of each piece (PieceTextInterface) comes from the subclass's geometry.
template <class Position>
class TextPiecesAt : public TextPieces {
public:
    using TextPieces::TextPieces;
    ~TextPiecesAt() override { forgetAccessiblePieces(); }

    Position selectionStart() const { return std::min(m_anchor, m_cursor); }
    Position selectionEnd() const { return std::max(m_anchor, m_cursor); }
    bool hasSelection() const override { return m_anchor != m_cursor; }
    // Selects from `anchor` to `cursor`, each kept within the text.
    void setSelection(Position anchor, Position cursor) {
        if (isBlank())
            return;
        select(clamped(anchor), clamped(cursor));
        offerSelection();
    }
    void selectAll() override {
        if (isBlank())
            return;
        select(Position{}, textEnd());
        offerSelection();
    }
    // The place nearest `point`.
    virtual Position positionAt(const QPointF& point) const = 0;

    // The piece that begins at `first` (offset 0): whether it is there, its
    // text without styles, its box, and where its character at `at` lies.
    virtual bool holdsPiece(const Position& first) const = 0;
    virtual QString pieceText(const Position& first) const = 0;
    virtual QRect pieceRect(const Position& first) const = 0;
    virtual QRectF characterRectAt(const Position& at) const = 0;

    // The selected part of the piece that begins at `first`, `length` long,
    // as [from, to) in it; empty when none of it is selected.
    std::pair<int, int> selectedIn(const Position& first, int length) const {
        if (!hasSelection())
            return {0, 0};
        Position last = first;
        pieceOffset(last) = length;
        const Position from = selectionStart();
        const Position to = selectionEnd();
        if (to <= first || from >= last)
            return {0, 0};
        Position start = std::max(from, first);
        Position end = std::min(to, last);
        return {pieceOffset(start), pieceOffset(end)};
    }

    // The accessible piece that begins at `first`, made by `make` when
    // first asked for; the pieces go with the widget, or with its text
    // (forgetAccessiblePieces).
    template <class Make>
    QAccessibleInterface* accessiblePiece(const Position& first, Make make) const {
        if (const auto found = m_accessiblePieces.find(first); found != m_accessiblePieces.end())
            return QAccessible::accessibleInterface(found->second);
        QAccessibleInterface* piece = make();
        m_accessiblePieces.emplace(first, QAccessible::registerAccessibleInterface(piece));
        return piece;
    }
    // Where the accessible piece `piece` begins, when it is one of these.
    std::optional<Position> accessiblePieceStart(const QAccessibleInterface* piece) const {
        if (!piece)
            return std::nullopt;
        const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(piece));
        for (const auto& [first, made] : m_accessiblePieces)
            if (made == id)
                return first;
        return std::nullopt;
    }

protected:
    // `at` within the text.
    virtual Position clamped(Position at) const = 0;
    // The end of the text.
    virtual Position textEnd() const = 0;
    // The word at `point`, as [start, end); empty where there is none.
    virtual std::pair<Position, Position> wordAt(const QPointF& point) const = 0;

    Position anchor() const { return m_anchor; }
    Position cursor() const { return m_cursor; }
    // Moves the selection as new text requires, without telling.
    void keepSelection(Position anchor, Position cursor) {
        m_anchor = anchor;
        m_cursor = cursor;
    }
    void select(Position anchor, Position cursor) {
        if (anchor == m_anchor && cursor == m_cursor)
            return;
        m_anchor = anchor;
        m_cursor = cursor;
        update();
        Q_EMIT selectionChanged();
    }
    void forgetAccessiblePieces() {
        for (const auto& [first, made] : m_accessiblePieces)
            QAccessible::deleteAccessibleInterface(made);
        m_accessiblePieces.clear();
    }

    void pressAt(const QPointF& point, bool extend) override {
        const Position at = positionAt(point);
        select(extend ? m_anchor : at, at);
    }
    void dragTo(const QPointF& point) override { select(m_anchor, positionAt(point)); }
    bool selectWordAt(const QPointF& point) override {
        const auto [start, end] = wordAt(point);
        if (!(start < end))
            return false;
        select(start, end);
        return true;
    }
    void collapse() override { select(m_cursor, m_cursor); }

private:
    Position m_anchor{};
    Position m_cursor{};
    mutable std::map<Position, QAccessible::Id> m_accessiblePieces;
};

// What a screen reader reads of the piece of a TextPiecesAt that begins at
// `first`: its text, characters and places, and the widget's selection as
// far as it lies in the piece; selecting through it selects in the widget.
template <class Position>
class PieceTextInterface : public QAccessibleTextInterface {
public:
    PieceTextInterface(TextPiecesAt<Position>* view, Position first) : m_view(view), m_first(first) {}

    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index == 0 && m_view)
            std::tie(*start, *end) = m_view->selectedIn(m_first, characterCount());
    }
    int selectionCount() const override {
        int start = 0;
        int end = 0;
        selection(0, &start, &end);
        return end > start ? 1 : 0;
    }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override {
        if (m_view)
            m_view->setSelection({}, {});
    }
    void setSelection(int, int start, int end) override {
        if (m_view)
            m_view->setSelection(at(start), at(end));
    }
    int cursorPosition() const override {
        int start = 0;
        int end = 0;
        selection(0, &start, &end);
        return end;
    }
    void setCursorPosition(int position) override { setSelection(0, position, position); }
    QString text(int start, int end) const override { return pieceText().mid(start, end - start); }
    int characterCount() const override { return int(pieceText().size()); }
    QRect characterRect(int offset) const override {
        if (!m_view || !m_view->holdsPiece(m_first))
            return {};
        const QRect local = m_view->characterRectAt(at(offset)).toRect();
        return QRect(m_view->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        if (!m_view || !m_view->holdsPiece(m_first))
            return -1;
        Position hit = m_view->positionAt(m_view->mapFromGlobal(point));
        const int offset = pieceOffset(hit);
        pieceOffset(hit) = 0;
        return hit == m_first ? offset : -1;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

protected:
    QString pieceText() const { return m_view ? m_view->pieceText(m_first) : QString(); }
    Position at(int offset) const {
        Position place = m_first;
        pieceOffset(place) = offset;
        return place;
    }

    QPointer<TextPiecesAt<Position>> m_view;
    Position m_first;
};

// One piece of a widget of many, as its own accessible child: its text
// read and selected through PieceTextInterface, with the `role` given.
template <class Position>
class PieceAccessible : public QAccessibleInterface, public PieceTextInterface<Position> {
public:
    PieceAccessible(TextPiecesAt<Position>* view, Position first, QAccessible::Role role)
        : PieceTextInterface<Position>(view, first), m_role(role) {}

    bool isValid() const override { return view() && view()->holdsPiece(this->m_first); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view() ? view()->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return view() ? QAccessible::queryAccessibleInterface(view()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? this->pieceText() : QString(); }
    using PieceTextInterface<Position>::text;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!view() || !view()->isVisible())
            return {};
        const QRect box = view()->pieceRect(this->m_first);
        return QRect(view()->mapToGlobal(box.topLeft()), box.size());
    }
    QAccessible::Role role() const override { return m_role; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.readOnly = true;
        s.selectableText = true;
        if (!view() || !view()->isVisible())
            s.invisible = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this) : nullptr;
    }

protected:
    TextPiecesAt<Position>* view() const { return this->m_view.data(); }

private:
    QAccessible::Role m_role;
};

// The pieces of a TextPieces styled and laid out for drawing, by key:
// made when first asked for, kept while in view, and dropped all at once
// (past a number kept, for a new text or look, or to restyle).
template <class Key, class Laid>
class LaidPieces {
public:
    Laid* find(const Key& key) const {
        const auto found = m_laid.find(key);
        return found == m_laid.end() ? nullptr : found->second.get();
    }
    // Keeps `laid`; `awaitsLinks` when its inline code waits for a file
    // check.
    Laid& keep(const Key& key, std::unique_ptr<Laid> laid, bool awaitsLinks) {
        m_awaitsLinks = m_awaitsLinks || awaitsLinks;
        return *m_laid.insert_or_assign(key, std::move(laid)).first->second;
    }
    // Whether a piece kept waits for a file check.
    bool awaitsLinks() const { return m_awaitsLinks; }
    size_t size() const { return m_laid.size(); }
    void clear() {
        m_laid.clear();
        m_awaitsLinks = false;
    }

private:
    std::unordered_map<Key, std::unique_ptr<Laid>> m_laid;
    bool m_awaitsLinks = false;
};

// Measuring a widget's pieces from the top down, a batch at a time on a
// worker: a restart (a new text, width or look) drops the answers still to
// come, and one batch is under way at a time.
class PieceMeasuring {
public:
    void restart() {
        ++m_generation;
        m_busy = false;
    }
    bool isBusy() const { return m_busy; }
    // Runs `work` on a worker, then `take(result)` on `owner`'s thread
    // unless a restart came between.
    template <class Work, class Take>
    void run(QObject* owner, Work work, Take take) {
        m_busy = true;
        Background::run(owner, std::move(work),
                        [this, generation = m_generation, take = std::move(take)](auto result) mutable {
                            if (generation != m_generation)
                                return;
                            m_busy = false;
                            take(std::move(result));
                        });
    }

private:
    quint64 m_generation = 0;
    bool m_busy = false;
};

} // namespace kestro
