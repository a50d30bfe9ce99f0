/*
 * Keeps the recent list free of the noted path's older entries and sorts running projects by their
 * place in it.
 */
#include "projects/SwitcherOrder.h"

#include <QHash>

#include <algorithm>

namespace kestro::SwitcherOrder {

QStringList noting(const QString& path, const QStringList& list) {
    QStringList result{path};
    for (const QString& entry : list) {
        if (result.size() >= kMaxRecents)
            break;
        if (entry != path)
            result.append(entry);
    }
    return result;
}

QStringList ordered(const QStringList& running, const QStringList& recents,
                    const std::optional<QString>& frontmost) {
    const QStringList recent = frontmost ? noting(*frontmost, recents) : recents;
    QHash<QString, qsizetype> rank;
    // A repeated path keeps its smallest index, its most recent use.
    for (qsizetype i = 0; i < recent.size(); ++i)
        rank.insert(recent[i], std::min(rank.value(recent[i], i), i));
    QStringList result;
    for (const QString& path : running)
        if (!result.contains(path))
            result.append(path);
    // Unrecorded paths compare as equal, so the stable sort keeps their running order: running C,
    // A, B with recents B, A gives B, A, C.
    std::stable_sort(result.begin(), result.end(), [&rank](const QString& a, const QString& b) {
        const auto ra = rank.constFind(a);
        const auto rb = rank.constFind(b);
        if (ra != rank.cend() && rb != rank.cend())
            return *ra < *rb;
        return ra != rank.cend() && rb == rank.cend();
    });
    return result;
}

} // namespace kestro::SwitcherOrder
