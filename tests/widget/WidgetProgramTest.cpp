/*
 * Runs the widget binary as a child process, once per family, and judges it by exit code, error
 * output and the PNG it writes. The child's environment points into a temporary home, and a last
 * step reads the binary's linked libraries through ldd.
 */
#include "support/TestSupport.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using namespace kestro;

namespace {
QProcessEnvironment environmentFor(const test::TempHome& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Insert replaces inherited values, so the user's own directories don't reach the child.
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.file(".local/share"));
    env.insert("XDG_CONFIG_HOME", home.file(".config"));
    // Qt then needs no display server.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}
} // namespace

TEST(WidgetProgram, RendersEachFamilyAndLoadsNoWebEngine) {
    test::TempHome home;
    const QProcessEnvironment env = environmentFor(home);
    for (const char* family : {"small", "medium", "large"}) {
        const QString png = home.file(QStringLiteral("%1.png").arg(family));
        const auto r = test::run(KESTRO_WIDGET_BINARY, {"--family", family, "--preview", "--render", png}, env);
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        const QImage image(png);
        ASSERT_FALSE(image.isNull()) << family;
        EXPECT_GT(image.width(), 0);
    }
    EXPECT_EQ(QImage(home.file("small.png")).size(), QSize(340, 340));
    EXPECT_EQ(QImage(home.file("large.png")).size(), QSize(728, 764));
    const auto bad = test::run(KESTRO_WIDGET_BINARY, {"--family", "huge", "--render", home.file("x.png")}, env);
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains("unknown family"));

    // ldd also lists indirect dependencies, but not libraries opened at run time.
    const auto ldd = test::run("ldd", {KESTRO_WIDGET_BINARY});
    ASSERT_EQ(ldd.exitCode, 0);
    EXPECT_FALSE(ldd.out.contains("WebEngine")) << ldd.out.constData();
    // Proves the listing names Qt libraries, so the absence checked above means something.
    EXPECT_TRUE(ldd.out.contains("Qt6Widgets"));
}
