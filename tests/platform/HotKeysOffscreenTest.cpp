#include "platform/HotKeys.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

// Without an X server (offscreen here, Wayland on a desktop) nothing can be
// grabbed: every key is refused, and nothing crashes.
TEST(HotKeysWithoutX11, RefusesEveryKey) {
    EXPECT_FALSE(HotKeys::isAvailable());
    bool fired = false;
    const HotKeys::Attempt attempt = HotKeys::registerKey(HotKeys::Key::Tab, HotKeys::Super, [&] { fired = true; });
    EXPECT_FALSE(attempt.registration);
    EXPECT_EQ(attempt.status, HotKeys::kUnavailable);
    HotKeys::fire(attempt.id);
    HotKeys::unregister({attempt.id, HotKeys::Key::Tab, HotKeys::Super});
    EXPECT_FALSE(fired);
}

} // namespace
} // namespace kestro
