#include "chat/views/ChatText.h"

#include "chat/views/ChatContext.h"
#include "chat/views/TextSelection.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

// What a screen reader sees: the text as a label (or a heading) whose
// characters, selection and places can be read.
class ChatTextAccessible : public QAccessibleWidget, public PieceTextInterface<int> {
public:
    explicit ChatTextAccessible(ChatText* view)
        : QAccessibleWidget(view, view->isHeading() ? QAccessible::Heading : QAccessible::StaticText),
          PieceTextInterface(view, 0) {}

    ChatText* view() const { return static_cast<ChatText*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return view()->text().text;
        return QAccessibleWidget::text(t);
    }
    using PieceTextInterface::text;
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    // The place of the text itself, not of the room beside a short line.
    QRect rect() const override {
        const QRectF text = view()->textBounds();
        if (text.isEmpty() || !view()->isVisible())
            return QAccessibleWidget::rect();
        return QRect(view()->mapToGlobal(text.topLeft().toPoint()), text.size().toSize());
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectableText = true;
        s.readOnly = true;
        return s;
    }

    // The caret stays where the last press put it, with or without a
    // selection.
    int cursorPosition() const override { return view()->selectionEnd(); }
};

QAccessibleInterface* accessibleFactory(const QString&, QObject* object) {
    if (auto* view = qobject_cast<ChatText*>(object))
        return new ChatTextAccessible(view);
    return nullptr;
}

} // namespace

ChatText::ChatText(QWidget* parent) : TextPiecesAt(parent) {
    static const bool factory = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)factory;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ChatText::~ChatText() = default;

namespace {

// Lines of text laid out together.
constexpr int kLinesPerPiece = 256;
// The characters a long text lays out in a turn of the event loop, however
// often it is asked for its size at whatever widths: the pieces after them
// count at an estimated size until the turns that follow lay them out, so
// that a text of a megabyte does not hold the window while all of it is
// shaped. A shorter text is laid out whole as it is asked.
constexpr qsizetype kCharactersLaidAtOnce = 16 * 1024;
// A run of characters without a space longer than this is not a word: the
// line breaker looks ahead to the end of a word for every line it fills,
// so a long run (a line of data) wraps anywhere instead.
constexpr qsizetype kLongestWord = 1000;

bool holdsLongRun(QStringView text) {
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLongestWord)
            return true;
    }
    return false;
}

// The runs of `formats` over [start, start + length), from `start`.
QList<QTextLayout::FormatRange> formatsIn(const QList<QTextLayout::FormatRange>& formats, int start, int length) {
    QList<QTextLayout::FormatRange> inside;
    for (const QTextLayout::FormatRange& range : formats) {
        const int from = std::max(range.start, start);
        const int to = std::min(range.start + range.length, start + length);
        if (to <= from)
            continue;
        QTextLayout::FormatRange part = range;
        part.start = from - start;
        part.length = to - from;
        inside.append(part);
    }
    return inside;
}

} // namespace

void ChatText::setText(StyledText text) {
    if (text == m_text)
        return;
    const bool kept = text.text == m_text.text;
    const size_t reusable = kept ? 0 : reusablePieces(text);
    m_text = std::move(text);
    if (!kept)
        keepSelection(0, 0);
    else
        keepSelection(clamped(anchor()), clamped(cursor()));
    invalidate(reusable);
    if (!kept && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

size_t ChatText::reusablePieces(const StyledText& next) const {
    if (m_pieces.size() < 2)
        return 0;
    // The last piece may grow; each one before it ends at a line feed, and
    // keeps its lines when the text and its runs up to there stay the same.
    const auto lasting = [&](size_t count) {
        const Piece& last = *m_pieces[count - 1];
        const qsizetype through = qsizetype(last.start) + last.length + 1;
        return next.text.size() > through &&
               QStringView(next.text).first(through) == QStringView(m_text.text).first(through) &&
               formatsIn(next.formats, 0, int(through)) == formatsIn(m_text.formats, 0, int(through));
    };
    size_t count = m_pieces.size() - 1;
    if (lasting(count))
        return count;
    while (count > 0 && !lasting(count))
        --count;
    return count;
}

void ChatText::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ChatText::setLineSpacing(double spacing) {
    if (spacing == m_spacing)
        return;
    m_spacing = spacing;
    invalidate();
}

void ChatText::setWrapping(bool wraps) {
    if (wraps == m_wraps)
        return;
    m_wraps = wraps;
    QSizePolicy p = sizePolicy();
    p.setHeightForWidth(wraps);
    setSizePolicy(p);
    invalidate();
}

void ChatText::invalidate(size_t keptPieces) {
    m_pieces.resize(std::min(keptPieces, m_pieces.size()));
    m_prepared = false;
    m_budget = kCharactersLaidAtOnce;
    m_laidWidth = -1;
    m_unwrappedWidth = -1;
    m_heights.clear();
    updateGeometry();
    update();
}

void ChatText::prepare() const {
    if (m_prepared)
        return;
    const QString& text = m_text.text;
    const int size = int(text.size());
    const auto add = [&](int start, int end) {
        auto piece = std::make_unique<Piece>();
        piece->start = start;
        piece->length = end - start;
        piece->lines = int(QStringView(text).sliced(start, end - start).count(u'\n')) + 1;
        piece->layout.setText(LaidText::lines(text.mid(start, end - start)));
        piece->layout.setFont(font());
        piece->layout.setFormats(formatsIn(m_text.formats, start, end - start));
        QTextOption option = LaidText::option(m_wraps);
        if (m_wraps && holdsLongRun(QStringView(text).sliced(start, end - start)))
            option.setWrapMode(QTextOption::WrapAnywhere);
        piece->layout.setTextOption(option);
        // Wrapped text is laid out again at each width and keeps its
        // shaping for that; unwrapped pieces keep only their lines, and a
        // paint shapes again just the pieces in view.
        piece->layout.setCacheEnabled(m_wraps);
        m_pieces.push_back(std::move(piece));
    };
    // Each piece ends at a line feed that more text follows: a line feed
    // breaks the line, wrapped or not, so the pieces lie as the whole would.
    int start = m_pieces.empty() ? 0 : m_pieces.back()->start + m_pieces.back()->length + 1;
    for (;;) {
        int end = size;
        int from = start;
        for (int line = 1;; ++line) {
            const int feed = int(text.indexOf(QLatin1Char('\n'), from));
            if (feed < 0 || feed + 1 >= size)
                break;
            if (line == kLinesPerPiece) {
                end = feed;
                break;
            }
            from = feed + 1;
        }
        add(start, end);
        if (end >= size)
            break;
        start = end + 1;
    }
    m_prepared = true;
}

int ChatText::lineWidthFor(int width) const {
    return m_wraps ? std::max(width, 1) : LaidText::kUnwrappedLineWidth;
}

double ChatText::layOut(int width, bool whole) const {
    if (!m_wraps)
        width = -2;
    if (m_prepared && width == m_laidWidth)
        return m_laidHeight;
    prepare();
    const int lineWidth = lineWidthFor(width);
    bool complete = true;
    double y = 0;
    double natural = 0;
    for (const std::unique_ptr<Piece>& piece : m_pieces) {
        // A piece keeps its lines while its line width stays.
        if (piece->lineWidth != lineWidth) {
            if (whole || mayLayOut(*piece))
                layOutPiece(*piece, lineWidth);
            else
                complete = false;
        }
        piece->height = piece->lineWidth == lineWidth ? piece->heights.value(lineWidth) : sizeOf(*piece, lineWidth);
        if (piece != m_pieces.front())
            y += m_spacing;
        piece->top = y;
        y += piece->height;
        natural = std::max(natural, piece->natural);
    }
    m_laidWidth = complete ? width : -1;
    m_laidHeight = std::ceil(y);
    m_naturalWidth = std::ceil(natural);
    if (!complete)
        layOutLater();
    return m_laidHeight;
}

double ChatText::sizeOf(const Piece& piece, int lineWidth) const {
    const auto measured = piece.heights.constFind(lineWidth);
    if (measured != piece.heights.cend())
        return *measured;
    // Its lines, each wrapped by its length in average characters.
    const QFontMetricsF metrics(font());
    double lines = piece.lines;
    if (m_wraps)
        lines += std::floor(double(piece.length) * metrics.averageCharWidth() / lineWidth);
    return lines * metrics.height() + (lines - 1) * m_spacing;
}

bool ChatText::mayLayOut(const Piece& piece) const {
    if (m_text.text.size() <= kCharactersLaidAtOnce)
        return true;
    if (m_budget <= 0)
        return false;
    m_budget -= piece.length;
    return true;
}

void ChatText::layOutLater() const {
    if (m_layOutPosted)
        return;
    m_layOutPosted = true;
    auto* self = const_cast<ChatText*>(this);
    QTimer::singleShot(0, self, [self] {
        self->m_layOutPosted = false;
        self->m_budget = kCharactersLaidAtOnce;
        // What holds the text asks for its size again, and a paint lays
        // out what is in view: each lays out the next stretch.
        self->updateGeometry();
        self->update();
    });
}

double ChatText::layOutPiece(Piece& piece, int lineWidth) const {
    const double height = LaidText::layOut(piece.layout, lineWidth, m_spacing, &piece.natural);
    piece.lineWidth = lineWidth;
    if (piece.heights.size() > 8)
        piece.heights.clear();
    piece.heights.insert(lineWidth, height);
    // The pieces no longer all lie at the width laid out last.
    m_laidWidth = -1;
    return height;
}

int ChatText::unwrappedWidth() const {
    if (m_unwrappedWidth >= 0)
        return m_unwrappedWidth;
    prepare();
    // Each piece measured once on lines too wide to wrap; it keeps its
    // shaping for the layouts at other widths that follow.
    double natural = 0;
    bool complete = true;
    for (const std::unique_ptr<Piece>& piece : m_pieces) {
        if (piece->unwrappedNatural < 0) {
            if (!mayLayOut(*piece)) {
                complete = false;
                continue;
            }
            layOutPiece(*piece, LaidText::kUnwrappedLineWidth);
            piece->unwrappedNatural = piece->natural;
        }
        natural = std::max(natural, piece->unwrappedNatural);
    }
    const int widest = int(std::ceil(natural)) + 1;
    if (!complete) {
        layOutLater();
        return widest;
    }
    m_unwrappedWidth = widest;
    return m_unwrappedWidth;
}

const ChatText::Piece& ChatText::pieceAt(double y) const {
    // The room between two pieces belongs to the upper one.
    const auto after = std::upper_bound(m_pieces.begin() + 1, m_pieces.end(), y,
                                        [](double at, const std::unique_ptr<Piece>& p) { return at < p->top; });
    return **(after - 1);
}

const ChatText::Piece& ChatText::pieceHolding(int offset) const {
    const auto after = std::upper_bound(m_pieces.begin() + 1, m_pieces.end(), offset,
                                        [](int at, const std::unique_ptr<Piece>& p) { return at < p->start; });
    return **(after - 1);
}

int ChatText::heightForWidth(int width) const {
    if (!m_wraps)
        return int(layOut(-1, false));
    const auto known = m_heights.constFind(width);
    if (known != m_heights.cend())
        return *known;
    // From the heights the pieces had at this width before, laying out
    // only those not measured at it: layouts ask at more than one width,
    // and long text that grows keeps most of its pieces.
    prepare();
    const int lineWidth = std::max(width, 1);
    bool complete = true;
    double y = 0;
    for (const std::unique_ptr<Piece>& piece : m_pieces) {
        const auto measured = piece->heights.constFind(lineWidth);
        if (piece != m_pieces.front())
            y += m_spacing;
        if (measured != piece->heights.cend()) {
            y += *measured;
        } else if (mayLayOut(*piece)) {
            y += layOutPiece(*piece, lineWidth);
        } else {
            complete = false;
            y += sizeOf(*piece, lineWidth);
        }
    }
    const int height = int(std::ceil(y));
    if (!complete) {
        layOutLater();
        return height;
    }
    if (m_heights.size() > 8)
        m_heights.clear();
    m_heights.insert(width, height);
    return height;
}

QSize ChatText::sizeHint() const {
    if (!m_wraps) {
        const double height = layOut(-1, false);
        return QSize(int(m_naturalWidth) + 1, int(height));
    }
    // The width of the longest line unwrapped, and the height at that
    // width.
    const int widest = unwrappedWidth();
    return QSize(widest, heightForWidth(widest));
}

QSize ChatText::minimumSizeHint() const {
    if (!m_wraps)
        return sizeHint();
    // Its height follows its width (heightForWidth); at least one line.
    return QSize(0, int(std::ceil(QFontMetricsF(font()).height())));
}

double ChatText::firstBaseline() const {
    prepare();
    Piece& head = *m_pieces.front();
    if (const int lineWidth = lineWidthFor(width()); head.lineWidth != lineWidth)
        layOutPiece(head, lineWidth);
    const QTextLayout& layout = head.layout;
    if (layout.lineCount() == 0)
        return QFontMetricsF(font()).ascent();
    const QTextLine first = layout.lineAt(0);
    return first.y() + first.ascent();
}

const ChatText::Piece& ChatText::laidPieceAt(double y) const {
    // Where the pointer is, without the rest of a long text laid out yet.
    layOut(width(), false);
    Piece& piece = const_cast<Piece&>(pieceAt(y));
    if (const int lineWidth = lineWidthFor(width()); piece.lineWidth != lineWidth) {
        layOutPiece(piece, lineWidth);
        layOutLater();
    }
    return piece;
}

int ChatText::hit(const QPointF& point, QTextLine::CursorPosition mode) const {
    const Piece& piece = laidPieceAt(point.y());
    return piece.start + LaidText::hit(piece.layout, point - QPointF(0, piece.top), mode);
}

int ChatText::positionAt(const QPointF& point) const { return hit(point, QTextLine::CursorBetweenCharacters); }

QRectF ChatText::characterRect(int offset) const {
    layOut(width());
    const Piece& piece = pieceHolding(offset);
    const QRectF inPiece = LaidText::characterRect(piece.layout, offset - piece.start);
    return inPiece.isNull() ? inPiece : inPiece.translated(0, piece.top);
}

QRectF ChatText::lineRect(int index) const {
    layOut(width());
    if (index < 0)
        return {};
    for (const std::unique_ptr<Piece>& piece : m_pieces) {
        if (index < piece->layout.lineCount())
            return piece->layout.lineAt(index).rect().translated(0, piece->top);
        index -= piece->layout.lineCount();
    }
    return {};
}

QRectF ChatText::textBounds() const {
    layOut(width());
    double right = 0;
    for (const std::unique_ptr<Piece>& piece : m_pieces)
        right = std::max(right, piece->natural);
    return QRectF(0, 0, std::min<double>(std::ceil(right), width()), height());
}

QUrl ChatText::linkAt(const QPointF& point) const {
    // Only over the text itself, not beside a line's end.
    const Piece& piece = laidPieceAt(point.y());
    if (!LaidText::isOverText(piece.layout, point - QPointF(0, piece.top)))
        return {};
    return LaidText::anchorAt(m_text, hit(point, QTextLine::CursorOnCharacter));
}

std::pair<int, int> ChatText::wordAt(const QPointF& point) const {
    return TextSelection::wordAt(m_text.text, hit(point, QTextLine::CursorOnCharacter));
}

QString ChatText::selectedText() const { return m_text.text.mid(selectionStart(), selectionEnd() - selectionStart()); }

void ChatText::paintEvent(QPaintEvent* event) {
    layOut(width(), false);
    const int lineWidth = lineWidthFor(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    const QColor highlight = TextSelection::highlight(this);
    const QRect exposed = event->rect();
    // The pieces from the first that reaches into the exposed part.
    auto it = std::upper_bound(m_pieces.begin(), m_pieces.end(), double(exposed.top()),
                               [](double at, const std::unique_ptr<Piece>& p) { return at <= p->top + p->height; });
    for (; it != m_pieces.end(); ++it) {
        Piece& piece = **it;
        if (piece.top > exposed.bottom() + 1)
            break;
        // A piece of a long text not laid out yet, in view before its turn.
        if (piece.lineWidth != lineWidth) {
            layOutPiece(piece, lineWidth);
            layOutLater();
        }
        const int from = std::clamp(selectionStart() - piece.start, 0, piece.length);
        const int to = std::clamp(selectionEnd() - piece.start, 0, piece.length);
        piece.layout.draw(&painter, QPointF(0, piece.top), LaidText::selection(from, to, highlight));
    }
}

void ChatText::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        invalidate();
    TextPieces::changeEvent(event);
}

void ChatText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

} // namespace kestro
