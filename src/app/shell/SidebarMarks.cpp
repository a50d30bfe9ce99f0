#include "app/shell/SidebarMarks.h"

#include "kit/FontSize.h"
#include "platform/Symbols.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace kestro {

namespace MarkColor {
QColor amber() { return QColor(226, 163, 59); }
QColor green() { return QColor(76, 184, 106); }
QColor red() { return QColor(229, 83, 75); }
} // namespace MarkColor

QColor GitDot::color(GitStatus::Change change) {
    switch (change) {
    case GitStatus::Change::modified: return MarkColor::amber();
    case GitStatus::Change::added:
    case GitStatus::Change::untracked: return MarkColor::green();
    case GitStatus::Change::conflicted: return MarkColor::red();
    }
    return MarkColor::amber();
}

QString GitDot::tooltip() const {
    if (!change)
        return QStringLiteral("Contains uncommitted changes");
    switch (*change) {
    case GitStatus::Change::modified: return QStringLiteral("Modified");
    case GitStatus::Change::added: return QStringLiteral("Added");
    case GitStatus::Change::untracked: return QStringLiteral("Untracked");
    case GitStatus::Change::conflicted: return QStringLiteral("Conflict");
    }
    return {};
}

void GitDot::paint(QPainter& painter, const QRectF& rect, const QColor& grey) const {
    const QColor fill = change ? color(*change) : grey;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size));
    painter.restore();
}

QString BranchBadge::tooltip(const GitStatus::Snapshot& snapshot, const QString& branch) {
    QString text = QStringLiteral("On branch ") + branch;
    const qsizetype n = snapshot.changes.size();
    if (n == 0)
        text += QStringLiteral(", nothing to commit");
    else if (n == 1)
        text += QStringLiteral(", 1 uncommitted change");
    else
        text += QStringLiteral(", %1 uncommitted changes").arg(n);
    if (snapshot.ahead >= 1)
        text += QStringLiteral(", %1 commit%2 not pushed")
                    .arg(snapshot.ahead)
                    .arg(snapshot.ahead == 1 ? QString() : QStringLiteral("s"));
    return text;
}

BranchBadge::BranchBadge(const std::optional<GitStatus::Snapshot>& snapshot, double zoom) : m_zoom(zoom) {
    if (snapshot && snapshot->branch) {
        m_shown = true;
        m_snapshot = *snapshot;
    }
}

QString BranchBadge::tooltip() const {
    if (!m_shown)
        return {};
    // Changes that could not be read are not "nothing to commit".
    if (!m_snapshot.problem.isEmpty())
        return QStringLiteral("On branch ") + *m_snapshot.branch + QStringLiteral(". ") + m_snapshot.problem;
    return tooltip(m_snapshot, *m_snapshot.branch);
}

struct BranchBadge::Parts {
    QFont nameFont, countFont, aheadFont;
    double symbol = 0, name = 0, dot = 0, count = 0, ahead = 0;
    QString nameText, countText, aheadText;
    double total() const {
        const double gap = 4;
        double w = symbol + gap + name;
        if (!countText.isEmpty())
            w += gap + dot + gap + count;
        if (!aheadText.isEmpty())
            w += gap + ahead;
        return w;
    }
};

BranchBadge::Parts BranchBadge::parts(double maxWidth) const {
    Parts p;
    const double z = m_zoom;
    p.nameFont = FontSize::sized(QFont(), 11 * z);
    p.nameFont.setWeight(QFont::Medium);
    p.countFont = FontSize::sized(QFont(), 10.5 * z);
    p.countFont.setWeight(QFont::Medium);
    p.aheadFont = FontSize::sized(QFont(), 10.5 * z);
    p.symbol = 9.5 * z;
    const qsizetype changes = m_snapshot.changes.size();
    if (changes > 0) {
        p.dot = 5 * z;
        p.countText = QString::number(changes);
        p.count = QFontMetricsF(p.countFont).horizontalAdvance(p.countText);
    }
    if (m_snapshot.ahead >= 1) {
        p.aheadText = QStringLiteral("\u2191") + QString::number(m_snapshot.ahead);
        p.ahead = QFontMetricsF(p.aheadFont).horizontalAdvance(p.aheadText);
    }
    const QFontMetricsF nameMetrics(p.nameFont);
    p.nameText = *m_snapshot.branch;
    p.name = nameMetrics.horizontalAdvance(p.nameText);
    if (p.total() > maxWidth) {
        const double room = std::max(0.0, p.name - (p.total() - maxWidth));
        p.nameText = nameMetrics.elidedText(p.nameText, Qt::ElideMiddle, room);
        p.name = nameMetrics.horizontalAdvance(p.nameText);
    }
    return p;
}

double BranchBadge::width(double maxWidth) const { return m_shown ? parts(maxWidth).total() : 0; }

void BranchBadge::paint(QPainter& painter, const QRectF& rect, const QColor& ink) const {
    if (!m_shown)
        return;
    const Parts p = parts(rect.width());
    const double gap = 4;
    double x = rect.right() - p.total();
    const double cy = rect.center().y();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A warning sign where the changes could not be read.
    Symbols::paint(painter, QRectF(x, cy - p.symbol / 2, p.symbol, p.symbol),
                   m_snapshot.problem.isEmpty() ? QStringLiteral("arrow.triangle.branch")
                                                : QStringLiteral("exclamationmark.triangle"),
                   ink);
    x += p.symbol + gap;
    painter.setPen(ink);
    painter.setFont(p.nameFont);
    painter.drawText(QRectF(x, rect.top(), p.name + 1, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, p.nameText);
    x += p.name;
    if (!p.countText.isEmpty()) {
        x += gap;
        painter.setPen(Qt::NoPen);
        painter.setBrush(MarkColor::amber());
        painter.drawEllipse(QRectF(x, cy - p.dot / 2, p.dot, p.dot));
        x += p.dot + gap;
        painter.setPen(ink);
        painter.setFont(p.countFont);
        painter.drawText(QRectF(x, rect.top(), p.count + 1, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         p.countText);
        x += p.count;
    }
    if (!p.aheadText.isEmpty()) {
        x += gap;
        painter.setPen(ink);
        painter.setFont(p.aheadFont);
        painter.drawText(QRectF(x, rect.top(), p.ahead + 1, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         p.aheadText);
    }
    painter.restore();
}

} // namespace kestro
