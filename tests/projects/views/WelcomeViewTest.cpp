/*
 * Drives the start screen's widgets with clicks, keys and hover events, and reads the outcome from
 * their getters and from callbacks that count calls or collect folders. The home folder and the
 * shared Appearance reach beyond one widget, so a TempHome is made before paths are built from it
 * and Appearance is reset after use. The mark is checked by its geometry and its drawn pixels.
 */
#include "projects/views/FolderOverview.h"
#include "projects/views/RecentFolders.h"
#include "projects/views/RecentRow.h"
#include "projects/views/WelcomeView.h"

#include "kit/KestroMark.h"
#include "kit/Theme.h"
#include "platform/Appearance.h"
#include "platform/Symbols.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestro;

TEST(WelcomeView, RecentListFollowsTheFoldersInOrder) {
    test::TempHome home;
    QStringList opened;
    int panels = 0;
    WelcomeView view({[&] { ++panels; }, [&](const QString& folder) { opened << folder; }});
    view.resize(800, 700);
    view.show();
    // isVisible() is true only when the parents are shown too, so the window has to be up before
    // the checks on the list say anything about the list itself.
    ASSERT_TRUE(test::waitExposed(&view));
    // No recent folders: no "Recent" header, no rows.
    EXPECT_FALSE(view.recentFolders()->isVisible());

    // The names run down from p6 to p1, so a list that sorted them by name would fail.
    QStringList folders;
    for (int i = 6; i >= 1; --i)
        folders << home.file(QString("p%1").arg(i));
    view.setRecentFolders(folders);
    EXPECT_TRUE(view.recentFolders()->isVisible());
    const QList<RecentRow*> rows = view.recentFolders()->rows();
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows.first()->text(), "p6");
    EXPECT_EQ(rows.last()->text(), "p1");
    // A folder directly in the home folder lives in "~"; the tooltip is the
    // full path.
    EXPECT_EQ(rows.first()->location(), "~");
    EXPECT_EQ(test::shownToolTip(rows.first()->toolTip()), folders.first());
    rows[1]->click();
    EXPECT_EQ(opened, QStringList{folders[1]});

    // Reordering keeps each folder's row.
    RecentRow* p3 = rows[3];
    // p6, p5, p4, p3, p2, p1 becomes p3, p6, p5, p4, p2, p1. The row is compared by pointer, so a
    // new row with the same text would not do.
    folders.move(3, 0);
    view.setRecentFolders(folders);
    EXPECT_EQ(view.recentFolders()->rows().first(), p3);

    // Return presses "Open Folder…".
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(panels, 1);
    view.setRecentFolders({});
    EXPECT_FALSE(view.recentFolders()->isVisible());
}

TEST(RecentRow, LocationAndHoverUnderReducedMotion) {
    test::TempHome home;
    const QString h = QDir::cleanPath(home.path());
    EXPECT_EQ(RecentRow(h + "/Code/app", {}).location(), "~/Code");
    EXPECT_EQ(RecentRow("/srv/work/app", {}).location(), "/srv/work");
    // This folder begins with the home folder's characters but is its sibling, so "~" may stand
    // only for whole path components.
    EXPECT_EQ(RecentRow(h + "2/app", {}).location(), h + "2");

    // With false here the arrow goes straight to 1 or 0, so each check can follow its event
    // without waiting.
    Appearance::shared().setPortalValues(std::nullopt, false);
    RecentRow row(h + "/app", {});
    row.resize(400, 48);
    row.show();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&row, &enter);
    EXPECT_EQ(row.arrowOpacity(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&row, &leave);
    EXPECT_EQ(row.arrowOpacity(), 0);
    // The object is shared by later tests in the process, so both values are cleared. The checks
    // above are EXPECTs, which don't return early, so this line is reached when one fails.
    Appearance::shared().setPortalValues(std::nullopt, std::nullopt);
}

TEST(FolderOverview, NamesTheFolderAndStartsAFile) {
    int created = 0;
    FolderOverview view([&] { ++created; });
    view.setFolder("/srv/work/Rocket");
    EXPECT_EQ(view.title(), "Rocket");
    EXPECT_EQ(view.description(), "Choose a file from the sidebar, or start a new one.");
    EXPECT_EQ(view.symbol(), "folder");
    EXPECT_EQ(view.actionButton()->text(), "New File\u2026");
    view.actionButton()->click();
    EXPECT_EQ(created, 1);
}

TEST(KestroMark, GeometryAndInk) {
    const KestroMark::Geometry g = KestroMark::geometry(QRectF(0, 0, 64, 64));
    // On a side of 64 the radius is 0.24 * 64 = 15.36 and the glyph is 0.66 * 64 = 42.24 by 0.46 *
    // 64 = 29.44.
    EXPECT_DOUBLE_EQ(g.radius, 15.36);
    EXPECT_NEAR(g.glyph.width(), 42.24, 1e-9);
    EXPECT_NEAR(g.glyph.height(), 29.44, 1e-9);
    EXPECT_EQ(g.glyph.center(), QPointF(32, 32));
    // The largest square that fits, centred.
    EXPECT_EQ(KestroMark::geometry(QRectF(0, 0, 100, 64)).plate, QRectF(18, 0, 64, 64));

    // The ink on the mark colour, on black and on white, at a point of the
    // glyph's stroke found by drawing it on transparent ground.
    for (const QColor& color : {Theme::mark(), QColor(Qt::black), QColor(Qt::white)}) {
        SCOPED_TRACE(color.name().toStdString());
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        KestroMark::paint(p, QRectF(0, 0, 64, 64), color);
        p.end();
        // Counts exact colours in the middle 32 by 32 pixels. Blended edge pixels fall under other
        // keys, and rgb() carries full alpha, so only opaque pixels match.
        QHash<QRgb, int> counts;
        for (int y = 16; y < 48; ++y)
            for (int x = 16; x < 48; ++x)
                ++counts[image.pixel(x, y)];
        EXPECT_GT(counts.value(Theme::markInk(color).rgb()), 20);
        EXPECT_GT(counts.value(color.rgb()), 20);
    }
}

TEST(KestroMark, HiddenFromScreenReaders) {
    KestroMark mark(Theme::mark());
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&mark);
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(face->state().invisible);
}

TEST(HomeSymbols, EveryNameTheViewsDrawIsInTheSet) {
    for (const char* name : {"network.slash", "chevron.right", "chevron.up", "chevron.down", "arrow.up", "arrow.down",
                             "magnifyingglass", "plus", "ellipsis", "folder", "folder.fill", "arrow.right"}) {
        EXPECT_TRUE(Symbols::contains(name)) << name;
        EXPECT_NE(Symbols::file(name), Symbols::fallbackFile()) << name;
    }
}
