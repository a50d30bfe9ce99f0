#include "platform/PinnedFile.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kestro;

// A file checked as regular and held open: its address keeps opening that
// file after a FIFO takes its name, and a FIFO, a device or a folder is
// never pinned (nor waited on).
TEST(PinnedFile, ItsAddressOpensTheFileThatWasChecked) {
    test::TempHome home;
    const QString path = home.write("media/clip.wav", "RIFF sound");
    const std::unique_ptr<PinnedFile> pinned = PinnedFile::open(path);
    ASSERT_TRUE(pinned);
    ASSERT_TRUE(pinned->url().isLocalFile());
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_EQ(test::readAll(pinned->url().toLocalFile()), "RIFF sound");

    EXPECT_TRUE(test::returnsWithAFifoAt(home.file("media/pipe.wav"), [&] {
        EXPECT_FALSE(PinnedFile::open(home.file("media/pipe.wav")));
    }));
    EXPECT_FALSE(PinnedFile::open(QStringLiteral("/dev/zero")));
    EXPECT_FALSE(PinnedFile::open(home.file("media")));
    EXPECT_FALSE(PinnedFile::open(home.file("media/missing.wav")));
}
