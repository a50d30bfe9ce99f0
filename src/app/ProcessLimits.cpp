#include "app/ProcessLimits.h"

#include <QFile>

#include <algorithm>
#include <sys/resource.h>

namespace kestro::ProcessLimits {

namespace {

class SystemLimits final : public LimitSource {
public:
    std::optional<Limits> get() override {
        rlimit rl{};
        if (::getrlimit(RLIMIT_NOFILE, &rl) != 0)
            return std::nullopt;
        return Limits{rl.rlim_cur, rl.rlim_max};
    }
    bool setSoft(std::uint64_t soft, std::uint64_t hard) override {
        rlimit rl{static_cast<rlim_t>(soft), static_cast<rlim_t>(hard)};
        return ::setrlimit(RLIMIT_NOFILE, &rl) == 0;
    }
    std::optional<std::uint64_t> systemMaximum() override {
        QFile file(QStringLiteral("/proc/sys/fs/nr_open"));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        bool ok = false;
        const std::uint64_t value = file.readAll().trimmed().toULongLong(&ok);
        return ok ? std::optional(value) : std::nullopt;
    }
};

} // namespace

void raiseOpenFileLimit(LimitSource& source) {
    const auto limits = source.get();
    if (!limits)
        return;
    const std::uint64_t maximum = std::min(source.systemMaximum().value_or(kCeiling), kCeiling);
    const std::uint64_t target = std::min(limits->hard, maximum);
    if (limits->soft >= target)
        return;
    source.setSoft(target, limits->hard);
}

void raiseOpenFileLimit() {
    SystemLimits system;
    raiseOpenFileLimit(system);
}

} // namespace kestro::ProcessLimits
