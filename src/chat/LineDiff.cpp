#include "chat/LineDiff.h"

#include <QHash>

#include <cstdint>
#include <vector>

namespace kestro::LineDiff {

namespace {

// Each line as a numberLines, equal numbers for canonically equivalent texts,
// so that the table compares integers.
void numberLines(const QStringList& a, const QStringList& b, std::vector<int>& na, std::vector<int>& nb) {
    QHash<QString, int> ids;
    ids.reserve(a.size() + b.size());
    const auto id = [&ids](const QString& line) {
        const QString key = line.normalized(QString::NormalizationForm_C);
        const auto known = ids.constFind(key);
        return known != ids.cend() ? *known : *ids.insert(key, int(ids.size()));
    };
    na.reserve(a.size());
    nb.reserve(b.size());
    for (const QString& line : a)
        na.push_back(id(line));
    for (const QString& line : b)
        nb.push_back(id(line));
}

} // namespace

QStringList split(const QString& text) { return text.split(QLatin1Char('\n'), Qt::KeepEmptyParts); }

QList<Line> lines(const QString& old, const QString& new_) {
    const QStringList a = split(old);
    const QStringList b = split(new_);
    const qint64 n = a.size();
    const qint64 m = b.size();
    QList<Line> rows;
    rows.reserve(n + m);
    if (n * m > kMostCells) {
        for (const QString& line : a)
            rows.append({Kind::removed, line});
        for (const QString& line : b)
            rows.append({Kind::added, line});
        return rows;
    }
    std::vector<int> na, nb;
    numberLines(a, b, na, nb);
    // L[i][j]: the length of the longest common subsequence of a[i…] and
    // b[j…], row by row in one block.
    const qint64 width = m + 1;
    std::vector<std::int32_t> table(std::size_t((n + 1) * width), 0);
    const auto at = [&table, width](qint64 i, qint64 j) -> std::int32_t& { return table[std::size_t(i * width + j)]; };
    for (qint64 i = n - 1; i >= 0; --i)
        for (qint64 j = m - 1; j >= 0; --j)
            at(i, j) = na[i] == nb[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    qint64 i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && na[i] == nb[j]) {
            rows.append({Kind::same, a[i]});
            ++i;
            ++j;
        } else if (i == n) {
            rows.append({Kind::added, b[j++]});
        } else if (j == m) {
            rows.append({Kind::removed, a[i++]});
        } else if (at(i, j + 1) >= at(i + 1, j)) {
            rows.append({Kind::added, b[j++]});
        } else {
            rows.append({Kind::removed, a[i++]});
        }
    }
    return rows;
}

Stats stats(const QList<ChatEdit>& edits) {
    Stats total;
    for (const ChatEdit& edit : edits)
        for (const Line& line : lines(edit.old, edit.new_)) {
            if (line.kind == Kind::added)
                ++total.added;
            else if (line.kind == Kind::removed)
                ++total.removed;
        }
    return total;
}

} // namespace kestro::LineDiff
