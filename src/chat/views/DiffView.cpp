#include "chat/views/DiffView.h"

#include "chat/TextClip.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatLinkButton.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/ChatText.h"
#include "chat/views/HorizontalScroll.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <atomic>

namespace kestro {

namespace {

std::atomic<qint64> g_diffComputations{0};

// Expanded, a diff shows at most this many rows: laying out more at once
// would hold the window up for seconds.
constexpr qsizetype kMostShownRows = 10000;

const QString kEditSeparator = QStringLiteral("\u22EF");
const QString kDiffMinus = QStringLiteral("\u2212");

} // namespace

// The shown rows: tints and markers painted behind and beside the text,
// which lies in one selectable ChatText, one line per row.
class DiffRows : public QWidget {
public:
    explicit DiffRows(DiffView* view) : QWidget(nullptr), m_view(view) {}

    double z() const { return ChatContext::scaleOf(m_view); }
    int textLeft() const { return ChatStyle::pixels(6 + 10 + 6, z()); }
    int blockPadding() const { return ChatStyle::pixels(4, z()); }

    void place() {
        ChatText* text = m_view->m_text;
        const QSize hint = text->sizeHint();
        text->setGeometry(textLeft(), blockPadding() + 1, hint.width(), hint.height());
        updateGeometry();
        update();
    }

    QSize sizeHint() const override {
        const QSize hint = m_view->m_text->sizeHint();
        return QSize(textLeft() + hint.width() + ChatStyle::pixels(6, z()), hint.height() + 2 + 2 * blockPadding());
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        ChatText* text = m_view->m_text;
        const int shown = m_view->shownRowCount();
        const double z = this->z();
        painter.setFont(text->font());
        const QColor green = ChatStyle::green(this);
        const QColor red = ChatStyle::red(this);
        const double spacing = ChatStyle::length(2, 1);
        for (int i = 0; i < shown; ++i) {
            // Rows never wrap: line i is row i.
            const QRectF character = text->lineRect(i).translated(text->pos());
            // Whole pixels from one row's top to the next's, so the tints
            // of neighbouring rows meet without a seam.
            const double top = std::floor(character.top() - spacing / 2);
            const double bottom =
                i + 1 < shown ? std::floor(text->lineRect(i + 1).translated(text->pos()).top() - spacing / 2)
                              : std::floor(character.bottom() + spacing / 2);
            const QRectF row(0, top, width(), bottom - top);
            if (!row.intersects(event->rect()))
                continue;
            const LineDiff::Kind kind = m_view->m_rows[i].kind;
            if (kind == LineDiff::Kind::added)
                painter.fillRect(row, ChatStyle::withAlpha(green, 0.13));
            else if (kind == LineDiff::Kind::removed)
                painter.fillRect(row, ChatStyle::withAlpha(red, 0.12));
            if (kind == LineDiff::Kind::same)
                continue;
            painter.setPen(kind == LineDiff::Kind::added ? green : red);
            const QRectF marker(ChatStyle::length(6, z), character.top(), ChatStyle::length(10, z), character.height());
            painter.drawText(marker, Qt::AlignCenter, kind == LineDiff::Kind::added ? QStringLiteral("+") : kDiffMinus);
        }
    }

private:
    DiffView* m_view;
};

DiffView::DiffView(const QList<ChatEdit>& edits, QWidget* parent)
    : QWidget(parent), m_column(new QVBoxLayout(this)), m_block(nullptr), m_text(new ChatText),
      m_toggle(new ChatLinkButton(this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_column->setContentsMargins(0, 0, 0, 0);
    auto* rows = new DiffRows(this);
    m_block = rows;
    m_text->setParent(rows);
    m_text->setWrapping(false);
    m_text->setAccessibleName(QStringLiteral("Diff"));
    m_scroll = new HorizontalScroll(rows, this);
    m_column->addWidget(m_scroll);
    m_column->addWidget(m_toggle, 0, Qt::AlignLeft);
    connect(m_toggle, &QAbstractButton::clicked, this, [this] { setShowsAll(!m_showsAll); });
    ChatContext::follow(this, [this] { applyScale(); });
    setEdits(edits);
    if (edits.isEmpty())
        showRows();
}

DiffView::~DiffView() = default;

qint64 DiffView::computations() { return g_diffComputations.load(); }

QList<LineDiff::Line> DiffView::rows(const QList<ChatEdit>& edits) {
    QList<LineDiff::Line> all;
    for (qsizetype i = 0; i < edits.size(); ++i) {
        if (i > 0)
            all.append({LineDiff::Kind::same, kEditSeparator});
        all.append(LineDiff::lines(edits[i].old, edits[i].new_));
    }
    return all;
}

void DiffView::setEdits(const QList<ChatEdit>& edits) {
    if (edits == m_edits && !m_rows.isEmpty())
        return;
    m_edits = edits;
    m_rows = rows(edits);
    ++g_diffComputations;
    showRows();
}

int DiffView::shownRowCount() const {
    return int(std::min<qsizetype>(m_rows.size(), m_showsAll ? kMostShownRows : kCollapsedRows));
}

void DiffView::setShowsAll(bool all) {
    if (all == m_showsAll)
        return;
    m_showsAll = all;
    showRows();
}

void DiffView::showRows() {
    const int shown = shownRowCount();
    StyledText styled;
    const QColor primary = ChatStyle::primary(this);
    for (int i = 0; i < shown; ++i) {
        const LineDiff::Line& row = m_rows[i];
        if (i > 0)
            styled.text += QLatin1Char('\n');
        // An empty line keeps its height; a line of a minified file or a
        // data blob shows its start only, since laying out megabytes on
        // one line would hold the window.
        const QString text = row.text.isEmpty() ? QStringLiteral(" ")
                                                : TextClip::firstCharacters(row.text, TextClip::kCollapsedCharacters);
        if (row.kind != LineDiff::Kind::same) {
            QTextLayout::FormatRange range;
            range.start = int(styled.text.size());
            range.length = int(text.size());
            range.format.setForeground(primary);
            styled.formats.append(range);
        }
        styled.text += text;
    }
    m_text->setText(styled);
    const bool long_ = m_rows.size() > kCollapsedRows;
    m_toggle->setVisible(long_);
    m_toggle->setTitle(m_showsAll ? QStringLiteral("Show less")
                                  : QStringLiteral("Show all %1 lines").arg(m_rows.size()));
    static_cast<DiffRows*>(m_block)->place();
    updateGeometry();
}

void DiffView::applyScale() {
    const double z = ChatContext::scaleOf(this);
    m_column->setSpacing(ChatStyle::pixels(4, z));
    m_text->setFont(ChatStyle::monospaced(11.5, z));
    m_text->setLineSpacing(2);
    m_text->setColor(ChatStyle::secondary(this));
    m_toggle->setFont(ChatStyle::font(11, z));
    showRows();
}

void DiffView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ChatStyle::paintTextBlock(painter, m_scroll->geometry(), ChatContext::scaleOf(this), this);
}

void DiffView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyScale();
}

} // namespace kestro
