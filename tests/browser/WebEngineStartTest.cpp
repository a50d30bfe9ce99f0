#include "browser/WebEngineStart.h"

#include <gtest/gtest.h>

using namespace kestro;

TEST(WebEngineStart, TheProcessModelJoinsTheSwitchesGiven) {
    const struct {
        QByteArray given, expected;
    } cases[] = {
        {"", "--process-per-site"},
        {"  ", "--process-per-site"},
        {"--disable-gpu", "--disable-gpu --process-per-site"},
        {" --disable-gpu ", "--disable-gpu --process-per-site"},
        // Given already, by the user or an earlier call: left as it is.
        {"--process-per-site --disable-gpu", "--process-per-site --disable-gpu"},
        {"--disable-gpu  --process-per-site", "--disable-gpu  --process-per-site"},
        // Another switch that only starts alike is not it.
        {"--process-per-site-x", "--process-per-site-x --process-per-site"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebEngineStart::withProcessFlags(c.given), c.expected) << c.given.toStdString();
}
