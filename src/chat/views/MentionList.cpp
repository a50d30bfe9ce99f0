#include "chat/views/MentionList.h"

#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "files/FileKind.h"
#include "platform/Symbols.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kestro {

MentionList::MentionList(std::function<void(const QString&)> choose, QWidget* parent)
    : QWidget(parent), m_choose(std::move(choose)), m_rows(this, new QVBoxLayout(this), [this](qsizetype i) {
          if (m_choose)
              m_choose(m_matches.at(i));
      }) {
    ListAccessible::apply(this, QAccessible::List, [this] { return rows(); });
    setAccessibleName(QStringLiteral("Files"));
    layout()->setSpacing(1);
    ChatContext::follow(this, [this] { applyScale(); });
}

void MentionList::applyScale() {
    m_z = ChatContext::scaleOf(this);
    const int pad = ChatStyle::pixels(5, m_z);
    layout()->setContentsMargins(pad, pad, pad, pad);
    update();
}

QList<MentionRow*> MentionList::rows() const { return m_rows.used(); }

void MentionList::setMatches(const QStringList& matches, int selection) {
    m_matches = matches;
    m_selection = selection;
    m_rows.show(matches.size(), selection,
                [&](MentionRow* row, qsizetype i) { row->setPath(matches[i], i == selection); });
    updateGeometry();
}

void MentionList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ChatStyle::paintGlass(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ChatStyle::length(14, m_z), this);
}

MentionRow::MentionRow(QWidget* parent) : ChatListRow(200, parent) {}

QString MentionRow::folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : path.left(slash);
    return folder == QLatin1String(".") ? QString() : folder;
}

void MentionRow::setPath(const QString& path, bool highlighted) {
    setHighlighted(highlighted);
    if (m_path == path)
        return;
    m_path = path;
    setAccessibleName(path);
    update();
}

void MentionRow::paintContent(QPainter& painter, const QRectF& area) {
    const double z = scale();
    double x = ChatStyle::length(10, z);
    const double right = area.width() - ChatStyle::length(10, z);
    const double middle = area.height() / 2;

    const FileKind kind = FileKind::of(m_path, false);
    const double iconFrame = ChatStyle::length(16, z);
    const double icon = ChatStyle::length(11, z);
    const QColor tint = ChatStyle::readableOnGlass(kind.tint().value_or(ChatStyle::secondary(this)), this);
    Symbols::paint(painter, QRectF(x + (iconFrame - icon) / 2, middle - icon / 2, icon, icon), kind.symbol(), tint);
    x += iconFrame + ChatStyle::length(8, z);

    const qsizetype slash = m_path.lastIndexOf(QLatin1Char('/'));
    const QString name = m_path.mid(slash + 1);
    const QFont nameFont = ChatStyle::font(13, z, QFont::Medium);
    const QFontMetricsF nameMetrics(nameFont);
    const QString shownName = nameMetrics.elidedText(name, Qt::ElideMiddle, std::max(0.0, right - x));
    painter.setFont(nameFont);
    painter.setPen(ChatStyle::primary(this));
    const double nameWidth = nameMetrics.horizontalAdvance(shownName);
    painter.drawText(QRectF(x, 0, nameWidth + 1, area.height()), Qt::AlignVCenter | Qt::AlignLeft, shownName);
    x += nameWidth + ChatStyle::length(8, z);

    const QString folder = folderOf(m_path);
    if (folder.isEmpty() || x >= right)
        return;
    const QFont folderFont = ChatStyle::font(12, z);
    painter.setFont(folderFont);
    painter.setPen(ChatStyle::readableOnGlass(ChatStyle::secondary(this), this));
    painter.drawText(QRectF(x, 0, right - x, area.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(folderFont).elidedText(folder, Qt::ElideLeft, right - x));
}

} // namespace kestro
