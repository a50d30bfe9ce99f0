/*
 * Tests the chat banner, its pixel mascot and its Remote Control badge on real widgets and an
 * off-screen image, with no chat behind them. A test fills a ChatStatusInfo or ChatRemoteControl,
 * hands it to setStatus or setRemote, and then reads texts, visibility and sizes, mostly without
 * waiting, so the setters have to take effect before they return. The badge is tested alone and
 * again as part of the banner, where it also adds to the height and the accessible name. Links
 * leave through a callback given to the badge or through the system clipboard, and the tests watch
 * both.
 */
#include "chat/views/ChatBanner.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatLinkButton.h"
#include "chat/views/PixelMascot.h"
#include "chat/views/RemoteControlBadge.h"
#include "kit/ClaudeMark.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// The defaults describe an available session without a link, so a case names only what differs
// from that.
ChatRemoteControl remote(ChatRemoteControl::Phase phase, std::optional<QUrl> url = {}, bool available = true) {
    ChatRemoteControl r;
    r.phase = std::move(phase);
    r.sessionURL = std::move(url);
    r.isAvailable = available;
    return r;
}

} // namespace

TEST(ChatBanner, TitleAndModelLines) {
    struct Case {
        std::optional<QString> version, model, plan;
        QString title;
        std::optional<QString> modelLine;
    };
    // One banner goes through all the rows, so a row with fewer values than the one before also
    // shows that nothing old is left behind: the second row has to drop both "v2.0.14" and "Opus
    // 4.1".
    const Case cases[] = {
        {"2.0.14", "Opus 4.1", "Max", "Claude Code v2.0.14", "Opus 4.1 · Max"},
        {std::nullopt, std::nullopt, "Pro", "Claude Code", "Pro"},
        {"1.0", "Sonnet 4.5", std::nullopt, "Claude Code v1.0", "Sonnet 4.5"},
        {std::nullopt, std::nullopt, std::nullopt, "Claude Code", std::nullopt},
    };
    ChatBanner banner({});
    banner.resize(600, 100);
    // isVisible() is true only inside a shown window, so without this the check on the model line
    // would fail for every row that has one.
    banner.show();
    for (const Case& c : cases) {
        ChatStatusInfo status;
        status.version = c.version;
        status.modelName = c.model;
        status.plan = c.plan;
        status.folder = QUrl::fromLocalFile("/srv/work");
        banner.setStatus(status);
        EXPECT_EQ(banner.title()->text(), c.title);
        EXPECT_EQ(banner.modelLine(), c.modelLine);
        // Without a model or plan the folder line follows the title.
        EXPECT_EQ(banner.model()->isVisible(), c.modelLine.has_value());
        EXPECT_TRUE(banner.accessibleName().startsWith(c.title)) << banner.accessibleName().toStdString();
        EXPECT_TRUE(banner.accessibleName().contains("/srv/work"));
    }
}

TEST(ChatBanner, FolderWithTheHomeAsTilde) {
    test::TempHome home;
    const QString h = home.path();
    struct Case {
        QString path, shown;
    };
    // The path h + "2/x" belongs to a sibling folder whose name merely begins like the home's.
    // Comparing bare prefixes would turn it into "~2/x".
    const Case cases[] = {
        {h, "~"},
        {h + "/", "~"},
        {h + "/src/app", "~/src/app"},
        {h + "2/x", h + "2/x"},
        {"/mnt/other/volume", "/mnt/other/volume"},
        {"/", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatBanner::abbreviated(QUrl::fromLocalFile(c.path)), c.shown) << c.path.toStdString();
    // The home folder given with a trailing slash changes nothing.
    qputenv("HOME", QFile::encodeName(h + "/"));
    // Cutting off HOME as it is given here, slash included, would leave "~a"; the separator has to
    // survive.
    EXPECT_EQ(Paths::withTilde(h + "/a"), "~/a");
    EXPECT_EQ(Paths::withTilde(h + "2/a"), h + "2/a");
}

TEST(ChatBanner, LongFolderKeepsItsEndsAndShowsItWhole) {
    const QString path = "/srv/" + QString(40, 'a') + "/middle/" + QString(40, 'b') + "/project-end";
    ChatStatusInfo status;
    status.folder = QUrl::fromLocalFile(path);
    ChatBanner banner({});
    banner.setStatus(status);
    banner.resize(260, 100);
    banner.show();
    // What is shown depends on the width the layout gives the folder line, so the text is read
    // only once that width is known.
    ASSERT_TRUE(test::waitFor([&] { return banner.folder()->width() > 0; }));
    const QString shown = banner.folder()->shownText();
    EXPECT_TRUE(shown.startsWith("/srv/")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("project-end")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    // The tooltip carries the path without the ellipsis, the one place where the middle part can
    // still be read.
    EXPECT_EQ(test::shownToolTip(banner.folder()->toolTip()), path);
}

TEST(PixelMascot, CellsWhereTheTablePutsThem) {
    QImage image(44, 26, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PixelMascot::paint(painter, QRectF(0, 0, 44, 26));
    painter.end();
    // The cell is 44 ÷ 12 wide; 22 high in all, 2 left free above and below.
    const double c = 44.0 / 12;
    const auto at = [&](int row, int column) {
        // Samples the middle of a cell, away from its edges. For row 5, column 3 the cell size of
        // 3.67 gives x = int(12.83) = 12 and y = int(22.17) = 22.
        return image.pixelColor(int((column + 0.5) * c), int(2 + (row + 0.5) * c));
    };
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 12; ++column) {
            const bool filled = PixelMascot::rows[row][column] == '#';
            const QColor pixel = at(row, column);
            EXPECT_EQ(pixel.alpha(), filled ? 255 : 0) << row << "," << column;
            if (filled) {
                EXPECT_EQ(pixel.rgb(), ClaudeMark::clay().rgb());
            }
        }
    // Legs in columns 3, 5, 8 and 10 of the last row, the eyes left open.
    for (int column : {3, 5, 8, 10})
        EXPECT_EQ(at(5, column).alpha(), 255);
    // The loop above compares the picture with the table and would accept any table; these fixed
    // cells pin the table itself.
    EXPECT_EQ(at(1, 3).alpha(), 0);
    EXPECT_EQ(at(1, 8).alpha(), 0);
    // Rows 0 and 25 of the image lie in the two free strips of 2 pixels, so nothing may be painted
    // there.
    EXPECT_EQ(image.pixelColor(22, 0).alpha(), 0);
    EXPECT_EQ(image.pixelColor(22, 25).alpha(), 0);
    // Square frames are limited by the width, wide low ones by the height,
    // and the picture is centred either way.
    EXPECT_EQ(PixelMascot::path(QRectF(0, 0, 120, 120)).boundingRect().top(), (120 - 60) / 2.0);
    // The height decides here: 30 ÷ 6 rows makes a cell of 5 and a picture 60 wide, leaving 120 on
    // each side. In the square above the width decides: 120 ÷ 12 makes a cell of 10 and a height
    // of 60, leaving 30 above.
    const QRectF wide = PixelMascot::path(QRectF(0, 0, 300, 30)).boundingRect();
    EXPECT_DOUBLE_EQ(wide.left(), (300 - 60) / 2.0);
    EXPECT_DOUBLE_EQ(wide.top(), 0);
}

TEST(RemoteControlBadge, ShowsEachPhase) {
    const QUrl url("https://claude.ai/code/session_1");
    struct Case {
        ChatRemoteControl remote;
        QString text;
        bool open, copy;
    };
    const Case cases[] = {
        {remote(ChatRemoteControl::Off{}), "/rc for Remote Control", false, false},
        {remote(ChatRemoteControl::Off{}, std::nullopt, false), "", false, false},
        {remote(ChatRemoteControl::Starting{}), "Remote Control starting…", false, false},
        {remote(ChatRemoteControl::On{false}), "Remote Control", false, false},
        {remote(ChatRemoteControl::On{true}), "Remote Control · connected", false, false},
        {remote(ChatRemoteControl::On{false}, url), "Remote Control", true, true},
        {remote(ChatRemoteControl::On{true}, url), "Remote Control · connected", true, true},
        // Another scheme is copied but never handed to the desktop.
        {remote(ChatRemoteControl::On{true}, QUrl("file:///etc/passwd")), "Remote Control · connected", false, true},
        {remote(ChatRemoteControl::On{true}, QUrl("vscode://run/x")), "Remote Control · connected", false, true},
        {remote(ChatRemoteControl::Failed{"no network"}), "Remote Control: no network", false, false},
    };
    // The badge is a child of a shown window, so isVisible() tells what the badge itself decided:
    // with no text it hides.
    QWidget host;
    host.resize(500, 40);
    auto* badge = new RemoteControlBadge({}, &host);
    host.show();
    for (const Case& c : cases) {
        badge->setRemote(c.remote);
        EXPECT_EQ(badge->text(), c.text);
        EXPECT_EQ(badge->isVisible(), !c.text.isEmpty()) << c.text.toStdString();
        EXPECT_EQ(badge->openButton()->isVisible(), c.open) << c.text.toStdString();
        EXPECT_EQ(badge->copyButton()->isVisible(), c.copy) << c.text.toStdString();
        if (c.open) {
            EXPECT_EQ(test::shownToolTip(badge->openButton()->toolTip()), url.toString());
        }
    }
    // A long failure stays on one line and is whole in the tooltip.
    const QString message = "The server refused the connection " + QString(300, 'x');
    badge->setRemote(remote(ChatRemoteControl::Failed{message}));
    EXPECT_EQ(test::shownToolTip(badge->toolTip()), message);
    // The height does not grow with the text, so the message is not wrapped. A minimum width of 0
    // lets a layout squeeze the badge; otherwise more than 300 characters would force the window
    // wide.
    EXPECT_EQ(badge->minimumSizeHint().height(), badge->sizeHint().height());
    EXPECT_EQ(badge->minimumSizeHint().width(), 0);
}

TEST(ChatBanner, BadgeTakesNoLineWhileOffAndUnavailable) {
    ChatStatusInfo status;
    status.folder = QUrl::fromLocalFile("/srv/w");
    status.remoteControl = remote(ChatRemoteControl::Off{}, std::nullopt, false);
    ChatBanner banner({});
    banner.setStatus(status);
    banner.show();
    // Measured while the badge is hidden; the same banner has to ask for more height as soon as
    // the badge has something to show.
    const int without = banner.sizeHint().height();
    EXPECT_FALSE(banner.badge()->isVisible());
    status.remoteControl.isAvailable = true;
    banner.setStatus(status);
    EXPECT_TRUE(banner.badge()->isVisible());
    EXPECT_GT(banner.sizeHint().height(), without);
    EXPECT_TRUE(banner.accessibleName().endsWith("/rc for Remote Control"));
}

TEST(RemoteControlBadge, OpenAndCopyLink) {
    QStringList opened;
    // The callback stands in for the desktop, so the test records the address and no browser
    // starts.
    RemoteControlBadge badge([&](const QString& target) { opened.append(target); });
    badge.show();
    const QUrl url("https://claude.ai/code/session_01?x=1");
    badge.setRemote(remote(ChatRemoteControl::On{true}, url));
    badge.openButton()->click();
    EXPECT_EQ(opened, QStringList{url.toString()});

    auto* held = new QMimeData;
    held->setHtml("<b>old</b>");
    held->setText("old");
    held->setData("application/x-custom", "bytes");
    // The clipboard takes ownership of held. The three formats are there to show that copying
    // replaces the whole content: a leftover HTML version would be pasted in place of the link by
    // programs that prefer it.
    QGuiApplication::clipboard()->setMimeData(held);
    badge.copyButton()->click();
    const QMimeData* now = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->formats(), QStringList{"text/plain"});
    EXPECT_EQ(now->text(), url.toString());

    // A link of another scheme is copied, never opened.
    badge.setRemote(remote(ChatRemoteControl::On{true}, QUrl("file:///etc/passwd")));
    // click() works on a hidden button too, so hiding it is not enough: the handler has to refuse
    // the scheme itself. The count stays at 1 from the first link.
    badge.openButton()->click();
    EXPECT_EQ(opened.size(), 1);
    badge.copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "file:///etc/passwd");
}
