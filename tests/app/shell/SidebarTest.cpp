#include "app/AnsweringWorkspace.h"
#include "app/SidebarRows.h"
#include "app/shell/EditorTab.h"
#include "app/shell/FocusArea.h"
#include "app/shell/SidebarActions.h"
#include "app/shell/SidebarColumn.h"
#include "app/shell/SidebarList.h"
#include "app/shell/SidebarView.h"
#include "browser/BrowserTab.h"
#include "kit/ChromeScheme.h"
#include "kit/MenuMarks.h"
#include "kit/SidebarInk.h"
#include "kit/Zoom.h"
#include "platform/Appearance.h"
#include "platform/ColorMath.h"
#include "platform/Defaults.h"
#include "platform/PathText.h"
#include "spaces/SpaceTheme.h"
#include "spaces/views/SpaceBackdrop.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QAction>
#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kestro;

namespace {

using Project = test::AnsweringWorkspace;
using Kind = SidebarRows::Row::Kind;

// The list as lines: headers in capitals, a tab by its title, "--" for the
// gap, a file row indented two spaces per level, "/" after a folder, "!"
// before a notice, "*" on the selected row.
QString picture(const SidebarRows& rows) {
    QStringList lines;
    for (int i = 0; i < rows.rowCount(); ++i) {
        const SidebarRows::Row& r = rows.row(i);
        QString line;
        switch (r.kind) {
        case Kind::header: line = rows.title(i).toUpper(); break;
        case Kind::gap: line = "--"; break;
        case Kind::tab: line = "tab " + rows.title(i); break;
        case Kind::file:
            line = QString(r.depth * 2, ' ') + rows.title(i) + (r.node->isDirectory() ? "/" : "");
            break;
        case Kind::notice: line = QString(r.depth * 2, ' ') + "! " + rows.title(i); break;
        }
        if (rows.isSelected(i))
            line += " *";
        lines << line;
    }
    return lines.join('\n');
}

int rowNamed(const SidebarRows& rows, const QString& title, Kind kind) {
    for (int i = 0; i < rows.rowCount(); ++i)
        if (rows.row(i).kind == kind && rows.title(i) == title)
            return i;
    return -1;
}

// A project with a nested tree: a/b/c/deep.txt, a/one.md, top.txt.
struct Tree : Project {
    Tree() {
        file("a/b/c/deep.txt");
        file("a/one.md");
        file("top.txt");
    }
    QString at(const QString& rel) const { return folder + "/" + rel; }
};

Zoom& testZoom() {
    static Zoom zoom(Defaults::domain(QStringLiteral("sidebar.test.zoom")));
    return zoom;
}

} // namespace

TEST(SidebarRows, VisibleNodesWalkExpandedFoldersInPreOrder) {
    Tree p;
    Workspace w(true, p.environment());
    ASSERT_TRUE(w.root());
    auto names = [&](const QSet<QString>& expanded) {
        QStringList out;
        for (const auto& n : SidebarRows::visibleNodes(*w.root(), expanded))
            out << QString::number(n.depth) + ":" + QFileInfo(n.node->url()).fileName();
        return out.join(' ');
    };
    EXPECT_EQ(names({}), "0:a 0:top.txt");
    EXPECT_EQ(names({p.at("a")}), "0:a 1:b 1:one.md 0:top.txt");
    EXPECT_EQ(names({p.at("a"), p.at("a/b"), p.at("a/b/c")}), "0:a 1:b 2:c 3:deep.txt 1:one.md 0:top.txt");
    // A folder expanded under a collapsed ancestor waits for the ancestor.
    EXPECT_EQ(names({p.at("a/b"), p.at("a/b/c")}), "0:a 0:top.txt");
}

TEST(SidebarRows, FollowTheWorkspaceAndReplaceOnlyWhatChanged) {
    Tree p;
    Workspace w(true, p.environment());
    SidebarRows rows(w.openTabs(), w.projectTree());
    EXPECT_EQ(picture(rows), "FILES\na/\ntop.txt");

    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    w.projectTree().toggleExpanded(p.at("a"));
    w.projectTree().toggleExpanded(p.at("a/b"));
    EXPECT_EQ(picture(rows), "FILES\na/\n  b/\n    c/\n  one.md\ntop.txt");
    ASSERT_EQ(inserted.size(), 2);
    EXPECT_EQ(inserted[0].mid(1), QVariantList({2, 3})); // b, one.md after a
    EXPECT_EQ(inserted[1].mid(1), QVariantList({3, 3})); // c after b

    // Collapsing hides the expanded subfolder too, and expanding brings it back.
    w.projectTree().toggleExpanded(p.at("a"));
    EXPECT_EQ(picture(rows), "FILES\na/\ntop.txt");
    EXPECT_EQ(removed.last().mid(1), QVariantList({2, 4}));
    w.projectTree().toggleExpanded(p.at("a"));
    EXPECT_EQ(picture(rows), "FILES\na/\n  b/\n    c/\n  one.md\ntop.txt");

    // A replaced tree keeps the same folders open and moves no row.
    inserted.clear();
    removed.clear();
    w.refreshTree();
    EXPECT_EQ(picture(rows), "FILES\na/\n  b/\n    c/\n  one.md\ntop.txt");
    EXPECT_TRUE(inserted.isEmpty());
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_EQ(rows.row(1).node.get(), w.root()->children()->first().get());

    // Opening a tab puts the "Open" section above.
    w.openFile(p.at("top.txt"));
    EXPECT_EQ(picture(rows), "OPEN\ntab top.txt *\n--\nFILES\na/\n  b/\n    c/\n  one.md\ntop.txt");
    EXPECT_TRUE(reset.isEmpty());
}

TEST(SidebarRows, SelectionHighlightsOneRow) {
    Tree p;
    Workspace w(true, p.environment());
    SidebarView view(w, testZoom(), SidebarDesktop::live());
    SidebarList& list = *view.list();
    SidebarRows& rows = list.rows();

    // Clicking a file selects its row and opens it; the row stays
    // highlighted while its tab is the active one.
    list.click(rowNamed(rows, "top.txt", Kind::file));
    EXPECT_EQ(picture(rows), "OPEN\ntab top.txt\n--\nFILES\na/\ntop.txt *");
    EXPECT_EQ(Project::openNames(w), QStringList({"top.txt"}));

    // Then clicking its tab's row moves the highlight there.
    list.click(rowNamed(rows, "top.txt", Kind::tab));
    EXPECT_EQ(picture(rows), "OPEN\ntab top.txt *\n--\nFILES\na/\ntop.txt");

    // Clicking a folder selects and expands it; opening another file moves
    // the highlight to the new tab.
    list.click(rowNamed(rows, "a", Kind::file));
    EXPECT_EQ(picture(rows), "OPEN\ntab top.txt\n--\nFILES\na/ *\n  b/\n  one.md\ntop.txt");
    // A screen reader hears the folders' selected and expanded states.
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(&list);
    ASSERT_NE(a11y, nullptr);
    const auto stateOf = [&](const char* name) { return a11y->child(rowNamed(rows, name, Kind::file))->state(); };
    EXPECT_TRUE(stateOf("a").selected);
    EXPECT_TRUE(stateOf("a").expandable);
    EXPECT_TRUE(stateOf("a").expanded);
    EXPECT_FALSE(stateOf("b").expanded);
    EXPECT_TRUE(stateOf("b").collapsed);
    EXPECT_FALSE(stateOf("one.md").expandable);
    // Heard as items of a tree, not as push buttons.
    EXPECT_EQ(a11y->role(), QAccessible::Tree);
    EXPECT_EQ(a11y->child(rowNamed(rows, "a", Kind::file))->role(), QAccessible::TreeItem);
    EXPECT_EQ(a11y->child(rowNamed(rows, "top.txt", Kind::tab))->role(), QAccessible::TreeItem);
    w.openFile(p.at("a/one.md"));
    EXPECT_EQ(picture(rows), "OPEN\ntab top.txt\ntab one.md *\n--\nFILES\na/\n  b/\n  one.md\ntop.txt");
    EXPECT_TRUE(FocusArea::isSidebarClicked(list.window()));
}

// What a click tells the list's view: rows that came ("+at,count") or went
// ("-at,count"), and each row whose look changed ("~row"); a whole-list
// change would show as a range of rows or a reset.
TEST(SidebarRows, AClickChangesOnlyTheRowsItConcerns) {
    Tree p;
    p.file("new.txt");
    Workspace w(true, p.environment());
    w.openFile(p.at("top.txt"));
    w.openFile(p.at("a/one.md"));
    SidebarView view(w, testZoom(), SidebarDesktop::live());
    SidebarList& list = *view.list();
    SidebarRows& rows = list.rows();
    QStringList told;
    QObject::connect(&rows, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
        told << QStringLiteral("+%1,%2").arg(first).arg(last - first + 1);
    });
    QObject::connect(&rows, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int first, int last) {
        told << QStringLiteral("-%1,%2").arg(first).arg(last - first + 1);
    });
    QObject::connect(&rows, &QAbstractItemModel::modelReset, [&] { told << "reset"; });
    QObject::connect(&rows, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex& to) {
        for (int r = from.row(); r <= to.row(); ++r)
            told << QStringLiteral("~%1").arg(r);
    });
    ASSERT_EQ(picture(rows), "OPEN\ntab top.txt\ntab one.md *\n--\nFILES\na/\nnew.txt\ntop.txt");

    struct Case {
        QString click;
        Kind kind;
        QString told;
        QString after;
    };
    const Case cases[] = {
        // Another tab: its row and the one it takes the highlight from.
        {"top.txt", Kind::tab, "~2 ~1", "OPEN\ntab top.txt *\ntab one.md\n--\nFILES\na/\nnew.txt\ntop.txt"},
        // A folder: its children come under it, its chevron turns.
        {"a", Kind::file, "~1 ~5 +6,2 ~5",
         "OPEN\ntab top.txt\ntab one.md\n--\nFILES\na/ *\n  b/\n  one.md\nnew.txt\ntop.txt"},
        // A file whose tab is open: only the highlight moves.
        {"one.md", Kind::file, "~5 ~7",
         "OPEN\ntab top.txt\ntab one.md\n--\nFILES\na/\n  b/\n  one.md *\nnew.txt\ntop.txt"},
        // A file not yet open: one row for its tab, right of the active one.
        {"new.txt", Kind::file, "~7 ~8 +3,1",
         "OPEN\ntab top.txt\ntab one.md\ntab new.txt\n--\nFILES\na/\n  b/\n  one.md\nnew.txt *\ntop.txt"},
    };
    for (const Case& c : cases) {
        told.clear();
        list.click(rowNamed(rows, c.click, c.kind));
        EXPECT_EQ(told.join(' '), c.told) << c.click.toStdString();
        EXPECT_EQ(picture(rows), c.after) << c.click.toStdString();
    }
}

// Without a mouse: Tab reaches the list; Up, Down, Home and End move the
// selection over tabs and files (never headers), Right and Left open and
// close a folder, Return does what a click does, and the Menu key opens the
// selected row's menu.
TEST(SidebarRows, TheKeyboardWalksAndOpensTheTree) {
    Tree p;
    Workspace w(true, p.environment());
    w.openFile(p.at("top.txt"));
    SidebarView view(w, testZoom(), SidebarDesktop::live());
    SidebarList& list = *view.list();
    SidebarRows& rows = list.rows();
    EXPECT_TRUE(test::tabStops(&view).contains("kestro::SidebarList Sidebar")) << test::tabStops(&view).join(", ").toStdString();

    // Tab into a list without a selection selects its first row, where
    // the focus ring stands.
    w.projectTree().setSelection(std::nullopt);
    ASSERT_EQ(picture(rows), "OPEN\ntab top.txt\n--\nFILES\na/\ntop.txt");
    QFocusEvent tabIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&list, &tabIn);
    EXPECT_EQ(picture(rows), "OPEN\ntab top.txt *\n--\nFILES\na/\ntop.txt");

    const struct {
        Qt::Key key;
        QString after;
    } steps[] = {
        {Qt::Key_Down, "OPEN\ntab top.txt\n--\nFILES\na/ *\ntop.txt"},
        {Qt::Key_Home, "OPEN\ntab top.txt *\n--\nFILES\na/\ntop.txt"},
        {Qt::Key_Down, "OPEN\ntab top.txt\n--\nFILES\na/ *\ntop.txt"},
        {Qt::Key_Right, "OPEN\ntab top.txt\n--\nFILES\na/ *\n  b/\n  one.md\ntop.txt"},
        {Qt::Key_Right, "OPEN\ntab top.txt\n--\nFILES\na/ *\n  b/\n  one.md\ntop.txt"},
        {Qt::Key_Down, "OPEN\ntab top.txt\n--\nFILES\na/\n  b/ *\n  one.md\ntop.txt"},
        {Qt::Key_Return, "OPEN\ntab top.txt\n--\nFILES\na/\n  b/ *\n    c/\n  one.md\ntop.txt"},
        {Qt::Key_Left, "OPEN\ntab top.txt\n--\nFILES\na/\n  b/ *\n  one.md\ntop.txt"},
        {Qt::Key_End, "OPEN\ntab top.txt\n--\nFILES\na/\n  b/\n  one.md\ntop.txt *"},
        {Qt::Key_Up, "OPEN\ntab top.txt\n--\nFILES\na/\n  b/\n  one.md *\ntop.txt"},
        {Qt::Key_Return, "OPEN\ntab top.txt\ntab one.md\n--\nFILES\na/\n  b/\n  one.md *\ntop.txt"},
        {Qt::Key_Up, "OPEN\ntab top.txt\ntab one.md\n--\nFILES\na/\n  b/ *\n  one.md\ntop.txt"},
        {Qt::Key_Up, "OPEN\ntab top.txt\ntab one.md\n--\nFILES\na/ *\n  b/\n  one.md\ntop.txt"},
        {Qt::Key_Up, "OPEN\ntab top.txt\ntab one.md *\n--\nFILES\na/\n  b/\n  one.md\ntop.txt"},
        {Qt::Key_Up, "OPEN\ntab top.txt *\ntab one.md\n--\nFILES\na/\n  b/\n  one.md\ntop.txt"},
        {Qt::Key_Up, "OPEN\ntab top.txt *\ntab one.md\n--\nFILES\na/\n  b/\n  one.md\ntop.txt"},
    };
    for (const auto& step : steps) {
        QTest::keyClick(&list, step.key);
        EXPECT_EQ(picture(rows), step.after) << QKeySequence(step.key).toString().toStdString();
    }
    EXPECT_EQ(Project::openNames(w), QStringList({"top.txt", "one.md"}));

    // The Menu key (the platform's context menu event) and Shift+F10.
    QTest::keyClick(&list, Qt::Key_End);
    for (const bool menuKey : {true, false}) {
        if (menuKey) {
            QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(4, 4), list.mapToGlobal(QPoint(4, 4)));
            QApplication::sendEvent(&list, &event);
        } else {
            QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier);
        }
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << menuKey;
        QStringList texts;
        for (QAction* a : menu->actions())
            texts << a->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("Rename…"))) << texts.join(", ").toStdString();
        menu->close();
        QCoreApplication::processEvents();
    }
}

TEST(SidebarRows, EmptyNoticeOnlyForAnEmptyFolderWithoutTabs) {
    Project p;
    p.file(".hidden", "x");
    Workspace w(true, p.environment());
    SidebarView view(w, testZoom(), SidebarDesktop::live());
    EXPECT_TRUE(view.showsEmptyNotice());
    EXPECT_EQ(picture(view.list()->rows()), "FILES");

    // Any tab, a page included, takes the notice away.
    BrowserTab* page = w.openTabs().openBrowserTab(QUrl("http://127.0.0.1:9/"));
    EXPECT_FALSE(view.showsEmptyNotice());
    w.openTabs().close(*w.openTabs().tab(page->id()));
    EXPECT_TRUE(view.showsEmptyNotice());
    p.file("now.txt");
    w.refreshTree();
    EXPECT_FALSE(view.showsEmptyNotice());

    // Without a project there is neither a section nor a notice, nor a menu.
    Project host;
    Workspace none(true, host.environment(false));
    SidebarView empty(none, testZoom(), SidebarDesktop::live());
    EXPECT_EQ(empty.list()->rows().rowCount(), 0);
    EXPECT_FALSE(empty.showsEmptyNotice());
    EXPECT_EQ(empty.list()->contextMenu(std::nullopt, nullptr), nullptr);
}

// A folder that cannot be read lists nothing, which is not "empty": a row
// says why where its items would be, and the rest of the tree goes on. The
// project folder itself says so in place of the "Empty Folder" notice.
TEST(SidebarRows, AFolderThatCannotBeReadSaysWhy) {
    Tree p;
    QDir().mkpath(p.at("locked/inner"));
    const test::PermissionsBind permissions;
    ASSERT_TRUE(permissions.binds());
    ASSERT_EQ(::chmod(QFile::encodeName(p.at("locked")).constData(), 0), 0);
    const auto unlock = qScopeGuard([&] {
        ::chmod(QFile::encodeName(p.at("locked")).constData(), 0700);
        ::chmod(QFile::encodeName(p.folder).constData(), 0700);
    });
    Workspace w(true, p.environment());
    SidebarView view(w, testZoom(), SidebarDesktop::live());
    SidebarList& list = *view.list();
    const SidebarRows& rows = list.rows();

    list.click(rowNamed(rows, "a", Kind::file));
    list.click(rowNamed(rows, "locked", Kind::file));
    const QString denied = u"Can\u2019t read this folder: permission denied"_qs;
    EXPECT_EQ(picture(rows), "FILES\na/\n  b/\n  one.md\nlocked/ *\n  ! " + denied + "\ntop.txt");
    // The notice is read out, but is no item to select or open.
    const int notice = rowNamed(rows, denied, Kind::notice);
    ASSERT_GE(notice, 0);
    EXPECT_EQ(list.itemRole(notice), QAccessible::StaticText);
    EXPECT_EQ(list.itemText(notice, QAccessible::Name), denied);
    EXPECT_FALSE(list.canPress(notice));
    // A wide list shows the whole sentence; a list as narrow as the sidebar
    // goes a shorter one that fits whole, where a sentence cut off would
    // leave out what is wrong.
    const QFontMetricsF font(SidebarMetrics::font(list.metrics().titleFont(), QFont::Normal));
    for (const auto& [width, shown] : {std::pair{600, denied}, std::pair{int(SidebarColumn::kMinimumWidth),
                                                                         u"Permission denied"_qs}}) {
        view.resize(width, 400);
        view.show();
        ASSERT_TRUE(test::waitFor([&] { return list.viewport()->width() > 0; }, 15000));
        EXPECT_EQ(list.noticeText(notice), shown) << width;
        EXPECT_LT(font.horizontalAdvance(list.noticeText(notice)), list.viewport()->width() - list.contentLeft(notice));
    }
    view.hide();
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(picture(rows), "FILES\na/\n  b/\n  one.md\nlocked/\n  ! " + denied + "\ntop.txt *");
    // Collapsing takes it away with the folder's items; a new listing keeps it.
    w.refreshTree();
    EXPECT_EQ(rowNamed(rows, denied, Kind::notice), notice);
    w.projectTree().toggleExpanded(p.at("locked"));
    EXPECT_EQ(picture(rows), "FILES\na/\n  b/\n  one.md\nlocked/\ntop.txt *");

    ASSERT_EQ(::chmod(QFile::encodeName(p.folder).constData(), 0), 0);
    w.refreshTree();
    EXPECT_EQ(picture(rows), "FILES\n! " + denied);
    EXPECT_FALSE(view.showsEmptyNotice());
    ASSERT_EQ(::chmod(QFile::encodeName(p.folder).constData(), 0700), 0);
    w.refreshTree();
    EXPECT_EQ(picture(rows), "FILES\na/\n  b/\n  one.md\nlocked/\ntop.txt *");
}

// A project folder moved or deleted while open is not an empty one: the
// list says it went (where "Empty Folder" would offer to fill it) and comes
// back with the folder.
TEST(SidebarRows, AProjectFolderThatWentSaysSo) {
    Tree p;
    Workspace w(true, p.environment());
    SidebarView view(w, testZoom(), SidebarDesktop::live());
    const SidebarRows& rows = view.list()->rows();
    const QString away = p.folder + QStringLiteral("-moved");
    ASSERT_TRUE(QDir().rename(p.folder, away));
    w.refreshTree();
    EXPECT_EQ(picture(rows), "FILES\n! This folder was moved or deleted");
    EXPECT_FALSE(view.showsEmptyNotice());
    // As narrow as the sidebar goes, a shorter form fits whole.
    view.resize(int(SidebarColumn::kMinimumWidth), 400);
    view.show();
    ASSERT_TRUE(test::waitFor([&] { return view.list()->viewport()->width() > 0; }, 15000));
    EXPECT_EQ(view.list()->noticeText(rows.rowCount() - 1), "Moved or deleted");
    view.hide();
    ASSERT_TRUE(QDir().rename(away, p.folder));
    w.refreshTree();
    EXPECT_EQ(picture(rows), "FILES\na/\ntop.txt");
    EXPECT_FALSE(view.showsEmptyNotice());
}

TEST(SidebarRows, TabTooltips) {
    Project p;
    const QString outside = p.home.write("elsewhere/x.txt", "x");
    p.file("sub/in.md");
    Workspace w(true, p.environment());
    w.openFile(p.folder + "/sub/in.md");
    w.openFile(outside);
    BrowserTab* page = w.openTabs().openBrowserTab(QUrl("http://127.0.0.1:9/a?b=1"));
    BrowserTab* blank = w.openTabs().openBrowserTab();
    SidebarRows rows(w.openTabs(), w.projectTree());
    QStringList tips;
    for (int i = 0; i < rows.rowCount(); ++i)
        if (rows.row(i).kind == Kind::tab)
            tips << rows.tooltip(i);
    ASSERT_EQ(tips.size(), 4);
    EXPECT_EQ(tips[0], "proj/sub/in.md");
    EXPECT_EQ(tips[1], outside);
    EXPECT_EQ(tips[2], "http://127.0.0.1:9/a?b=1");
    EXPECT_EQ(tips[3], blank->title());
    Q_UNUSED(page);
}

TEST(SidebarRows, NewFileAfterAClickOnAFolderGoesIntoIt) {
    Tree p;
    Workspace::Environment env = p.environment();
    env.focusArea = [] { return FocusArea::current(); };
    Workspace w(true, env);
    SidebarView view(w, testZoom(), SidebarDesktop::live());
    view.resize(260, 600);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(test::waitActive(&view));

    view.list()->click(rowNamed(view.list()->rows(), "a", Kind::file));
    p.answers << "fresh.md";
    w.newInFocusedArea();
    EXPECT_TRUE(QFile::exists(p.at("a/fresh.md")));
    EXPECT_EQ(Project::openNames(w), QStringList({"fresh.md"}));
}

TEST(SidebarRows, RowSizesFollowTheZoomButPaddingsDoNot) {
    Tree p;
    Workspace w(true, p.environment());
    w.projectTree().toggleExpanded(p.at("a"));
    w.projectTree().toggleExpanded(p.at("a/b"));
    w.projectTree().toggleExpanded(p.at("a/b/c"));
    test::TempHome home;
    Zoom zoom(Defaults::domain(QStringLiteral("sidebar.test.zoom.own")));
    SidebarView view(w, zoom, SidebarDesktop::live());
    view.resize(260, 600);
    view.show(); // rows are as wide as the shown list
    SidebarList& list = *view.list();
    const int top = rowNamed(list.rows(), "a", Kind::file);
    const int deep = rowNamed(list.rows(), "deep.txt", Kind::file);
    ASSERT_GE(deep, 0);
    struct Case {
        double z;
        double indent, height;
    };
    for (const Case c : {Case{1, 42, 28}, Case{1.5, 63, 42}}) {
        while (zoom.level(Zoom::Area::files) < c.z)
            zoom.zoomIn(Zoom::Area::files);
        EXPECT_DOUBLE_EQ(list.contentLeft(deep) - list.contentLeft(top), c.indent) << c.z;
        EXPECT_DOUBLE_EQ(list.rowRect(deep).height(), c.height) << c.z;
        // The row's own padding and the list's do not grow.
        EXPECT_DOUBLE_EQ(list.contentLeft(top), SidebarMetrics::kListPadding + SidebarMetrics::kRowPadding);
        EXPECT_DOUBLE_EQ(list.rowRect(deep + 1).top() - list.rowRect(deep).bottom(), SidebarMetrics::kSpacing);
        ASSERT_EQ(list.rowAt(list.rowRect(deep).center()), deep);
    }
}

// Forty folders down, a row would be indented past the sidebar's edge and
// show no name at all: rows stop moving right where the name keeps room.
TEST(SidebarRows, AVeryDeepRowKeepsRoomForItsName) {
    Project p;
    QString path = p.folder;
    Workspace w(true, p.environment());
    for (int i = 0; i < 40; ++i) {
        path += "/level" + QString::number(i);
        QDir().mkpath(path);
    }
    w.refreshTree();
    for (QString folder = p.folder; folder != path;) {
        folder = folder + "/level" + QString::number(int(folder.count("/level")));
        w.projectTree().toggleExpanded(folder);
    }
    SidebarView view(w, testZoom(), SidebarDesktop::live());
    view.resize(260, 600);
    view.show();
    SidebarList& list = *view.list();
    const SidebarMetrics m = list.metrics();
    ASSERT_EQ(rowNamed(list.rows(), "level39", Kind::file), list.rows().rowCount() - 1);
    double previous = 0;
    for (int row = rowNamed(list.rows(), "level0", Kind::file); row < list.rows().rowCount(); ++row) {
        const double nameLeft = list.contentLeft(row) + m.chevronSlot() + 6 + m.iconSlot() + 6;
        EXPECT_LE(nameLeft + m.nameRoom(), list.rowRect(row).right() - SidebarMetrics::kRowPadding + 0.001) << row;
        EXPECT_GE(list.contentLeft(row), previous) << row;
        previous = list.contentLeft(row);
    }
    // Shallow rows keep their own steps.
    EXPECT_DOUBLE_EQ(list.contentLeft(rowNamed(list.rows(), "level1", Kind::file))
                         - list.contentLeft(rowNamed(list.rows(), "level0", Kind::file)),
                     m.indentation(1));
}

TEST(SidebarActions, MenusOfTheProjectFolderFoldersFilesAndTabs) {
    Tree p;
    Workspace w(true, p.environment());
    w.openFile(p.at("a/one.md"));
    QStringList copied;
    SidebarDesktop desktop;
    desktop.copyText = [&](const QString& t) { copied << t; };
    desktop.reveal = [&](const QString& t) { copied << "reveal " + t; };
    desktop.openWithDefaultApp = [&](const QString& t) { copied << "open " + t; };
    SidebarView view(w, testZoom(), desktop);
    SidebarList& list = *view.list();
    w.projectTree().toggleExpanded(p.at("a"));

    auto titles = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? "-" : a->text());
        return out.join(", ");
    };
    auto menuAt = [&](std::optional<int> row) { return std::unique_ptr<QMenu>(list.contextMenu(row, nullptr)); };
    const QString shared = "Reveal in File Manager, Open in Integrated Terminal, -, Copy Path, Copy Relative Path, -";
    const QString folder = "New File…, New Folder…, -, " + shared;
    const QString file = "Open, Open with Default App, -, New File…, New Folder…, -, " + shared
        + ", Rename…, Duplicate, Move to Trash";
    EXPECT_EQ(titles(menuAt(std::nullopt).get()), folder + ", Edit Space…, Close Folder");
    EXPECT_EQ(titles(menuAt(rowNamed(list.rows(), "Files", Kind::header)).get()), folder + ", Edit Space…, Close Folder");
    EXPECT_EQ(titles(menuAt(rowNamed(list.rows(), "a", Kind::file)).get()), folder + ", Rename…, Duplicate, Move to Trash");
    EXPECT_EQ(titles(menuAt(rowNamed(list.rows(), "top.txt", Kind::file)).get()), file);
    EXPECT_EQ(titles(menuAt(rowNamed(list.rows(), "one.md", Kind::tab)).get()), "Close, -, " + file);
    const auto marked = menuAt(rowNamed(list.rows(), "top.txt", Kind::file));
    for (QAction* a : marked->actions())
        EXPECT_EQ(MenuMarks::isDestructive(a), a->text() == "Move to Trash") << a->text().toStdString();

    auto choose = [&](std::optional<int> row, const QString& item) {
        auto menu = menuAt(row);
        for (QAction* a : menu->actions())
            if (a->text() == item)
                return a->trigger();
        ADD_FAILURE() << "no item " << item.toStdString();
    };
    // "New File…" on a file makes the file beside it.
    p.answers << "beside.txt";
    choose(rowNamed(list.rows(), "one.md", Kind::file), "New File…");
    EXPECT_TRUE(QFile::exists(p.at("a/beside.txt")));
    choose(rowNamed(list.rows(), "one.md", Kind::file), "Copy Path");
    choose(std::nullopt, "Copy Relative Path");
    choose(rowNamed(list.rows(), "one.md", Kind::file), "Open with Default App");
    EXPECT_EQ(copied, QStringList({p.at("a/one.md"), "open " + p.at("a/one.md")}));
    EXPECT_EQ(p.clipboard, ".");
    choose(rowNamed(list.rows(), "one.md", Kind::tab), "Close");
    EXPECT_FALSE(Project::openNames(w).contains("one.md"));
    choose(std::nullopt, "Edit Space…");
    EXPECT_TRUE(w.isEditingSpace());
}

// Whoever opens a pipe waits for a writer, and a device or socket may be
// read without end: only files and folders, links to them included, go to
// another app; the others' item says why it is off.
TEST(SidebarActions, OnlyFilesAndFoldersGoToTheDefaultApp) {
    Project p;
    p.file("plain.txt");
    QDir().mkpath(p.folder + "/dir");
    const QByteArray at = QFile::encodeName(p.folder) + "/";
    ASSERT_EQ(::mkfifo(at + "pipe", 0600), 0);
    for (const auto& [link, target] : {std::pair{"to-pipe", "pipe"}, {"to-plain", "plain.txt"}, {"to-dir", "dir"},
                                       {"to-null", "/dev/null"}, {"to-nothing", "gone"}})
        ASSERT_EQ(::symlink(target, at + link), 0) << link;
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray sockPath = at + "sock";
    ASSERT_LT(size_t(sockPath.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, sockPath.constData(), size_t(sockPath.size()));
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    const auto closeSocket = qScopeGuard([sock] { ::close(sock); });

    Workspace w(true, p.environment());
    QStringList opened;
    SidebarDesktop desktop;
    desktop.openWithDefaultApp = [&](const QString& path) { opened << QFileInfo(path).fileName(); };
    SidebarView view(w, testZoom(), desktop);
    SidebarList& list = *view.list();
    auto openWith = [&](const QString& name) {
        std::unique_ptr<QMenu> menu(list.contextMenu(rowNamed(list.rows(), name, Kind::file), nullptr));
        for (QAction* a : menu->actions())
            if (a->text() == "Open with Default App")
                return std::pair{std::move(menu), a};
        ADD_FAILURE() << "no item in the menu of " << name.toStdString();
        return std::pair{std::move(menu), static_cast<QAction*>(nullptr)};
    };
    const struct {
        const char* name;
        const char* why; // empty when offered
    } cases[] = {
        {"plain.txt", ""}, {"to-plain", ""}, {"to-dir", ""}, {"to-nothing", ""},
        {"pipe", "is a pipe"}, {"to-pipe", "is a pipe"}, {"sock", "is a socket"}, {"to-null", "is a device"},
    };
    QStringList offered;
    for (const auto& c : cases) {
        auto [menu, item] = openWith(c.name);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->isEnabled(), !*c.why) << c.name;
        EXPECT_EQ(item->toolTip().contains(c.why) && item->toolTip() != item->text(), bool(*c.why))
            << c.name << ": " << item->toolTip().toStdString();
        item->trigger();
        if (!*c.why)
            offered << c.name;
    }
    EXPECT_EQ(opened, offered);

    // A file made a pipe while its menu was open stays here too.
    opened.clear();
    auto [menu, item] = openWith("plain.txt");
    ASSERT_TRUE(QFile::remove(p.folder + "/plain.txt"));
    ASSERT_EQ(::mkfifo(at + "plain.txt", 0600), 0);
    item->trigger();
    EXPECT_TRUE(opened.isEmpty());
}

// Two names that are not UTF-8 may read alike ("caf\xe9" and "caf\xe8" both
// show as "caf\uFFFD"): renaming, duplicating and trashing go by the bytes of
// the one chosen and never touch its twin.
TEST(SidebarActions, ANameThatIsNotUtf8IsRenamedCopiedAndTrashedByItsBytes) {
    Project p;
    const QByteArray at = QFile::encodeName(p.folder) + "/";
    const auto make = [](const QByteArray& path, const QByteArray& content) {
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(fd, 0) << path.constData();
        ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
        ::close(fd);
    };
    const auto contentOf = [](const QByteArray& path) {
        QByteArray out(64, '\0');
        const int fd = ::open(path.constData(), O_RDONLY);
        if (fd < 0)
            return QByteArray("missing");
        out.resize(::read(fd, out.data(), size_t(out.size())));
        ::close(fd);
        return out;
    };
    make(at + "caf\xe9.txt", "one");
    make(at + "caf\xe8.txt", "twin");
    ASSERT_EQ(::mkdir(at + "d\xe9r", 0700), 0);
    make(at + "d\xe9r/in.txt", "inside");

    Workspace w(true, p.environment());
    SidebarView view(w, testZoom(), SidebarDesktop::live());
    SidebarList& list = *view.list();
    // The one whose bytes are "caf\xe9.txt", found by its node.
    const auto rowOf = [&](const QByteArray& raw) {
        for (int i = 0; i < list.rows().rowCount(); ++i)
            if (list.rows().row(i).kind == Kind::file && PathText::bytes(list.rows().row(i).node->url()) == raw)
                return i;
        return -1;
    };
    const auto choose = [&](const QByteArray& raw, const QString& item) {
        const int row = rowOf(raw);
        ASSERT_GE(row, 0) << raw.constData();
        std::unique_ptr<QMenu> menu(list.contextMenu(row, nullptr));
        QStringList titles;
        for (QAction* a : menu->actions()) {
            titles << (a->isSeparator() ? "-" : a->text());
            if (a->text() == item) {
                a->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no " << item.toStdString() << " in " << titles.join(", ").toStdString();
    };

    choose(at + "caf\xe9.txt", "Duplicate");
    EXPECT_TRUE(test::waitFor([&] { return contentOf(at + "caf\xe9 copy.txt") == "one"; }, 15000));
    p.answers << "cafe.txt";
    choose(at + "caf\xe9.txt", "Rename\u2026");
    EXPECT_EQ(contentOf(at + "cafe.txt"), "one");
    EXPECT_EQ(contentOf(at + "caf\xe9.txt"), "missing");
    choose(at + "caf\xe9 copy.txt", "Move to Trash");
    choose(at + "d\xe9r", "Move to Trash");
    EXPECT_TRUE(p.alerts.isEmpty()) << p.alerts.join("\n").toStdString();
    EXPECT_EQ(contentOf(at + "caf\xe9 copy.txt"), "missing");
    EXPECT_EQ(contentOf(at + "d\xe9r/in.txt"), "missing");
    const QByteArray bin = QFile::encodeName(qEnvironmentVariable("XDG_DATA_HOME")) + "/Trash/files/";
    EXPECT_EQ(contentOf(bin + "caf\xe9 copy.txt"), "one");
    EXPECT_EQ(contentOf(bin + "d\xe9r/in.txt"), "inside");
    EXPECT_EQ(contentOf(at + "caf\xe8.txt"), "twin");
}

TEST(SidebarView, TheTopRoomFollowsItsViewOnASpring) {
    // A view on top whose height changes, as the waiting agents' list does.
    class Top : public QWidget {
    public:
        int wanted = 0;
        QSize sizeHint() const override { return {100, wanted}; }
    };
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "motion reduced" : "animated");
        Appearance::shared().setPortalValues(std::nullopt, !reduced);
        Project p;
        Workspace w(true, p.environment());
        SidebarView view(w, testZoom(), SidebarDesktop::live());
        auto* top = new Top;
        view.setTop(top);
        view.resize(240, 500);
        view.show();
        ASSERT_TRUE(test::waitExposed(&view));
        QWidget* room = top->parentWidget();
        EXPECT_EQ(room->height(), 0);
        const int listTop = view.list()->y();

        top->wanted = 80;
        top->updateGeometry();
        QCoreApplication::sendPostedEvents(room, QEvent::LayoutRequest);
        // At once under Reduce Motion, else on its way from where it was.
        EXPECT_EQ(room->height() == 80, reduced);
        ASSERT_TRUE(test::waitFor([&] { return room->height() == 80 && view.list()->y() == listTop + 80; }, 10000));
        EXPECT_EQ(top->height(), 80);
        EXPECT_EQ(top->width(), room->width());
    }
    Appearance::shared().setPortalValues(std::nullopt, std::nullopt);
}

// A folder's chevron and a file's icon in its kind's colour are thin glyphs
// of a few pixels: drawn, the strongest pixel of each must still make 3:1
// with the row behind it, on a plain row and on the selected one, at both
// ends of every space's backdrop, dark and light.
TEST(SidebarView, ChevronsAndFileIconsStandOutOnEverySpacesBackdrop) {
    Tree p;
    p.file("a/two.js");
    Workspace w(true, p.environment());
    SidebarView view(w, testZoom(), SidebarDesktop::live());
    view.resize(260, 400);
    view.show();
    ASSERT_TRUE(test::waitExposed(&view));
    SidebarList& list = *view.list();
    list.click(rowNamed(list.rows(), "a", Kind::file)); // selected and expanded; "b" below it stays closed
    // Where each mark lies: its row, and its slot's left edge from the row's content and width.
    const SidebarMetrics m = list.metrics();
    const double iconLeft = m.chevronSlot() + 6;
    const struct {
        int row;
        double left, width;
    } marks[] = {
        {rowNamed(list.rows(), "a", Kind::file), 0, m.chevronSlot()},
        {rowNamed(list.rows(), "b", Kind::file), 0, m.chevronSlot()},
        {rowNamed(list.rows(), "one.md", Kind::file), iconLeft, m.iconSlot()},
        {rowNamed(list.rows(), "two.js", Kind::file), iconLeft, m.iconSlot()},
    };
    for (const auto& mark : marks)
        ASSERT_GE(mark.row, 0);
    for (int color = 0; color <= int(SpaceColor::slate); ++color)
        for (const double intensity : {0.0, 0.5, 1.0})
            for (const bool windowDark : {true, false}) {
                SpaceTheme space;
                space.color = SpaceColor(color);
                space.intensity = intensity;
                space.grain = 1;
                const bool chromeDark = chromeIsDark(space.frameColor(windowDark, 0));
                const SidebarInk::Backdrop backdrop = SpaceBackdrop::inkBackdrop(space, windowDark);
                setChromeScheme(&view, chromeDark);
                SidebarInk::setBackdrop(&view, backdrop);
                for (const QColor& end : {backdrop.lightest, backdrop.darkest}) {
                    QImage image(view.size(), QImage::Format_ARGB32);
                    image.fill(end);
                    view.render(&image, {}, {}, QWidget::DrawChildren);
                    for (const auto& mark : marks) {
                        const int row = mark.row;
                        const QRectF r = list.rowRect(row);
                        const QPoint at = list.viewport()->mapTo(&view, r.topLeft().toPoint());
                        const QRect slot(at.x() + int(list.contentLeft(row) - r.left() + mark.left), at.y(),
                                         int(mark.width), int(r.height()));
                        // What most pixels show is the row; the mark is the strongest of the rest.
                        QHash<QRgb, int> counts;
                        for (int y = slot.top(); y <= slot.bottom(); ++y)
                            for (int x = slot.left(); x <= slot.right(); ++x)
                                ++counts[image.pixel(x, y)];
                        QRgb behind = 0;
                        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                            if (it.value() > counts.value(behind))
                                behind = it.key();
                        double strongest = 1;
                        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                            strongest = std::max(strongest, ColorMath::contrast(QColor(it.key()), QColor(behind)));
                        const QColor extreme = chromeDark ? QColor(Qt::white) : QColor(Qt::black);
                        EXPECT_TRUE(strongest >= 3.0 || ColorMath::contrast(extreme, QColor(behind)) < 3.0)
                            << "row " << row << " " << strongest << " in colour " << color << " intensity "
                            << intensity << (windowDark ? " dark" : " light") << " on "
                            << ColorMath::hexString(QColor(behind)).toStdString();
                    }
                }
            }
}

TEST(SidebarView, ANameWithALineBreakStaysOnItsRow) {
    Project p;
    p.file("two lines.txt");
    p.file("two\nlines.txt");
    Workspace w(true, p.environment());
    w.openFile(p.folder + "/two\nlines.txt");
    w.openFile(p.folder + "/two lines.txt");
    SidebarView view(w, testZoom(), SidebarDesktop::live());
    view.resize(260, 400);
    view.show();
    ASSERT_TRUE(test::waitExposed(&view));
    SidebarList& list = *view.list();
    w.projectTree().setSelection(std::nullopt);
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::gray);
    view.render(&image, {}, {}, QWidget::DrawChildren);
    const auto rowImage = [&](const QString& title, Kind kind) {
        const int row = rowNamed(list.rows(), title, kind);
        EXPECT_GE(row, 0) << title.toStdString();
        const QRectF r = list.rowRect(row);
        return image.copy(QRect(list.viewport()->mapTo(&view, r.topLeft().toPoint()), r.size().toSize()));
    };
    // The break reads as a space, in the file tree and the open tabs alike:
    // the row is drawn as that name's is.
    for (const Kind kind : {Kind::file, Kind::tab})
        EXPECT_TRUE(rowImage("two\nlines.txt", kind) == rowImage("two lines.txt", kind)) << int(kind);
}

// A name that steers the direction of text shows every character in the
// order it is stored, in the tree, the Open list and the tab alike; a name
// in a right-to-left script alone, or one with a joiner, is shown as it is.
TEST(SidebarRows, NamesThatSteerTheDirectionOfTextShowInStoredOrder) {
    Project p;
    const struct {
        QString name;
        QString shown;
    } cases[] = {
        {u"report\u202Etxt.exe"_qs, u"\u2068report<U+202E>txt.exe\u2069"_qs},
        {u"a\u200Fb\u2066c.md"_qs, u"\u2068a<U+200F>b<U+2066>c.md\u2069"_qs},
        {u"שלום.txt"_qs, u"שלום.txt"_qs},
        {u"می\u200Cخواهم.md"_qs, u"می\u200Cخواهم.md"_qs},
    };
    for (const auto& c : cases)
        p.file(c.name);
    Workspace w(true, p.environment());
    SidebarRows rows(w.openTabs(), w.projectTree());
    for (const auto& c : cases) {
        EXPECT_GE(rowNamed(rows, c.shown, Kind::file), 0) << c.shown.toStdString() << "\n"
                                                          << picture(rows).toStdString();
        w.openFile(p.folder + "/" + c.name);
        EXPECT_GE(rowNamed(rows, c.shown, Kind::tab), 0) << c.shown.toStdString();
        EXPECT_EQ(EditorTab(w.openTabs(), w.projectTree(), *w.openTabs().activeTab()).title(), c.shown);
    }
}
