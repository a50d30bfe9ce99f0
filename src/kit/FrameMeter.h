#pragma once

#include <QString>

#include <memory>

namespace kestro {

// The diagnostic meter of window animations. For now it keeps only the
// process-wide count of terminal grid reflows; begin() measures nothing and
// answers no meter.
class FrameMeter {
public:
    // How many times a terminal's grid (its column or row count) changed
    // size in this process. Terminal views raise it; main thread only.
    static inline int gridResizes = 0;

    // Starts a meter for a labelled motion; none while metering is off.
    static std::unique_ptr<FrameMeter> begin(const QString& action, double limitSeconds);
    // Stops the meter; a second call does nothing.
    void finish();

private:
    FrameMeter() = default;
};

} // namespace kestro
