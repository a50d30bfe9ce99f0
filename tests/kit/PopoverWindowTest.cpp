#include "kit/PopoverWindow.h"

#include "support/TestSupport.h"
#include "support/WindowWaits.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

using Focus = PopoverWindow::Focus;
using Side = PopoverWindow::Side;

// A window with the control a popover hangs at, a button that opens it
// (its owner) and room elsewhere; the popover holds a field.
struct Hanging {
    QWidget window;
    QPushButton* anchor;
    QPushButton* owner;
    QWidget* elsewhere;
    PopoverWindow* popover;
    QLineEdit* field;

    Hanging(Focus focus, Side side, QPoint at = {200, 200}) {
        anchor = new QPushButton(QStringLiteral("Anchor"), &window);
        anchor->setGeometry(100, 100, 60, 24);
        owner = new QPushButton(QStringLiteral("Owner"), &window);
        owner->setGeometry(10, 10, 60, 24);
        elsewhere = new QWidget(&window);
        elsewhere->setGeometry(200, 200, 100, 100);
        window.setGeometry(QRect(at, QSize(300, 300)));
        popover = new PopoverWindow(anchor, focus, side);
        popover->setOwner(owner);
        field = new QLineEdit(popover);
        popover->resize(120, 80);
        window.show();
        EXPECT_TRUE(test::waitExposed(&window));
    }
    ~Hanging() { delete popover; }

    QRect anchorOnScreen() const { return {anchor->mapToGlobal(QPoint(0, 0)), anchor->size()}; }
};

// Where a popover of `size` hangs at `anchor` on a screen with room all round.
QPoint expected(Side side, const QRect& anchor, QSize size, int gap = 2) {
    switch (side) {
    case Side::trailing:
        return {anchor.right() + 1 + gap, anchor.center().y() - size.height() / 2};
    case Side::below:
        return {anchor.left() + (anchor.width() - size.width()) / 2, anchor.bottom() + 1 + gap};
    case Side::above:
        break;
    }
    return {anchor.left() + (anchor.width() - size.width()) / 2, anchor.top() - gap - size.height()};
}

} // namespace

// Each side places it at the anchor, and it stays there as the anchor's
// window moves and as the anchor moves in it.
TEST(PopoverWindow, FollowsItsAnchor) {
    for (const Side side : {Side::trailing, Side::below, Side::above}) {
        Hanging h(Focus::none, side);
        h.popover->popUp();
        ASSERT_TRUE(h.popover->isVisible());
        const QSize size = h.popover->size();
        EXPECT_EQ(h.popover->pos(), expected(side, h.anchorOnScreen(), size));

        h.window.move(h.window.pos() + QPoint(40, 30));
        EXPECT_TRUE(test::waitFor([&] { return h.popover->pos() == expected(side, h.anchorOnScreen(), size); }))
            << "window moved, side " << int(side);
        h.anchor->move(130, 140);
        EXPECT_EQ(h.popover->pos(), expected(side, h.anchorOnScreen(), size)) << "anchor moved, side " << int(side);

        // Hidden, it follows nothing.
        h.popover->hide();
        const QPoint left = h.popover->pos();
        h.anchor->move(20, 60);
        EXPECT_EQ(h.popover->pos(), left);
    }
}

// Without room on the anchor's side of the screen it goes to the other
// side, and it stays on the screen.
TEST(PopoverWindow, TurnsWhereTheScreenEnds) {
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    {
        Hanging h(Focus::none, Side::below, QPoint(room.left() + 50, room.bottom() - 160));
        h.popover->popUp();
        EXPECT_EQ(h.popover->geometry().bottom(), h.anchorOnScreen().top() - 3);
    }
    {
        Hanging h(Focus::none, Side::above, QPoint(room.right() - 180, room.top()));
        h.popover->resize(120, 150);
        h.popover->popUp();
        EXPECT_EQ(h.popover->y(), h.anchorOnScreen().bottom() + 3);
        EXPECT_EQ(h.popover->geometry().right(), room.right());
    }
    {
        Hanging h(Focus::none, Side::trailing, QPoint(room.right() - 200, room.top() + 100));
        h.popover->popUp();
        EXPECT_FALSE(h.popover->arrowOnLeft());
        EXPECT_EQ(h.popover->geometry().right(), h.anchorOnScreen().left() - 3);
        const QPoint tip = h.popover->mapToGlobal(QPoint(0, int(h.popover->arrowTipY())));
        EXPECT_NEAR(tip.y(), h.anchorOnScreen().center().y(), 1);
    }
}

// One that has the keyboard or none at all: Escape, a press outside and
// another application taking the focus ask for it to go; a press inside it
// or on its owner does not, nor anything once it is hidden.
TEST(PopoverWindow, EscapeOutsidePressAndDeactivationDismiss) {
    for (const Focus focus : {Focus::take, Focus::none}) {
        SCOPED_TRACE(focus == Focus::take ? "take" : "none");
        Hanging h(focus, Side::trailing);
        QSignalSpy dismissed(h.popover, &PopoverWindow::dismissRequested);
        h.popover->popUp();
        ASSERT_TRUE(h.popover->isVisible());
        EXPECT_EQ(h.popover->testAttribute(Qt::WA_ShowWithoutActivating), focus == Focus::none);

        QTest::mouseClick(h.field, Qt::LeftButton);
        QTest::mouseClick(h.popover, Qt::LeftButton, {}, QPoint(40, 70));
        QTest::mouseClick(h.owner, Qt::LeftButton);
        // A window it opened counts as inside it.
        QWidget dialog(h.popover, Qt::Dialog);
        dialog.show();
        QTest::mouseClick(&dialog, Qt::LeftButton);
        dialog.hide();
        EXPECT_EQ(dismissed.count(), 0);

        QTest::mousePress(h.elsewhere, Qt::LeftButton);
        EXPECT_GE(dismissed.count(), 1);
        QTest::mouseRelease(h.elsewhere, Qt::LeftButton);
        dismissed.clear();

        // Escape in its own window; one that never has the keyboard hears
        // it wherever the keyboard is, and the key goes no further.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(focus == Focus::take ? static_cast<QWidget*>(h.field) : &h.window, &escape);
        EXPECT_EQ(dismissed.count(), 1);
        EXPECT_TRUE(escape.isAccepted());
        dismissed.clear();
        if (focus == Focus::take) {
            QKeyEvent elsewhere(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(h.elsewhere, &elsewhere);
            EXPECT_EQ(dismissed.count(), 0);
        }

        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
        EXPECT_EQ(dismissed.count(), 1);
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
        dismissed.clear();

        h.popover->hide();
        QTest::mouseClick(h.elsewhere, Qt::LeftButton);
        QKeyEvent late(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&h.window, &late);
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
        EXPECT_EQ(dismissed.count(), 0);
    }
}

// A popup that holds the pointer and the keys closes by itself: on Escape
// and on a press outside it, but not on one inside it; the press on its
// owner that closes it does not reach the owner, one elsewhere does.
TEST(PopoverWindow, GrabbingPopupClosesItself) {
    Hanging h(Focus::grab, Side::below);

    h.popover->popUp();
    ASSERT_TRUE(test::waitFor([&] { return QApplication::activePopupWidget() == h.popover; }));
    QTest::mouseClick(h.popover->windowHandle(), Qt::LeftButton, {}, QPoint(40, 70));
    EXPECT_TRUE(h.popover->isVisible());
    QTest::keyClick(h.popover, Qt::Key_Escape);
    EXPECT_FALSE(h.popover->isVisible());

    h.popover->popUp();
    ASSERT_TRUE(test::waitFor([&] { return QApplication::activePopupWidget() == h.popover; }));
    // The toolkit hands the press that closes a popup on to what lies under
    // it, unless the popup says not to.
    QTest::mouseClick(h.window.windowHandle(), Qt::LeftButton, {}, h.owner->geometry().center());
    EXPECT_TRUE(test::waitFor([&] { return !h.popover->isVisible(); }));
    EXPECT_TRUE(h.popover->testAttribute(Qt::WA_NoMouseReplay));
    h.popover->popUp();
    ASSERT_TRUE(test::waitFor([&] { return QApplication::activePopupWidget() == h.popover; }));
    QTest::mouseClick(h.window.windowHandle(), Qt::LeftButton, {}, h.elsewhere->geometry().center());
    EXPECT_TRUE(test::waitFor([&] { return !h.popover->isVisible(); }));
    EXPECT_FALSE(h.popover->testAttribute(Qt::WA_NoMouseReplay));
}
