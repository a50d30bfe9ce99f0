#include "projects/ProjectSort.h"

#include "platform/Defaults.h"
#include "platform/Log.h"

#include <QCollator>
#include <QLocale>
#include <QFileInfo>

#include <algorithm>
#include <numeric>

namespace kestro::ProjectSorting {

namespace {
const QString kSortKey = QStringLiteral("homeSort.v2");
const QString kAscendingKey = QStringLiteral("homeSortAscending.v2");
} // namespace

QString rawValue(ProjectSort sort) {
    switch (sort) {
    case ProjectSort::Recent: return QStringLiteral("recent");
    case ProjectSort::Name: return QStringLiteral("name");
    case ProjectSort::Created: return QStringLiteral("created");
    }
    return {};
}

std::optional<ProjectSort> fromRaw(const QString& raw) {
    for (ProjectSort sort : kAll)
        if (rawValue(sort) == raw)
            return sort;
    return std::nullopt;
}

QString title(ProjectSort sort) {
    switch (sort) {
    case ProjectSort::Recent: return QStringLiteral("Recent");
    case ProjectSort::Name: return QStringLiteral("Name");
    case ProjectSort::Created: return QStringLiteral("Date Created");
    }
    return {};
}

QString directionLabel(ProjectSort sort, bool ascending) {
    if (sort == ProjectSort::Name)
        return ascending ? QStringLiteral("A to Z") : QStringLiteral("Z to A");
    return ascending ? QStringLiteral("Oldest First") : QStringLiteral("Newest First");
}

QString State::accessibleName() const {
    return QStringLiteral("Sort by ") + title(sort) + QStringLiteral(", ") + directionLabel(sort, ascending);
}

State State::selecting(ProjectSort picked) const {
    if (picked == sort)
        return {sort, !ascending};
    return {picked, picked == ProjectSort::Name};
}

State State::load(const Defaults& domain) {
    State state;
    state.sort = fromRaw(domain.string(kSortKey)).value_or(ProjectSort::Recent);
    state.ascending = domain.boolValue(kAscendingKey, false);
    return state;
}

void State::store(Defaults& domain) const {
    warnIfFailed(lcProjects, domain.setValue(kSortKey, rawValue(sort)), "store the home's sort order");
    warnIfFailed(lcProjects, domain.setValue(kAscendingKey, ascending), "store the home's sort direction");
}

QCollator nameCollator() {
    // The user's locale; the C locale has no collation rules of its own, so
    // English ones stand in for it.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

QDateTime distantPast() { return QDateTime::fromMSecsSinceEpoch(-62135596800000LL, Qt::UTC); }

QDateTime creationDate(const QString& folder) {
    const QDateTime born = QFileInfo(folder).birthTime();
    return born.isValid() ? born : distantPast();
}

QStringList sorted(const QStringList& folders, const State& state,
                   const std::function<QDateTime(const QString&)>& lastActivity,
                   const std::function<QDateTime(const QString&)>& created) {
    QList<qsizetype> order(folders.size());
    std::iota(order.begin(), order.end(), 0);
    if (state.sort == ProjectSort::Name) {
        QCollator collator = nameCollator();
        QList<QCollatorSortKey> keys;
        keys.reserve(folders.size());
        for (const QString& folder : folders)
            keys.append(collator.sortKey(QFileInfo(folder).fileName()));
        std::stable_sort(order.begin(), order.end(),
                         [&](qsizetype a, qsizetype b) { return keys[a].compare(keys[b]) < 0; });
    } else {
        const auto& dateOf = state.sort == ProjectSort::Recent ? lastActivity : created;
        QList<QDateTime> dates;
        dates.reserve(folders.size());
        for (const QString& folder : folders)
            dates.append(dateOf(folder));
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return dates[a] < dates[b]; });
    }
    QStringList result;
    result.reserve(folders.size());
    for (qsizetype index : order)
        result.append(folders[index]);
    if (!state.ascending)
        std::reverse(result.begin(), result.end());
    return result;
}

} // namespace kestro::ProjectSorting
