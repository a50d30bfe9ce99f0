#include "chat/views/OptionList.h"

#include "chat/views/ChatCardFrame.h"
#include "chat/views/ChatListRow.h"
#include "chat/views/ChatStyle.h"
#include "kit/ListAccessible.h"
#include "platform/DateText.h"
#include "platform/Symbols.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kestro {

namespace {

// One row, checked for screen readers when it holds the value in effect or
// the highlight.
class OptionListRow : public ChatListRow {
public:
    OptionListRow(const OptionList& list, int index, QWidget* parent)
        : ChatListRow(200, parent), m_list(list), m_index(index) {
        const ChatPanelRow& row = list.rows()[index];
        setAccessibleName(row.name);
        setAccessibleDescription(row.detail.value_or(QString()));
        setEnabled(row.enabled);
        setCheckable(true);
        setAttribute(Qt::WA_Hover);
        refresh();
        connect(this, &QAbstractButton::clicked, this, [this] { refresh(); });
    }

    void refresh() {
        const ChatPanelRow& row = m_list.rows()[m_index];
        setHighlighted(m_list.highlight() == m_index);
        setChecked((m_list.selected() && *m_list.selected() == row.value) || isHighlighted());
    }

protected:
    void paintContent(QPainter& p, const QRectF&) override {
        const ChatPanelRow& row = m_list.rows()[m_index];
        const double z = scale();
        // On the highlight, text keeps its contrast against the tinted fill.
        const std::optional<QColor> under = isHighlighted()
                                                ? std::optional(ChatStyle::withAlpha(ChatStyle::tint(this), 0.2))
                                                : std::nullopt;
        const auto ink = [&](const QColor& c) { return ChatCardFrame::ink(c, this, under); };
        double x = ChatStyle::length(6, z);
        const double right = width() - ChatStyle::length(6, z);
        if (m_list.hasCheckColumn(row)) {
            const double column = ChatStyle::length(14, z);
            if (m_list.selected() && *m_list.selected() == row.value) {
                const double side = ChatStyle::length(10, z);
                Symbols::paint(p, QRectF(x + (column - side) / 2, (height() - side) / 2, side, side),
                               QStringLiteral("checkmark"), ink(ChatStyle::tint(this)));
            }
            x += column + ChatStyle::length(8, z);
        }
        double dateLeft = right;
        if (row.date) {
            const QFont dateFont = ChatStyle::font(11.5, z);
            const QString date = OptionList::dateText(*row.date);
            const double w = QFontMetricsF(dateFont).horizontalAdvance(date);
            dateLeft = std::max(x, right - w);
            p.setFont(dateFont);
            p.setPen(ink(ChatStyle::tertiary(this)));
            p.drawText(QRectF(dateLeft, 0, right - dateLeft, height()), Qt::AlignVCenter | Qt::AlignRight, date);
            dateLeft -= 8;
        }
        const QFont nameFont = ChatStyle::font(13, z, row.date ? QFont::Normal : QFont::Medium);
        const QFontMetricsF nm(nameFont);
        const double room = std::max(0.0, dateLeft - x);
        const QString name = nm.elidedText(row.name, Qt::ElideRight, room);
        p.setFont(nameFont);
        // A row that cannot be picked is drawn quieter, still readable.
        p.setPen(ink(row.enabled ? ChatStyle::primary(this) : ChatStyle::tertiary(this)));
        p.drawText(QRectF(x, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, name);
        x += nm.horizontalAdvance(name) + ChatStyle::length(8, z);
        if (row.detail && x < dateLeft) {
            const QFont detailFont = ChatStyle::font(12, z);
            p.setFont(detailFont);
            p.setPen(ink(ChatStyle::secondary(this)));
            const QString detail = QFontMetricsF(detailFont).elidedText(*row.detail, Qt::ElideRight, dateLeft - x);
            p.drawText(QRectF(x, 0, dateLeft - x, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                       detail);
        }
    }

private:
    const OptionList& m_list;
    int m_index;
};

} // namespace

OptionList::OptionList(QList<ChatPanelRow> rows, std::optional<QString> selected, std::optional<int> highlight,
                       std::function<void(int)> hover, std::function<void(int)> choose, QWidget* parent)
    : QWidget(parent), m_rows(std::move(rows)), m_selected(std::move(selected)), m_highlight(highlight) {
    ListAccessible::apply(this, QAccessible::List, [this] { return m_buttons; });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    for (int i = 0; i < m_rows.size(); ++i) {
        auto* button = new OptionListRow(*this, i, this);
        if (hover)
            button->setOnHover([hover, i] { hover(i); });
        connect(button, &QAbstractButton::clicked, this, [choose, i] {
            if (choose)
                choose(i);
        });
        column->addWidget(button);
        m_buttons.append(button);
    }
}

void OptionList::setHighlight(std::optional<int> highlight) {
    if (highlight == m_highlight)
        return;
    m_highlight = highlight;
    for (QAbstractButton* button : m_buttons)
        static_cast<OptionListRow*>(button)->refresh();
    if (highlight)
        ListAccessible::highlightMoved(this, *highlight);
}

bool OptionList::hasCheckColumn(const ChatPanelRow& row) const { return m_selected.has_value() || !row.date; }

QString OptionList::dateText(const QDateTime& date, const QDateTime& now, const QLocale& locale) {
    return DateText::relative(date.secsTo(now), locale);
}

} // namespace kestro
