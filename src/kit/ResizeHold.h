#pragma once

#include <QString>

#include <optional>

namespace kestro {

// One motion kept open for the length of a drag. Its owner calls end() on
// every path on which the drag stops; releasing the hold does not end it.
class ResizeHold {
public:
    ResizeHold() = default;
    ResizeHold(const ResizeHold&) = delete;
    ResizeHold& operator=(const ResizeHold&) = delete;

    // Opens the drag's motion; nothing when one is already open.
    void begin(const QString& label);
    // Closes it; nothing when none is open.
    void end();
    std::optional<int> token() const { return m_token; }

private:
    std::optional<int> m_token;
};

} // namespace kestro
