// Text that the toolkit draws itself (labels, buttons, placeholders, the menu
// bar and its menus) and the views that resolve their colours once stand out
// against what lies behind them in a dark and in a light space, whichever
// palette the application started with.
#include "app/AnsweringWorkspace.h"
#include "app/LiveChatServices.h"
#include "app/shell/KestroCommands.h"
#include "app/shell/RootView.h"
#include "app/shell/ShellViews.h"
#include "attention/ClaudeAttention.h"
#include "attention/ClaudeUsage.h"
#include "chat/engine/ClaudeChat.h"
#include "chat/views/ChatComposerTextView.h"
#include "chat/views/ChatSurface.h"
#include "chat/views/ChatView.h"
#include "console/views/KestroTerminalView.h"
#include "kit/Theme.h"
#include "kit/WindowAppearance.h"
#include "menubar/views/AttentionList.h"
#include "menubar/views/AttentionRow.h"
#include "platform/Appearance.h"
#include "platform/ColorMath.h"
#include "platform/Defaults.h"
#include "spaces/SpaceAppearance.h"
#include "spaces/views/SpaceSettingsControls.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace kestro;

namespace {

constexpr int kInkWait = 20000;

double contrast(const QColor& a, const QColor& b) {
    const double la = ColorMath::relativeLuminance(a), lb = ColorMath::relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The most common colour in `area` (what lies behind) and the strongest
// contrast any other pixel there makes with it (the ink).
struct Ink {
    QColor background;
    double contrast = 1;
};

Ink inkIn(const QImage& image, const QRect& area) {
    QHash<QRgb, int> counts;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    Ink ink;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ink.background = QColor::fromRgb(it.key());
        }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        ink.contrast = std::max(ink.contrast, contrast(ink.background, QColor::fromRgb(it.key())));
    return ink;
}

// A space app's window over a fixture folder, with a waiting agent in its
// sidebar, a chat view below and the menu bar shown over its top.
struct SpaceWindow {
    test::AnsweringWorkspace p;
    Workspace w{true, p.environment()};
    QTemporaryDir attentionDir;
    std::unique_ptr<ClaudeAttention> attention;
    ClaudeUsage usage{usageServices()};
    std::unique_ptr<ClaudeChat> chat;
    QWidget window;
    RootView* root = nullptr;
    ChatView* chatView = nullptr;
    KestroCommands* menus = nullptr;

    explicit SpaceWindow(SpaceAppearance appearance) {
        SpaceTheme theme = w.space();
        theme.appearance = appearance;
        w.setSpace(theme);

        ClaudeAttention::Environment env;
        env.directory = attentionDir.path();
        env.now = [] { return QDateTime::currentDateTimeUtc(); };
        attention = std::make_unique<ClaudeAttention>(env);
        QFile waiting(attentionDir.filePath(QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001")));
        EXPECT_TRUE(waiting.open(QIODevice::WriteOnly));
        waiting.write((p.folder + "\n{\"message\":\"Needs your permission\"}").toUtf8());
        waiting.close();
        attention->refresh();

        ClaudeChat::Services s = liveChatServices();
        s.baseCommand = [] { return QStringLiteral("true"); };
        s.mcpConfigFlags = [] { return QStringList(); };
        s.ingestRateLimits = [](const QJsonObject&, const QDateTime&) {};
        chat = std::make_unique<ClaudeChat>(QUrl::fromLocalFile(p.folder), std::nullopt, s);

        RootView::Views views;
        views.sidebar = [this](QWidget* parent) {
            auto* column = new QWidget(parent);
            auto* layout = new QVBoxLayout(column);
            layout->addWidget(new AttentionList(*attention, {}, column));
            layout->addStretch();
            return column;
        };
        views.detail.folderOverview = [this](QWidget* parent) { return liveFolderOverview(w, parent); };
        views.detail.welcome = [this](QWidget* parent) { return liveWelcome(w, parent); };
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        root = new RootView(w, Defaults::standard(), std::move(views), &window);
        layout->addWidget(root, 1);
        chatView = new ChatView(*chat, usage, &window);
        chatView->setProperty(ChatSurface::kProperty,
                              QVariant::fromValue(ChatSurface{Theme::Terminal::background(), Zoom::Area::terminal, 1.0}));
        chatView->setFixedHeight(160);
        layout->addWidget(chatView);
        menus = new KestroCommands(w, {}, &window);
        window.resize(1180, 780);
        window.show();
        EXPECT_TRUE(test::waitExposed(&window));
        menus->setGeometry(0, 0, window.width(), menus->sizeHint().height());
        menus->show();
        menus->raise();
    }
    ~SpaceWindow() { chat->stop(); }

    ClaudeUsage::Services usageServices() {
        ClaudeUsage::Services s;
        s.now = [] { return QDateTime::currentDateTimeUtc(); };
        s.repeat = [](QObject*, std::chrono::milliseconds, std::function<void()>) {};
        s.read = [](const QDateTime&, const QList<UsageReader::Reading>&) { return UsageReader::Snapshot{}; };
        s.demoActive = [] { return false; };
        return s;
    }

    // Where `view` lies in a picture of the window, in device pixels.
    QRect area(const QWidget* view, QRect inView = {}) const {
        if (inView.isNull())
            inView = view->rect();
        const qreal ratio = window.devicePixelRatioF();
        const QRect r(view->mapTo(&window, inView.topLeft()), inView.size());
        return QRect((r.topLeft() * ratio), r.size() * ratio);
    }
};

} // namespace

TEST(SchemeInk, TextStandsOutInDarkAndLightSpaces) {
    // The application starts light, as on a desktop without a preference.
    Appearance::shared().setPortalValues(false, true);
    for (const SpaceAppearance appearance : {SpaceAppearance::dark, SpaceAppearance::light}) {
        const bool dark = appearance == SpaceAppearance::dark;
        SCOPED_TRACE(dark ? "dark space" : "light space");
        SpaceWindow space(appearance);
        space.w.setSidebarVisible(true);

        auto* summary = space.root->findChild<AttentionList*>()->findChild<AttentionRow*>();
        ASSERT_NE(summary, nullptr);
        QLabel* overviewText = nullptr;
        for (QLabel* label : space.root->card()->findChildren<QLabel*>())
            if (label->isVisible() && label->text().startsWith(QLatin1String("Choose a file")))
                overviewText = label;
        ASSERT_NE(overviewText, nullptr);
        auto* composer = space.chatView->findChild<ChatComposerTextView*>();
        ASSERT_NE(composer, nullptr);
        ASSERT_TRUE(composer->toPlainText().isEmpty());

        // A terminal view made on its own, as a session makes it, and then
        // put into the window.
        auto* terminal = new KestroTerminalView;
        terminal->setParent(space.root->card());
        terminal->setGeometry(20, 20, 120, 60);
        terminal->show();

        // Where a view holds only text, its strongest pixel is the text's ink.
        struct Case {
            const char* what;
            QWidget* view;
            double least;
        };
        const Case cases[] = {
            {"attention row", summary, 3.0},
            {"folder overview text", overviewText, 4.5},
            {"folder overview symbol", space.root->card()->findChild<QWidget*>(QStringLiteral("unavailableSymbol")), 3.0},
            {"composer placeholder", composer->viewport(), 4.5},
            {"menu bar", space.menus, 3.0},
        };
        ASSERT_TRUE(test::waitFor([&] { return space.root->sidebarColumn() && summary->isVisible(); }, kInkWait));
        // The views settle over a few turns of the event loop: the marks are
        // read from the window once it meets them all, or as it is at the
        // end of the wait.
        const auto meetsAll = [&](const QImage& image) {
            const auto darkBehind = [&](QWidget* view) {
                return ColorMath::relativeLuminance(inkIn(image, space.area(view)).background) < 0.2;
            };
            return std::all_of(std::begin(cases), std::end(cases),
                               [&](const Case& c) {
                                   return inkIn(image, space.area(c.view)).contrast >= c.least &&
                                          darkBehind(c.view) == dark;
                               }) &&
                   darkBehind(terminal) == dark;
        };
        QImage shot;
        test::waitFor([&] { return meetsAll(shot = space.window.grab().toImage()); }, kInkWait);
        for (const Case& c : cases) {
            const Ink ink = inkIn(shot, space.area(c.view));
            EXPECT_GE(ink.contrast, c.least) << c.what;
            EXPECT_EQ(ColorMath::relativeLuminance(ink.background) < 0.2, dark) << c.what;
        }
        EXPECT_EQ(ColorMath::relativeLuminance(inkIn(shot, space.area(terminal)).background) < 0.2, dark)
            << "a default-themed terminal";

        // Menus opened from the window: one of its own and one made without
        // a parent (as the pane menu is) while the window is active.
        QApplication::setActiveWindow(&space.window);
        ASSERT_TRUE(test::waitFor([&] { return QApplication::activeWindow() == &space.window; }, kInkWait));
        QMenu ownMenu(space.root);
        QMenu parentless;
        for (QMenu* menu : {&ownMenu, &parentless}) {
            menu->addAction(QStringLiteral("Move to New Tab"));
            menu->popup(space.window.mapToGlobal(QPoint(300, 300)));
            ASSERT_TRUE(test::waitExposed(menu));
            const QImage menuShot = menu->grab().toImage();
            const Ink menuInk = inkIn(menuShot, menuShot.rect());
            const char* what = menu == &ownMenu ? "menu" : "menu without a parent";
            EXPECT_GE(menuInk.contrast, 3.0) << what;
            EXPECT_EQ(ColorMath::relativeLuminance(menuInk.background) < 0.2, dark) << what;
            menu->close();
        }
    }
    Appearance::shared().setPortalValues(std::nullopt, std::nullopt);
}

// A placeholder is text: it reaches 4.5:1 on the base of its field, in the
// window's fields and in the space settings' own.
TEST(SchemeInk, PlaceholdersReadOnTheirFields) {
    for (const bool dark : {true, false}) {
        const struct {
            const char* what;
            QPalette palette;
        } palettes[] = {{"window", WindowAppearance::palette(dark)}, {"space settings", SettingsInk::palette(dark)}};
        for (const auto& p : palettes) {
            const QColor base = p.palette.color(QPalette::Base);
            const QColor drawn = ColorMath::over(p.palette.color(QPalette::PlaceholderText), base);
            EXPECT_GE(contrast(drawn, base), 4.5) << p.what << (dark ? " dark" : " light");
        }
    }
}
