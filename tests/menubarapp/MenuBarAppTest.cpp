// The host's tray item, its panel and its life without its window, as a
// person and a desktop meet them: the host under a window manager (openbox)
// on the test's X server, with a session bus and an accessibility bus of the
// test's own, beside an XEmbed tray (trayer) or a StatusNotifier watcher of
// the test's own. Driven with xdotool, read through ../shared/tools/a11y,
// xwininfo, wmctrl and the bus. Screenshots go to KESTRO_SCREENSHOTS (else
// the temporary folder).
#include "attention/ClaudeAttention.h"
#include "attention/HookConsent.h"
#include "platform/Bus.h"
#include "spaces/Shared.h"
#include "spaces/SpaceApps.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>

#include <unistd.h>

using namespace kestro;

namespace {

const QString kHost = QStringLiteral(KESTRO_BUNDLE_ID);
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// A StatusNotifier watcher that says a host shows the items, and notes
// the items that register.
class TestStatusNotifierWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registered)
public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registered() const { return items; }
    QStringList items;

public Q_SLOTS:
    // An item names its bus name, or only its object path (then the
    // caller's name is meant).
    void RegisterStatusNotifierItem(const QString& service) {
        items << (service.startsWith(u'/') ? message().service() : service);
        Q_EMIT StatusNotifierItemRegistered(items.last());
    }
    void RegisterStatusNotifierHost(const QString&) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
};

// How many pixels of two pictures of one size differ clearly.
int differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            count += std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())}) > 48;
        }
    }
    return count;
}

QVariant property(const QString& service, const QString& path, const QString& interface, const QString& name) {
    QDBusMessage get =
        QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interface << name;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 30000);
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

// The bytes of an a(iiay) list of images.
QByteArray imageBytes(const QDBusArgument& images) {
    QByteArray all;
    images.beginArray();
    while (!images.atEnd()) {
        int width = 0, height = 0;
        QByteArray data;
        images.beginStructure();
        images >> width >> height >> data;
        images.endStructure();
        all += QByteArray::number(width) + 'x' + QByteArray::number(height) + ':' + data;
    }
    images.endArray();
    return all;
}

// The text of a StatusNotifierItem's (s a(iiay) s s) tooltip: title, and
// the subtitle after a newline when there is one.
QString toolTipText(const QVariant& value) {
    const auto tip = value.value<QDBusArgument>();
    QString icon, title, subTitle;
    tip.beginStructure();
    tip >> icon;
    imageBytes(tip);
    tip >> title >> subTitle;
    tip.endStructure();
    return subTitle.isEmpty() ? title : title + u'\n' + subTitle;
}

// The labels of a dbusmenu layout (i a{sv} av), depth first, with their ids.
void menuLabels(const QDBusArgument& node, QList<std::pair<int, QString>>& out) {
    int id = 0;
    QVariantMap properties;
    node.beginStructure();
    node >> id >> properties;
    if (properties.contains(QStringLiteral("label")))
        out.append({id, properties.value(QStringLiteral("label")).toString()});
    node.beginArray();
    while (!node.atEnd()) {
        QDBusVariant child;
        node >> child;
        menuLabels(child.variant().value<QDBusArgument>(), out);
    }
    node.endArray();
    node.endStructure();
}

class MenuBarApp : public ::testing::Test {
protected:
    void SetUp() override {
        const QString missing =
            test::TestDesktop::missing({"xdotool", "xwininfo", "wmctrl", "openbox", "trayer", "import", "dbus-daemon"});
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        a11yTool = test::TestDesktop::a11yFolder();
        ASSERT_TRUE(test::TestDesktop::useOwnSessionBus());
        ASSERT_TRUE(Bus::isAvailable());
        // The host of an earlier test leaves the bus a moment after it ends.
        ASSERT_TRUE(test::waitFor([] { return !Bus::isRunning(kHost); }, 30000));
        ASSERT_TRUE(Shared::defaults().setValue(HookConsent::kConsentKey, HookConsent::kDeclined).ok());
        env = test::TestDesktop::environment(home.path());
        ASSERT_TRUE(desktop.start(env));
    }

    void TearDown() override {
        desktop.stop();
        if (watcher) {
            QDBusConnection::sessionBus().unregisterService(kWatcher);
            QDBusConnection::sessionBus().unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
            watcher.reset();
        }
    }

    static void TearDownTestSuite() {
        test::TestDesktop::endOwnSessionBus();
    }

    static test::ProcessResult run(const QString& program, const QStringList& arguments, int timeoutMs = 60000) {
        return test::run(program, arguments, QProcessEnvironment::systemEnvironment(), timeoutMs);
    }
    static void xdotool(const QStringList& arguments) { run("xdotool", arguments); }

    QProcess* spawn(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                    bool quiet = true) {
        return desktop.spawn(program, arguments, environment, quiet);
    }

    // trayer at the top right of the screen, holding the tray selection.
    // It stays off the accessibility bus, which its toolkit would otherwise
    // wait for.
    bool startTray() {
        QProcessEnvironment trayEnv = env;
        trayEnv.insert("NO_AT_BRIDGE", "1");
        spawn(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
                                        "--SetDockType", "true", "--expand", "false"},
              trayEnv);
        return test::waitFor(
            [] { return !run("xdotool", {"search", "--classname", "^panel$"}).out.trimmed().isEmpty(); },
            60000);
    }

    // A StatusNotifier watcher of the test's own that reports a host.
    void startWatcher() {
        watcher = std::make_unique<TestStatusNotifierWatcher>();
        QDBusConnection bus = QDBusConnection::sessionBus();
        ASSERT_TRUE(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), watcher.get(),
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                           | QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(bus.registerService(kWatcher));
    }

    // The host, started as the desktop starts it; its window once shown
    // (unless `hidden`).
    QProcess* startHost(const QProcessEnvironment& environment, bool hidden = false) {
        QProcess* host = spawn(QStringLiteral(KESTRO_BINARY), {}, environment, false);
        EXPECT_TRUE(test::waitFor([] { return Bus::isRunning(kHost); }, 120000));
        if (!hidden) {
            EXPECT_TRUE(test::waitFor([] { return !homeWindow().isEmpty(); }, 120000))
                << host->readAllStandardError().constData() << run("xwininfo", {"-root", "-tree"}).out.constData();
        }
        return host;
    }
    QProcess* startHost() { return startHost(env); }

    static bool ends(QProcess* host, int code = 0) {
        if (!host->waitForFinished(60000))
            return false;
        return host->exitStatus() == QProcess::NormalExit && host->exitCode() == code;
    }

    // The visible windows of a class, with their frames.
    static QList<std::pair<QString, QRect>> windows(const QString& classPattern) {
        QList<std::pair<QString, QRect>> found;
        for (const QByteArray& id : run("xdotool", {"search", "--onlyvisible", "--classname", classPattern}).out.split('\n')) {
            if (id.trimmed().isEmpty())
                continue;
            QRect frame;
            for (const QByteArray& line : run("xdotool", {"getwindowgeometry", "--shell", id.trimmed()}).out.split('\n')) {
                const int value = line.mid(line.indexOf('=') + 1).toInt();
                if (line.startsWith("X="))
                    frame.moveLeft(value);
                else if (line.startsWith("Y="))
                    frame.moveTop(value);
                else if (line.startsWith("WIDTH="))
                    frame.setWidth(value);
                else if (line.startsWith("HEIGHT="))
                    frame.setHeight(value);
            }
            found.append({QString::fromLatin1(id.trimmed()), frame});
        }
        return found;
    }
    static QString homeWindow() {
        for (const auto& [id, frame] : windows("^Kestro$"))
            if (frame.width() > 400)
                return id;
        return {};
    }
    static std::optional<QRect> panel() {
        for (const auto& [id, frame] : windows("^Kestro$"))
            if (frame.width() == 320)
                return frame;
        return std::nullopt;
    }
    static std::optional<QRect> trayIcon() {
        for (const auto& [id, frame] : windows("^Kestro$"))
            if (frame.width() <= 64 && frame.height() <= 64 && frame.width() > 8)
                return frame;
        return std::nullopt;
    }
    static bool panelShown() { return panel().has_value(); }
    // Opens the item's menu with a right click and picks an entry by keys
    // (popup menus are not among the windows screen readers list).
    static bool pickFromTrayMenu(const QRect& icon, const QString& keys) {
        click(icon.center(), 3);
        const bool shown = test::waitFor(
            [] {
                for (const auto& [id, frame] : windows("^Kestro$"))
                    if (frame.width() > 64 && frame.width() < 300 && frame.height() > 40)
                        return true;
                return false;
            },
            30000);
        if (shown)
            xdotool({"key", keys, "Return"});
        return shown;
    }
    static void click(const QPoint& at, int button = 1) {
        xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", QString::number(button)});
    }
    // Clicks the closed panel's item until the panel shows: a click within
    // a moment of the last close is not taken.
    static bool openByClick(const QRect& icon) {
        return test::waitFor(
            [&] {
                if (panelShown())
                    return true;
                click(icon.center());
                return test::waitFor(panelShown, 5000);
            },
            60000);
    }

    std::optional<QPoint> find(const QString& role, const QString& name) const {
        std::optional<QPoint> at;
        test::waitFor(
            [&] {
                const test::ProcessResult found = a11y({"find", "Kestro", role, name});
                const QList<QByteArray> xy = found.out.trimmed().split(' ');
                if (found.exitCode == 0 && xy.size() == 2)
                    at = QPoint(xy[0].toInt(), xy[1].toInt());
                return at.has_value();
            },
            30000);
        return at;
    }
    QString tree() const { return QString::fromUtf8(a11y({"tree", "Kestro"}).out); }
    // Clicks the window's own "Close" button (again, should a click meet a
    // window still being placed) until no window wider than 400 shows.
    bool closeWindow() const {
        return test::waitFor(
            [&] {
                if (const std::optional<QPoint> close = find("push button", "Close"))
                    click(*close);
                return test::waitFor([] { return homeWindow().isEmpty(); }, 5000);
            },
            60000);
    }

    QString screenshot(const QString& name, const QRect& area = {}) const {
        const QString folder = qEnvironmentVariableIsSet("KESTRO_SCREENSHOTS") ? qEnvironmentVariable("KESTRO_SCREENSHOTS")
                                                                                : QDir::tempPath();
        const QString file = QDir(folder).filePath(name);
        QStringList arguments{"-window", "root"};
        if (!area.isEmpty())
            arguments << "-crop"
                      << QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y());
        run("import", arguments << file);
        return file;
    }

    // An agent of `project` waits (the hook's attention file).
    QString putWaiting(const QString& project) const {
        const QString file = ClaudeAttention::directory() + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
        home.write(QDir(home.path()).relativeFilePath(file), project.toUtf8() + "\n{\"message\":\"Needs you\"}");
        return file;
    }

    test::TempHome home;
    QProcessEnvironment env;
    QString a11yTool;
    std::unique_ptr<TestStatusNotifierWatcher> watcher;
    test::TestDesktop desktop;

private:
    test::ProcessResult a11y(const QStringList& arguments) const {
        return test::run(QStringLiteral("/usr/bin/python3"), QStringList{a11yTool + "/a11y.py"} + arguments, env, 60000);
    }
};

} // namespace

// Clicks on the item in an XEmbed tray open the panel under it and close it
// again; the glyph carries the dot while an agent waits.
TEST_F(MenuBarApp, TheTrayItemTogglesThePanelUnderIt) {
    for (const char* name : {"alpha", "beta"})
        QDir().mkpath(home.file(QStringLiteral("Documents/Claude Projects/") + QLatin1String(name)));
    ASSERT_TRUE(startTray()) << run("xwininfo", {"-root", "-tree"}).out.constData();
    startHost();
    std::optional<QRect> icon;
    ASSERT_TRUE(test::waitFor([&] { return (icon = trayIcon()).has_value(); }, 60000));
    const QRect around = *icon;
    // Once the tray has painted the glyph (dark on trayer's light grey),
    // and again the same.
    QImage idle;
    ASSERT_TRUE(test::waitFor(
        [&] {
            const QImage before = idle;
            idle = QImage(screenshot("tray-idle.png", around));
            int inked = 0;
            for (int y = 0; y < idle.height(); ++y)
                for (int x = 0; x < idle.width(); ++x)
                    inked += qGray(idle.pixel(x, y)) < 90;
            return inked > 40 && differing(idle, before) == 0;
        },
        60000));

    // The tray sits at the right edge: the panel hangs 6 pixels under the
    // item and keeps 8 pixels inside the screen.
    click(icon->center());
    ASSERT_TRUE(test::waitFor(panelShown, 30000));
    std::optional<QRect> frame = panel();
    EXPECT_EQ(frame->top(), icon->bottom() + 1 + 6);
    EXPECT_EQ(frame->right() + 1, 1600 - 8);
    screenshot("tray-panel.png");

    // A screen reader lists the search field, the rows and the footer;
    // typing filters the rows, and Escape clears the search, then closes.
    EXPECT_TRUE(find("text", "Search projects"));
    EXPECT_TRUE(find("push button", "beta"));
    for (const char* item : {"alpha", "New Project…", "Open Kestro", "Quit Kestro"})
        EXPECT_TRUE(tree().contains(QStringLiteral("push button [") + QString::fromUtf8(item) + u']')) << item;
    xdotool({"type", "--delay", "40", "alp"});
    EXPECT_TRUE(test::waitFor([&] { return !tree().contains(QStringLiteral("push button [beta]")); }, 30000))
        << tree().toStdString();
    EXPECT_TRUE(tree().contains(QStringLiteral("push button [alpha]")));
    xdotool({"key", "Escape"});
    EXPECT_TRUE(test::waitFor([&] { return tree().contains(QStringLiteral("push button [beta]")); }, 30000));
    EXPECT_TRUE(panelShown());
    xdotool({"key", "Escape"});
    EXPECT_TRUE(test::waitFor([] { return !panelShown(); }, 30000));
    ASSERT_TRUE(openByClick(*icon));

    // A second click closes it, a later one opens it again; a click
    // elsewhere closes it. (That a click within a quarter second of a close
    // is not taken is a rule of real time, met with the controller's own
    // clock in MenuBarControllerTest.)
    click(icon->center());
    EXPECT_TRUE(test::waitFor([] { return !panelShown(); }, 30000));
    ASSERT_TRUE(openByClick(*icon));
    click(QPoint(300, 600));
    EXPECT_TRUE(test::waitFor([] { return !panelShown(); }, 30000));

    // The dot comes with a waiting agent and goes with it.
    const QString waiting = putWaiting(home.file("Projects/a"));
    EXPECT_TRUE(test::waitFor([&] { return differing(QImage(screenshot("tray-waiting.png", around)), idle) > 12; }, 60000));
    QFile::remove(waiting);
    EXPECT_TRUE(test::waitFor([&] { return differing(QImage(screenshot("tray-idle-again.png", around)), idle) < 4; }, 60000));
}

// Closing the home window leaves the host in the tray; "Open Kestro" brings
// the window back, and Ctrl+Q in it quits.
TEST_F(MenuBarApp, ClosingTheHomeKeepsTheHostInTheTray) {
    ASSERT_TRUE(startTray()) << run("xwininfo", {"-root", "-tree"}).out.constData();
    QProcess* host = startHost();
    std::optional<QRect> icon;
    ASSERT_TRUE(test::waitFor([&] { return (icon = trayIcon()).has_value(); }, 60000));
    ASSERT_TRUE(closeWindow()) << tree().toStdString();
    // The host, still running, opens its panel from the item.
    ASSERT_TRUE(openByClick(*icon)) << tree().toStdString();
    EXPECT_EQ(host->state(), QProcess::Running);
    EXPECT_TRUE(Bus::isRunning(kHost));
    EXPECT_TRUE(trayIcon().has_value());
    // "Open Kestro" in the panel's footer brings the window back.
    const std::optional<QPoint> openHome = find("push button", "Open Kestro");
    ASSERT_TRUE(openHome) << tree().toStdString();
    click(*openHome);
    ASSERT_TRUE(test::waitFor([] { return !homeWindow().isEmpty(); }, 30000));
    EXPECT_FALSE(panelShown());

    // So does the item's menu (a right click), whose first entry it is.
    ASSERT_TRUE(closeWindow()) << tree().toStdString();
    ASSERT_TRUE(pickFromTrayMenu(*icon, "Down"));
    QString window;
    ASSERT_TRUE(test::waitFor([&] { return !(window = homeWindow()).isEmpty(); }, 30000));

    xdotool({"windowactivate", "--sync", window});
    xdotool({"key", "--clearmodifiers", "ctrl+q"});
    EXPECT_TRUE(ends(host)) << host->readAllStandardError().constData();
}

// "Quit Kestro" in the item's menu, Ctrl+Q in the panel and "Quit Kestro"
// in its footer end the host, each in a run of its own.
TEST_F(MenuBarApp, TheTrayMenuAndThePanelQuitTheHost) {
    ASSERT_TRUE(startTray()) << run("xwininfo", {"-root", "-tree"}).out.constData();
    QProcess* host = startHost();
    std::optional<QRect> icon;
    ASSERT_TRUE(test::waitFor([&] { return (icon = trayIcon()).has_value(); }, 60000));
    // "Quit Kestro" is the menu's last entry.
    ASSERT_TRUE(pickFromTrayMenu(*icon, "Up"));
    EXPECT_TRUE(ends(host)) << host->readAllStandardError().constData();

    ASSERT_TRUE(test::waitFor([] { return !Bus::isRunning(kHost); }, 30000));
    host = startHost();
    ASSERT_TRUE(test::waitFor([&] { return (icon = trayIcon()).has_value(); }, 60000));
    click(icon->center());
    ASSERT_TRUE(test::waitFor(panelShown, 30000));
    xdotool({"key", "ctrl+q"});
    EXPECT_TRUE(ends(host)) << host->readAllStandardError().constData();

    ASSERT_TRUE(test::waitFor([] { return !Bus::isRunning(kHost); }, 30000));
    host = startHost();
    ASSERT_TRUE(test::waitFor([&] { return (icon = trayIcon()).has_value(); }, 60000));
    click(icon->center());
    ASSERT_TRUE(test::waitFor(panelShown, 30000));
    const std::optional<QPoint> quit = find("push button", "Quit Kestro");
    ASSERT_TRUE(quit) << tree().toStdString();
    click(*quit);
    EXPECT_TRUE(ends(host)) << host->readAllStandardError().constData();
}

// Without any tray the host still keeps running when its window closes,
// says once why it shows no item, comes back on a second start and quits
// with Ctrl+Q.
TEST_F(MenuBarApp, WithoutATrayASecondStartBringsTheWindowBack) {
    QProcess* host = startHost();
    ASSERT_TRUE(closeWindow()) << tree().toStdString();
    QByteArray log;
    EXPECT_TRUE(test::waitFor([&] { return (log += host->readAllStandardError()).contains("menu-bar extra is unavailable"); },
                              30000))
        << log.constData() << run("xprop", {"-root"}).out.constData();
    EXPECT_EQ(log.count("menu-bar extra is unavailable"), 1) << log.constData();

    // The host kept running: a second start hands over to it and ends.
    const test::ProcessResult second = test::run(QStringLiteral(KESTRO_BINARY), {}, env, 120000);
    EXPECT_EQ(second.exitCode, 0) << second.err.constData();
    QString window;
    ASSERT_TRUE(test::waitFor([&] { return !(window = homeWindow()).isEmpty(); }, 30000));
    EXPECT_EQ(host->state(), QProcess::Running);
    xdotool({"windowactivate", "--sync", window});
    xdotool({"key", "--clearmodifiers", "ctrl+q"});
    EXPECT_TRUE(ends(host)) << host->readAllStandardError().constData();
}

// Started at login the host shows no window until it is started again.
TEST_F(MenuBarApp, AStartAtLoginStaysInTheTray) {
    ASSERT_TRUE(startTray()) << run("xwininfo", {"-root", "-tree"}).out.constData();
    QProcessEnvironment atLogin = env;
    atLogin.insert("KESTRO_LAUNCHED_AT_LOGIN", "1");
    QProcess* host = startHost(atLogin, true);
    ASSERT_TRUE(test::waitFor([] { return trayIcon().has_value(); }, 60000));
    // Past the check, half a second after the start, that shows a window
    // which did not show.
    QByteArray log;
    ASSERT_TRUE(test::waitFor([&] { return (log += host->readAllStandardError()).contains("the window stays hidden"); },
                              30000))
        << log.constData();
    const auto listed = [] { return QString::fromUtf8(run("wmctrl", {"-l"}).out); };
    EXPECT_FALSE(listed().contains(QStringLiteral(" Kestro\n"))) << listed().toStdString();
    EXPECT_TRUE(homeWindow().isEmpty());

    const test::ProcessResult second = test::run(QStringLiteral(KESTRO_BINARY), {}, env, 120000);
    EXPECT_EQ(second.exitCode, 0) << second.err.constData();
    ASSERT_TRUE(test::waitFor([] { return !homeWindow().isEmpty(); }, 30000));
    EXPECT_TRUE(listed().contains(QStringLiteral(" Kestro\n"))) << listed().toStdString();

    ASSERT_TRUE(closeWindow()) << tree().toStdString();
    // Still running: its item opens the panel.
    const std::optional<QRect> icon = trayIcon();
    ASSERT_TRUE(icon.has_value());
    click(icon->center());
    EXPECT_TRUE(test::waitFor(panelShown, 30000));
    EXPECT_EQ(host->state(), QProcess::Running);
}

// On a desktop whose tray speaks StatusNotifier over the bus: the item
// registers, its tooltip and image follow the waiting agents, its menu is
// readable, Activate toggles the panel and the menu's "Quit Kestro" quits.
TEST_F(MenuBarApp, TheItemSpeaksStatusNotifierOnTheBus) {
    ASSERT_NO_FATAL_FAILURE(startWatcher());
    QProcess* host = startHost();
    ASSERT_TRUE(test::waitFor([&] { return !watcher->items.isEmpty(); }, 60000));
    const QString item = watcher->items.first();
    const QString path = QStringLiteral("/StatusNotifierItem");
    const QString sni = QStringLiteral("org.kde.StatusNotifierItem");
    const auto tip = [&] { return toolTipText(property(item, path, sni, "ToolTip")); };
    const auto pixels = [&] { return imageBytes(property(item, path, sni, "IconPixmap").value<QDBusArgument>()); };
    EXPECT_EQ(tip(), "Kestro");
    const QByteArray idle = pixels();
    EXPECT_FALSE(idle.isEmpty());

    const QString waiting = putWaiting(home.file("Projects/a"));
    EXPECT_TRUE(test::waitFor([&] { return tip() == "Kestro, Claude is waiting"; }, 30000)) << tip().toStdString();
    EXPECT_NE(pixels(), idle);
    QFile::remove(waiting);
    EXPECT_TRUE(test::waitFor([&] { return tip() == "Kestro"; }, 30000)) << tip().toStdString();
    EXPECT_EQ(pixels(), idle);

    // The menu, as a StatusNotifier host reads it.
    const QString menuPath = property(item, path, sni, "Menu").value<QDBusObjectPath>().path();
    QDBusMessage getLayout = QDBusMessage::createMethodCall(item, menuPath.isEmpty() ? QStringLiteral("/MenuBar") : menuPath,
                                                            QStringLiteral("com.canonical.dbusmenu"),
                                                            QStringLiteral("GetLayout"));
    getLayout << 0 << -1 << QStringList();
    const QDBusMessage layout = QDBusConnection::sessionBus().call(getLayout, QDBus::Block, 30000);
    ASSERT_EQ(layout.type(), QDBusMessage::ReplyMessage) << layout.errorMessage().toStdString();
    QList<std::pair<int, QString>> labels;
    menuLabels(layout.arguments().value(1).value<QDBusArgument>(), labels);
    QStringList texts;
    for (const auto& [id, label] : labels)
        texts << label;
    EXPECT_TRUE(texts.contains("Open Kestro")) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains("New Project…")) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains("Quit Kestro")) << texts.join(u'|').toStdString();

    // Activate opens the panel (at the pointer: the bus gives no geometry)
    // and closes it.
    xdotool({"mousemove", "--sync", "800", "10"});
    QDBusMessage activate = QDBusMessage::createMethodCall(item, path, sni, QStringLiteral("Activate"));
    activate << 800 << 10;
    QDBusConnection::sessionBus().call(activate, QDBus::Block, 30000);
    ASSERT_TRUE(test::waitFor(panelShown, 30000));
    EXPECT_EQ(panel()->top(), 10 + 6);
    EXPECT_EQ(panel()->left(), 800 - 160);
    QDBusConnection::sessionBus().call(activate, QDBus::Block, 30000);
    EXPECT_TRUE(test::waitFor([] { return !panelShown(); }, 30000));

    // "Quit Kestro", clicked as a host clicks it.
    int quitId = -1;
    for (const auto& [id, label] : labels)
        if (label == "Quit Kestro")
            quitId = id;
    QDBusMessage event = QDBusMessage::createMethodCall(item, menuPath.isEmpty() ? QStringLiteral("/MenuBar") : menuPath,
                                                        QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
    event << quitId << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
    QDBusConnection::sessionBus().call(event, QDBus::NoBlock);
    EXPECT_TRUE(ends(host)) << host->readAllStandardError().constData();
}

// A project's app still quits when its window closes.
TEST_F(MenuBarApp, ASpaceAppQuitsWhenItsWindowCloses) {
    const QString folder = home.file("Projects/quits");
    QDir().mkpath(folder);
    const test::ProcessResult installed = test::run(QStringLiteral(KESTRO_BINARY), {"--install-space", folder}, env, 120000);
    ASSERT_EQ(installed.exitCode, 0) << installed.err.constData();
    QProcess* app = spawn(QString::fromUtf8(installed.out).trimmed() + "/Contents/MacOS/Kestro", {}, env);
    const QString identifier = SpaceApps::bundleIdentifier(folder);
    ASSERT_TRUE(test::waitFor([&] { return Bus::property(identifier, "Folder").toString() == folder; }, 120000));
    ASSERT_TRUE(closeWindow()) << tree().toStdString();
    EXPECT_TRUE(ends(app));
}

#include "MenuBarAppTest.moc"
