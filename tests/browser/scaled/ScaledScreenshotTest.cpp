#include "browser/BrowserControllerFixture.h"

#include "browser/views/ViewPageCapture.h"

#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QWebEngineView>

// The picture has one pixel per point whatever the display's pixel ratio.
TEST(ScaledScreenshot, APictureHasOnePixelPerPoint) {
    ASSERT_EQ(qgetenv("QT_SCALE_FACTOR"), "2") << "run by ctest with QT_SCALE_FACTOR=2";
    Fixture f;
    f.controller.setCapture(std::make_shared<ViewPageCapture>());
    f.pages.pages["/page"] = "<title>Sharp</title><body style='margin:0;background:#0a0'>";
    BrowserTab* tab = f.openLoaded("/page");
    QWebEngineView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.setPage(tab->webView());
    view.resize(800, 600);
    view.show();
    ASSERT_EQ(view.devicePixelRatioF(), 2.0);
    // On a loaded machine the page's first frame can take a while; the
    // picture is about its size, so wait until the view shows the page.
    ASSERT_TRUE(test::waitFor(
        [&] { return view.grab().toImage().pixelColor(200, 150) == QColor(0x00, 0xaa, 0x00); }, 60000));

    const ToolOutput output = f.run("screenshot");
    ASSERT_FALSE(output.isError) << text(output).toStdString();
    const QImage picture = QImage::fromData(
        QByteArray::fromBase64(output.content[0].toObject().value("data").toString().toLatin1()), "PNG");
    EXPECT_EQ(picture.size(), QSize(800, 600));
    EXPECT_EQ(picture.pixelColor(400, 300), QColor(0x00, 0xaa, 0x00));
}
