#include "app/AnsweringWorkspace.h"
#include "app/shell/EditorTab.h"
#include "app/shell/TabBar.h"
#include "browser/BrowserTab.h"
#include "files/EditorDocument.h"
#include "files/FileKind.h"
#include "kit/Pulse.h"
#include "kit/Transitions.h"
#include "platform/Appearance.h"
#include "platform/ColorMath.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace kestro;
using Trailing = EditorTab::Trailing;

namespace {

struct Bar : test::AnsweringWorkspace {
    Workspace workspace{true, environment(true)};
    QWidget window;
    TabBar* bar = new TabBar(workspace.openTabs(), workspace.projectTree(), &window);

    Bar(int width = 900) {
        bar->resize(width, TabBar::kHeight);
        window.resize(width, 100);
        window.show();
    }
    static QStringList items(QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? QString() : action->text());
        delete menu;
        return texts;
    }
};

} // namespace

TEST(TabBar, TheTrailingControlFirstMatchWins) {
    const struct {
        bool active, split, hovered, unsaved;
        Trailing shown;
    } cases[] = {
        {true, false, false, true, Trailing::close},   {false, true, false, true, Trailing::close},
        {false, false, true, true, Trailing::close},   {false, false, false, true, Trailing::unsavedDot},
        {false, false, false, false, Trailing::none},  {true, true, true, false, Trailing::close},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EditorTab::trailing(c.active, c.split, c.hovered, c.unsaved), c.shown)
            << c.active << c.split << c.hovered << c.unsaved;
}

// A file kind's icon keeps its colour where it reads, and is made to read
// where it would not (a yellow script on a light card), marked or not, on
// the card and on a tab's highlight, light and dark.
TEST(TabBar, FileKindIconsReadOnEveryCard) {
    const QColor behinds[] = {QColor(Qt::white), QColor(235, 235, 235), QColor(30, 30, 30), QColor(58, 58, 60)};
    int kept = 0;
    for (const Language language : Language::allCases()) {
        const std::optional<QColor> tint = FileKind::forCode(language).tint();
        if (!tint)
            continue;
        for (const QColor& behind : behinds)
            for (const bool marked : {true, false}) {
                const QColor ink = EditorTab::kindInk(*tint, marked, behind);
                EXPECT_GE(ColorMath::contrast(ink, behind), 4.5)
                    << language.rawValue().toStdString() << " on " << ColorMath::hexString(behind).toStdString();
                kept += marked && ink == *tint;
            }
    }
    EXPECT_GT(kept, 0) << "a colour that reads stays as it is";
}

TEST(TabBar, TabsShowTheirStateAndAnswerScreenReaders) {
    Bar b;
    EXPECT_TRUE(b.bar->tabs().isEmpty());
    ASSERT_NE(b.bar->newTabButton(), nullptr);
    EXPECT_EQ(b.bar->newTabButton()->toolTip(), "New Browser Tab (Ctrl+Shift+N)");

    b.workspace.openFile(b.file("a.txt"));
    b.workspace.openFile(b.file("src/main.swift"));
    static_cast<QAbstractButton*>(b.bar->newTabButton())->click();
    ASSERT_EQ(b.bar->tabs().size(), 3);
    EditorTab* text = b.bar->tabs().at(0);
    EditorTab* swift = b.bar->tabs().at(1);
    EditorTab* page = b.bar->tabs().at(2);
    EXPECT_EQ(page->title(), "New Tab");
    EXPECT_EQ(test::shownToolTip(page->toolTip()), "New Tab");
    EXPECT_EQ(page->symbol(), "globe");
    EXPECT_TRUE(page->isActive());
    EXPECT_EQ(test::shownToolTip(swift->toolTip()), "proj/src/main.swift");

    // An unsaved document that is neither active nor split shows the dot.
    text->tab().document()->setText("changed");
    EXPECT_EQ(text->trailing(), Trailing::unsavedDot);
    EXPECT_EQ(swift->trailing(), Trailing::none);
    EXPECT_EQ(page->trailing(), Trailing::close);
    b.workspace.openTabs().openInSplit(text->tab());
    EXPECT_EQ(text->trailing(), Trailing::close);

    // One button each, selected while active or split.
    for (EditorTab* tab : {text, swift, page}) {
        QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(tab);
        ASSERT_NE(a11y, nullptr);
        EXPECT_EQ(a11y->role(), QAccessible::Button);
        EXPECT_EQ(a11y->text(QAccessible::Name), tab->title());
        EXPECT_EQ(a11y->state().selected, tab != swift) << tab->title().toStdString();
    }
    // The strip draws no focus and does nothing with keys: Tab passes it.
    EXPECT_EQ(test::tabStops(b.bar), QStringList());
    // The close button closes its own tab.
    EXPECT_EQ(page->closeButton()->accessibleName(), "Close New Tab");
    page->closeButton()->click();
    EXPECT_EQ(b.workspace.openTabs().tabs().size(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(b.bar->tabs().size(), 2);
}

TEST(TabBar, TooltipsShowNamesAndAddressesAsTheyStand) {
    // File names and addresses come from outside: markup in them shows as
    // written, and screen readers hear it as written too.
    Bar b;
    const QString names[] = {"<b>x</b>.txt", "a &amp; b.txt", "<img src=x.png>.txt", "&lt;i&gt;.txt"};
    QStringList expected;
    for (const QString& name : names) {
        b.workspace.openFile(b.file(name));
        expected << "proj/" + name;
    }
    const QString address = "http://127.0.0.1:9/?q=&lt;b&gt;";
    b.workspace.openTabs().openBrowserTab(QUrl(address));
    expected << address;
    const QList<EditorTab*> tabs = b.bar->tabs();
    ASSERT_EQ(tabs.size(), expected.size());
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        EXPECT_EQ(test::shownToolTip(tabs[i]->toolTip()), expected[i]);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(tabs[i])->text(QAccessible::Description), expected[i]);
    }
}

TEST(TabBar, TheMenuFollowsKindAddressAndSplit) {
    Bar b;
    b.workspace.openFile(b.file("a.txt"));
    b.workspace.openTabs().openBrowserTab(std::nullopt);
    b.workspace.openTabs().openBrowserTab(QUrl("http://127.0.0.1:1/"));
    const QList<EditorTab*> tabs = b.bar->tabs();
    const QStringList document{"Close", "Close Others", "", "Open in Split View", "", "Reveal in File Manager",
                               "Copy Path"};
    EXPECT_EQ(Bar::items(tabs[0]->makeMenu()), document);
    EXPECT_EQ(Bar::items(tabs[1]->makeMenu()), QStringList({"Close", "Close Others", "", "Open in Split View"}));
    EXPECT_EQ(Bar::items(tabs[2]->makeMenu()),
              QStringList({"Close", "Close Others", "", "Open in Split View", "", "Open in Default Browser"}));

    // With the split open, the active and the split tab close it.
    b.workspace.openTabs().openInSplit(tabs[0]->tab());
    EXPECT_EQ(Bar::items(tabs[0]->makeMenu()).at(3), "Close Split View");
    EXPECT_EQ(Bar::items(tabs[1]->makeMenu()).at(3), "Open in Split View");
    EXPECT_EQ(Bar::items(tabs[2]->makeMenu()).at(3), "Close Split View");

    // Copy Path leaves only the path on the clipboard.
    QGuiApplication::clipboard()->setText("before");
    QMenu* menu = tabs[0]->makeMenu();
    menu->actions().last()->trigger();
    delete menu;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(data->text(), b.folder + "/a.txt");
    EXPECT_EQ(data->formats(), QStringList({"text/plain"}));
}

TEST(TabBar, TheStripScrollsToTheActiveTabAndWithTheWheel) {
    Appearance::shared().setPortalValues(std::nullopt, false);
    const auto restore = qScopeGuard([] { Appearance::shared().setPortalValues(std::nullopt, std::nullopt); });
    Bar b(300);
    for (int i = 0; i < 12; ++i)
        b.workspace.openFile(b.file(QStringLiteral("file-%1.txt").arg(i)));
    QScrollBar* scroll = b.bar->scrollArea()->horizontalScrollBar();
    const int view = b.bar->scrollArea()->viewport()->width();
    auto inView = [&](EditorTab* tab) {
        return tab->geometry().left() >= b.bar->scrollOffset()
            && tab->geometry().right() < b.bar->scrollOffset() + view;
    };
    ASSERT_TRUE(test::waitFor([&] { return scroll->maximum() > 0 && inView(b.bar->tabs().last()); }));
    EXPECT_GT(b.bar->scrollOffset(), 0);

    // Back to the first tab: it comes into view.
    b.workspace.openTabs().activate(b.workspace.openTabs().tabs().first());
    ASSERT_TRUE(test::waitFor([&] { return inView(b.bar->tabs().first()); }))
        << b.bar->scrollOffset() << " " << b.bar->tabs().first()->geometry().left();
    EXPECT_LT(b.bar->scrollOffset(), 20);

    // The wheel turns the strip sideways.
    const int before = b.bar->scrollOffset();
    QWheelEvent wheel(QPointF(50, 10), b.bar->mapToGlobal(QPointF(50, 10)), QPoint(), QPoint(0, -240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(b.bar->scrollArea()->viewport(), &wheel);
    EXPECT_EQ(b.bar->scrollOffset(), before + 60);
}

TEST(TabBar, NewTabsGrowInAndClosedOnesFadeOut) {
    Appearance::shared().setPortalValues(std::nullopt, true);
    const auto restore = qScopeGuard([] { Appearance::shared().setPortalValues(std::nullopt, std::nullopt); });
    const auto leaving = [](const Bar& b) { return b.bar->findChild<QWidget*>(QStringLiteral("leavingPicture")); };
    {
        Bar b;
        b.workspace.openFile(b.file(QStringLiteral("a.txt")));
        EditorTab* tab = b.bar->tabs().first();
        EXPECT_TRUE(Transitions::isEntering(tab));
        ASSERT_TRUE(test::waitFor([&] { return !Transitions::isEntering(tab); }, 20000));
        EXPECT_EQ(tab->graphicsEffect(), nullptr);

        const QRect stood = tab->geometry();
        b.workspace.openTabs().close(b.workspace.openTabs().tabs().first());
        EXPECT_TRUE(b.bar->tabs().isEmpty());
        QWidget* picture = leaving(b);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->geometry(), stood); // fades where it stood
        EXPECT_TRUE(test::waitFor([&] { return leaving(b) == nullptr; }, 20000));
    }
    {
        // The tabs a bar is made with are simply there.
        Bar first;
        first.workspace.openFile(first.file(QStringLiteral("a.txt")));
        TabBar later(first.workspace.openTabs(), first.workspace.projectTree(), &first.window);
        later.show();
        EXPECT_FALSE(Transitions::isEntering(later.tabs().first()));
    }
    {
        // Under Reduce Motion tabs come and go at once.
        Appearance::shared().setPortalValues(std::nullopt, false);
        Bar b;
        b.workspace.openFile(b.file(QStringLiteral("a.txt")));
        EXPECT_FALSE(Transitions::isEntering(b.bar->tabs().first()));
        b.workspace.openTabs().close(b.workspace.openTabs().tabs().first());
        EXPECT_EQ(leaving(b), nullptr);
    }
}

// When a tab comes or goes, the tabs after it and the new-tab button slide
// to their new places; under Reduce Motion they are there at once. Either
// way the row ends without gaps or overlaps.
TEST(TabBar, OtherTabsSlideIntoPlace) {
    const auto restore = qScopeGuard([] { Appearance::shared().setPortalValues(std::nullopt, std::nullopt); });
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced" : "animated");
        Appearance::shared().setPortalValues(std::nullopt, !reduced);
        Bar b;
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            b.workspace.openFile(b.file(QString::fromLatin1(name)));
        ASSERT_TRUE(test::waitFor([&] { return !b.bar->isSliding(); }, 20000));
        const auto settledInRow = [&] {
            QList<QWidget*> row;
            for (EditorTab* tab : b.bar->tabs())
                row << tab;
            int left = 8;
            for (QWidget* item : row << b.bar->newTabButton()) {
                if (item->geometry() != b.bar->place(item) || item->x() != left)
                    return false;
                left = item->geometry().right() + 1 + 2;
            }
            return true;
        };
        EXPECT_TRUE(settledInRow());
        EditorTab* last = b.bar->tabs().last();
        const int lastAt = last->x();
        const int plusAt = b.bar->newTabButton()->x();

        // A tab opened after the first pushes the others right.
        b.workspace.openTabs().activate(b.workspace.openTabs().tabs().first());
        b.workspace.openFile(b.file(QStringLiteral("d.txt")));
        ASSERT_EQ(b.bar->tabs().size(), 4);
        const int pushed = b.bar->tabs()[1]->width() + 2;
        EXPECT_EQ(b.bar->place(last).x(), lastAt + pushed);
        EXPECT_EQ(b.bar->isSliding(), !reduced);
        EXPECT_EQ(last->x(), reduced ? lastAt + pushed : lastAt); // not yet moved while it slides
        ASSERT_TRUE(test::waitFor([&] { return !b.bar->isSliding(); }, 20000));
        EXPECT_TRUE(settledInRow());
        EXPECT_EQ(b.bar->newTabButton()->x(), plusAt + pushed);

        // Closing it brings them back.
        b.workspace.openTabs().close(b.workspace.openTabs().tabs()[1]);
        EXPECT_EQ(b.bar->place(last).x(), lastAt);
        EXPECT_EQ(b.bar->isSliding(), !reduced);
        ASSERT_TRUE(test::waitFor([&] { return !b.bar->isSliding(); }, 20000));
        EXPECT_TRUE(settledInRow());
        EXPECT_EQ(last->x(), lastAt);
        EXPECT_EQ(b.bar->newTabButton()->x(), plusAt);
    }
}

// The hover highlight eases in and out; under Reduce Motion it is there at once.
TEST(TabBar, TheHoverHighlightEases) {
    const auto restore = qScopeGuard([] { Appearance::shared().setPortalValues(std::nullopt, std::nullopt); });
    for (const bool reduced : {false, true}) {
        Appearance::shared().setPortalValues(std::nullopt, !reduced);
        Bar b;
        b.workspace.openFile(b.file(QStringLiteral("a.txt")));
        b.workspace.openFile(b.file(QStringLiteral("b.txt")));
        EditorTab* tab = b.bar->tabs().first(); // not the active one
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), tab->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(tab, &enter);
        EXPECT_TRUE(tab->isHovering());
        EXPECT_EQ(tab->hoverLevel(), reduced ? 1.0 : 0.0) << reduced;
        EXPECT_TRUE(test::waitFor([&] { return tab->hoverLevel() == 1.0; }, 20000));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(tab, &leave);
        EXPECT_FALSE(tab->isHovering());
        EXPECT_TRUE(test::waitFor([&] { return tab->hoverLevel() == 0.0; }, 20000));
    }
}

TEST(TabBar, ThePulseStaysSteadyUnderReducedMotion) {
    QWidget mark;
    symbolPulse(&mark, true);
    EXPECT_TRUE(isPulsing(&mark));
    symbolPulse(&mark, false);
    EXPECT_FALSE(isPulsing(&mark));
    Appearance::shared().setPortalValues(std::nullopt, false);
    symbolPulse(&mark, true);
    EXPECT_FALSE(isPulsing(&mark));
    Appearance::shared().setPortalValues(std::nullopt, std::nullopt);
}

// A window restored with many tabs shows its active one: the bar is made over
// the tabs before it has its size or is on screen.
TEST(TabBar, ARestoredStripShowsItsActiveTab) {
    Appearance::shared().setPortalValues(std::nullopt, true);
    const auto restore = qScopeGuard([] { Appearance::shared().setPortalValues(std::nullopt, std::nullopt); });
    test::AnsweringWorkspace p;
    Workspace workspace{true, p.environment(true)};
    for (int i = 0; i < 12; ++i)
        workspace.openFile(p.file(QStringLiteral("file-%1.txt").arg(i)));
    QWidget window;
    auto* bar = new TabBar(workspace.openTabs(), workspace.projectTree(), &window);
    QCoreApplication::processEvents();
    bar->resize(300, TabBar::kHeight);
    window.resize(300, 100);
    window.show();
    const int view = bar->scrollArea()->viewport()->width();
    EXPECT_TRUE(test::waitFor([&] {
        const QRect area = bar->tabs().last()->geometry();
        return area.left() >= bar->scrollOffset() && area.right() < bar->scrollOffset() + view;
    })) << bar->scrollOffset() << " " << bar->tabs().last()->geometry().left();
}

TEST(TabBar, ANameWithALineBreakStaysOnOneLine) {
    Bar b;
    // The two tabs compared are neither the first nor the active one.
    b.workspace.openFile(b.file("first.txt"));
    b.workspace.openFile(b.file("two lines.txt"));
    b.workspace.openFile(b.file("two\nlines.txt"));
    b.workspace.openFile(b.file("active.txt"));
    ASSERT_EQ(b.bar->tabs().size(), 4);
    for (EditorTab* tab : b.bar->tabs())
        ASSERT_TRUE(test::waitFor([tab] { return !Transitions::isEntering(tab); }, 20000));
    const auto image = [](EditorTab* tab) {
        QImage image(tab->size(), QImage::Format_ARGB32);
        image.fill(Qt::gray);
        tab->render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    // The break reads as a space: the tab is drawn as that name's is.
    EXPECT_TRUE(image(b.bar->tabs().at(2)) == image(b.bar->tabs().at(1)));
}

// A tab is as wide as its title: renamed to a longer name it grows, and
// back to the short one it is as wide as it was.
TEST(TabBar, ARenamedTabTakesTheWidthOfItsNewName) {
    Bar b;
    b.workspace.openFile(b.file("a.txt"));
    b.workspace.openFile(b.file("active.txt"));
    ASSERT_EQ(b.bar->tabs().size(), 2);
    EditorTab* tab = b.bar->tabs().at(0);
    EditorDocument* document = tab->tab().document();
    const QString shortPath = document->url();
    const int shortWidth = tab->sizeHint().width();
    document->setUrl(b.file("a much longer name than before.txt"));
    EXPECT_GT(tab->sizeHint().width(), shortWidth + 50);
    document->setUrl(shortPath);
    EXPECT_EQ(tab->sizeHint().width(), shortWidth);
}
