#include "AppHarness.h"

#include "chat/ChatIllustrations.h"
#include "chat/ChatMediaExtractor.h"

#include <QImage>
#include <QTest>

using namespace kestro;

namespace {

class MediaApp : public AppHarness {
protected:
    static QJsonObject toolUse(const QString& id, const QString& name, const QJsonObject& input) {
        return {{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", input}};
    }
    // Where the first control of `role` named `name` that has a size lies,
    // from the tree's "role [name] WxH+X+Y" (a folded part of a row that is
    // built has none).
    std::optional<QRect> geometry(const QString& role, const QString& name) {
        const QRegularExpression shape(QRegularExpression::escape(role + " [" + name + "] ") +
                                       QStringLiteral("(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)"));
        for (auto matches = shape.globalMatch(tree()); matches.hasNext();) {
            const QRegularExpressionMatch m = matches.next();
            const QRect found(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
            if (!found.isEmpty())
                return found;
        }
        return std::nullopt;
    }
};

const char* const kChart = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"240\" height=\"120\">"
                           "<rect x=\"10\" y=\"40\" width=\"60\" height=\"70\" fill=\"#4a90d9\"/>"
                           "<rect x=\"90\" y=\"10\" width=\"60\" height=\"100\" fill=\"#f2b705\"/></svg>";

} // namespace

// A reply naming a picture, an inline SVG, a local page, a webm clip and a
// YouTube video, after a Write of an SVG allowed through the permission
// card: the cards stand in the messages' order, the page's card sized to
// the page; a click on the video's poster makes its player, and "Open in
// Tab" on the SVG opens a browser tab.
TEST_F(MediaApp, TheCardsOfARealConversation) {
    const QString project = makeProject();
    QImage shot(QSize(320, 200), QImage::Format_RGB32);
    shot.fill(QColor(0x2a, 0x6f, 0xb0));
    ASSERT_TRUE(shot.save(project + QStringLiteral("/shot.png")));
    home.write(QStringLiteral("project/page.html"),
               "<!doctype html><meta charset=utf-8><body style='margin:0;padding:12px;font:14px sans-serif'>"
               "<h2 style='margin:0'>Report</h2><p style='margin:8px 0 0'>All builds green.</p>");
    const test::ProcessResult clip = run(
        "ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:duration=2", "-c:v",
                   "libvpx", "-b:v", "200k", project + QStringLiteral("/clip.webm")},
        120000);
    ASSERT_EQ(clip.exitCode, 0) << clip.err.toStdString();
    const QString p = project + QLatin1Char('/');
    const QString inlineSvg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"60\">"
                                             "<circle cx=\"30\" cy=\"30\" r=\"25\" fill=\"#3a7\"/></svg>");
    serve({
        reply({toolUse("toolu_media_write", "Write",
                       {{"file_path", p + "out/chart.svg"}, {"content", QString::fromLatin1(kChart)}})}),
        reply({text("The chart is in out/chart.svg. Here is the shot:\n\n![Shot](shot.png)\n\n```svg\n" + inlineSvg +
                    "\n```\n\nThe [report](page.html), the clip `clip.webm` and "
                    "https://www.youtube.com/watch?v=dQw4w9WgXcQ")}),
    });
    startApp(project);
    ASSERT_TRUE(waitForControl("text", "Message Claude", 120000)) << tree().toStdString();
    clickOn("text", "Message Claude");
    type(QStringLiteral("Draw the chart."));
    key("Return");
    ASSERT_TRUE(waitForControl("push button", "Allow", 120000)) << tree().toStdString();
    clickOn("push button", "Allow");
    ASSERT_TRUE(test::waitFor([&] { return QFile::exists(p + "out/chart.svg"); }, 120000));
    ASSERT_TRUE(waitForControl("push button", "Play", 120000)) << tree().toStdString();

    // In order: the written SVG, the picture, the inline SVG, the page, the
    // clip's player and the video's poster.
    QString all;
    QList<qsizetype> places;
    ASSERT_TRUE(test::waitFor(
        [&] {
            all = tree();
            places.clear();
            for (const char* name : {"filler [chart.svg]", "push button [Shot]", "filler [SVG]", "filler [page.html]",
                                     "filler [clip.webm]", "filler [YouTube]"})
                places << all.indexOf(QString::fromLatin1(name));
            return !places.contains(-1);
        },
        60000))
        << all.toStdString();
    for (int i = 1; i < places.size(); ++i)
        EXPECT_LT(places[i - 1], places[i]) << i;
    screenshot(QStringLiteral("media-app.png"));

    // The page's card is sized to the page.
    std::optional<QRect> page;
    ASSERT_TRUE(test::waitFor(
        [&] {
            page = geometry("filler", "page.html");
            return page && page->height() < 160;
        },
        60000))
        << tree().toStdString();
    // A click on the video's poster makes its player.
    clickOn("push button", "Play");
    EXPECT_TRUE(test::waitFor([&] { return !find("push button", "Play"); }, 60000)) << tree().toStdString();

    // The wheel beside the cards brings the page's card wholly into view;
    // over the page it scrolls the transcript on, never the page.
    const auto wheelUntil = [&](QPoint at, const QString& name, int top) {
        run("xdotool", {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
        std::optional<QRect> card;
        for (int i = 0; i < 40 && !((card = geometry("filler", name)) && card->top() > top); ++i)
            run("xdotool", {"click", "4"});
        return card && card->top() > top ? card : std::nullopt;
    };
    const QPoint beside(page->right() + 150, 500);
    page = wheelUntil(beside, QStringLiteral("page.html"), 250);
    ASSERT_TRUE(page) << tree().toStdString();
    // Below the card's title, on the page itself.
    const QPoint onPage(page->center().x(), page->bottom() - 20);
    ASSERT_TRUE(wheelUntil(onPage, QStringLiteral("page.html"), page->top() + 40)) << tree().toStdString();

    // Further up, the written SVG's card.
    std::optional<QRect> chart = wheelUntil(beside, QStringLiteral("chart.svg"), 200);
    ASSERT_TRUE(chart) << tree().toStdString();

    // "Open in Tab" of the written SVG opens its page in a browser tab.
    const QString cached =
        ChatMediaExtractor::stableHash(ChatIllustrations::document(QString::fromLatin1(kChart), ChatMedia::Kind::svg));
    chart = geometry("filler", "chart.svg");
    ASSERT_TRUE(chart);
    const std::optional<QPoint> open = find("push button", "Open in Tab");
    ASSERT_TRUE(open);
    ASSERT_TRUE(chart->contains(*open)) << tree().toStdString();
    click(*open);
    EXPECT_TRUE(test::waitFor([&] { return tree().contains(cached); }, 60000)) << tree().toStdString();
    screenshot(QStringLiteral("media-app-tab.png"));
}
