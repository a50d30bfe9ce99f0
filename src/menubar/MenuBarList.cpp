#include "menubar/MenuBarList.h"

#include "projects/ProjectSort.h"

#include <QCollator>
#include <QFileInfo>

#include <unicode/ucol.h>
#include <unicode/usearch.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

namespace kestro::MenuBarList {

namespace {

// Finds the first occurrence of one query, case and diacritics ignored (the
// root collation at primary strength), in any number of texts.
class MenuBarQuerySearch {
public:
    explicit MenuBarQuerySearch(const QString& query) : m_query(query) {
        UErrorCode status = U_ZERO_ERROR;
        m_collator.reset(ucol_open("", &status));
        if (U_FAILURE(status))
            return;
        ucol_setStrength(m_collator.get(), UCOL_PRIMARY);
    }

    // The score of the first occurrence in `text`, none without one.
    std::optional<int> scoreIn(const QString& text) {
        if (m_query.isEmpty() || text.isEmpty() || !m_collator)
            return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        const auto* chars = reinterpret_cast<const UChar*>(text.utf16());
        if (!m_search) {
            m_search.reset(usearch_openFromCollator(reinterpret_cast<const UChar*>(m_query.utf16()),
                                                    int32_t(m_query.size()), chars, int32_t(text.size()),
                                                    m_collator.get(), nullptr, &status));
        } else {
            usearch_setText(m_search.get(), chars, int32_t(text.size()), &status);
        }
        if (U_FAILURE(status) || !m_search) {
            m_search.reset();
            return std::nullopt;
        }
        const int32_t at = usearch_first(m_search.get(), &status);
        if (U_FAILURE(status) || at == USEARCH_DONE)
            return std::nullopt;
        if (at == 0)
            return 2;
        // The code point just before the occurrence.
        char32_t before = text.at(at - 1).unicode();
        if (QChar::isLowSurrogate(before) && at >= 2 && text.at(at - 2).isHighSurrogate())
            before = QChar::surrogateToUcs4(text.at(at - 2), text.at(at - 1));
        return QChar::isLetterOrNumber(before) ? 0 : 1;
    }

private:
    struct CloseCollator {
        void operator()(UCollator* c) const { ucol_close(c); }
    };
    struct CloseSearch {
        void operator()(UStringSearch* s) const { usearch_close(s); }
    };
    QString m_query;
    std::unique_ptr<UCollator, CloseCollator> m_collator;
    std::unique_ptr<UStringSearch, CloseSearch> m_search;
};

std::optional<int> scoreWith(MenuBarQuerySearch& search, const MenuBarEntry& entry) {
    const std::optional<int> byName = search.scoreIn(entry.name);
    const std::optional<int> byFolder = search.scoreIn(QFileInfo(entry.folder).fileName());
    if (!byName)
        return byFolder;
    if (!byFolder)
        return byName;
    return std::max(*byName, *byFolder);
}

// Indexes into `entries`, stably sorted by `before`.
template <typename Less>
QList<qsizetype> stablyOrdered(QList<qsizetype> order, Less before) {
    std::stable_sort(order.begin(), order.end(), before);
    return order;
}

} // namespace

std::optional<int> score(const MenuBarEntry& entry, const QString& query) {
    MenuBarQuerySearch search(query);
    return scoreWith(search, entry);
}

QList<MenuBarEntry> rows(const QList<MenuBarEntry>& entries, const QString& query, int limit) {
    const QString trimmed = query.trimmed();
    QCollator collator = ProjectSorting::nameCollator();
    QList<QCollatorSortKey> names;
    names.reserve(entries.size());
    for (const MenuBarEntry& entry : entries)
        names.append(collator.sortKey(entry.name));
    const auto byActivityThenName = [&](qsizetype a, qsizetype b) {
        if (entries[a].lastActivity != entries[b].lastActivity)
            return entries[a].lastActivity > entries[b].lastActivity;
        return names[a].compare(names[b]) < 0;
    };

    QList<MenuBarEntry> out;
    if (!trimmed.isEmpty()) {
        MenuBarQuerySearch search(trimmed);
        QList<qsizetype> kept;
        QList<int> scores(entries.size(), -1);
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (const auto s = scoreWith(search, entries[i])) {
                scores[i] = *s;
                kept.append(i);
            }
        }
        kept = stablyOrdered(kept, [&](qsizetype a, qsizetype b) {
            if (scores[a] != scores[b])
                return scores[a] > scores[b];
            if (entries[a].isRunning != entries[b].isRunning)
                return entries[a].isRunning;
            return byActivityThenName(a, b);
        });
        out.reserve(kept.size());
        for (qsizetype i : kept)
            out.append(entries[i]);
        return out;
    }

    QList<qsizetype> running;
    QList<qsizetype> others;
    for (qsizetype i = 0; i < entries.size(); ++i)
        (entries[i].isRunning ? running : others).append(i);
    running = stablyOrdered(running, byActivityThenName);
    others = stablyOrdered(others, byActivityThenName);
    const qsizetype room = std::max<qsizetype>(0, limit - running.size());
    out.reserve(running.size() + std::min(room, others.size()));
    for (qsizetype i : running)
        out.append(entries[i]);
    for (qsizetype k = 0; k < others.size() && k < room; ++k)
        out.append(entries[others[k]]);
    return out;
}

std::optional<int> moved(std::optional<int> selection, int step, int count) {
    if (count < 1)
        return std::nullopt;
    if (!selection)
        return step > 0 ? 0 : count - 1;
    return std::clamp(*selection + step, 0, count - 1);
}

std::optional<QString> summary(const ProjectPresence& presence) {
    QStringList parts;
    if (presence.claudes >= 1)
        parts << QString::number(presence.claudes) + QStringLiteral(" Claude");
    if (!presence.ports.isEmpty()) {
        QStringList ports;
        for (qsizetype i = 0; i < presence.ports.size() && i < 3; ++i)
            ports << u':' + QString::number(presence.ports[i]);
        QString part = ports.join(u' ');
        if (presence.ports.size() > 3)
            part += QStringLiteral(" +") + QString::number(presence.ports.size() - 3);
        parts << part;
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

std::optional<QString> usageLine(const std::optional<UsageLimit>& session, const std::optional<UsageLimit>& week) {
    QStringList parts;
    for (const auto* limit : {&session, &week}) {
        if (!*limit || !std::isfinite((*limit)->used))
            continue;
        const double used = (*limit)->used;
        const long percent = used <= 0 ? 0 : std::lround(std::min(used, 1.0) * 100);
        parts << (*limit)->label + u' ' + QString::number(percent) + u'%';
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

} // namespace kestro::MenuBarList
