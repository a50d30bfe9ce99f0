/*
 * Draws a capsule with a dot and the number of waiting agents, and opens a menu of them on a
 * click. The button's text links the parts: refresh() sets it from the tracker's items, sizeHint()
 * measures it and paintEvent() draws it, so those two must keep the same font and offsets. The
 * menu is built from the items of the moment and does not follow changes while it is open.
 */
#include "attention/views/AttentionPill.h"

#include "attention/views/AttentionList.h"
#include "kit/ChromeScheme.h"
#include "kit/FontSize.h"
#include "kit/WindowAppearance.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>

#include <cmath>

namespace kestro {

namespace {
constexpr int kHeight = 22;
constexpr int kDot = 7;
const QColor kOrange(255, 149, 0);
} // namespace

AttentionPill::AttentionPill(ClaudeAttention& attention, ClaudeAttention::RevealHost host, QWidget* parent)
    : QAbstractButton(parent), m_attention(attention), m_host(std::move(host)) {
    setObjectName(QStringLiteral("attentionPill"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    setFont(FontSize::sized(f, 11.5));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // popup() returns at once, so the menu must outlive this handler; without the attribute
        // every click would leave another child menu on the pill.
        QMenu* list = makeList();
        list->setAttribute(Qt::WA_DeleteOnClose);
        list->popup(mapToGlobal(QPoint(0, height())));
    });
    connect(&attention, &ClaudeAttention::itemsChanged, this, &AttentionPill::refresh);
    refresh();
}

QString AttentionPill::entry(const ClaudeAttention::Item& item) {
    return QFileInfo(item.project).fileName() + QStringLiteral(": ") + item.message;
}

QMenu* AttentionPill::makeList() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("attentionPillList"));
    for (const ClaudeAttention::Item& item : m_attention.items()) {
        // A menu takes "&" for a mnemonic; the line is shown as it stands.
        QAction* action = menu->addAction(QString(entry(item)).replace(u'&', QStringLiteral("&&")));
        connect(action, &QAction::triggered, this, [this, item] { m_attention.reveal(item, m_host); });
    }
    return menu;
}

QSize AttentionPill::sizeHint() const {
    ensurePolished(); // the font it is drawn in is settled by then
    // 9 before the dot, 6 after it, 10 after the text (its whole advance,
    // rounded up, so it is never cut).
    const int textWidth = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 1;
    // An advance of 100.3 makes textWidth 102 and the pill 134 wide; paintEvent() takes off 22 on
    // the left and 10 on the right, which leaves those 102.
    return {9 + kDot + 6 + textWidth + 10, kHeight};
}

void AttentionPill::refresh() {
    const qsizetype count = m_attention.items().size();
    setText(AttentionList::summary(count));
    setAccessibleName(text());
    // constFirst() needs a list that is not empty, hence the test of the count.
    setToolTip(count ? entry(m_attention.items().constFirst()) : QString());
    // The size policy is fixed, so the layout must ask for the hint again when the text gets
    // longer or shorter.
    updateGeometry();
    setVisible(count > 0);
    update();
}

void AttentionPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen 1 wide straddles its path; the inset of a half keeps the whole stroke inside the
    // widget.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = kOrange;
    fill.setAlphaF(isDown() ? 0.28f : 0.16f);
    QColor stroke = kOrange;
    stroke.setAlphaF(0.5f);
    p.setPen(QPen(stroke, 1));
    p.setBrush(fill);
    p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(kOrange);
    p.drawEllipse(QRectF(9, (height() - kDot) / 2.0, kDot, kDot));
    const bool dark = chromeScheme(this).value_or(WindowAppearance::isDark(this));
    p.setPen(primaryInk(dark));
    const QRect textRect = rect().adjusted(9 + kDot + 6, 0, -10, 0);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

} // namespace kestro
