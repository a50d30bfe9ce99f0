/*
 * Checks how a screenshot is sized and encoded, and how the tool decides whether and how to take
 * one. The first two tests give pictures straight to the PNG encoder and read back the pixels. The
 * last runs the tool through the fixture with a fake capture in place of real drawing, whose
 * fields set the area, the size reported and the failure, and whose counters show which route ran.
 */
#include "browser/BrowserControllerFixture.h"

#include "browser/PageCapture.h"

#include <QBuffer>
#include <QImageReader>

#include <cmath>
#include <limits>

namespace {

// Bytes that aren't a PNG give a null image, so the size checks that follow fail.
QImage decoded(const QByteArray& png) { return QImage::fromData(png, "PNG"); }

// A capture that draws nothing: it reports an area and hands back a plain
// picture standing for a given size.
struct FakeCapture : PageCapture {
    QSize room{1280, 800};
    // Set apart from the picture's real pixels, so that a test can ask for any size, even an
    // impossible one.
    QSizeF points{1280, 800};
    // When not empty, both routes fail with this text; their counters still go up.
    QString fails;
    int visibleCalls = 0;
    int wholeCalls = 0;

    QSize area(BrowserTab&) override { return room; }
    QCoro::Task<Expected<Picture>> visible(std::shared_ptr<BrowserTab>) override {
        ++visibleCalls;
        co_return picture();
    }
    QCoro::Task<Expected<Picture>> wholePage(std::shared_ptr<BrowserTab>, QSize) override {
        ++wholeCalls;
        co_return picture();
    }
    Expected<Picture> picture() const {
        if (!fails.isEmpty())
            return Expected<Picture>::failure(fails);
        // Only 20 by 20 pixels, whatever `points` says: a result of 1280 by 800 must take its size
        // from the points.
        QImage image(20, 20, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        return Picture{image, points};
    }
};

} // namespace

TEST(Screenshot, TheEncoderCapsTheSizeAndNeverEnlarges) {
    // One factor scales both sides: 20000 high comes down to 7800, a factor of 0.39, so 1000 wide
    // becomes 390. A side that would round to nothing stays at 1, as 10 does when 100000 shrinks
    // to 1280.
    const struct {
        QSizeF points;
        QSize pixels;
    } cases[] = {
        {{1000, 20000}, {390, 7800}}, {{2560, 1000}, {1280, 500}}, {{300, 200}, {300, 200}},
        {{1600, 900}, {1280, 720}},   {{1280, 800}, {1280, 800}},  {{0.4, 0.4}, {1, 1}},
        {{100000, 10}, {1280, 1}},
    };
    // The same small square serves every case, so the expected sizes can only come from the
    // points.
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::red);
    for (const auto& c : cases) {
        const auto bytes = BrowserController::png(image, c.points);
        ASSERT_TRUE(bytes) << c.points.width() << "x" << c.points.height();
        EXPECT_EQ(decoded(*bytes).size(), c.pixels) << c.points.width() << "x" << c.points.height();
    }
    // NaN compares false with everything, so a plain "not above zero" test written as `<= 0` would
    // let it through; each side is tried.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const QSizeF bad : {QSizeF(0, 800), QSizeF(800, -1), QSizeF(nan, 800), QSizeF(800, nan)})
        EXPECT_FALSE(BrowserController::png(image, bad));
}

TEST(Screenshot, OnePixelPerPointAndWhiteWhereThePageIsClear) {
    // A picture drawn at a device pixel ratio of 2 stands for half its pixels.
    QImage sharp(1600, 1200, QImage::Format_ARGB32);
    sharp.setDevicePixelRatio(2);
    sharp.fill(Qt::transparent);
    // setPixelColor counts real pixels, not points: the black left half is 800 pixels, or 400
    // points, wide. In the 800 by 600 result, x = 100 falls in the black and x = 700 in the clear
    // part.
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 800; ++x)
            sharp.setPixelColor(x, y, Qt::black);
    const QImage png = decoded(*BrowserController::png(sharp, QSizeF(800, 600)));
    ASSERT_EQ(png.size(), QSize(800, 600));
    EXPECT_EQ(png.pixelColor(100, 300), QColor(Qt::black));
    EXPECT_EQ(png.pixelColor(700, 300), QColor(Qt::white)) << "transparent parts come out white";
    // Either the PNG has no alpha channel or the pixel is fully opaque.
    EXPECT_FALSE(png.hasAlphaChannel() && png.pixelColor(700, 300).alpha() < 255);
}

TEST(Screenshot, TheToolChecksTheRoomAndPicksTheRoute) {
    Fixture f;
    // There is no capture yet either, so this message shows that the tab is checked first.
    EXPECT_EQ(f.call("screenshot"), "error: No browser tab is open in this project. Use open to load a page.");
    BrowserTab* tab = f.openLoaded("/a");
    EXPECT_EQ(f.call("screenshot"), "error: Couldn\u2019t take a screenshot") << "no capture was handed in";

    auto capture = std::make_shared<FakeCapture>();
    f.controller.setCapture(capture);
    // A side of 9 is refused whichever side it is, and 10 by 10 below is accepted. The counters
    // confirm that the refusal comes before any capture starts.
    capture->room = {1280, 9};
    EXPECT_EQ(f.call("screenshot"), "error: The tab has no room on screen to draw.");
    capture->room = {9, 800};
    EXPECT_EQ(f.call("screenshot"), "error: The tab has no room on screen to draw.");
    EXPECT_EQ(capture->visibleCalls + capture->wholeCalls, 0);

    capture->room = {10, 10};
    const ToolOutput shot = f.run("screenshot");
    ASSERT_FALSE(shot.isError) << text(shot).toStdString();
    ASSERT_EQ(shot.content.size(), 2);
    const QJsonObject image = shot.content[0].toObject();
    EXPECT_EQ(image.value("type"), "image");
    EXPECT_EQ(image.value("mimeType"), "image/png");
    const QString data = image.value("data").toString();
    // The data has to be one unbroken base64 string. The strict decoding below gives nothing for a
    // stray character, where the default would skip it.
    EXPECT_FALSE(data.contains('\n'));
    EXPECT_EQ(decoded(QByteArray::fromBase64(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors)).size(),
              QSize(1280, 800));
    EXPECT_EQ(shot.content[1].toObject().value("text").toString(),
              "Screenshot of " + BrowserController::summary(*tab));
    EXPECT_EQ(capture->visibleCalls, 1);

    // The argument is read loosely: "yes" and 1 count as true, "false" and "no" as false, and
    // leaving it out means the visible part.
    const struct {
        const char* arguments;
        int whole;
    } routes[] = {{R"({"fullPage":true})", 1}, {R"({"fullPage":"yes"})", 1}, {R"({"fullPage":1})", 1},
                  {R"({"fullPage":"false"})", 0}, {R"({"fullPage":"no"})", 0}, {"{}", 0}};
    for (const auto& route : routes) {
        // The counter runs on through the loop, so each case looks at its own increase.
        const int before = capture->wholeCalls;
        EXPECT_FALSE(f.run("screenshot", route.arguments).isError) << route.arguments;
        EXPECT_EQ(capture->wholeCalls - before, route.whole) << route.arguments;
    }

    // The capture's own reason reaches the caller unchanged after "error: ".
    capture->fails = "Page script error: gone";
    EXPECT_EQ(f.call("screenshot"), "error: Page script error: gone");
    // The failure is cleared first, or it would hide the next one: a picture of zero size, which
    // the encoder refuses. The message then depends on the route taken.
    capture->fails.clear();
    capture->points = {0, 0};
    EXPECT_EQ(f.call("screenshot"), "error: Couldn\u2019t take a screenshot");
    EXPECT_EQ(f.call("screenshot", R"({"fullPage":true})"), "error: Couldn\u2019t render the page");
}
