#pragma once

#include "vt/TerminalScreen.h"

#include <QStringList>

namespace kestro {

// The text of each row of the screen on show, trailing blanks removed.
inline QStringList screenText(const TerminalScreen& s) {
    QStringList out;
    for (int r = 0; r < s.rows(); ++r)
        out << s.lineText(s.row(r));
    return out;
}

} // namespace kestro
