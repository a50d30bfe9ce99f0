#include "console/PaneFonts.h"

#include <QFontDatabase>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace kestro::PaneFonts {

namespace {

// Ascending as a file manager lists names: runs of digits compared by their
// value, the rest compared without regard to case.
bool naturalLess(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            const QString na = a.mid(i, ei - i).remove(QRegularExpression(QStringLiteral("^0+(?=\\d)")));
            const QString nb = b.mid(j, ej - j).remove(QRegularExpression(QStringLiteral("^0+(?=\\d)")));
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (const int c = na.compare(nb); c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        qsizetype ei = i, ej = j;
        while (ei < a.size() && !a[ei].isDigit())
            ++ei;
        while (ej < b.size() && !b[ej].isDigit())
            ++ej;
        const int c = QString::localeAwareCompare(a.mid(i, ei - i).toCaseFolded(), b.mid(j, ej - j).toCaseFolded());
        if (c != 0)
            return c < 0;
        i = ei;
        j = ej;
    }
    return a.size() - i < b.size() - j;
}

} // namespace

const QStringList& curated() {
    static const QStringList list = {QStringLiteral("SF Mono"), QStringLiteral("Menlo"), QStringLiteral("Monaco")};
    return list;
}

QStringList filterAndSort(const QStringList& families) {
    QStringList out;
    QSet<QString> seen;
    for (const auto& family : families) {
        if (family.isEmpty() || family.startsWith(QLatin1Char('.')) || curated().contains(family) || seen.contains(family))
            continue;
        seen.insert(family);
        out << family;
    }
    std::stable_sort(out.begin(), out.end(), naturalLess);
    return out;
}

const QStringList& installed() {
    static const QStringList list = [] {
        QStringList fixed;
        for (const auto& family : QFontDatabase::families()) {
            if (QFontDatabase::isFixedPitch(family) && !QFontDatabase::isPrivateFamily(family))
                fixed << family;
        }
        return filterAndSort(fixed);
    }();
    return list;
}

} // namespace kestro::PaneFonts
