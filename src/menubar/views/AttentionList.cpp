#include "menubar/views/AttentionList.h"

#include "kit/ClaudeMark.h"
#include "kit/ContinuousCorners.h"
#include "kit/FontSize.h"
#include "kit/ListAccessible.h"
#include "kit/SidebarInk.h"
#include "kit/SpringValue.h"
#include "kit/Transitions.h"
#include "kit/WindowAppearance.h"
#include "menubar/AttentionText.h"
#include "menubar/views/AttentionRow.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

constexpr int kRow = AttentionRow::kHeight;
// The card edges lie 4 pixels apart under the top row.
constexpr int kEdgeStep = 4;
constexpr double kResponse = 0.35;
constexpr double kDamping = 0.85;

QColor clay(double alpha) {
    QColor c = ClaudeMark::clay();
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace

AttentionList::AttentionList(ClaudeAttention& attention, ClaudeAttention::RevealHost host, QWidget* parent)
    : QWidget(parent), m_attention(attention), m_host(std::move(host)),
      m_opening(new SpringValue(this, kResponse, kDamping)), m_more(new QLabel(this)) {
    setObjectName(QStringLiteral("attentionList"));
    // Heard as a list of the rows that show, newest first, and how many
    // more wait: the cards under the stack's top are hidden, and a screen
    // reader must not speak another agent's question where this one's
    // shows. (Before the name, whose change may ask for the list's
    // accessible interface.)
    ListAccessible::apply(this, QAccessible::List, [this] {
        QList<QWidget*> items(m_rows.ordered().cbegin(), m_rows.ordered().cend());
        return items << m_more;
    });
    setAccessibleName(QStringLiteral("Waiting agents"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_more->setObjectName(QStringLiteral("attentionMore"));
    m_more->setTextFormat(Qt::PlainText);
    QFont f = m_more->font();
    m_more->setFont(FontSize::sized(f, 10.5));
    m_more->hide();
    WindowAppearance::follow(this, [this](bool) {
        QPalette p = m_more->palette();
        p.setColor(QPalette::WindowText, SidebarInk::secondary(this));
        m_more->setPalette(p);
    });
    connect(m_opening, &SpringValue::valueChanged, this, &AttentionList::layOutRows);
    connect(&attention, &ClaudeAttention::itemsChanged, this, &AttentionList::refresh);
    refresh();
}

QList<AttentionItem> AttentionList::newestFirst() const {
    QList<AttentionItem> items = m_attention.items();
    std::reverse(items.begin(), items.end());
    return items;
}

bool AttentionList::showsColumn() const { return m_expanded && m_count >= 2; }

double AttentionList::opening() const { return m_opening->value(); }

void AttentionList::setExpanded(bool expanded) {
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    refresh();
}

int AttentionList::heightFor(qsizetype count, bool column) const {
    if (count <= 0)
        return 0;
    if (!column || count < 2)
        return kRow + int(std::min<qsizetype>(count, 3) - 1) * kEdgeStep + kPadding;
    const int rows = int(std::min<qsizetype>(count, kMaxRows));
    int h = rows * kRow + (rows - 1) * kRowSpacing;
    if (count > kMaxRows)
        h += kRowSpacing + m_more->sizeHint().height();
    return h + kPadding;
}

QSize AttentionList::sizeHint() const { return {220, heightFor(m_count, showsColumn())}; }
QSize AttentionList::minimumSizeHint() const { return {2 * kPadding + kRow, sizeHint().height()}; }

QList<AttentionRow*> AttentionList::visibleRows() const {
    QList<AttentionRow*> out;
    for (AttentionRow* row : m_rows.ordered())
        if (!row->isHidden())
            out << row;
    return out;
}

int AttentionList::cardEdges() const {
    if (m_count < 2 || opening() >= 1)
        return 0;
    return int(std::min<qsizetype>(m_count, 3)) - 1;
}

void AttentionList::refresh() {
    const QList<AttentionItem> items = newestFirst();
    m_count = items.size();
    const bool column = showsColumn();
    const std::optional<QString> folder = m_host.rootFolder ? m_host.rootFolder() : std::nullopt;
    const QList<AttentionItem> shown = items.mid(0, kMaxRows);
    const AttentionRow* oldTop = m_rows.ordered().value(0);
    auto change = m_rows.sync(
        shown, [](const AttentionItem& item) { return item.id; },
        [this, folder](const AttentionItem& item) {
            return new AttentionRow(item, AttentionText::isHere(folder, item.project), 1, {}, this);
        });
    for (AttentionRow* row : change.removed) {
        Transitions::leave(row, QPoint(0, -kEdgeStep * 2), kResponse);
        row->hide();
        row->deleteLater();
    }
    for (int i = 0; i < m_rows.size(); ++i) {
        AttentionRow* row = m_rows.ordered().at(i);
        const AttentionItem& item = shown.at(i);
        // The stack's top row carries the number of all waiting agents.
        const int count = (i == 0 && !column) ? int(m_count) : 1;
        row->set(item, AttentionText::isHere(folder, item.project), count);
        // A row's click brings its agent forward, in this window or another.
        row->setAction([this, item] { m_attention.reveal(item, m_host); });
    }
    m_more->setText(QStringLiteral("%1 more waiting").arg(std::max<qsizetype>(0, m_count - kMaxRows)));
    m_opening->setTarget(column ? 1 : 0); // at once under Reduce Motion
    layOutRows();
    // A newer agent takes the stack's top.
    AttentionRow* top = m_rows.ordered().value(0);
    if (top && top != oldTop && oldTop && !column)
        Transitions::enter(top, 0.96, kResponse);
    updateGeometry();
    update();
}

void AttentionList::layOutRows() {
    const double t = m_opening->value();
    const int w = std::max(0, width() - 2 * kPadding);
    const QList<AttentionRow*>& rows = m_rows.ordered();
    for (int i = 0; i < rows.size(); ++i) {
        AttentionRow* row = rows.at(i);
        // From its place in the stack (the card edges) to its place in the column.
        const double stacked = std::min(i, 2) * kEdgeStep;
        const double column = i * (kRow + kRowSpacing);
        const int y = int(std::lround(stacked + (column - stacked) * std::clamp(t, 0.0, 1.5)));
        row->setGeometry(kPadding, y, w, kRow);
        row->setVisible(i == 0 || t > 0);
    }
    // The top row lies over the others.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        (*it)->raise();
    // Measured only when it shows: laying its text out is most of a start's
    // cost of this list, which mostly has nothing waiting.
    const bool more = showsColumn() && m_count > kMaxRows;
    if (more) {
        const int shownRows = int(std::min<qsizetype>(m_count, kMaxRows));
        m_more->setGeometry(kPadding, shownRows * (kRow + kRowSpacing), w, m_more->sizeHint().height());
    }
    m_more->setVisible(more);
    update();
}

void AttentionList::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setExpanded(true);
}

void AttentionList::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setExpanded(false);
}

void AttentionList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOutRows();
}

void AttentionList::paintEvent(QPaintEvent*) {
    const int edges = int(std::min<qsizetype>(m_count, 3)) - 1;
    const double fade = 1 - std::clamp(m_opening->value(), 0.0, 1.0);
    if (edges <= 0 || fade <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(fade);
    const double w = std::max(0, width() - 2 * kPadding);
    // Drawn from the back: the second card edge, then the first.
    for (int index = edges; index >= 1; --index) {
        const double scale = 1 - 0.05 * index;
        const QRectF card(kPadding + w * (1 - scale) / 2, kEdgeStep * index, w * scale, kRow);
        p.setPen(Qt::NoPen);
        p.setBrush(clay(0.12));
        ContinuousCorners::draw(p, card, 9);
        p.setPen(QPen(clay(0.3), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(ContinuousCorners::path(card.adjusted(0.5, 0.5, -0.5, -0.5), 8.5));
    }
}

} // namespace kestro
