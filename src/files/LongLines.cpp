#include "files/LongLines.h"

#include <algorithm>

namespace kestro::LongLines {

bool any(QStringView text) {
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        if (end - start > limit)
            return true;
        start = end + 1;
    }
    return false;
}

bool holds(QStringView text, qsizetype position) {
    position = std::clamp<qsizetype>(position, 0, text.size());
    const qsizetype back = std::max<qsizetype>(0, position - limit - 1);
    const qsizetype newlineBefore = text.sliced(back, position - back).lastIndexOf(u'\n');
    const qsizetype start = newlineBefore >= 0 ? back + newlineBefore + 1 : back;
    if (newlineBefore < 0 && back > 0)
        return true;
    const qsizetype reach = std::min(text.size(), start + limit + 1);
    return text.sliced(position, reach - position).indexOf(u'\n') < 0 && reach - start > limit;
}

bool coverAll(QStringView text) {
    bool found = false;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        if (end - start > limit)
            found = true;
        else if (!text.sliced(start, end - start).trimmed().isEmpty())
            return false;
        start = end + 1;
    }
    return found;
}

} // namespace kestro::LongLines
