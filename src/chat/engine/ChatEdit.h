#pragma once

#include <QString>

namespace kestro {

// One text replacement of an edit tool call; `old` is empty when a call
// writes a whole file.
struct ChatEdit {
    QString old;
    QString new_;

    bool operator==(const ChatEdit&) const = default;
};

} // namespace kestro
