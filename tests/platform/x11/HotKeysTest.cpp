#include "platform/HotKeys.h"

#include "support/ForeignGrab.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace kestro {
namespace {

class HotKeysX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HotKeys::isAvailable())
            GTEST_SKIP() << "needs the application on an X server";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "needs xdotool";
        setNumLock(false);
    }

    void TearDown() override {
        for (const HotKeys::Registration& r : made)
            HotKeys::unregister(r);
        setNumLock(false);
    }

    static void xdotool(const QStringList& arguments) {
        const auto result = test::run(QStringLiteral("xdotool"), arguments);
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    }

    // The server's modifier state, read on a connection of its own.
    static quint16 modifierState() {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
        const quint16 mask = reply ? reply->mask : 0;
        std::free(reply);
        xcb_disconnect(c);
        return mask;
    }

    static void setNumLock(bool on) {
        if (bool(modifierState() & XCB_MOD_MASK_2) != on)
            xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
        ASSERT_TRUE(test::waitFor([on] { return bool(modifierState() & XCB_MOD_MASK_2) == on; }, 10000));
    }

    HotKeys::Attempt take(quint32 keysym, quint32 modifiers, std::function<void()> action) {
        HotKeys::Attempt attempt = HotKeys::registerKey(keysym, modifiers, std::move(action));
        if (attempt.registration)
            made.append(*attempt.registration);
        return attempt;
    }

    QList<HotKeys::Registration> made;
};

TEST_F(HotKeysX11, FiresOnItsKeyWithNumLockOnAndOff) {
    int forwards = 0;
    int backwards = 0;
    ASSERT_TRUE(take(HotKeys::Key::Tab, HotKeys::Super, [&] { ++forwards; }).registration);
    ASSERT_TRUE(take(HotKeys::Key::Tab, HotKeys::Super | HotKeys::Shift, [&] { ++backwards; }).registration);

    xdotool({QStringLiteral("key"), QStringLiteral("super+Tab")});
    ASSERT_TRUE(test::waitFor([&] { return forwards == 1; }, 10000));

    setNumLock(true);
    xdotool({QStringLiteral("key"), QStringLiteral("super+Tab")});
    ASSERT_TRUE(test::waitFor([&] { return forwards == 2; }, 10000));
    xdotool({QStringLiteral("key"), QStringLiteral("super+shift+Tab")});
    ASSERT_TRUE(test::waitFor([&] { return backwards == 1; }, 10000));
    EXPECT_EQ(forwards, 2);

    // Tab alone, and with another modifier, stays with the focused window.
    xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("ctrl+Tab"), QStringLiteral("super+Tab")});
    ASSERT_TRUE(test::waitFor([&] { return forwards == 3; }, 10000));
    EXPECT_EQ(backwards, 1);
}

TEST_F(HotKeysX11, IdsAreNeverReusedAndAnUnregisteredKeyDoesNothing) {
    int tabs = 0;
    int returns = 0;
    const HotKeys::Attempt first = take(HotKeys::Key::Tab, HotKeys::Super, [&] { ++tabs; });
    ASSERT_TRUE(first.registration);
    const HotKeys::Attempt refused = HotKeys::registerKey(0x0fffffff, HotKeys::Super, [] {});
    EXPECT_FALSE(refused.registration);
    EXPECT_EQ(refused.status, HotKeys::kNoKeycode);
    HotKeys::unregister(*first.registration);
    made.clear();
    const HotKeys::Attempt again = take(HotKeys::Key::Return, HotKeys::Super, [&] { ++returns; });
    ASSERT_TRUE(again.registration);
    EXPECT_EQ(refused.id, first.registration->id + 1);
    EXPECT_EQ(again.registration->id, first.registration->id + 2);

    // The server keeps events in order: once the later key has fired, the
    // earlier one has been handled too.
    xdotool({QStringLiteral("key"), QStringLiteral("super+Tab"), QStringLiteral("super+Return")});
    ASSERT_TRUE(test::waitFor([&] { return returns == 1; }, 10000));
    EXPECT_EQ(tabs, 0);
    HotKeys::fire(first.registration->id); // a late event of the old key
    EXPECT_EQ(tabs, 0);
}

TEST_F(HotKeysX11, AKeyAnotherClientHoldsIsRefusedUntilItLetsGo) {
    // Another client grabs Super+Tab first, with NumLock off only.
    test::ForeignGrab other(HotKeys::Key::Tab, XCB_MOD_MASK_4);
    ASSERT_TRUE(other.holds());

    int fired = 0;
    const HotKeys::Attempt refused = take(HotKeys::Key::Tab, HotKeys::Super, [&] { ++fired; });
    EXPECT_FALSE(refused.registration);
    EXPECT_EQ(refused.status, HotKeys::kBadAccess);
    const HotKeys::Attempt shifted = take(HotKeys::Key::Tab, HotKeys::Super | HotKeys::Shift, [] {});
    EXPECT_TRUE(shifted.registration) << "a refusal of one key leaves the others free";

    // The client goes, and its grab with it, once the server has seen it go.
    other.release();
    ASSERT_TRUE(test::waitFor(
        [&] { return take(HotKeys::Key::Tab, HotKeys::Super, [&] { ++fired; }).registration.has_value(); }, 10000));
    xdotool({QStringLiteral("key"), QStringLiteral("super+Tab")});
    ASSERT_TRUE(test::waitFor([&] { return fired == 1; }, 10000));
}

} // namespace
} // namespace kestro
