// Files and images made into attachments: what becomes an image, what
// stays a file, what a clipboard holds, and loading off the main thread.
#include "chat/ChatAttachments.h"

#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kestro {
namespace {

QByteArray encoded(const char* format) {
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

bool isPngImage(const ChatAttachment& attachment) {
    const auto* image = std::get_if<ChatAttachment::Image>(&attachment.kind);
    return image && image->mediaType == "image/png" && image->data.startsWith("\x89PNG") &&
           QImage::fromData(image->data).size() == QSize(6, 4);
}

std::optional<QUrl> fileURL(const ChatAttachment& attachment) {
    if (const auto* file = std::get_if<ChatAttachment::File>(&attachment.kind))
        return file->url;
    return std::nullopt;
}

TEST(ChatAttachments, ImagesThatDecodeBecomePngAndEverythingElseAFile) {
    QTemporaryDir dir;
    for (const auto& [name, format] : {std::pair{"photo.jpg", "JPEG"}, {"shot.png", "PNG"}, {"scan.tiff", "TIFF"}}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(isPngImage(ChatAttachments::attachment(write(dir, name, encoded(format)))));
    }
    QDir(dir.path()).mkdir("folder");
    ::mkfifo(QFile::encodeName(dir.filePath("pipe.png")).constData(), 0600);
    const QList<QString> files = {
        write(dir, "garbage.png", "not an image at all"),
        write(dir, "main.cpp", "int main() {}\n"),
        write(dir, "README", encoded("PNG")), // the name, not the content, decides
        dir.filePath("folder"),
        dir.filePath("vanished.png"),
        dir.filePath("pipe.png"), // never waited on
    };
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(fileURL(ChatAttachments::attachment(path)), QUrl::fromLocalFile(path));
    }
    EXPECT_NE(ChatAttachments::attachment(files[1]).id, ChatAttachments::attachment(files[1]).id);
}

TEST(ChatAttachments, TheClipboardsFilesComeFirstThenItsImageAndNeverText) {
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a.txt"), QUrl("https://example.com/x.png"),
                   QUrl::fromLocalFile("/tmp/b.png")});
    files.setData("image/png", encoded("PNG"));
    const auto items = ChatAttachments::items(files);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(std::get<ChatAttachments::Item::Path>(items[0].value).path, "/tmp/a.txt");
    EXPECT_EQ(std::get<ChatAttachments::Item::Path>(items[1].value).path, "/tmp/b.png");

    QMimeData image;
    image.setData("image/tiff", encoded("TIFF"));
    image.setText("alt text");
    ASSERT_EQ(ChatAttachments::items(image).size(), 1);
    EXPECT_TRUE(ChatAttachments::canRead(image));

    QMimeData text;
    text.setText("https://example.com");
    text.setUrls({QUrl("https://example.com")});
    text.setHtml("<b>styled</b>");
    EXPECT_TRUE(ChatAttachments::items(text).isEmpty());
    EXPECT_FALSE(ChatAttachments::canRead(text));
}

// A PNG whose pixels take more memory than the reader allows is attached
// as it came, from the clipboard and from a file: it is PNG already. Data
// that does not decode and is not such a PNG still gives no image.
TEST(ChatAttachments, APngTooLargeToDecodeIsKeptAsItCame) {
    QImage image(700, 700, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray large;
    QBuffer buffer(&large);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    QTemporaryDir dir;
    const QString path = write(dir, "large.png", large);
    const int limit = QImageReader::allocationLimit();
    // 700 × 700 pixels of four bytes are more than one megabyte.
    QImageReader::setAllocationLimit(1);
    const auto restore = qScopeGuard([limit] { QImageReader::setAllocationLimit(limit); });

    QObject receiver;
    QList<ChatAttachment> got;
    QStringList refused;
    ChatAttachments::load({ChatAttachments::Item::image(large), ChatAttachments::Item::path(path),
                           ChatAttachments::Item::image(large.left(large.size() / 2) + QByteArray(64, 'x'))},
                          &receiver, [&](QList<ChatAttachment> made) { got += made; },
                          [&](const QString& why) { refused.append(why); });
    ASSERT_TRUE(test::waitFor([&] { return got.size() + refused.size() == 3; }, 30000));
    ASSERT_EQ(got.size(), 2);
    for (const ChatAttachment& attachment : std::as_const(got)) {
        const auto* kept = std::get_if<ChatAttachment::Image>(&attachment.kind);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->mediaType, "image/png");
        EXPECT_TRUE(kept->data == large);
    }
    EXPECT_EQ(refused, QStringList{"The image could not be read, so it was not attached."});
}

TEST(ChatAttachments, LoadingHandsEachUsableItemOnInOrder) {
    QTemporaryDir dir;
    QObject receiver;
    QList<ChatAttachment> got;
    const QList<ChatAttachments::Item> items = {
        ChatAttachments::Item::path(write(dir, "one.png", encoded("PNG"))),
        ChatAttachments::Item::image("not decodable"),
        ChatAttachments::Item::path(dir.filePath("two.txt")),
        ChatAttachments::Item::image(encoded("TIFF")),
    };
    int calls = 0;
    ChatAttachments::load(items, &receiver, [&](QList<ChatAttachment> made) {
        ++calls;
        got += made;
    });
    EXPECT_TRUE(got.isEmpty()) << "nothing is read on the caller's thread";
    ASSERT_TRUE(test::waitFor([&] { return got.size() == 3; }, 20000));
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(isPngImage(got[0]));
    EXPECT_EQ(fileURL(got[1]), QUrl::fromLocalFile(dir.filePath("two.txt")));
    EXPECT_TRUE(isPngImage(got[2]));
}

TEST(ChatAttachments, NothingIsHandedToAReceiverThatWentAway) {
    QTemporaryDir dir;
    bool called = false;
    {
        QObject receiver;
        ChatAttachments::load({ChatAttachments::Item::path(dir.filePath("a.txt"))}, &receiver,
                              [&](QList<ChatAttachment>) { called = true; });
    }
    QObject later;
    bool laterDone = false;
    ChatAttachments::load({ChatAttachments::Item::path(dir.filePath("b.txt"))}, &later,
                          [&](QList<ChatAttachment>) { laterDone = true; });
    ASSERT_TRUE(test::waitFor([&] { return laterDone; }, 20000));
    EXPECT_FALSE(called);
}

} // namespace
} // namespace kestro
