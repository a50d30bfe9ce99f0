#include "platform/Icns.h"

#include <gtest/gtest.h>

using namespace kestro;

TEST(Icns, PacksAndReadsBackEveryImage) {
    const QList<Icns::Image> images{{"icp4", "png-16"}, {"ic10", QByteArray(70000, 'x')}, {"ic07", ""}};
    const QByteArray file = Icns::pack(images);
    ASSERT_TRUE(file.startsWith("icns"));
    EXPECT_EQ(quint32(file.size()), (quint8(file[4]) << 24 | quint8(file[5]) << 16 | quint8(file[6]) << 8 | quint8(file[7])));
    EXPECT_EQ(file.mid(8, 4), "TOC ");
    const auto back = Icns::unpack(file);
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    EXPECT_EQ(back.value(), images);
}

TEST(Icns, DamagedFilesAreErrors) {
    const QByteArray good = Icns::pack({{"ic07", "abc"}});
    EXPECT_FALSE(Icns::unpack("").ok());
    EXPECT_FALSE(Icns::unpack("icnz" + good.mid(4)).ok());
    EXPECT_FALSE(Icns::unpack(good.left(good.size() - 1)).ok());
    QByteArray overrun = good;
    overrun[overrun.size() - 3 - 4] = char(0x7f); // the entry's length now runs past the end
    EXPECT_FALSE(Icns::unpack(overrun).ok());
}

TEST(Icns, TypeCodesOfTheTenSizes) {
    EXPECT_EQ(Icns::typeFor(16, 1), "icp4");
    EXPECT_EQ(Icns::typeFor(32, 2), "ic11");
    EXPECT_EQ(Icns::typeFor(32, 1), "icp5");
    EXPECT_EQ(Icns::typeFor(1024, 2), "ic10");
    EXPECT_EQ(Icns::typeFor(48, 1), "");
}
