/*
 * Checks the picture loader's decisions without any network: which source a ChatImage is taken
 * from, which URLs may be opened or fetched, what local bytes and files decode to, and how a large
 * picture is cut down for a view. Pictures come from test::pngBytes() at known sizes, so a decode
 * is judged by its size and a refusal by a null image.
 */
#include "chat/ChatImageLoader.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace kestro;

namespace {

ChatImage fileImage(const QString& path) { return ChatImage{std::nullopt, QUrl::fromLocalFile(path), {}}; }

} // namespace

TEST(ChatImageLoader, SourcesAndPages) {
    // Bytes win over a URL when an image carries both.
    EXPECT_EQ(ChatImageLoader::source({QByteArray("x"), QUrl("https://a/b.png"), {}}), ChatImageLoader::Source::data);
    EXPECT_EQ(ChatImageLoader::source(fileImage("/a.png")), ChatImageLoader::Source::file);
    EXPECT_EQ(ChatImageLoader::source({std::nullopt, QUrl("https://a/b.png"), {}}), ChatImageLoader::Source::web);
    EXPECT_EQ(ChatImageLoader::source({}), ChatImageLoader::Source::none);
    for (const char* page : {"http://a/b.png", "HTTPS://a/b.png"})
        EXPECT_TRUE(ChatImageLoader::opensAsPage(QUrl(page))) << page;
    for (const char* other : {"data:image/png;base64,AAAA", "javascript:alert(1)", "file:///a.png", "ftp://a/b.png"})
        EXPECT_FALSE(ChatImageLoader::opensAsPage(QUrl(other))) << other;
    // A data URL can be fetched although it is refused as a page above.
    EXPECT_TRUE(ChatImageLoader::isFetched(QUrl("data:image/png;base64,AAAA")));
    EXPECT_FALSE(ChatImageLoader::isFetched(QUrl("javascript:alert(1)")));
}

// Files are read only when they are regular and not too large: a FIFO is
// refused at once instead of waiting for a writer.
TEST(ChatImageLoader, ReadsOnlyRegularFilesOfSensibleSize) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile picture(dir.filePath("a.png"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write(test::pngBytes(QSize(30, 20)));
    // Closing flushes the buffered bytes, so the decode below reads a whole file.
    picture.close();
    EXPECT_EQ(ChatImageLoader::decodeLocal(fileImage(picture.fileName())).size(), QSize(30, 20));
    EXPECT_EQ(ChatImageLoader::decodeLocal({test::pngBytes(QSize(7, 5)), std::nullopt, {}}).size(), QSize(7, 5));
    EXPECT_TRUE(ChatImageLoader::decodeLocal({QByteArray("not an image"), std::nullopt, {}}).isNull());
    EXPECT_TRUE(ChatImageLoader::decodeLocal(fileImage(dir.filePath("missing.png"))).isNull());
    EXPECT_TRUE(ChatImageLoader::decodeLocal(fileImage(dir.path())).isNull());

    const QString fifo = dir.filePath("pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Nothing opens the other end of the pipe, so a blocking read would hang the test here.
    EXPECT_TRUE(ChatImageLoader::decodeLocal(fileImage(fifo)).isNull());

    // Over the limit (a sparse file: no disk is used).
    QFile big(dir.filePath("big.png"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // The file starts as a valid picture, which leaves its size as the reason for the refusal.
    big.write(test::pngBytes(QSize(4, 4)));
    ASSERT_TRUE(big.resize(ChatImageLoader::kMostBytes + 1));
    big.close();
    EXPECT_TRUE(ChatImageLoader::decodeLocal(fileImage(big.fileName())).isNull());
}

// A view keeps a picture at the pixels it shows: four bytes a pixel, laid
// out at the size of the whole picture. One inside the bounds is kept as
// it is.
TEST(ChatImageLoader, ShrinksToTheBoundsKeepingTheLaidOutSize) {
    QImage deep(2000, 1000, QImage::Format_RGBA64);
    deep.fill(Qt::red);
    // A bound of 0 leaves that side free: 520 / 2000 = 0.26, so the height becomes 1000 * 0.26 =
    // 260.
    const QImage wide = ChatImageLoader::shrunk(deep, QSize(520, 0));
    EXPECT_EQ(wide.size(), QSize(520, 260));
    EXPECT_EQ(wide.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(wide.deviceIndependentSize(), QSizeF(2000, 1000));
    EXPECT_TRUE(ChatImageLoader::isShrunk(wide));
    EXPECT_EQ(wide.pixelColor(260, 130), QColor(Qt::red));

    QImage tall(300, 3000, QImage::Format_RGB32);
    tall.fill(Qt::blue);
    const QImage boxed = ChatImageLoader::shrunk(tall, QSize(400, 200));
    // The height is the tighter bound here: 200 / 3000 is 1/15, and 300 / 15 = 20.
    EXPECT_EQ(boxed.size(), QSize(20, 200));
    EXPECT_EQ(boxed.format(), QImage::Format_RGB32);
    EXPECT_EQ(boxed.deviceIndependentSize(), QSizeF(300, 3000));

    const QImage inside = ChatImageLoader::shrunk(tall, QSize(300, 0));
    // An equal cache key means the same pixel data, neither scaled nor converted. The width of 300
    // equals the bound, so the bound itself counts as inside.
    EXPECT_EQ(inside.cacheKey(), tall.cacheKey());
    EXPECT_FALSE(ChatImageLoader::isShrunk(inside));
    EXPECT_TRUE(ChatImageLoader::shrunk(QImage(), QSize(10, 10)).isNull());
}
