#include "chat/views/CommandRow.h"

#include "chat/views/ChatStyle.h"
#include "kit/PlainToolTip.h"
#include "platform/Symbols.h"

#include <QPainter>
#include <QPainterPath>

namespace kestro {

namespace {

constexpr double kTagHeightPad = 1.5;
constexpr double kTagSidePad = 6;
constexpr double kGap = 8;
constexpr double kSidePad = 10;
constexpr double kHintMost = 160;

QString nameText(const ChatCommand& command) { return QLatin1Char('/') + command.name; }

bool isTerminal(const ChatCommand& command) { return std::holds_alternative<ChatCommand::Terminal>(command.action); }

// The "Terminal" tag: its symbol and title on a faint capsule.
double tagWidth(double z) {
    const QFontMetricsF metrics(ChatStyle::font(10, z, QFont::Medium));
    return 2 * ChatStyle::length(kTagSidePad, z) + metrics.height() + ChatStyle::length(3, z) +
           metrics.horizontalAdvance(QStringLiteral("Terminal"));
}

void paintTag(QPainter& painter, double x, double baseline, double z, const QWidget* widget) {
    const QFont font = ChatStyle::font(10, z, QFont::Medium);
    const QFontMetricsF metrics(font);
    const double height = metrics.height() + 2 * ChatStyle::length(kTagHeightPad, z);
    const QRectF capsule(x, baseline - metrics.ascent() - ChatStyle::length(kTagHeightPad, z), tagWidth(z), height);
    QPainterPath path;
    path.addRoundedRect(capsule, height / 2, height / 2);
    painter.fillPath(path, ChatStyle::withAlpha(ChatStyle::quaternary(widget), 0.7));
    const QColor ink = ChatStyle::readableOnGlass(ChatStyle::secondary(widget), widget);
    const double icon = metrics.height() * 0.8;
    double left = capsule.left() + ChatStyle::length(kTagSidePad, z);
    Symbols::paint(painter, QRectF(left, capsule.center().y() - icon / 2, icon, icon), QStringLiteral("terminal"), ink);
    left += metrics.height() + ChatStyle::length(3, z);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QPointF(left, baseline), QStringLiteral("Terminal"));
}

} // namespace

CommandRow::CommandRow(QWidget* parent) : ChatListRow(300, parent) {}

void CommandRow::setCommand(const ChatCommand& command, bool selected) {
    setHighlighted(selected);
    if (m_command == command)
        return;
    m_command = command;
    setAccessibleName(nameText(command));
    setAccessibleDescription(command.description);
    setPlainToolTip(this, command.description);
    update();
}

QString CommandRow::marker() const {
    if (isTerminal(m_command))
        return QStringLiteral("Terminal");
    return m_command.plugin.value_or(QString());
}

CommandRow::Columns CommandRow::columns(double width) const {
    const double z = scale();
    Columns c{};
    c.name = QFontMetricsF(ChatStyle::font(13, z, QFont::Medium)).horizontalAdvance(nameText(m_command));
    if (!m_command.argumentHint.isEmpty())
        c.hint = std::min(QFontMetricsF(ChatStyle::monospaced(11.5, z)).horizontalAdvance(m_command.argumentHint),
                          ChatStyle::length(kHintMost, z));
    if (isTerminal(m_command))
        c.marker = tagWidth(z);
    else if (m_command.plugin)
        c.marker = QFontMetricsF(ChatStyle::font(10.5, z)).horizontalAdvance(*m_command.plugin);
    const double gap = ChatStyle::length(kGap, z);
    double rest = width - 2 * ChatStyle::length(kSidePad, z) - c.name - gap;
    if (c.hint > 0)
        rest -= c.hint + gap;
    if (c.marker > 0)
        rest -= c.marker + gap;
    c.description = std::max(0.0, rest);
    return c;
}

QString CommandRow::shownDescription(double width) const {
    return QFontMetricsF(ChatStyle::font(12, scale()))
        .elidedText(m_command.description, Qt::ElideRight, columns(width).description);
}

void CommandRow::paintContent(QPainter& painter, const QRectF& area) {
    const double z = scale();
    const Columns c = columns(area.width());
    const double gap = ChatStyle::length(kGap, z);
    const QFont nameFont = ChatStyle::font(13, z, QFont::Medium);
    // Every piece sits on the name's baseline.
    const double baseline = ChatStyle::length(5, z) + QFontMetricsF(nameFont).ascent();
    double x = ChatStyle::length(kSidePad, z);
    const double right = area.width() - ChatStyle::length(kSidePad, z);

    painter.setFont(nameFont);
    painter.setPen(ChatStyle::primary(this));
    const QString name = QFontMetricsF(nameFont).elidedText(nameText(m_command), Qt::ElideRight, right - x);
    painter.drawText(QPointF(x, baseline), name);
    x += c.name + gap;

    if (c.hint > 0) {
        const QFont hintFont = ChatStyle::monospaced(11.5, z);
        painter.setFont(hintFont);
        painter.setPen(ChatStyle::readableOnGlass(ChatStyle::tertiary(this), this));
        painter.drawText(QPointF(x, baseline),
                         QFontMetricsF(hintFont).elidedText(m_command.argumentHint, Qt::ElideRight, c.hint));
        x += c.hint + gap;
    }
    if (c.description > 0) {
        painter.setFont(ChatStyle::font(12, z));
        painter.setPen(ChatStyle::readableOnGlass(ChatStyle::secondary(this), this));
        painter.drawText(QPointF(x, baseline), shownDescription(area.width()));
    }
    if (isTerminal(m_command)) {
        paintTag(painter, right - c.marker, baseline, z, this);
    } else if (m_command.plugin) {
        painter.setFont(ChatStyle::font(10.5, z));
        painter.setPen(ChatStyle::readableOnGlass(ChatStyle::tertiary(this), this));
        painter.drawText(QPointF(right - c.marker, baseline), *m_command.plugin);
    }
}

} // namespace kestro
