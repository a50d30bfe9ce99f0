#pragma once

#include <cstdint>
#include <optional>

namespace kestro::ProcessLimits {

// The soft and hard limits of open files, and the system's per-process
// maximum. Stands between the rule and the system so tests can simulate it.
class LimitSource {
public:
    virtual ~LimitSource() = default;
    struct Limits {
        std::uint64_t soft;
        std::uint64_t hard;
    };
    virtual std::optional<Limits> get() = 0;
    virtual bool setSoft(std::uint64_t soft, std::uint64_t hard) = 0;
    virtual std::optional<std::uint64_t> systemMaximum() = 0;
};

// The soft limit is never raised past this, whatever the system allows:
// every child process inherits it, and some programs walk every descriptor
// up to their limit.
inline constexpr std::uint64_t kCeiling = 10240;

// Raises the process's open-file soft limit towards the smaller of the hard
// limit, the system's per-process maximum (/proc/sys/fs/nr_open) and the
// ceiling. Never lowers it; failures are ignored.
void raiseOpenFileLimit();
void raiseOpenFileLimit(LimitSource& source);

} // namespace kestro::ProcessLimits
