#include "app/shell/AboutBox.h"
#include "support/WindowWaits.h"

#include <QFontMetrics>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestro;

// The box is wide enough for its title (it was cut to "Abou… stro").
TEST(AboutBox, IsWideEnoughForItsTitle) {
    QMessageBox* box = AboutBox::make(nullptr);
    box->show();
    ASSERT_TRUE(test::waitExposed(box));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("About Kestro"));
    EXPECT_TRUE(box->text().startsWith(QStringLiteral("Kestro ")));
    EXPECT_GE(box->width(), AboutBox::kMinimumWidth);
    EXPECT_GT(box->width(), 3 * QFontMetrics(box->font()).horizontalAdvance(box->windowTitle()));
    box->close();
}
