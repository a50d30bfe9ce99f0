#include "browser/BrowserControllerFixture.h"

#include "browser/views/TabWebView.h"
#include "browser/views/ViewPageCapture.h"
#include "support/WindowWaits.h"

#include <QDir>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {

// A controller that draws with real views; each picture is saved. The
// view fills a window, as a tab's view fills its place in the project's.
struct ShotFixture : Fixture {
    std::shared_ptr<ViewPageCapture> capture = std::make_shared<ViewPageCapture>();
    QWidget window;
    QWebEngineView* view = new QWebEngineView(&window);
    BrowserTab* current = nullptr;

    ShotFixture() {
        controller.setCapture(capture);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
    }

    // Whether the view is back in the window after a whole-page picture,
    // which gives it back after answering.
    bool givenBack() const { return view->parentWidget() == &window && !window.findChild<QWidget*>("pageStill"); }

    BrowserTab* shownAt(const QByteArray& html, QSize size) {
        EXPECT_TRUE(test::waitFor([&] { return givenBack(); }, 30000));
        pages.pages["/page"] = html;
        BrowserTab* tab = current = openLoaded("/page");
        view->setPage(tab->webView());
        window.resize(size);
        window.show();
        EXPECT_TRUE(test::waitFor([&] { return js("innerWidth") == QString::number(size.width()); }, 30000));
        return tab;
    }
    QString js(const QString& code) {
        QJsonObject values{{"expression", code}};
        if (current)
            values.insert("tab", shortID(current));
        return call("evaluate", QJsonDocument(values).toJson());
    }
    // The picture of a screenshot call, saved under `name`; null on failure.
    QImage shot(const QByteArray& arguments, const QString& name) {
        QJsonObject values = object(arguments);
        if (current)
            values.insert("tab", shortID(current));
        const ToolOutput output = run("screenshot", QJsonDocument(values).toJson());
        EXPECT_FALSE(output.isError) << text(output).toStdString();
        if (output.isError || output.content.size() != 2)
            return {};
        const QByteArray png = QByteArray::fromBase64(output.content[0].toObject().value("data").toString().toLatin1());
        // KESTRO_TEST_PICTURES names a folder that keeps them after the test.
        const QString folder = qEnvironmentVariable("KESTRO_TEST_PICTURES", project.folder);
        QFile file(folder + "/" + name + ".png");
        if (file.open(QIODevice::WriteOnly))
            file.write(png);
        return QImage::fromData(png, "PNG");
    }
};

} // namespace

TEST(ScreenshotCapture, ATabNeverShownIsDrawnAt1280By800AndKeepsIt) {
    ShotFixture f;
    BrowserTab* tab = f.current = f.openLoaded("/a");
    ASSERT_EQ(QWebEngineView::forPage(tab->webView()), nullptr);
    const QImage first = f.shot("{}", "never-shown");
    EXPECT_EQ(first.size(), QSize(1280, 800));
    EXPECT_EQ(f.js("innerWidth + 'x' + innerHeight"), "\"1280x800\"") << "the page keeps its size";
    EXPECT_EQ(f.shot("{}", "never-shown-again").size(), QSize(1280, 800));
}

TEST(ScreenshotCapture, TheVisiblePartFollowsTheView) {
    ShotFixture f;
    f.shownAt("<title>Wide</title><body style='margin:0;background:#08f'>", {1600, 900});
    // A view that shows the page but has not drawn it yet gives a blank
    // picture; on a busy machine the first one may come out so.
    QImage wide;
    EXPECT_TRUE(test::waitFor(
        [&] {
            wide = f.shot("{}", "visible-1600x900");
            return wide.size() != QSize(1280, 720) || wide.pixelColor(640, 360) == QColor(0x00, 0x88, 0xff);
        },
        30000));
    ASSERT_EQ(wide.size(), QSize(1280, 720));
    EXPECT_EQ(wide.pixelColor(640, 360), QColor(0x00, 0x88, 0xff));

    f.window.resize(400, 9);
    ASSERT_TRUE(test::waitFor([&] { return f.js("innerHeight") == "9"; }, 30000));
    EXPECT_EQ(f.call("screenshot", "{\"tab\":\"" + f.shortID(f.current).toUtf8() + "\"}"),
              "error: The tab has no room on screen to draw.");
    f.window.resize(400, 10);
    EXPECT_EQ(f.shot("{}", "visible-400x10").size(), QSize(400, 10));
}

TEST(ScreenshotCapture, ATransparentPageComesOutWhite) {
    ShotFixture f;
    BrowserTab* tab = f.shownAt("<title>Clear</title><html style='background:transparent'>"
                                "<body style='background:transparent'>", {300, 200});
    tab->webView()->setBackgroundColor(Qt::transparent);
    const QImage clear = f.shot("{}", "transparent");
    ASSERT_EQ(clear.size(), QSize(300, 200));
    EXPECT_EQ(clear.pixelColor(150, 100), QColor(Qt::white));
}

TEST(ScreenshotCapture, TheWholePageFitsTheCapsAndTheViewKeepsItsPlace) {
    ShotFixture f;
    f.shownAt("<title>Tall</title><body style='margin:0'><div style='width:1000px;height:20000px;"
              "background:linear-gradient(#fff, #fff 19900px, #e00 19900px)'></div>",
              {1000, 800});
    f.js("scrollTo(0, 5000)");
    // On a busy machine the tiles far down the page can reach the view
    // after the capture has settled; the picture is retaken until they show.
    QImage tall;
    EXPECT_TRUE(test::waitFor(
        [&] {
            tall = f.shot(R"({"fullPage":"yes"})", "whole-1000x20000");
            return tall.size() != QSize(390, 7800) || tall.pixelColor(195, 7790).green() < 60;
        },
        60000));
    ASSERT_EQ(tall.size(), QSize(390, 7800));
    const QColor bottom = tall.pixelColor(195, 7790);
    EXPECT_GT(bottom.red(), 200) << "the marker at the bottom shows";
    EXPECT_LT(bottom.green(), 60);
    // A call right after the answer finds the page as it was: it waits
    // for the page to be given back.
    EXPECT_EQ(f.js("scrollY + ' at ' + innerWidth"), "\"5000 at 1000\"");
    EXPECT_TRUE(f.givenBack());
    EXPECT_EQ(QWebEngineView::forPage(f.view->page()), f.view) << "the window's view has its page back";
    EXPECT_TRUE(test::waitFor([&] { return f.view->geometry() == QRect(0, 0, 1000, 800); }, 30000));

    f.shownAt("<title>Wide</title><body style='margin:0'><div style='width:2560px;height:1000px'></div>", {1280, 800});
    EXPECT_EQ(f.shot(R"({"fullPage":true})", "whole-2560x1000").size(), QSize(1280, 500));
    f.shownAt("<title>Small</title><body style='margin:0'>", {300, 200});
    EXPECT_EQ(f.shot(R"({"fullPage":true})", "whole-300x200").size(), QSize(300, 200));
}

TEST(ScreenshotCapture, TheWindowShowsThePageUnchangedWhileTheWholePageIsDrawn) {
    ShotFixture f;
    f.shownAt("<title>Bands</title><body style='margin:0'><div style='width:1000px;height:6000px;"
              "background:repeating-linear-gradient(#f00 0, #f00 100px, #00f 100px, #00f 200px)'></div>",
              {1000, 800});
    f.js("scrollTo(0, 2150)");
    f.view->setFocus();
    const auto hasKeyboard = [&] {
        QWidget* focus = f.window.focusWidget();
        return focus && (focus == f.view || f.view->isAncestorOf(focus));
    };
    ASSERT_TRUE(hasKeyboard());
    // The window as it shows the page: red and blue bands 100 pixels high
    // across its width (the scroll bar aside), from 2150 pixels down.
    const auto looksRight = [&](const QImage& image) {
        if (image.size() != QSize(1000, 800))
            return false;
        for (int y : {25, 75, 175, 425, 725, 775})
            for (int x : {10, 500, 970}) {
                const QColor colour = image.pixelColor(x, y);
                const bool red = (2150 + y) / 100 % 2 == 0;
                if ((red ? colour.red() : colour.blue()) < 200 || (red ? colour.blue() : colour.red()) > 60)
                    return false;
            }
        return true;
    };
    QImage seen;
    ASSERT_TRUE(test::waitFor([&] { return looksRight(seen = f.window.grab().toImage()); }, 30000))
        << seen.save("/tmp/browser-pics/window.png");

    QJsonObject arguments{{"fullPage", true}, {"tab", f.shortID(f.current)}};
    auto pending = f.controller.run("screenshot", arguments);
    std::optional<ToolOutput> output;
    auto done = pending.then([&](const ToolOutput& o) { output = o; });
    int looks = 0, wrong = 0;
    QElapsedTimer sinceLook, sinceAnswer;
    sinceLook.start();
    // The page is given back after the answer: the window is watched until
    // its view is back in place.
    for (;;) {
        if (output && !sinceAnswer.isValid())
            sinceAnswer.start();
        if (output && (f.givenBack() || sinceAnswer.elapsed() > 60000))
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (sinceLook.elapsed() < 60)
            continue;
        sinceLook.restart();
        ++looks;
        seen = f.window.grab().toImage();
        if (!looksRight(seen)) {
            ++wrong;
            seen.save(QDir(qEnvironmentVariable("KESTRO_TEST_PICTURES", f.project.folder)).filePath(QString("changed-window-%1.png").arg(looks)));
        }
    }
    ASSERT_FALSE(output->isError) << text(*output).toStdString();
    EXPECT_GT(looks, 0);
    EXPECT_EQ(wrong, 0) << "the window showed the page changed in " << wrong << " of " << looks << " looks";
    EXPECT_TRUE(looksRight(f.window.grab().toImage()));
    EXPECT_EQ(f.js("scrollY"), "2150");
    EXPECT_TRUE(hasKeyboard()) << "the page keeps the keyboard";
    EXPECT_EQ(f.window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly), QList<QWidget*>{f.view});
}

// While the whole page is drawn out of sight, a still takes its place and its
// keys: what the owner types meanwhile reaches the page once it is back.
TEST(ScreenshotCapture, KeysTypedWhileTheWholePageIsDrawnReachThePage) {
    ShotFixture f;
    // Only a window on show gets the keyboard.
    f.window.setAttribute(Qt::WA_DontShowOnScreen, false);
    f.shownAt("<title>Form</title><body style='margin:0'><input id=field><div style='height:6000px'></div>",
              {1000, 800});
    f.window.activateWindow();
    ASSERT_TRUE(test::waitActive(&f.window));
    const QString value = "document.getElementById('field').value";
    // The page takes keys once the engine has seen its view get the focus.
    ASSERT_TRUE(test::waitFor(
        [&] {
            f.view->focusProxy()->setFocus();
            f.js("document.getElementById('field').focus()");
            QTest::keyClick(f.view->focusProxy(), Qt::Key_A);
            return test::waitFor([&] { return f.js(value) != "\"\""; }, 3000);
        },
        60000));
    f.js("document.getElementById('field').value = 'ab'");

    QJsonObject arguments{{"fullPage", true}, {"tab", f.shortID(f.current)}};
    auto pending = f.controller.run("screenshot", arguments);
    std::optional<ToolOutput> output;
    auto done = pending.then([&](const ToolOutput& o) { output = o; });
    ASSERT_TRUE(test::waitFor([&] { return output || f.window.findChild<QWidget*>("pageStill"); }, 30000));
    ASSERT_FALSE(output) << "the picture was taken before anything could be typed";
    QTest::keyClicks(f.window.focusWidget(), "cd");
    ASSERT_TRUE(test::waitFor([&] { return output.has_value(); }, 60000));
    EXPECT_FALSE(output->isError) << text(*output).toStdString();
    QTest::keyClicks(f.window.focusWidget(), "e");
    EXPECT_TRUE(test::waitFor([&] { return f.js(value) == "\"abcde\""; }, 30000)) << f.js(value).toStdString();
}

TEST(ScreenshotCapture, AWholePageOfABackgroundTabLeavesTheTabAsItWas) {
    ShotFixture f;
    f.pages.pages["/tall"] = "<title>Tall</title><body style='margin:0'><div style='width:1000px;height:3300px;"
                             "background:linear-gradient(#fff, #fff 3250px, #e00 3250px)'></div>";
    BrowserTab* tab = f.current = f.openLoaded("/tall");
    ASSERT_EQ(QWebEngineView::forPage(tab->webView()), nullptr) << "never shown";
    // Laid out once at its parked size, and scrolled down; its layout
    // width leaves room for the scroll bar.
    EXPECT_EQ(f.shot("{}", "background-visible").size(), QSize(1280, 800));
    f.js("scrollTo(0, 1000)");
    const int width = f.js("document.documentElement.clientWidth").toInt();
    QImage whole;
    EXPECT_TRUE(test::waitFor(
        [&] {
            whole = f.shot(R"({"fullPage":true})", "background-whole");
            return whole.size() != QSize(width, 3300) || whole.pixelColor(500, 3290).green() < 60;
        },
        60000));
    ASSERT_EQ(whole.size(), QSize(width, 3300));
    EXPECT_LT(whole.pixelColor(500, 3290).green(), 60) << "the marker at the bottom shows";
    EXPECT_EQ(f.js("innerWidth + 'x' + innerHeight + ' at ' + scrollY"), "\"1280x800 at 1000\"");
    QWebEngineView* view = QWebEngineView::forPage(tab->webView());
    EXPECT_TRUE(TabWebView::isParked(view));
    EXPECT_EQ(view->size(), QSize(1280, 800));
}
