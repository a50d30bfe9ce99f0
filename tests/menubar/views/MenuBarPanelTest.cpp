#include "menubar/MenuBarFixture.h"

#include "attention/ClaudeUsage.h"
#include "menubar/views/FooterItem.h"
#include "menubar/views/FooterSwitch.h"
#include "menubar/views/MenuBarPanel.h"
#include "menubar/views/MenuBarPanelWindow.h"
#include "menubar/views/MenuBarStyle.h"
#include "menubar/views/ProjectItem.h"
#include "menubar/views/WaitingItem.h"
#include "platform/ColorMath.h"
#include "platform/DateText.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestro;
using test::MenuBarProjects;

namespace {

// Plan usage that reads what the test says.
struct FakeUsage {
    UsageReader::Snapshot snapshot;
    std::unique_ptr<ClaudeUsage> usage;
    FakeUsage() {
        ClaudeUsage::Services s;
        s.now = [] { return test::kNow; };
        s.repeat = [](QObject*, std::chrono::milliseconds, std::function<void()>) {};
        s.read = [this](const QDateTime&, const QList<UsageReader::Reading>&) { return snapshot; };
        s.demoActive = [] { return false; };
        usage = std::make_unique<ClaudeUsage>(s);
    }
    void set(std::optional<double> session, std::optional<double> week) {
        snapshot.session.reset();
        snapshot.week.reset();
        if (session)
            snapshot.session = UsageLimit{"Session", *session, {}, test::kNow};
        if (week)
            snapshot.week = UsageLimit{"Week", *week, {}, test::kNow};
        usage->refresh();
        ASSERT_TRUE(test::waitFor([&] { return usage->session() == snapshot.session && usage->week() == snapshot.week; }));
    }
};

// The panel in a dark test window, keys offered to the model first as the
// panel's window does.
struct ShownPanel : QObject {
    QWidget window;
    MenuBarPanel* panel = nullptr;
    QList<int> heights;
    QStringList revealed;
    MenuBarModel& model;

    ShownPanel(MenuBarProjects& p, ClaudeUsage& usage) : model(*p.model) {
        window.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, MenuBarStyle::background());
        window.setPalette(palette);
        MenuBarPanel::Services services;
        services.usage = &usage;
        services.reveal = [this](const QString& folder) { revealed << folder; };
        services.now = [] { return test::kNow; };
        panel = new MenuBarPanel(*p.model, services, [this](int h) {
            heights << h;
            window.resize(MenuBarPanel::kWidth, h);
        }, &window);
        qApp->installEventFilter(this);
        window.resize(MenuBarPanel::kWidth, panel->panelHeight());
        window.show();
        p.model->prepareForOpen();
        EXPECT_TRUE(test::waitExposed(&window));
    }
    ~ShownPanel() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType()
            && window.isAncestorOf(static_cast<QWidget*>(watched)))
            return model.handleKey(*static_cast<QKeyEvent*>(event));
        return false;
    }

    void key(int k) { QTest::keyClick(panel->searchField(), Qt::Key(k), Qt::NoModifier); }
    void type(const QString& text) { QTest::keyClicks(panel->searchField(), text); }

    // The rows as short texts: "w:<name>|<message>" or "p:<name>|<subtitle>", "*" when selected.
    QStringList rows() const {
        QStringList out;
        for (QWidget* row : panel->rows()) {
            if (auto* w = qobject_cast<WaitingItem*>(row))
                out << QStringLiteral("w:%1|%2%3").arg(w->projectName(), w->messageLines().join('/'),
                                                     w->isSelected() ? "*" : "");
            else if (auto* pi = qobject_cast<ProjectItem*>(row))
                out << QStringLiteral("p:%1|%2%3").arg(pi->entry().name, pi->subtitle(), pi->isSelected() ? "*" : "");
        }
        return out;
    }

    void shot(const QString& name) {
        QApplication::processEvents();
        const QString folder = qEnvironmentVariable("KESTRO_SHOTS");
        if (!folder.isEmpty())
            window.grab().save(folder + u'/' + name + ".png");
    }
};

QStringList visibleButtonNames(ProjectItem* row) {
    QStringList out;
    for (QAbstractButton* b : row->actions())
        if (b->isVisibleTo(row))
            out << b->text() + u'=' + b->accessibleName();
    return out;
}

} // namespace

TEST(MenuBarPanel, ListsWaitingAgentsThenProjects) {
    MenuBarProjects p;
    p.agents.put(1, p.root + "/notes", "Which database?");
    p.agents.put(2, p.root + "/web", "<b>x</b> &y");
    p.agents.put(3, p.root + "/quiet", "Which database should the migration use for the staging copy of the "
                                       "orders table? Postgres or SQLite, and should it keep the old rows or not?");
    p.project("notes", 3, false, {0, {3000, 5173, 8080}});
    p.project("web", 1, true);
    p.project("quiet", 26);
    p.open();
    FakeUsage usage;
    ShownPanel s(p, *usage.usage);

    EXPECT_EQ(s.panel->listTexts(), QStringList({"Waiting", "Active"}));
    const QString yesterday = DateText::relative(26 * 3600);
    const QStringList shown = s.rows();
    ASSERT_EQ(shown.size(), 6) << shown.join('\n').toStdString();
    EXPECT_EQ(shown.mid(0, 2), QStringList({"w:notes|Which database?", "w:web|<b>x</b> &y"}));
    EXPECT_TRUE(shown[2].startsWith("w:quiet|Which database should")) << shown[2].toStdString();
    EXPECT_EQ(shown.mid(3), QStringList({"p:web|Open in Kestro", "p:notes|:3000 :5173 :8080", "p:quiet|" + yesterday}));
    s.shot("panel-waiting-and-projects");

    // Agent texts stay plain: the row, its name for screen readers, its tooltip.
    auto* web = qobject_cast<WaitingItem*>(s.panel->rows()[1]);
    ASSERT_TRUE(web);
    EXPECT_EQ(web->messageLines(), QStringList({"<b>x</b> &y"}));
    EXPECT_TRUE(web->accessibleName().endsWith("<b>x</b> &y"));
    EXPECT_EQ(test::shownToolTip(web->toolTip()), "<b>x</b> &y");
    EXPECT_EQ(web->accessibleDescription(), "Shows this Claude");
    // A long message takes two lines and is cut after the second.
    auto* longAgent = qobject_cast<WaitingItem*>(s.panel->rows()[2]);
    EXPECT_EQ(longAgent->messageLines().size(), 2);
    EXPECT_TRUE(longAgent->messageLines().last().endsWith(QChar(0x2026)));
    EXPECT_GT(longAgent->height(), web->height());
    EXPECT_EQ(web->height(), qobject_cast<WaitingItem*>(s.panel->rows()[0])->height());

    // The running project's dot; nothing at the end of a stopped one.
    auto* running = qobject_cast<ProjectItem*>(s.panel->rows()[3]);
    auto* stopped = qobject_cast<ProjectItem*>(s.panel->rows()[4]);
    EXPECT_TRUE(running->runningDot()->isVisibleTo(running));
    EXPECT_EQ(running->runningDot()->accessibleName(), "Running");
    EXPECT_FALSE(stopped->runningDot()->isVisibleTo(stopped));
    EXPECT_EQ(running->height(), ProjectItem::kHeight);
    EXPECT_EQ(test::shownToolTip(stopped->toolTip()), p.root + "/notes");

    // Selected by the keyboard: the first two ports and the folder, no dot.
    for (int i = 0; i < 5; ++i)
        s.key(Qt::Key_Down);
    EXPECT_EQ(p.model->selection(), 4);
    EXPECT_EQ(visibleButtonNames(stopped),
              QStringList({":3000=Open localhost:3000", ":5173=Open localhost:5173", "=Reveal in File Manager"}));
    s.key(Qt::Key_Up);
    EXPECT_FALSE(running->runningDot()->isVisibleTo(running));
    EXPECT_EQ(visibleButtonNames(running), QStringList({"=Reveal in File Manager"}));
    EXPECT_TRUE(visibleButtonNames(stopped).isEmpty());
    s.key(Qt::Key_Down);
    s.shot("panel-selected-ports");

    // Hovering selects; the last to act wins.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(s.panel->rows()[5], &enter);
    EXPECT_EQ(p.model->selection(), 5);

    // The panel is as tall as its content, and says so on every change.
    EXPECT_EQ(s.heights.last(), s.panel->panelHeight());
    EXPECT_LT(s.panel->listHeight(), MenuBarPanel::kMaxListHeight);
    const int before = s.panel->panelHeight();
    p.agents.remove(1);
    EXPECT_LT(s.panel->panelHeight(), before);
    EXPECT_EQ(s.heights.last(), s.panel->panelHeight());
}

TEST(MenuBarPanel, AClosedPanelCatchesUpWhenItOpens) {
    // Closed, the panel leaves its rows as they were (thousands of waiting
    // agents would be rebuilt at every change); it shows the change on opening.
    MenuBarProjects p;
    p.agents.put(1, p.root + "/notes", "Which database?");
    p.project("notes", 3);
    p.open();
    FakeUsage usage;
    ShownPanel s(p, *usage.usage);
    ASSERT_EQ(s.rows().size(), 2);
    s.window.hide();
    p.agents.put(2, p.root + "/notes", "May I push?");
    p.agents.remove(1);
    EXPECT_EQ(s.rows().value(0), "w:notes|Which database?");
    s.window.show();
    EXPECT_EQ(s.rows(), QStringList({"w:notes|May I push?", "p:notes|" + DateText::relative(3 * 3600)}));
}

TEST(MenuBarPanel, RowsStayWithTheirChoicesAsOthersComeAndGo) {
    MenuBarProjects p;
    p.agents.put(2, p.root + "/notes", "Second?");
    p.agents.put(3, p.root + "/notes", "Third?");
    p.project("notes", 3);
    p.open();
    FakeUsage usage;
    ShownPanel s(p, *usage.usage);
    QWidget* third = s.panel->rows().value(1);
    QWidget* project = s.panel->rows().value(2);

    p.agents.put(1, p.root + "/notes", "First?");
    p.agents.remove(2);
    EXPECT_EQ(s.rows().mid(0, 2), QStringList({"w:notes|First?", "w:notes|Third?"}));
    EXPECT_EQ(s.panel->rows().value(1), third);
    EXPECT_EQ(s.panel->rows().value(2), project);
    // A kept row selects where it is now.
    Q_EMIT static_cast<WaitingItem*>(third)->hovered();
    EXPECT_EQ(p.model->selection(), 1);
    Q_EMIT static_cast<ProjectItem*>(project)->hovered();
    EXPECT_EQ(p.model->selection(), 2);
    // And the layout shows them in that order.
    EXPECT_LT(s.panel->rows().value(0)->y(), third->y());
    EXPECT_LT(third->y(), project->y());
    s.shot("panel-rows-kept");
}

TEST(MenuBarPanel, EmptyStatesAndTheQuery) {
    MenuBarProjects p;
    p.open();
    FakeUsage usage;
    ShownPanel s(p, *usage.usage);
    EXPECT_EQ(s.panel->listTexts(), QStringList({"Active", "No projects yet"}));
    s.shot("panel-no-projects");
    const int empty = s.panel->panelHeight();

    p.project("alpha", 1);
    p.library->reload();
    ASSERT_TRUE(test::waitFor([&] { return s.panel->rows().size() == 1; }));
    EXPECT_GT(s.panel->panelHeight(), empty);

    s.type("zz");
    EXPECT_EQ(p.model->query(), "zz");
    EXPECT_EQ(s.panel->listTexts(), QStringList({"Projects", "No projects match “zz”"}));
    s.shot("panel-no-match");
    // Escape clears the query; blank again, the selection goes.
    s.key(Qt::Key_Escape);
    EXPECT_EQ(s.panel->searchField()->text(), "");
    EXPECT_EQ(s.panel->listTexts(), QStringList({"Active"}));
    EXPECT_FALSE(p.model->selection().has_value());
    s.type("al");
    EXPECT_EQ(p.model->selection(), 0); // typing selects the first row
    s.type(QString());
    p.model->setQuery("  ");
    EXPECT_FALSE(p.model->selection().has_value());
    EXPECT_EQ(s.panel->listTexts(), QStringList({"Active"}));
}

// In the tray's own window the height follows the list as a filter leaves
// one row, none or all of them, and the top edge stays where it opened.
TEST(MenuBarPanel, TheWindowFollowsTheFilteredList) {
    MenuBarProjects p;
    for (const char* name : {"alpha-web", "beta-api", "gamma-notes", "delta-site"})
        p.project(name, 1);
    p.open();
    FakeUsage usage;
    MenuBarPanelWindow window;
    MenuBarPanel::Services services;
    services.usage = usage.usage.get();
    services.now = [] { return test::kNow; };
    auto* panel = new MenuBarPanel(*p.model, services, [&window](int h) { window.followHeight(h); }, &window);
    window.setContent(panel);
    window.resize(MenuBarPanel::kWidth, 400);
    window.anchor(QPoint(100, 40), MenuBarPanel::kWidth, false);
    window.show();
    p.model->prepareForOpen();
    ASSERT_TRUE(test::waitExposed(&window));
    ASSERT_TRUE(test::waitFor([&] { return panel->rows().size() == 4; }));

    const auto expectFits = [&](const char* what) {
        EXPECT_TRUE(test::waitFor([&] { return window.height() == panel->panelHeight(); }))
            << what << ": " << window.height() << " for " << panel->panelHeight();
        EXPECT_EQ(window.y(), 40) << what;
        EXPECT_EQ(panel->geometry(), window.rect()) << what;
    };
    expectFits("all");
    const int all = window.height();
    p.model->setQuery(QStringLiteral("gam"));
    ASSERT_EQ(panel->rows().size(), 1);
    expectFits("one");
    EXPECT_LT(window.height(), all);
    p.model->setQuery(QStringLiteral("zzz"));
    ASSERT_TRUE(panel->rows().isEmpty());
    expectFits("none");
    p.model->setQuery(QString());
    expectFits("all again");
    EXPECT_EQ(window.height(), all);
}

TEST(MenuBarPanel, LongListScrollsToTheKeyboardSelection) {
    MenuBarProjects p;
    for (int i = 1; i <= 14; ++i)
        p.agents.put(i, p.root + QStringLiteral("/p%1").arg(i), QStringLiteral("Question %1").arg(i));
    for (int i = 1; i <= 8; ++i)
        p.project(QStringLiteral("p%1").arg(i), i);
    p.open();
    FakeUsage usage;
    ShownPanel s(p, *usage.usage);
    EXPECT_EQ(s.panel->listHeight(), MenuBarPanel::kMaxListHeight);
    EXPECT_EQ(s.panel->list()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    for (int i = 0; i < 20; ++i)
        s.key(Qt::Key_Down);
    ASSERT_EQ(p.model->selection(), 19);
    QWidget* row = s.panel->rows()[19];
    const QRect shown = QRect(row->mapTo(s.panel->list()->viewport(), QPoint(0, 0)), row->size());
    EXPECT_TRUE(s.panel->list()->viewport()->rect().contains(shown)) << shown.y();
    s.shot("panel-scrolled");
    s.key(Qt::Key_Up);
    EXPECT_EQ(p.model->selection(), 18);
}

TEST(MenuBarPanel, FooterUsageAndCommands) {
    MenuBarProjects p;
    const QString exe = p.agents.home.write("bin/Kestro", "#!/bin/sh\n");
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::ExeOwner);
    p.open({.loginEntry = p.agents.home.file("autostart/k.desktop"), .executable = [exe] { return exe; }});
    FakeUsage usage;
    ShownPanel s(p, *usage.usage);
    QStringList titles;
    for (FooterItem* item : s.panel->footerItems())
        titles << item->text() + u'|' + item->shortcut().value_or("");
    EXPECT_EQ(titles, QStringList({"New Project…|", "Open Kestro|", "Launch at Login|", "Quit Kestro|Ctrl+Q"}));
    EXPECT_EQ(s.panel->usageText(), "");
    const int without = s.panel->panelHeight();
    usage.set(0.42, 0.07);
    EXPECT_EQ(s.panel->usageText(), "Session 42% · Week 7%");
    EXPECT_GT(s.panel->panelHeight(), without);
    EXPECT_EQ(s.heights.last(), s.panel->panelHeight());
    s.shot("panel-footer-usage");

    // The login row flips what its switch shows.
    FooterItem* login = s.panel->footerItems()[2];
    EXPECT_FALSE(s.panel->loginSwitch()->isChecked());
    login->click();
    EXPECT_EQ(p.model->loginItem(), LoginItemStatus::Enabled);
    EXPECT_TRUE(s.panel->loginSwitch()->isChecked());
    s.panel->loginSwitch()->click();
    EXPECT_EQ(p.model->loginItem(), LoginItemStatus::NotRegistered);
    EXPECT_FALSE(s.panel->loginSwitch()->isChecked());

    s.panel->footerItems()[1]->click();
    s.panel->footerItems()[0]->click();
    s.panel->footerItems()[3]->click();
    EXPECT_EQ(p.calls, QStringList({"close", "home", "close", "activate", "create in " + p.root, "close", "quit"}));
}

TEST(MenuBarPanel, RowActionsOnlyDoTheirOwnWork) {
    MenuBarProjects p;
    p.project("stopped", 1, false, {0, {3000}});
    p.project("runs", 2, true, {1, {5173}});
    p.agents.put(1, p.root + "/runs", "ok?");
    p.open();
    FakeUsage usage;
    ShownPanel s(p, *usage.usage);
    p.model->setSelection(2);
    auto* stopped = qobject_cast<ProjectItem*>(s.panel->rows()[2]);
    ASSERT_TRUE(stopped && stopped->entry().name == "stopped");
    QTest::mouseClick(stopped->actions()[0], Qt::LeftButton);
    EXPECT_EQ(p.calls, QStringList({"close", "browser http://localhost:3000"}));

    p.calls.clear();
    p.model->setSelection(1);
    auto* runs = qobject_cast<ProjectItem*>(s.panel->rows()[1]);
    EXPECT_EQ(runs->actions()[0]->accessibleName(), "Open localhost:5173 in runs");
    QTest::mouseClick(runs->actions()[0], Qt::LeftButton);
    EXPECT_EQ(p.calls, QStringList({"close", "launch " + p.root + "/runs http://localhost:5173"}));

    p.calls.clear();
    QTest::mouseClick(runs->actions()[1], Qt::LeftButton);
    EXPECT_EQ(p.calls, QStringList({"close"}));
    EXPECT_EQ(s.revealed, QStringList({p.root + "/runs"}));

    p.calls.clear();
    QTest::mouseClick(runs, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseClick(s.panel->rows()[0], Qt::LeftButton);
    EXPECT_EQ(p.calls, QStringList({"close", "open " + p.root + "/runs", "close", "reveal " + test::pane(1),
                                    "open " + p.root + "/runs"}));
}

// The file manager's bus service, as the test's own.
class FileManagerService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString&) { shown << uris; }
};

TEST(MenuBarPanel, RevealReachesTheFileManagerService) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    FileManagerService service;
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/FileManager1", &service, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));
    MenuBarProjects p;
    p.project("shown", 1);
    p.open();
    {
        FakeUsage usage;
        MenuBarPanel panel(*p.model, MenuBarPanel::Services{usage.usage.get(), {}, {}}, {});
        p.model->setSelection(0);
        auto* row = qobject_cast<ProjectItem*>(panel.rows().value(0));
        ASSERT_TRUE(row);
        row->actions().last()->click();
        EXPECT_TRUE(test::waitFor([&] { return !service.shown.isEmpty(); }));
    }
    bus.unregisterService("org.freedesktop.FileManager1");
    bus.unregisterObject("/org/freedesktop/FileManager1");
    EXPECT_EQ(service.shown, QStringList({QUrl::fromLocalFile(p.root + "/shown").toString()}));
    EXPECT_EQ(p.calls, QStringList({"close"})); // and the project was not opened
}

TEST(MenuBarPanel, InksReadOnThePanelAndTheHighlight) {
    const QColor plate = MenuBarStyle::background();
    QImage lit(1, 1, QImage::Format_ARGB32);
    lit.fill(plate);
    {
        QPainter painter(&lit);
        painter.fillRect(lit.rect(), MenuBarStyle::highlight());
    }
    for (const QColor& ink : {MenuBarStyle::primary(), MenuBarStyle::secondary(), MenuBarStyle::tertiary()}) {
        EXPECT_GE(ColorMath::contrast(ink, plate), 4.5) << ink.name().toStdString();
        EXPECT_GE(ColorMath::contrast(ink, lit.pixelColor(0, 0)), 4.5) << ink.name().toStdString();
    }
}

// The search field draws its placeholder and what is typed in the panel's
// inks, whatever scheme the application's own palette is in.
TEST(MenuBarPanel, TheSearchFieldReadsOnThePanel) {
    MenuBarProjects p;
    p.open();
    FakeUsage usage;
    QPalette light = qApp->palette();
    light.setColor(QPalette::Text, Qt::black);
    light.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 143));
    const QPalette before = qApp->palette();
    qApp->setPalette(light);
    {
        ShownPanel s(p, *usage.usage);
        const QPalette field = s.panel->searchField()->palette();
        const QColor plate = MenuBarStyle::background();
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::PlaceholderText}) {
            const QColor ink = ColorMath::over(field.color(role), plate);
            EXPECT_GE(ColorMath::contrast(ink, plate), 4.5) << role << " " << ink.name().toStdString();
        }
    }
    qApp->setPalette(before);
}

#include "MenuBarPanelTest.moc"
#include "support/WindowWaits.h"
