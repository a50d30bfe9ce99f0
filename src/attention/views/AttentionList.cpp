/*
 * Shows the waiting agents as a summary line that folds out into one clickable row per agent. A
 * change of the tracker's items and a switch between folded and open both end in refresh(), which
 * sets the summary anew and replaces the rows instead of updating them. Each row paints itself
 * from its own copy of an item, and a click passes another copy, with the stored host, to the
 * tracker's reveal().
 */
#include "attention/views/AttentionList.h"

#include "kit/SidebarInk.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kestro {

namespace {

// One waiting agent: its message over its project's name, both plain text.
class AttentionRow : public QAbstractButton {
public:
    AttentionRow(const ClaudeAttention::Item& item, QWidget* parent) : QAbstractButton(parent), m_item(item) {
        setAccessibleName(item.message);
        setAccessibleDescription(projectName());
        setToolTip(item.detail.value_or(item.message));
        setCursor(Qt::PointingHandCursor);
    }
    QString projectName() const { return QFileInfo(m_item.project).fileName(); }
    QSize sizeHint() const override {
        // Two lines of text plus the 5 pixels above and below that paintEvent() leaves; a line
        // height of 14.2 gives 38.4, rounded up to 39.
        const QFontMetricsF m(font());
        return QSize(160, int(std::ceil(m.height() * 2 + 10)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = SidebarInk::isDark(this);
        QColor fill = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
        fill.setAlphaF(underMouse() ? 0.10f : 0.06f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        // The fill stops 1 pixel short at top and bottom, so with the layout's spacing of 2
        // neighbouring fills lie 4 pixels apart.
        p.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, -1), 7, 7);
        const QFontMetricsF m(font());
        const double lineH = m.height();
        const QRectF text = QRectF(rect()).adjusted(10, 5, -10, -5);
        p.setPen(SidebarInk::primary(dark));
        p.drawText(QRectF(text.left(), text.top(), text.width(), lineH), Qt::AlignLeft | Qt::AlignVCenter,
                   m.elidedText(m_item.message, Qt::ElideRight, text.width()));
        p.setPen(SidebarInk::secondary(dark));
        p.drawText(QRectF(text.left(), text.top() + lineH, text.width(), lineH), Qt::AlignLeft | Qt::AlignVCenter,
                   m.elidedText(projectName(), Qt::ElideMiddle, text.width()));
    }
    // The fill's strength depends on underMouse(), so entering and leaving each ask for a repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    ClaudeAttention::Item m_item;
};

} // namespace

AttentionList::AttentionList(ClaudeAttention& attention, ClaudeAttention::RevealHost host, QWidget* parent)
    : QWidget(parent), m_attention(attention), m_host(std::move(host)), m_summary(new QPushButton(this)),
      m_rows(new QVBoxLayout) {
    setObjectName(QStringLiteral("attentionList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(2);
    static_cast<QPushButton*>(m_summary)->setFlat(true);
    // Expanding the list leaves the keyboard where it was.
    m_summary->setFocusPolicy(Qt::NoFocus);
    m_summary->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_summary);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
    column->addLayout(m_rows);
    connect(m_summary, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });
    connect(&attention, &ClaudeAttention::itemsChanged, this, &AttentionList::refresh);
    // The signal tells only of later changes; this call takes in items already waiting, or hides
    // the list when there are none.
    refresh();
}

QString AttentionList::summary(qsizetype count) {
    return count == 1 ? QStringLiteral("1 agent waiting") : QStringLiteral("%1 agents waiting").arg(count);
}

void AttentionList::setExpanded(bool expanded) {
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    refresh();
}

void AttentionList::refresh() {
    const QList<ClaudeAttention::Item>& items = m_attention.items();
    setVisible(!items.isEmpty());
    m_summary->setText((m_expanded ? QStringLiteral("\u25BE ") : QStringLiteral("\u25B8 ")) + summary(items.size()));
    m_summary->setAccessibleName(summary(items.size()));
    // If reveal() changes the items, this runs inside a row's own click; deleteLater() keeps that
    // row alive until its handler has returned.
    for (QWidget* row : m_rowViews)
        row->deleteLater();
    m_rowViews.clear();
    if (!m_expanded)
        return;
    for (const ClaudeAttention::Item& item : items) {
        auto* row = new AttentionRow(item, this);
        // The item is captured by value, since the tracker's list may have changed by the time of
        // the click.
        connect(row, &QAbstractButton::clicked, this, [this, item] { m_attention.reveal(item, m_host); });
        m_rows->addWidget(row);
        m_rowViews << row;
    }
}

} // namespace kestro
