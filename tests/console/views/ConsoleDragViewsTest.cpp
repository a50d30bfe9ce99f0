#include "console/ConsoleDrag.h"
#include "console/ConsolePane.h"
#include "console/QuietPanes.h"
#include "console/TerminalGroup.h"
#include "console/TerminalPanel.h"
#include "console/views/ConsoleDragSource.h"
#include "console/views/ConsoleHeader.h"
#include "console/views/DragPreview.h"
#include "kit/WindowAppearance.h"
#include "console/views/GroupChip.h"
#include "console/views/NewTabGhost.h"
#include "console/views/PaneDropOverlay.h"
#include "console/views/PaneTitleRow.h"
#include "console/views/PaneView.h"
#include "console/views/TerminalPanelView.h"
#include "kit/Transitions.h"
#include "platform/Appearance.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

constexpr int kDragWait = 20000;
using Item = ConsoleDrag::Item;

// A console of named panes shown in a panel view, with the drag state's
// button held down so only a drop or the test ends a drag.
struct DragScene {
    TerminalPanel panel{QStringLiteral("/tmp"), std::nullopt, test::quietServices()};
    TerminalPanelView view{panel};
    ConsoleDrag& drag = liveConsoleDrag();

    // Tabs of panes named by the words of `tabs`.
    explicit DragScene(const QList<QStringList>& tabs) {
        ConsoleDrag::Environment held;
        held.primaryButtonDown = [] { return true; };
        drag.setEnvironment(held);
        for (const QStringList& names : tabs) {
            panel.addGroup(PaneKind::shell);
            panel.activeGroup()->panes().first()->setName(names.first());
            for (qsizetype i = 1; i < names.size(); ++i) {
                panel.addPane(PaneKind::shell);
                panel.activeGroup()->focusedPane()->setName(names[i]);
            }
        }
        view.resize(1000, 360);
        view.show();
        EXPECT_TRUE(test::waitExposed(&view));
    }
    ~DragScene() { drag.finish(); }

    TerminalPanel::PanePtr pane(const QString& name) const {
        for (const auto& g : panel.groups())
            for (const auto& p : g->panes())
                if (p->nameText() == name)
                    return p;
        return nullptr;
    }
    GroupChip* chipOf(const QString& name) const { return view.header()->chip(panel.group(*pane(name))->id()); }
    PaneDropOverlay* overlayOf(const QString& name) const {
        PaneView* v = view.paneView(pane(name)->id());
        return v ? v->findChild<PaneDropOverlay*>() : nullptr;
    }
    QString names(const TerminalPanel::GroupPtr& group) const {
        QStringList list;
        for (const auto& p : group->panes())
            list.append(p->nameText());
        return list.join(u' ');
    }
};

// Qt's drag events as the platform delivers them, carrying `data`.
struct Pointer {
    QMimeData data;

    explicit Pointer(const ConsoleDrag::Payload& payload) { data.setData(payload.type, payload.bytes); }

    bool enter(QWidget* w, QPoint at) {
        QDragEnterEvent e(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
        return e.isAccepted() && e.dropAction() == Qt::MoveAction;
    }
    bool move(QWidget* w, QPoint at) {
        QDragMoveEvent e(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
        return e.isAccepted() && e.dropAction() == Qt::MoveAction;
    }
    void leave(QWidget* w) {
        QDragLeaveEvent e;
        QApplication::sendEvent(w, &e);
    }
    bool drop(QWidget* w, QPoint at) {
        QDropEvent e(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
        return e.isAccepted();
    }
};

} // namespace

TEST(ConsoleDragViews, TitleRowStartsAPaneDragAndPanesShowWhereItWouldLand) {
    DragScene scene({{QStringLiteral("a"), QStringLiteral("b")}});
    PaneView* aView = scene.view.paneView(scene.pane(QStringLiteral("a"))->id());
    PaneTitleRow* row = aView->titleRow();
    EXPECT_FALSE(scene.overlayOf(QStringLiteral("b"))->isVisible()) << "no drop area outside a drag";

    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(60, 10));
    QTest::mouseMove(row, QPoint(100, 12));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.drag.item().has_value(); }, kDragWait));
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(100, 12));
    EXPECT_EQ(scene.drag.item(), Item::pane(scene.pane(QStringLiteral("a"))->id()));
    EXPECT_DOUBLE_EQ(aView->opacity(), 0.45);

    PaneDropOverlay* onB = scene.overlayOf(QStringLiteral("b"));
    ASSERT_TRUE(onB->isVisible());
    Pointer pointer(ConsoleDrag::Payload{ConsoleDrag::paneType, QByteArray()});
    EXPECT_TRUE(pointer.enter(onB, QPoint(onB->width() / 4, 100)));
    EXPECT_EQ(onB->dropEdge(), DropEdge::leading);
    EXPECT_TRUE(pointer.move(onB, QPoint(onB->width() * 3 / 4, 100)));
    EXPECT_EQ(onB->dropEdge(), DropEdge::trailing);
    // Over itself the pane is refused, and the drop area keeps the event.
    PaneDropOverlay* onA = scene.overlayOf(QStringLiteral("a"));
    pointer.leave(onB);
    EXPECT_FALSE(onB->dropEdge());
    EXPECT_FALSE(pointer.enter(onA, QPoint(10, 100)));
    EXPECT_FALSE(pointer.drop(onA, QPoint(10, 100)));
    EXPECT_FALSE(scene.drag.item());
    EXPECT_FALSE(onB->isVisible());
    EXPECT_DOUBLE_EQ(aView->opacity(), 0.72);
}

TEST(ConsoleDragViews, PaneHeldOverAnotherTabsChipShowsThatTabThenJoinsIt) {
    DragScene scene({{QStringLiteral("x")}, {QStringLiteral("a"), QStringLiteral("b")}});
    Pointer pointer(scene.drag.provider(Item::pane(scene.pane(QStringLiteral("a"))->id())));
    GroupChip* chipX = scene.chipOf(QStringLiteral("x"));
    const QUuid tabX = chipX->group()->id();

    EXPECT_TRUE(pointer.enter(chipX, QPoint(10, 10)));
    EXPECT_TRUE(chipX->isTargeted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.panel.activeGroupID() == tabX; }, kDragWait));
    ASSERT_EQ(scene.view.shownPanes().size(), 1);
    EXPECT_EQ(scene.view.shownPanes().first()->pane(), scene.pane(QStringLiteral("x")));

    EXPECT_TRUE(pointer.drop(chipX, QPoint(10, 10)));
    EXPECT_EQ(scene.names(chipX->group()), QStringLiteral("x a"));
    EXPECT_EQ(scene.panel.activeGroupID(), tabX);
    EXPECT_EQ(chipX->group()->focusedPaneID(), scene.pane(QStringLiteral("a"))->id());
    EXPECT_EQ(scene.view.shownPanes().size(), 2);
    EXPECT_FALSE(chipX->isTargeted());
}

// A chip selects its tab on a left release over it, whatever the pointer
// did in between, and shows itself pressed while the button is held.
TEST(ConsoleDragViews, ChipSelectsItsTabOnALeftReleaseOverIt) {
    const QPoint inside(1, 14), outside(-2, 14); // closer than a drag's start
    struct Case {
        const char* name;
        Qt::MouseButton button;
        QList<QPoint> moves;
        QPoint release;
        bool selects;
    };
    const QList<Case> cases = {
        {"left click", Qt::LeftButton, {}, inside, true},
        {"released beside the chip", Qt::LeftButton, {outside}, outside, false},
        {"back over the chip", Qt::LeftButton, {outside, inside}, inside, true},
        {"right click", Qt::RightButton, {}, inside, false},
    };
    for (const Case& c : cases) {
        DragScene scene({{QStringLiteral("x")}, {QStringLiteral("a")}});
        GroupChip* chip = scene.chipOf(QStringLiteral("x"));
        ASSERT_NE(scene.panel.activeGroupID(), chip->group()->id()) << c.name;
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent e(type, at, chip->mapToGlobal(at), button, held, Qt::NoModifier);
            QApplication::sendEvent(chip, &e);
        };
        send(QEvent::MouseButtonPress, inside, c.button, c.button);
        EXPECT_EQ(chip->isDown(), c.button == Qt::LeftButton) << c.name;
        for (const QPoint& at : c.moves)
            send(QEvent::MouseMove, at, Qt::NoButton, c.button);
        send(QEvent::MouseButtonRelease, c.release, c.button, Qt::NoButton);
        EXPECT_FALSE(chip->isDown()) << c.name;
        EXPECT_EQ(scene.panel.activeGroupID() == chip->group()->id(), c.selects) << c.name;
        EXPECT_FALSE(scene.drag.item().has_value()) << c.name;
    }
}

TEST(ConsoleDragViews, HeaderFreeAreaMakesANewLastTabWithAPlaceholder) {
    DragScene scene({{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("x")}});
    ConsoleHeader* header = scene.view.header();
    const QPoint free(header->chipStrip()->width() - 10, header->height() / 2);
    const QPoint inHeader = header->chipStrip()->mapTo(header, free);

    Pointer pointer(scene.drag.provider(Item::pane(scene.pane(QStringLiteral("a"))->id())));
    EXPECT_TRUE(pointer.enter(header, inHeader));
    EXPECT_TRUE(header->newTabGhost()->isVisible());
    EXPECT_FALSE(header->newTabGhost()->isGroup());
    EXPECT_GT(header->newTabGhost()->x(), header->chips().last()->geometry().right());
    EXPECT_TRUE(pointer.drop(header, inHeader));
    ASSERT_EQ(scene.panel.groups().size(), 3);
    EXPECT_EQ(scene.names(scene.panel.groups().last()), QStringLiteral("a"));
    EXPECT_EQ(scene.panel.activeGroupID(), scene.panel.groups().last()->id());
    EXPECT_FALSE(header->newTabGhost()->isVisible());

    // The last tab is refused there.
    Pointer tab(scene.drag.provider(Item::group(scene.panel.groups().last()->id())));
    EXPECT_FALSE(tab.enter(header, inHeader));
    EXPECT_FALSE(header->newTabGhost()->isVisible());
}

// The placeholder grows in and fades out on a spring, and simply comes and
// goes under Reduce Motion.
TEST(ConsoleDragViews, PlaceholderGrowsInAndFadesOutUnlessMotionIsReduced) {
    const auto restore = qScopeGuard([] { Appearance::shared().setPortalValues(std::nullopt, std::nullopt); });
    for (const bool animations : {true, false}) {
        Appearance::shared().setPortalValues(std::nullopt, animations);
        DragScene scene({{QStringLiteral("a"), QStringLiteral("b")}});
        ConsoleHeader* header = scene.view.header();
        NewTabGhost* ghost = header->newTabGhost();
        const QPoint inHeader =
            header->chipStrip()->mapTo(header, QPoint(header->chipStrip()->width() - 10, header->height() / 2));
        const auto leaving = [&] { return header->findChild<QWidget*>(QStringLiteral("leavingPicture")); };

        Pointer pointer(scene.drag.provider(Item::pane(scene.pane(QStringLiteral("a"))->id())));
        EXPECT_TRUE(pointer.enter(header, inHeader));
        EXPECT_TRUE(ghost->isVisible());
        EXPECT_EQ(Transitions::isEntering(ghost), animations);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Transitions::isEntering(ghost); }, kDragWait));
        EXPECT_EQ(ghost->graphicsEffect(), nullptr);

        pointer.leave(header);
        EXPECT_FALSE(ghost->isVisible());
        EXPECT_EQ(leaving() != nullptr, animations);
        EXPECT_TRUE(QTest::qWaitFor([&] { return leaving() == nullptr; }, kDragWait));
    }
}

TEST(ConsoleDragViews, TabOverAChipShowsTheInsertionBarOnThatSide) {
    DragScene scene({{QStringLiteral("a")}, {QStringLiteral("b")}, {QStringLiteral("c")}});
    GroupChip* chipA = scene.chipOf(QStringLiteral("a"));
    GroupChip* chipB = scene.chipOf(QStringLiteral("b"));
    QWidget* bar = scene.view.header()->insertionBar();
    Pointer pointer(scene.drag.provider(Item::group(chipA->group()->id())));

    EXPECT_FALSE(pointer.enter(chipA, QPoint(5, 10))) << "a tab on its own chip";
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(pointer.enter(chipB, QPoint(chipB->width() - 5, 10)));
    ASSERT_TRUE(bar->isVisible());
    EXPECT_GT(bar->x(), chipB->geometry().right()) << "it comes in where it is asked for";
    EXPECT_TRUE(pointer.move(chipB, QPoint(5, 10)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->geometry().right() < chipB->x(); }, kDragWait)) << "and glides over";
    EXPECT_FALSE(chipB->isTargeted()) << "the ring is for panes";
    EXPECT_TRUE(pointer.drop(chipB, QPoint(chipB->width() - 5, 10)));
    EXPECT_EQ(scene.panel.indexOf(*chipA->group()), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, kDragWait));
}

// The drop highlights follow the drag on springs to the Part's end states,
// and are simply there or gone under Reduce Motion: the chip's ring and
// growth, the dragged chip's fade, the pane's tinted half.
TEST(ConsoleDragViews, HighlightsSpringToTheirEndStatesUnlessMotionIsReduced) {
    const auto restore = qScopeGuard([] { Appearance::shared().setPortalValues(std::nullopt, std::nullopt); });
    for (const bool animations : {true, false}) {
        SCOPED_TRACE(animations ? "animated" : "Reduce Motion");
        Appearance::shared().setPortalValues(std::nullopt, animations);
        DragScene scene({{QStringLiteral("x")}, {QStringLiteral("a"), QStringLiteral("b")}});
        GroupChip* chipX = scene.chipOf(QStringLiteral("x"));
        const auto settled = [&](auto value, double end) {
            const auto there = [&] { return std::abs(value() - end) < 1e-9; };
            return animations ? QTest::qWaitFor(there, kDragWait) : there();
        };

        // A pane over another tab's chip: the chip grows to 1.05 with its ring.
        Pointer pointer(scene.drag.provider(Item::pane(scene.pane(QStringLiteral("a"))->id())));
        EXPECT_TRUE(pointer.enter(chipX, QPoint(10, 10)));
        EXPECT_EQ(chipX->scale() < 1.04, animations) << "it grows rather than jumps";
        EXPECT_TRUE(settled([&] { return chipX->scale(); }, 1.05));
        EXPECT_NE(chipX->graphicsEffect(), nullptr) << "drawn grown past its own rectangle";
        pointer.leave(chipX);
        EXPECT_TRUE(settled([&] { return chipX->scale(); }, 1.0));
        EXPECT_EQ(chipX->graphicsEffect(), nullptr) << "drawn plainly again";

        // Over a pane, the highlight fades in on the pointer's half and
        // slides to the other half.
        PaneDropOverlay* onB = scene.overlayOf(QStringLiteral("b"));
        EXPECT_TRUE(pointer.enter(onB, QPoint(onB->width() / 4, 100)));
        EXPECT_EQ(onB->side(), 0);
        EXPECT_EQ(onB->highlight() < 0.99, animations);
        EXPECT_TRUE(settled([&] { return onB->highlight(); }, 1.0));
        EXPECT_TRUE(pointer.move(onB, QPoint(onB->width() * 3 / 4, 100)));
        EXPECT_EQ(onB->side() < 0.99, animations);
        EXPECT_TRUE(settled([&] { return onB->side(); }, 1.0));
        pointer.leave(onB);
        EXPECT_TRUE(settled([&] { return onB->highlight(); }, 0.0));

        // A dragged tab's own chip fades to 0.45.
        Pointer tab(scene.drag.provider(Item::group(chipX->group()->id())));
        EXPECT_EQ(chipX->opacity() > 0.46, animations);
        EXPECT_TRUE(settled([&] { return chipX->opacity(); }, 0.45));
        scene.drag.finish();
        EXPECT_TRUE(settled([&] { return chipX->opacity(); }, 1.0));
    }
}

TEST(ConsoleDragViews, PreviewIsACapsuleWithRoomForItsShadow) {
    const DragPreview preview(QStringLiteral("zsh"), false);
    const QPixmap pixmap = preview.render(2.0);
    EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), preview.size());
    EXPECT_EQ(preview.size().height(), DragPreview::kHeight + 2 * DragPreview::kMargin);
    const QImage image = pixmap.toImage();
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the margin's corner is clear";
    EXPECT_GT(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 200) << "the body is opaque enough";
}

TEST(ConsoleDragViews, PreviewWithoutACompositorIsAnOpaqueCapsule) {
    // Without a compositor a clear pixel of the drag window shows white, so
    // the picture is opaque to its corners: a capsule in the appearance,
    // on the colour of the view the drag starts from.
    for (const bool dark : {false, true}) {
        QWidget window;
        WindowAppearance::setWindowAppearance(&window, dark);
        const DragPreview preview(QStringLiteral("zsh"), true, false);
        EXPECT_EQ(preview.size().height(), DragPreview::kHeight);
        EXPECT_EQ(preview.hotSpot().y(), DragPreview::kHeight / 2);
        const QImage image = preview.render(2.0, &window).toImage().convertToFormat(QImage::Format_ARGB32);
        int unopaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                unopaque += qAlpha(image.pixel(x, y)) != 255;
        EXPECT_EQ(unopaque, 0) << (dark ? "dark" : "light");
        const QColor under = window.palette().color(QPalette::Window);
        for (const QPoint corner : {QPoint(0, 0), QPoint(image.width() - 1, image.height() - 1)})
            EXPECT_EQ(image.pixelColor(corner), under) << "a rounded corner shows the view under it";
        EXPECT_NE(image.pixelColor(0, image.height() / 2), under) << "the capsule's edge reaches the side";
        EXPECT_EQ(image.pixelColor(image.width() - 8, image.height() / 2).lightness() < 128, dark);
    }
}
