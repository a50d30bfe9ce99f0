#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace kestro {

// One usage window of the plan ("Session", "Week" or a model's week), known
// to the rest of the code as ClaudeUsage::Limit.
struct UsageLimit {
    QString label;
    // The used share as the source gives it: 0 nothing, 1 all. Never clamped
    // here; a view clamps what it draws.
    double used = 0;
    std::optional<QDateTime> resetsAt;
    // When the source observed the figure.
    std::optional<QDateTime> asOf;

    bool operator==(const UsageLimit&) const = default;
};

} // namespace kestro
