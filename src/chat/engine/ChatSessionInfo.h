#pragma once

#include <QString>

#include <optional>

namespace kestro {

// The figures of a session that the status strip shows.
struct ChatSessionInfo {
    std::optional<QString> cliVersion;
    std::optional<QString> model;
    std::optional<QString> modelName;
    std::optional<QString> permissionMode;
    std::optional<QString> effort;
    std::optional<QString> cwd;
    std::optional<qint64> contextTokens;
    std::optional<qint64> contextWindow;
    // Whether contextWindow is the agent's own context report's (what its
    // context command shows), which a turn's result no longer changes.
    bool contextWindowReported = false;
    std::optional<double> costUSD;
    qint64 totalTokens = 0;

    // The share of the context window in use, at most 1.
    std::optional<double> contextFraction() const;

    bool operator==(const ChatSessionInfo&) const = default;
};

} // namespace kestro
