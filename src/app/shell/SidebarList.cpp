#include "app/shell/SidebarList.h"

#include "app/SidebarRows.h"
#include "app/Workspace.h"
#include "app/shell/FocusArea.h"
#include "app/shell/SidebarMarks.h"
#include "browser/BrowserTab.h"
#include "files/EditorDocument.h"
#include "files/FileKind.h"
#include "files/GitStatus.h"
#include "kit/FontSize.h"
#include "kit/SidebarInk.h"
#include "kit/Zoom.h"
#include "platform/Symbols.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

using Kind = SidebarRows::Row::Kind;

} // namespace

QFont SidebarMetrics::font(double pixels, QFont::Weight weight) {
    QFont f = FontSize::sized(QFont(), pixels);
    f.setWeight(weight);
    return f;
}

double SidebarMetrics::headerHeight() const {
    return 4 + std::ceil(QFontMetricsF(font(headerFont(), QFont::DemiBold)).height()) + 2;
}

SidebarList::SidebarList(Workspace& workspace, Zoom& zoom, SidebarDesktop desktop, QWidget* parent)
    : PaintedList(QAccessible::Tree, parent), m_workspace(workspace), m_zoom(zoom), m_desktop(std::move(desktop)),
      m_rows(new SidebarRows(workspace.openTabs(), workspace.projectTree(), this)) {
    setObjectName(QStringLiteral("sidebarList"));
    setAccessibleName(QStringLiteral("Sidebar"));
    // Tab reaches it, a click does not give it the keyboard (see click()).
    setFocusPolicy(Qt::TabFocus);
    auto relayout = [this] { PaintedList::relayout(); };
    // Row numbers change meaning when rows come and go.
    auto renumber = [this] {
        ListAccessible::itemsChanged(this);
        PaintedList::relayout();
    };
    connect(m_rows, &QAbstractItemModel::rowsInserted, this, renumber);
    connect(m_rows, &QAbstractItemModel::rowsRemoved, this, renumber);
    connect(m_rows, &QAbstractItemModel::modelReset, this, renumber);
    connect(m_rows, &QAbstractItemModel::dataChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&zoom, &Zoom::levelsChanged, this, relayout);
    setInsets(SidebarMetrics::kListPadding, SidebarMetrics::kBottomPadding);
}

SidebarList::~SidebarList() = default;

SidebarMetrics SidebarList::metrics() const { return SidebarMetrics{m_zoom.level(Zoom::Area::files)}; }

int SidebarList::rowCount() const { return m_rows->rowCount(); }

int SidebarList::scrollStep() const { return int(std::ceil(metrics().rowHeight())); }

double SidebarList::rowHeight(int row) const {
    const SidebarMetrics m = metrics();
    switch (m_rows->row(row).kind) {
    case Kind::header: return m.headerHeight();
    case Kind::gap: return SidebarMetrics::kGap;
    case Kind::tab:
    case Kind::file:
    case Kind::notice: return m.rowHeight();
    }
    return 0;
}

double SidebarList::rowTop(int row) const {
    // Only the rows above the tree differ in height; the tree's rows are
    // all alike, so their place is a product.
    double y = 0;
    int i = 0;
    const int count = m_rows->rowCount();
    for (; i < row && i < count && m_rows->row(i).kind != Kind::file && m_rows->row(i).kind != Kind::notice; ++i)
        y += rowHeight(i) + SidebarMetrics::kSpacing;
    return y + (row - i) * (metrics().rowHeight() + SidebarMetrics::kSpacing);
}

double SidebarList::contentLeft(int row) const {
    const SidebarRows::Row& r = m_rows->row(row);
    const QRectF rect = rowRect(row);
    const double left = rect.left() + SidebarMetrics::kRowPadding;
    if (r.kind != Kind::file && r.kind != Kind::notice)
        return left;
    // Past that depth the rows stand in one column: a folder forty levels
    // down still shows its chevron, icon and a readable name in the row.
    const SidebarMetrics m = metrics();
    const double deepest = rect.width() - 2 * SidebarMetrics::kRowPadding - m.chevronSlot() - 6 - m.iconSlot() - 6
        - m.nameRoom();
    return left + std::min(m.indentation(r.depth), std::max(0.0, deepest));
}

QRectF SidebarList::closeRect(int row) const {
    const QRectF r = rowRect(row);
    const double slot = metrics().trailingSlot();
    return QRectF(r.right() - SidebarMetrics::kRowPadding - slot, r.center().y() - slot / 2, slot, slot);
}

QString SidebarList::hoverKey(int row) const {
    const SidebarRows::Row& r = m_rows->row(row);
    if (r.kind == Kind::tab)
        return r.tab->id().toString();
    if (r.kind == Kind::file)
        return r.node->url();
    return {};
}

void SidebarList::pressRow(int row, const QPointF& point) {
    const SidebarRows::Row& r = m_rows->row(row);
    if (r.kind == Kind::tab && isHovered(row) && closeRect(row).contains(point)) {
        m_workspace.openTabs().close(*r.tab);
        return;
    }
    click(row);
}

void SidebarList::click(int row) {
    const SidebarRows::Row r = m_rows->row(row);
    if (r.kind != Kind::tab && r.kind != Kind::file)
        return;
    // The window itself takes the keyboard, and the focus counts as being
    // in the sidebar, so that the New command creates a file here.
    if (QWidget* focused = QApplication::focusWidget(); focused && focused->window() == window())
        focused->clearFocus();
    FocusArea::noteSidebarClick(window());
    activate(row);
}

void SidebarList::activate(int row) {
    const SidebarRows::Row r = m_rows->row(row);
    if (r.kind != Kind::tab && r.kind != Kind::file)
        return;
    ProjectTree& tree = m_workspace.projectTree();
    if (r.kind == Kind::tab) {
        tree.setSelection(SidebarItem::open(r.tab->id()));
        m_workspace.openTabs().activate(*r.tab);
    } else if (r.node->isDirectory()) {
        tree.setSelection(SidebarItem::folder(r.node->url()));
        tree.toggleExpanded(r.node->url());
    } else {
        tree.setSelection(SidebarItem::file(r.node->url()));
        m_workspace.openFile(r.node->url());
    }
}

QMenu* SidebarList::contextMenu(std::optional<int> row, QWidget* parent) {
    const auto& root = m_workspace.root();
    std::optional<SidebarRows::Row> r;
    if (row)
        r = m_rows->row(*row);
    const bool own = r && (r->kind == Kind::tab || r->kind == Kind::file
                           || (r->kind == Kind::header && r->title == QLatin1String("Files")));
    if (!own && !root)
        return nullptr;
    auto* menu = new QMenu(parent);
    if (!own || r->kind == Kind::header) {
        FolderActions::addTo(*menu, m_workspace, m_desktop, root->url(), true);
    } else if (r->kind == Kind::tab) {
        const WorkspaceTab tab = *r->tab;
        OpenTabs* tabs = &m_workspace.openTabs();
        connect(menu->addAction(QStringLiteral("Close")), &QAction::triggered, menu, [tabs, tab] { tabs->close(tab); });
        if (tab.isDocument()) {
            menu->addSeparator();
            FileActions::addTo(*menu, m_workspace, m_desktop, tab.document()->url());
        }
    } else if (r->node->isDirectory()) {
        FolderActions::addTo(*menu, m_workspace, m_desktop, r->node->url(), false);
    } else {
        FileActions::addTo(*menu, m_workspace, m_desktop, r->node->url());
    }
    return menu;
}

QAccessible::Role SidebarList::itemRole(int row) const {
    switch (m_rows->row(row).kind) {
    case Kind::header: return QAccessible::Heading;
    case Kind::gap: return QAccessible::Separator;
    // Tabs and files are items of a tree: a screen reader says "tree item"
    // with their selected and, for folders, expanded state rather than
    // "push button".
    case Kind::tab:
    case Kind::file: return QAccessible::TreeItem;
    case Kind::notice: return QAccessible::StaticText;
    }
    return QAccessible::NoRole;
}

QString SidebarList::itemText(int row, QAccessible::Text text) const {
    const SidebarRows::Row& r = m_rows->row(row);
    switch (text) {
    case QAccessible::Name: return m_rows->title(row);
    case QAccessible::Description: return m_rows->tooltip(row);
    case QAccessible::Value:
        if (r.kind == Kind::file && r.node->isDirectory())
            return m_rows->isExpanded(row) ? QStringLiteral("expanded folder") : QStringLiteral("collapsed folder");
        return {};
    default: return {};
    }
}

QAccessible::State SidebarList::itemState(int row) const {
    QAccessible::State s;
    const SidebarRows::Row& r = m_rows->row(row);
    if (r.kind == Kind::tab || r.kind == Kind::file) {
        s.selectable = true;
        s.selected = m_rows->isSelected(row);
    }
    if (r.kind == Kind::file && r.node->isDirectory()) {
        s.expandable = true;
        s.expanded = m_rows->isExpanded(row);
        s.collapsed = !s.expanded;
    }
    return s;
}

bool SidebarList::canPress(int row) const { return itemRole(row) == QAccessible::TreeItem; }

void SidebarList::contextMenuEvent(QContextMenuEvent* event) {
    // From the keyboard (the Menu key, Shift+F10): the selected row's menu,
    // beside that row.
    const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
    const QPointF at = viewport()->mapFrom(this, event->pos());
    const std::optional<int> row = keyboard ? selectedRow() : rowAt(at);
    QMenu* menu = contextMenu(row, this);
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPoint place = event->globalPos();
    if (keyboard && row) {
        scrollToRow(*row);
        place = viewport()->mapToGlobal(rowRect(*row).bottomLeft().toPoint() + QPoint(int(contentLeft(*row)), 0));
    }
    menu->popup(place);
}

// ---- the keyboard ------------------------------------------------------------

std::optional<int> SidebarList::selectedRow() const {
    for (int i = 0; i < m_rows->rowCount(); ++i)
        if (m_rows->isSelected(i))
            return i;
    return std::nullopt;
}

void SidebarList::select(int row) {
    const SidebarRows::Row& r = m_rows->row(row);
    ProjectTree& tree = m_workspace.projectTree();
    if (r.kind == Kind::tab)
        tree.setSelection(SidebarItem::open(r.tab->id()));
    else if (r.kind == Kind::file)
        tree.setSelection(r.node->isDirectory() ? SidebarItem::folder(r.node->url()) : SidebarItem::file(r.node->url()));
    scrollToRow(row);
}

void SidebarList::keyPressEvent(QKeyEvent* event) {
    const int count = m_rows->rowCount();
    const std::optional<int> current = selectedRow();
    // The next tab or file row from `from` in the direction `step`.
    const auto next = [&](int from, int step) -> std::optional<int> {
        for (int i = from + step; i >= 0 && i < count; i += step)
            if (canPress(i))
                return i;
        return std::nullopt;
    };
    const bool folder = current && m_rows->row(*current).kind == Kind::file && m_rows->row(*current).node->isDirectory();
    std::optional<int> target;
    switch (event->key()) {
    case Qt::Key_Down: target = next(current.value_or(-1), 1); break;
    case Qt::Key_Up: target = next(current.value_or(count), -1); break;
    case Qt::Key_Home: target = next(-1, 1); break;
    case Qt::Key_End: target = next(count, -1); break;
    case Qt::Key_Right:
    case Qt::Key_Left:
        // Opens a closed folder, closes an open one.
        if (folder && m_rows->isExpanded(*current) == (event->key() == Qt::Key_Left))
            m_workspace.projectTree().toggleExpanded(m_rows->row(*current).node->url());
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // As a click, but the keyboard stays here.
        if (current)
            activate(*current);
        event->accept();
        return;
    case Qt::Key_F10:
        // Shift+F10 opens the row's menu, as the Menu key does.
        if (event->modifiers() == Qt::ShiftModifier) {
            QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), mapToGlobal(QPoint()));
            contextMenuEvent(&menuKey);
            event->accept();
            return;
        }
        [[fallthrough]];
    default: PaintedList::keyPressEvent(event); return;
    }
    if (target)
        select(*target);
    event->accept();
}

void SidebarList::focusInEvent(QFocusEvent* event) {
    PaintedList::focusInEvent(event);
    // The ring stands on the selected row: Tab into a list without one
    // selects the first, so that the focus shows.
    if (!selectedRow() && (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason))
        for (int i = 0; i < m_rows->rowCount(); ++i)
            if (canPress(i)) {
                select(i);
                break;
            }
    viewport()->update();
}

void SidebarList::focusOutEvent(QFocusEvent* event) {
    PaintedList::focusOutEvent(event);
    viewport()->update();
}

QString SidebarList::toolTipAt(const QPointF& point) const {
    const auto row = rowAt(point);
    if (!row)
        return {};
    const SidebarRows::Row& r = m_rows->row(*row);
    const SidebarMetrics m = metrics();
    const QRectF rect = rowRect(*row);
    if (r.kind == Kind::notice)
        return r.title;
    if (r.kind == Kind::tab) {
        if (closeRect(*row).contains(point))
            return QStringLiteral("Close ") + m_rows->title(*row);
        return m_rows->tooltip(*row);
    }
    if (r.kind == Kind::header && r.title == QLatin1String("Files")) {
        const BranchBadge badge(m_workspace.projectTree().git().snapshot(), m.z);
        const double bw = badge.width(rect.width() / 2);
        if (badge.isShown() && point.x() >= rect.right() - SidebarMetrics::kRowPadding - bw)
            return badge.tooltip();
        return {};
    }
    if (r.kind == Kind::file) {
        const double dotRight = rect.right() - SidebarMetrics::kRowPadding - SidebarMetrics::kDotPadding;
        if (point.x() < dotRight - m.gitDot() - 4)
            return {};
        if (const auto change = m_workspace.projectTree().git().change(r.node->url()))
            return GitDot{change, r.node->isDirectory(), m.gitDot()}.tooltip();
        if (r.node->isDirectory() && m_workspace.projectTree().git().hasChanges(r.node->url()))
            return GitDot{std::nullopt, true, m.gitDot()}.tooltip();
    }
    return {};
}

QRectF SidebarList::noticeRect(int row) const {
    // Where the folder's items would stand, past the chevron's place.
    const QRectF rect = rowRect(row);
    const double x = contentLeft(row) + metrics().chevronSlot() + 6;
    return QRectF(x, rect.top(), std::max(0.0, rect.right() - SidebarMetrics::kRowPadding - x), rect.height());
}

QString SidebarList::noticeText(int row) const {
    // A narrow list shows a shorter form rather than a sentence cut off
    // (the tool tip and the accessible name keep the whole).
    const QFontMetricsF font(SidebarMetrics::font(metrics().titleFont(), QFont::Normal));
    const double room = noticeRect(row).width();
    const QStringList forms = m_rows->noticeForms(row);
    for (const QString& form : forms)
        if (font.horizontalAdvance(form) <= room)
            return form;
    return font.elidedText(forms.last(), Qt::ElideRight, room);
}

void SidebarList::paintRow(QPainter& p, int row) {
    const SidebarRows::Row& r = m_rows->row(row);
    const SidebarMetrics m = metrics();
    const QRectF rect = rowRect(row);
    const bool dark = SidebarInk::isDark(this);
    const QColor primary = SidebarInk::primary(dark);
    const QColor secondary = SidebarInk::secondary(this);

    if (r.kind == Kind::gap)
        return;
    if (r.kind == Kind::notice) {
        p.setFont(SidebarMetrics::font(m.titleFont(), QFont::Normal));
        p.setPen(secondary);
        p.drawText(noticeRect(row), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, noticeText(row));
        return;
    }
    if (r.kind == Kind::header) {
        const QRectF inner = rect.adjusted(8, 4, -8, -2);
        const QFont font = SidebarMetrics::font(m.headerFont(), QFont::DemiBold);
        double badgeW = 0;
        if (r.title == QLatin1String("Files")) {
            const BranchBadge badge(m_workspace.projectTree().git().snapshot(), m.z);
            badgeW = badge.width(inner.width() * 0.7);
            badge.paint(p, inner, secondary);
        }
        p.setFont(font);
        p.setPen(secondary);
        p.drawText(inner.adjusted(0, 0, -badgeW - 8, 0), Qt::AlignLeft | Qt::AlignVCenter, r.title);
        return;
    }

    const bool selected = m_rows->isSelected(row);
    const bool hovering = isHovered(row);
    QColor fill = Qt::transparent;
    if (selected || hovering) {
        fill = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
        fill.setAlphaF(selected ? (dark ? 0.16f : 0.10f) : 0.07f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(rect, SidebarMetrics::kRadius, SidebarMetrics::kRadius);
    }
    // The keyboard's row, while the list has the keyboard, ringed in the
    // text's ink (which reads on every space's backdrop).
    if (selected && hasFocus()) {
        p.setPen(QPen(primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(rect.adjusted(1, 1, -1, -1), SidebarMetrics::kRadius - 1, SidebarMetrics::kRadius - 1);
    }
    // Marks stand out from the row's highlight too.
    const QColor mark = SidebarInk::tertiary(this, fill);
    // A file kind's colour stands out from every space's backdrop as a mark
    // must, or gives way to the row's own ink where it cannot. Its icon is a
    // thin glyph whose smoothed edges take from its ink, so the ink is as
    // strong as text's, as a chevron's is.
    const auto kindInk = [&](const std::optional<QColor>& tint) -> std::optional<QColor> {
        if (!tint)
            return std::nullopt;
        const QColor ink = SidebarInk::readable(this, *tint, fill, SidebarInk::kTextContrast);
        if (!SidebarInk::reaches(this, ink, fill, SidebarInk::kTextContrast))
            return std::nullopt;
        return ink;
    };
    const QFont titleFont = SidebarMetrics::font(m.titleFont(), selected ? QFont::Medium : QFont::Normal);
    const QFontMetricsF titleMetrics(titleFont);
    double x = contentLeft(row);
    const double right = rect.right() - SidebarMetrics::kRowPadding;
    const double cy = rect.center().y();
    auto icon = [&](const QString& name, const QColor& color, double slot, double size) {
        Symbols::paint(p, QRectF(x + (slot - size) / 2, cy - size / 2, size, size), name, color);
        x += slot;
    };

    if (r.kind == Kind::tab) {
        const WorkspaceTab& tab = *r.tab;
        QString symbol = QStringLiteral("globe");
        std::optional<QColor> tint;
        if (tab.isDocument()) {
            const FileKind kind = FileKind::of(tab.document()->url(), false);
            symbol = kind.symbol();
            tint = kindInk(kind.tint());
        }
        icon(symbol, tint.value_or(selected ? primary : secondary), m.iconSlot(), m.iconSize());
        x += 8;
        const double slot = m.trailingSlot();
        const double titleRoom = std::max(0.0, right - slot - 8 - x);
        p.setFont(titleFont);
        p.setPen(primary);
        // A name may hold a line break: it stays on its row.
        p.drawText(QRectF(x, rect.top(), titleRoom, rect.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   titleMetrics.elidedText(m_rows->title(row), Qt::ElideMiddle, titleRoom));
        const QRectF trailing(right - slot, cy - slot / 2, slot, slot);
        if (hovering) {
            const double g = m.closeGlyph();
            Symbols::paint(p, QRectF(trailing.center().x() - g / 2, cy - g / 2, g, g), QStringLiteral("xmark"),
                           secondary);
        } else if (SidebarRows::isUnsaved(tab)) {
            const double d = SidebarMetrics::kUnsavedDot;
            p.setPen(Qt::NoPen);
            p.setBrush(secondary);
            p.drawEllipse(QRectF(trailing.center().x() - d / 2, cy - d / 2, d, d));
        }
        return;
    }

    // A file row.
    const FileNode& node = *r.node;
    const bool expanded = m_rows->isExpanded(row);
    if (node.isDirectory()) {
        const double s = m.chevronSize();
        const QRectF chevron(x + (m.chevronSlot() - s) / 2, cy - s / 2, s, s);
        p.save();
        if (expanded) {
            p.translate(chevron.center());
            p.rotate(90);
            p.translate(-chevron.center());
        }
        // A semibold stroke of its own: the symbol's hairline would smooth
        // into the backdrop at this size. Its smoothed edges still take
        // from its ink, so the ink is as strong as text's.
        QPen pen(SidebarInk::readable(this, SidebarInk::tertiary(dark), fill, SidebarInk::kTextContrast),
                 1.5 * m.z, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QPointF points[] = {{chevron.left() + 0.34 * s, chevron.top() + 0.16 * s},
                                  {chevron.left() + 0.68 * s, chevron.center().y()},
                                  {chevron.left() + 0.34 * s, chevron.bottom() - 0.16 * s}};
        p.drawPolyline(points, 3);
        p.restore();
    }
    x += m.chevronSlot() + 6;
    const auto tint = kindInk(FileKind::of(node.url(), node.isDirectory()).tint());
    icon(expanded ? QStringLiteral("folder.fill") : node.symbol(), tint.value_or(secondary), m.iconSlot(),
         m.iconSize());
    x += 6;

    std::optional<GitDot> dot;
    if (const auto change = m_workspace.projectTree().git().change(node.url()))
        dot = GitDot{change, node.isDirectory(), m.gitDot()};
    else if (node.isDirectory() && m_workspace.projectTree().git().hasChanges(node.url()))
        dot = GitDot{std::nullopt, true, m.gitDot()};
    double nameRight = right;
    if (dot) {
        const double d = m.gitDot();
        dot->paint(p, QRectF(right - SidebarMetrics::kDotPadding - d, cy - d / 2, d, d), mark);
        nameRight -= d + SidebarMetrics::kDotPadding + 6;
    }
    const double room = std::max(0.0, nameRight - x);
    p.setFont(titleFont);
    p.setPen(primary);
    p.drawText(QRectF(x, rect.top(), room, rect.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               titleMetrics.elidedText(m_rows->title(row), Qt::ElideMiddle, room));
}

} // namespace kestro
