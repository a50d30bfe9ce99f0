/*
 * Follows the chat's image thumbnail from its source to its sheet: how a picture is fitted, what
 * shows while it loads or when it fails, and which buttons the sheet has. Tests that load use
 * ThumbnailHost, a shown window whose link handler records the URLs it is given, and OneFileServer
 * plays the web. Loading finishes in the event loop, so a loaded picture is checked only after
 * loads or waitFor has let that loop run. The thumbnails belong to the host's window and go with
 * it.
 */
#include "chat/views/ChatContext.h"
#include "chat/views/ChatImageThumbnail.h"
#include "chat/views/ImageSheet.h"
#include "support/TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtMath>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kestro;

namespace {

// Answers every request on a free local port with one HTTP response.
class OneFileServer {
public:
    OneFileServer(QByteArray status, QByteArray body) {
        // Status and body are captured by value, because the requests come after the constructor
        // has returned and its parameters are gone.
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this, status, body] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, status, body] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                socket->write("HTTP/1.1 " + status + "\r\nContent-Type: image/png\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                // Closes only after the bytes written above have been sent.
                socket->disconnectFromHost();
            });
        });
        // The port is known only once this has succeeded, so url() depends on it. EXPECT is used
        // because ASSERT returns from its function, which a constructor does not allow.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/shot.png").arg(m_server.serverPort())); }

private:
    QTcpServer m_server;
};

struct ThumbnailHost {
    ThumbnailHost() {
        ChatContext* context = ChatContext::install(&window);
        context->setLinkHandler([this](const QUrl& url) { opened.append(url); });
        window.resize(600, 400);
        window.show();
    }
    ChatImageThumbnail* make(const ChatImage& image, double maxHeight = 240) {
        auto* thumbnail = new ChatImageThumbnail(image, maxHeight, &window);
        // A child added to a window that is already visible stays hidden until it is shown itself.
        thumbnail->show();
        return thumbnail;
    }
    // True means that loading has ended, not that it worked: a source that failed ends it too, so
    // callers check shows() next. False means the wait ran out.
    static bool loads(ChatImageThumbnail* thumbnail) {
        return test::waitFor([thumbnail] { return !thumbnail->isLoading(); }, 60000);
    }

    QWidget window;
    QList<QUrl> opened;
};

ChatImage fileImage(const QString& path) { return ChatImage{std::nullopt, QUrl::fromLocalFile(path), {}}; }

} // namespace

TEST(ChatImageThumbnail, FitsTheImage) {
    // A small picture is not enlarged. 500 by 1000 is scaled by 240 / 1000 to 120 by 240. 4000 by
    // 100 is low enough already, but its width is held to 480, a scale of 0.12 that leaves 12 for
    // the height.
    EXPECT_EQ(ChatImageThumbnail::fitted(QSizeF(80, 50), 240), QSizeF(80, 50));
    EXPECT_EQ(ChatImageThumbnail::fitted(QSizeF(500, 1000), 240), QSizeF(120, 240));
    EXPECT_EQ(ChatImageThumbnail::fitted(QSizeF(4000, 100), 240), QSizeF(480, 12));
    EXPECT_EQ(ChatImageThumbnail::fitted(QSizeF(), 240), QSizeF());
}

TEST(ChatImageThumbnail, LoadsEachKindOfSource) {
    ThumbnailHost host;
    using Shows = ChatImageThumbnail::Shows;
    // Inline bytes: the placeholder until decoded off the main thread.
    auto* inline_ = host.make({test::pngBytes(QSize(80, 50)), std::nullopt, {}});
    // No event has been processed since the thumbnail was made, so the decoded picture cannot have
    // arrived yet.
    EXPECT_EQ(inline_->shows(), Shows::placeholder);
    EXPECT_EQ(inline_->sizeHint(), QSize(60, 44));
    ASSERT_TRUE(ThumbnailHost::loads(inline_));
    EXPECT_EQ(inline_->shows(), Shows::image);
    EXPECT_EQ(inline_->sizeHint(), QSize(80, 50));
    // The same image again does not load again.
    inline_->setImage(inline_->image());
    EXPECT_FALSE(inline_->isLoading());

    // Bytes that are no image, with a file: the placeholder, file unread.
    QTemporaryDir dir;
    QFile file(dir.filePath("a.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test::pngBytes(QSize(30, 20)));
    file.close();
    // The file is a good PNG, as `fromFile` shows below, so the placeholder can only mean that the
    // bad bytes were not replaced by it.
    auto* broken = host.make({QByteArray("no image"), QUrl::fromLocalFile(file.fileName()), {}});
    ASSERT_TRUE(ThumbnailHost::loads(broken));
    EXPECT_EQ(broken->shows(), Shows::placeholder);

    auto* fromFile = host.make(fileImage(file.fileName()));
    ASSERT_TRUE(ThumbnailHost::loads(fromFile));
    EXPECT_EQ(fromFile->loaded().size(), QSize(30, 20));

    // A FIFO named as the file: the placeholder, and the window keeps going.
    const QString fifo = dir.filePath("pipe.png");
    // Opening a FIFO to read blocks until someone writes to it, and here nobody does. A loader
    // that simply opened the path would never finish.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto* pipe = host.make(fileImage(fifo));
    ASSERT_TRUE(ThumbnailHost::loads(pipe));
    EXPECT_EQ(pipe->shows(), Shows::placeholder);

    // A web image from a local server; one that fails keeps its box.
    OneFileServer server("200 OK", test::pngBytes(QSize(160, 100)));
    auto* web = host.make({std::nullopt, server.url(), {}}, 120);
    // A web source starts with a box of its own instead of the placeholder. The loaded picture is
    // 100 high, under the limit of 120, so it keeps its own size.
    EXPECT_EQ(web->shows(), Shows::webBox);
    EXPECT_EQ(web->sizeHint(), QSize(168, 96));
    ASSERT_TRUE(ThumbnailHost::loads(web));
    EXPECT_EQ(web->shows(), Shows::image);
    EXPECT_EQ(web->sizeHint(), QSize(160, 100));
    OneFileServer missing("404 Not Found", "gone");
    // The same bad bytes as in `broken`, but with a web address beside them: this one ends in the
    // web box, not in the placeholder.
    auto* failed = host.make({QByteArray("no image"), missing.url(), {}}, 120);
    ASSERT_TRUE(ThumbnailHost::loads(failed));
    EXPECT_EQ(failed->shows(), Shows::webBox);
}

// A thumbnail keeps the picture at the pixels it shows, reads it again
// when a larger box needs more, and its sheet shows it whole.
TEST(ChatImageThumbnail, KeepsALargePictureAtTheSizeShown) {
    ThumbnailHost host;
    auto* thumbnail = host.make({test::pngBytes(QSize(1600, 1200)), std::nullopt, {}}, 100);
    ASSERT_TRUE(ThumbnailHost::loads(thumbnail));
    const double ratio = thumbnail->devicePixelRatioF();
    // Only the pixels needed are kept: at a ratio of 2 that is 200 rows of the 1200. The width
    // follows the picture's shape, 1600 * 100 / 1200 = 133.3, given as 133.
    EXPECT_EQ(thumbnail->loaded().height(), qCeil(100 * ratio));
    EXPECT_EQ(thumbnail->sizeHint(), QSize(133, 100));

    thumbnail->setMaxHeight(300);
    // The picture for the smaller box was loaded before this, so the wait is for the new height
    // itself, not for the end of a load.
    EXPECT_TRUE(test::waitFor([&] { return thumbnail->loaded().height() == qCeil(300 * ratio); }));
    EXPECT_EQ(thumbnail->sizeHint(), QSize(400, 300));

    thumbnail->openSheet();
    auto* sheet = qobject_cast<ImageSheet*>(thumbnail->sheet());
    ASSERT_TRUE(sheet);
    // Emptied first, so that only a copy made from this sheet can satisfy the wait.
    QGuiApplication::clipboard()->clear();
    EXPECT_TRUE(test::waitFor([&] {
        // Clicked again on every try, since the sheet may not have the whole picture at the first
        // one.
        sheet->copyButton()->click();
        return QGuiApplication::clipboard()->image().size() == QSize(1600, 1200);
    }));
    sheet->close();
}

TEST(ChatImageThumbnail, SheetOffersWhatTheImageAllows) {
    ThumbnailHost host;
    QTemporaryDir dir;
    const QString path = dir.filePath("shot.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test::pngBytes(QSize(64, 48)));
    file.close();

    auto* thumbnail = host.make(fileImage(path));
    ASSERT_TRUE(ThumbnailHost::loads(thumbnail));
    QTest::mouseClick(thumbnail, Qt::LeftButton);
    auto* sheet = qobject_cast<ImageSheet*>(thumbnail->sheet());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(sheet->openButton());
    EXPECT_EQ(sheet->openButton()->text(), "Open in Tab");
    EXPECT_FALSE(sheet->copyButton()->isHidden());
    EXPECT_TRUE(sheet->doneButton()->isDefault());
    // Copy leaves the sheet open.
    sheet->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(64, 48));
    EXPECT_TRUE(sheet->isVisible());
    // Open in Tab closes the sheet, then opens the file.
    sheet->openButton()->click();
    // The handler is called some time after the click, so its record is waited for before first()
    // reads it.
    EXPECT_TRUE(test::waitFor([&] { return host.opened.size() == 1; }));
    EXPECT_EQ(host.opened.first(), QUrl::fromLocalFile(path));
    EXPECT_TRUE(test::waitFor([&] { return !thumbnail->sheet(); }));

    struct Case {
        QUrl url;
        QString open;
    };
    // The kind of address decides the button: a web page, a file even if it is missing, and none
    // at all for data and script URLs.
    const Case cases[] = {
        {QUrl("https://example.org/a.png"), "Open Page"},
        {QUrl("data:image/png;base64,AAAA"), ""},
        {QUrl("javascript:alert(1)"), ""},
        {QUrl::fromLocalFile(dir.filePath("missing.png")), "Open in Tab"},
    };
    for (const Case& c : cases) {
        auto* other = host.make({std::nullopt, c.url, {}});
        other->openSheet();
        auto* shown = qobject_cast<ImageSheet*>(other->sheet());
        ASSERT_TRUE(shown);
        // A sheet without the button gives a null string, which compares equal to the empty one in
        // the table.
        EXPECT_EQ(shown->openButton() ? shown->openButton()->text() : QString(), c.open) << c.url.toString().toStdString();
        // The sheet was opened at once, before any picture was loaded, so there is nothing to
        // copy.
        EXPECT_TRUE(shown->copyButton()->isHidden());
        // Return closes it.
        QTest::keyClick(shown, Qt::Key_Return);
        EXPECT_TRUE(test::waitFor([&] { return !other->sheet(); }));
    }
}
