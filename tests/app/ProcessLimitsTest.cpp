#include "app/ProcessLimits.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestro::ProcessLimits {

namespace {

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

class FakeLimits final : public LimitSource {
public:
    std::optional<Limits> limits;
    std::optional<std::uint64_t> maximum;
    std::optional<std::uint64_t> setTo;

    std::optional<Limits> get() override { return limits; }
    bool setSoft(std::uint64_t soft, std::uint64_t hard) override {
        EXPECT_EQ(hard, limits->hard);
        setTo = soft;
        return true;
    }
    std::optional<std::uint64_t> systemMaximum() override { return maximum; }
};

} // namespace

TEST(ProcessLimits, RaisesSoftLimitTowardsTheCappedTarget) {
    struct Case {
        const char* name;
        std::optional<LimitSource::Limits> limits;
        std::optional<std::uint64_t> maximum;
        std::optional<std::uint64_t> expected;
    };
    const Case cases[] = {
        {"unlimited hard, large system maximum: the ceiling", LimitSource::Limits{256, kUnlimited}, 1048576, 10240},
        {"system maximum below the ceiling", LimitSource::Limits{256, kUnlimited}, 2048, 2048},
        {"hard limit below the ceiling", LimitSource::Limits{256, 4096}, 24576, 4096},
        {"unreadable system maximum: the ceiling", LimitSource::Limits{1024, kUnlimited}, std::nullopt, 10240},
        {"already above the target", LimitSource::Limits{30000, kUnlimited}, 24576, std::nullopt},
        {"exactly at the target", LimitSource::Limits{4096, 4096}, 24576, std::nullopt},
        {"limits unreadable", std::nullopt, 24576, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLimits fake;
        fake.limits = c.limits;
        fake.maximum = c.maximum;
        raiseOpenFileLimit(fake);
        EXPECT_EQ(fake.setTo, c.expected);
    }
}

} // namespace kestro::ProcessLimits
