#include "console/QuietPanes.h"
#include "console/RealShell.h"
#include "console/PaneChat.h"
#include "console/ConsolePane.h"
#include "console/ConsoleTestSupport.h"
#include "console/TerminalGroup.h"
#include "console/TerminalPanel.h"
#include "console/TerminalSession.h"
#include "console/views/ChatPaneContent.h"
#include "kit/ClaudeMark.h"
#include "console/views/ConsoleHeader.h"
#include "console/views/GroupChip.h"
#include "console/views/InlineRename.h"
#include "console/views/KestroTerminalView.h"
#include "console/views/PaneMenu.h"
#include "console/views/PaneView.h"
#include "console/views/TerminalHost.h"
#include "console/views/TerminalPanelView.h"
#include "kit/Motion.h"
#include "kit/SymbolButton.h"
#include "platform/Appearance.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"
#include "vt/Terminal.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::test;

namespace {

constexpr int kLong = 20000;

QStringList titles(const QList<PaneMenu::Action>& actions) {
    QStringList list;
    for (const auto& a : actions)
        list.append((a.startsSection ? QStringLiteral("|") : QString()) + a.title);
    return list;
}

// A console whose terminal panes run real login shells with their views.
// Only tests where the shell itself matters use one.
struct LiveConsole {
    TempHome home;
    EnvironmentGuard guard;
    QString project = home.file(QStringLiteral("project"));

    LiveConsole() {
        QDir().mkpath(project);
        guard.set("SHELL", "/bin/sh");
    }

    static ConsoleServices services() {
        return test::shellServices([](TerminalSession& session) -> QObject* { return KestroTerminalView::forSession(session); });
    }

    static TerminalSession& session(const TerminalPanel::PanePtr& pane) {
        return *static_cast<TerminalSession*>(pane->terminal());
    }

};

} // namespace

TEST(ConsoleViews, ClaudeBurstGeometry) {
    // Sized by the shorter side and centred.
    const QRectF wide = ClaudeBurst::path(QRectF(0, 0, 200, 100)).boundingRect();
    EXPECT_NEAR(wide.center().x(), 100, 2.0);
    EXPECT_LE(wide.height(), 100.0);
    EXPECT_GE(wide.left(), 50.0 - 0.01);
    EXPECT_LE(wide.right(), 150.0 + 0.01);
    // Ray 0's tip comes to 0.99 R above the centre, inside the rectangle.
    const QPainterPath burst = ClaudeBurst::path(QRectF(0, 0, 100, 100));
    EXPECT_TRUE(burst.contains(QPointF(50, 50 - 48.5)));
    EXPECT_FALSE(burst.contains(QPointF(50, 50 - 49.6)));
    EXPECT_EQ(burst.fillRule(), Qt::WindingFill);
    // An empty rectangle draws nothing.
    EXPECT_TRUE(ClaudeBurst::path(QRectF(10, 10, 0, 0)).isEmpty());
}

TEST(ConsoleViews, InlineRenameFinishesOnce) {
    QWidget window;
    int commits = 0, cancels = 0;
    std::optional<QString> committed;
    auto* field = new InlineRename(
        QStringLiteral("  old  "), window.font(),
        [&](std::optional<QString> name) {
            ++commits;
            committed = name;
        },
        [&] { ++cancels; }, &window);
    auto* other = new QLineEdit(&window);
    window.show();
    ASSERT_TRUE(test::waitExposed(&window));
    ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }));
    field->setText(QStringLiteral(" \tnew name\t "));
    QTest::keyClick(field, Qt::Key_Return);
    other->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(committed, QStringLiteral("new name"));

    // Escape keeps the old name; a name of spaces commits none.
    InlineRename escaped(QStringLiteral("a"), window.font(), [&](std::optional<QString>) { ++commits; },
                         [&] { ++cancels; });
    QTest::keyClick(&escaped, Qt::Key_Escape);
    escaped.finish(true);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(commits, 1);
    InlineRename blank(QStringLiteral("a"), window.font(), [&](std::optional<QString> name) { committed = name; },
                       [] {});
    blank.setText(QStringLiteral("  \t "));
    blank.finish(true);
    EXPECT_EQ(committed, std::nullopt);
}

TEST(ConsoleViews, PaneMenuEntriesFollowThePane) {
    TerminalPanel panel(QStringLiteral("/tmp"), std::nullopt, test::quietServices());
    panel.newTab();
    const auto shell = panel.activeGroup()->panes().first();
    shell->setStyle(PaneStyle::plainDefault());
    EXPECT_EQ(titles(PaneMenu::actions(shell, panel)),
              (QStringList{"Copy", "Paste", "|Style…", "Use Style for New Panes", "|Close Pane"}));
    shell->setName(QStringLiteral("build"));
    EXPECT_EQ(titles(PaneMenu::actions(shell, panel)),
              (QStringList{"Copy", "Paste", "|Style…", "Reset Style", "Use Style for New Panes", "|Close Pane"}));

    panel.addPane(PaneKind::claude);
    const auto claude = panel.activeGroup()->focusedPane();
    EXPECT_EQ(titles(PaneMenu::actions(claude, panel)),
              (QStringList{"Copy", "Paste", "|Show as Chat", "Move to New Tab", "|Style…", "Use Style for New Panes",
                           "|Close Pane"}));
    EXPECT_EQ(titles(PaneMenu::actions(shell, panel)).mid(2, 1), QStringList{"|Move to New Tab"});

    panel.addGroup(PaneKind::chat);
    const auto chat = panel.activeGroup()->panes().first();
    chat->setStyle(PaneStyle::plainDefault());
    EXPECT_EQ(titles(PaneMenu::actions(chat, panel)),
              (QStringList{"|Show as Terminal", "|Style…", "Use Style for New Panes", "|Close Pane"}));

    // "Reset Style" clears the name too; the menu never opens with a separator.
    for (const auto& a : PaneMenu::actions(shell, panel))
        if (a.title == QStringLiteral("Reset Style"))
            a.run();
    EXPECT_EQ(shell->name(), std::nullopt);
    std::unique_ptr<QMenu> menu(PaneMenu::menu(chat, panel));
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_FALSE(menu->actions().first()->isSeparator());
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Show as Terminal"));
}

TEST(ConsoleViews, PanelShowsTabsAndMovesTheSameTerminalWidget) {
    LiveConsole live;
    TerminalPanel panel(live.project, std::nullopt, live.services());
    TerminalPanelView view(panel);
    view.resize(900, 400);
    view.show();
    panel.newTab();
    const auto first = panel.activeGroup()->panes().first();
    panel.addPane(PaneKind::shell);
    const auto second = panel.activeGroup()->focusedPane();
    ASSERT_TRUE(waitFor([&] { return LiveConsole::session(second).terminal().processId() > 0; }, kLong));
    const qint64 pid = LiveConsole::session(second).terminal().processId();
    LiveConsole::session(second).terminal().send(QStringLiteral("echo marker-$((6*7))\n"));
    ASSERT_TRUE(waitFor([&] { return LiveConsole::session(second).scrollbackText().contains("marker-42"); }, kLong));

    ASSERT_EQ(view.shownPanes().size(), 2);
    EXPECT_DOUBLE_EQ(view.shownPanes()[0]->opacity(), 0.72);
    EXPECT_DOUBLE_EQ(view.shownPanes()[1]->opacity(), 1.0);
    auto* widget = qobject_cast<KestroTerminalView*>(LiveConsole::session(second).view());
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget(), view.paneView(second->id())->host());

    // Two chips; the pane count shows on the tab of two.
    ASSERT_EQ(view.header()->chips().size(), 1);
    EXPECT_EQ(view.header()->chips().first()->accessibleDescription(), QStringLiteral("2 panes"));

    // Moved to a tab of its own: the same widget and process, in the new
    // pane's host, filling it.
    const QPointer<KestroTerminalView> same = widget;
    panel.moveToNewGroup(second);
    ASSERT_EQ(view.header()->chips().size(), 2);
    ASSERT_TRUE(same);
    PaneView* moved = view.paneView(second->id());
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(LiveConsole::session(second).view(), same.data());
    EXPECT_EQ(same->parentWidget(), moved->host());
    EXPECT_EQ(LiveConsole::session(second).terminal().processId(), pid);
    EXPECT_TRUE(LiveConsole::session(second).scrollbackText().contains("marker-42"));
    EXPECT_TRUE(waitFor([&] { return same->isVisible() && same->size() == moved->host()->size(); }));

    // Switching tabs by a chip shows the other row; no widget is made.
    GroupChip* firstChip = view.header()->chip(panel.groups().first()->id());
    QTest::mouseClick(firstChip, Qt::LeftButton);
    EXPECT_EQ(panel.activeGroupID(), panel.groups().first()->id());
    // A screen reader hears which tab is the selected one.
    for (GroupChip* chip : view.header()->chips()) {
        QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(chip);
        ASSERT_NE(a11y, nullptr);
        EXPECT_TRUE(a11y->state().selectable);
        EXPECT_EQ(a11y->state().selected, chip == firstChip);
    }
    ASSERT_EQ(view.shownPanes().size(), 1);
    EXPECT_EQ(view.shownPanes().first()->pane(), first);
    EXPECT_DOUBLE_EQ(view.shownPanes().first()->opacity(), 1.0);
    EXPECT_FALSE(same->isVisible());
    EXPECT_EQ(LiveConsole::session(second).view(), same.data());
    // The switch holds the mouse only while the rows change; a grab already
    // in place stays with its holder.
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    GroupChip* secondChip = view.header()->chip(panel.groups().last()->id());
    secondChip->grabMouse();
    QTest::mouseClick(secondChip, Qt::LeftButton);
    EXPECT_EQ(panel.activeGroupID(), panel.groups().last()->id());
    EXPECT_EQ(QWidget::mouseGrabber(), secondChip);
    secondChip->releaseMouse();
    test::endShells(panel);
}

TEST(ConsoleViews, ClosingTheLastPaneHidesTheConsoleAndEndsItsShell) {
    LiveConsole live;
    TerminalPanel panel(live.project, std::nullopt, live.services());
    TerminalPanelView view(panel);
    view.show();
    panel.newTab();
    panel.setVisible(true);
    const auto pane = panel.activeGroup()->panes().first();
    ASSERT_TRUE(waitFor([&] { return LiveConsole::session(pane).terminal().processId() > 0; }, kLong));
    const qint64 pid = LiveConsole::session(pane).terminal().processId();
    for (const auto& a : PaneMenu::actions(pane, panel))
        if (a.title == QStringLiteral("Close Pane"))
            a.run();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(panel.groups().isEmpty());
    EXPECT_TRUE(waitFor(
        [&] {
            QProcess pgrep;
            pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-s"), QString::number(pid)});
            return pgrep.waitForFinished(5000) && pgrep.exitCode() != 0;
        },
        kLong));
}

// A pane that comes, goes or moves holds the terminals' grids while its
// row settles; showing another tab or leaving the panes as they are holds
// nothing, and neither does anything under Reduce Motion.
TEST(ConsoleViews, TheRowHoldsTheGridsWhileItsPanesChange) {
    TerminalPanel panel(QStringLiteral("/tmp"), std::nullopt, test::quietServices());
    panel.addGroup(PaneKind::chat);
    panel.addGroup(PaneKind::chat);
    panel.setVisible(true);
    TerminalPanelView view(panel);
    view.resize(900, 400);
    view.show();
    ASSERT_TRUE(test::waitExposed(&view));
    Appearance::shared().setPortalValues(std::nullopt, true);
    const auto settled = [] { return waitFor([] { return !Motion::isInFlight(); }, kLong); };
    ASSERT_TRUE(settled());

    panel.setActiveGroupID(panel.groups().first()->id());
    EXPECT_FALSE(Motion::isInFlight());
    panel.addPane(PaneKind::chat);
    EXPECT_TRUE(Motion::isInFlight());
    ASSERT_TRUE(settled());
    panel.moveToNewGroup(panel.activeGroup()->focusedPane());
    EXPECT_TRUE(Motion::isInFlight());
    ASSERT_TRUE(settled());

    Appearance::shared().setPortalValues(std::nullopt, false);
    panel.addPane(PaneKind::chat);
    EXPECT_FALSE(Motion::isInFlight());
    Appearance::shared().setPortalValues(std::nullopt, std::nullopt);
}

// A chip takes its pane's new style at once; in a narrow console the active
// chip stays in view through selection and layout changes, and arrows show
// that chips are hidden past an end.
TEST(ConsoleViews, TabStripKeepsTheActiveChipInViewAndShowsHiddenChips) {
    TerminalPanel panel(QStringLiteral("/tmp"), std::nullopt, test::quietServices());
    for (int i = 0; i < 8; ++i) {
        panel.addGroup(PaneKind::shell);
        panel.activeGroup()->panes().first()->setName(QStringLiteral("Tab number %1").arg(i));
    }
    const auto group = [&](int i) { return panel.groups().at(i); };
    ConsoleHeader header(panel);
    header.resize(1600, ConsoleHeader::kHeight);
    header.show();
    ASSERT_TRUE(test::waitExposed(&header));

    // A new theme gives the chip its dot (and width) at once.
    GroupChip* chip = header.chip(group(4)->id());
    ASSERT_TRUE(waitFor([&] { return chip->width() > 0 && chip->width() == chip->sizeHint().width(); }));
    const int before = chip->width();
    PaneStyle style = group(4)->panes().first()->style();
    style.theme = QStringLiteral("ocean");
    group(4)->panes().first()->setStyle(style);
    EXPECT_TRUE(waitFor([&] { return chip->width() > before && chip->width() == chip->sizeHint().width(); }));

    header.resize(420, ConsoleHeader::kHeight);
    QWidget* port = header.chipScroll()->viewport();
    // Within the strip's view and under neither arrow.
    const auto inView = [&](int i) {
        GroupChip* chip = header.chip(group(i)->id());
        const auto within = [&](const QWidget* w) { return QRect(w->mapTo(&header, QPoint()), w->size()); };
        const QRect shown = within(chip);
        bool clear = within(port).contains(shown);
        for (SymbolButton* arrow : {header.earlierArrow(), header.laterArrow()})
            clear = clear && !(arrow->isVisible() && within(arrow).intersects(shown));
        return clear;
    };
    const auto arrows = [&] {
        return std::pair(header.earlierArrow()->isVisible(), header.laterArrow()->isVisible());
    };

    // The tab added last is active: the strip shows its end.
    EXPECT_TRUE(waitFor([&] { return inView(7); }));
    EXPECT_EQ(arrows(), std::pair(true, false));
    panel.setActiveGroupID(group(0)->id());
    EXPECT_TRUE(waitFor([&] { return inView(0); }));
    EXPECT_EQ(arrows(), std::pair(false, true));

    // The arrow scrolls to the next hidden chip, and the strip stays there.
    QTest::mouseClick(header.laterArrow(), Qt::LeftButton);
    EXPECT_EQ(arrows(), std::pair(true, true));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(inView(0));

    // Layout changes keep the active chip in view: a chip before it grows,
    // the header narrows.
    panel.setActiveGroupID(group(4)->id());
    ASSERT_TRUE(waitFor([&] { return inView(4); }));
    group(3)->panes().first()->setName(QStringLiteral("A much longer name for the tab before the active one"));
    EXPECT_TRUE(waitFor([&] { return inView(4) && !inView(3); }));
    // Narrower than the chip: its title elides so that it still fits.
    const int wide = header.chip(group(4)->id())->width();
    header.resize(wide + 260, ConsoleHeader::kHeight);
    EXPECT_TRUE(waitFor([&] { return inView(4) && header.chip(group(4)->id())->width() < wide; }))
        << port->width() << " " << header.chip(group(4)->id())->width();

    // The strip draws no focus and does nothing with keys: Tab passes it.
    EXPECT_EQ(test::tabStops(&header), QStringList());

}

// A tab's title comes from what runs in it (any program sets it): its
// tooltips show it as it stands, never as markup, and screen readers hear
// it so (the tab, while it holds one pane, described by it).
TEST(ConsoleViews, TabTooltipsShowTheTitleAsItStands) {
    TerminalPanel panel(QStringLiteral("/tmp"), std::nullopt, test::quietServices());
    panel.addGroup(PaneKind::shell);
    const QString title = QStringLiteral("<h1>big</h1> <img src=\"/tmp/x.png\"> &amp; ⌘K (dev)");
    panel.activeGroup()->panes().first()->setName(title);
    ConsoleHeader header(panel);
    GroupChip* chip = header.chip(panel.activeGroup()->id());
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(test::shownToolTip(chip->toolTip()), title);
    auto* close = chip->findChild<SymbolButton*>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(test::shownToolTip(close->toolTip()), QStringLiteral("Close ") + title);
    EXPECT_EQ(close->accessibleName(), QStringLiteral("Close ") + title);
    EXPECT_EQ(test::heardDescription(close), QStringLiteral("Close ") + title);
    EXPECT_EQ(test::heardDescription(chip), title);
    panel.addPane(PaneKind::shell);
    EXPECT_EQ(test::heardDescription(chip), "2 panes");
    panel.closePane(panel.activeGroup()->panes().last());
    ASSERT_EQ(panel.activeGroup()->panes().size(), 1);
    EXPECT_EQ(test::heardDescription(chip), title);
}

// A pane's width follows the row's split only: a chat whose title grows and
// shrinks (its view shows the title in a plain label, as the chat view's
// header does) moves no seam, so the terminals beside it keep their size.
TEST(ConsoleViews, AChatsTitleChangeResizesNoNeighbour) {
    // A chat whose title the test sets.
    class TitledChat final : public PaneChat {
    public:
        QUuid id() const override { return m_id; }
        ClaudeSessionID sessionID() const override { return m_session; }
        QString title() const override { return m_title; }
        QString folder() const override { return QStringLiteral("/tmp"); }
        void stop() override {}
        QCoro::Task<> stopAndWait() override { co_return; }
        void setTitle(const QString& title) {
            m_title = title;
            Q_EMIT titleChanged();
        }

    private:
        QUuid m_id = QUuid::createUuid();
        ClaudeSessionID m_session = ClaudeSessionID::make();
        QString m_title = QStringLiteral("New chat");
    };
    std::shared_ptr<TitledChat> chat;
    ConsoleServices services = test::quietServices();
    services.makeChat = [&chat](const QString&, const std::optional<ClaudeSessionID>&) {
        chat = std::make_shared<TitledChat>();
        return chat;
    };
    ChatPaneContent::setMaker([](PaneChat& shown, QWidget* parent) -> QWidget* {
        auto* label = new QLabel(shown.title(), parent);
        QObject::connect(&shown, &PaneChat::titleChanged, label, [&shown, label] { label->setText(shown.title()); });
        return label;
    });
    const auto restore = qScopeGuard([] { ChatPaneContent::setMaker({}); });
    TerminalPanel panel(QStringLiteral("/tmp"), std::nullopt, services);
    panel.addGroup(PaneKind::shell);
    panel.addPane(PaneKind::chat);
    panel.addPane(PaneKind::shell);
    ASSERT_NE(chat, nullptr);
    panel.setVisible(true);
    TerminalPanelView view(panel);
    view.resize(930, 400);
    view.show();
    ASSERT_TRUE(test::waitExposed(&view));
    const auto widths = [&] {
        // A size change climbs one layout a round, each asking its parent's
        // again: every round is let through.
        for (int round = 0; round < 12; ++round)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QList<int> list;
        for (PaneView* pane : view.shownPanes())
            list.append(pane->width());
        return list;
    };
    const QList<int> before = widths();
    ASSERT_EQ(before.size(), 3);
    EXPECT_LE(*std::max_element(before.begin(), before.end()) - *std::min_element(before.begin(), before.end()), 2);
    for (const QString& title : {QStringLiteral("A chat whose title has grown far longer than its pane is wide"),
                                 QStringLiteral("Hi"), QStringLiteral("New chat")}) {
        chat->setTitle(title);
        EXPECT_EQ(widths(), before) << title.toStdString();
    }
}
