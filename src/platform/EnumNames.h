#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

namespace kestro {

// The names an enum is stored under (settings, layout files, snapshots): one
// table of value and name, read both ways. A name not in the table gives no
// value; a value not in it gives an empty name.
//
//     constexpr std::pair<PaneKind, const char*> kRows[] = {{PaneKind::shell, "shell"}, ...};
//     constexpr EnumNames kNames(kRows);
//     kNames.name(PaneKind::shell) == "shell";  kNames.value(u"chat") == PaneKind::chat;
//
// A type that keeps more per value in a table of its own reads the two
// columns from there: `EnumNames kNames(kRows, &Row::value, &Row::rawValue)`.
template <typename E, std::size_t N>
class EnumNames {
public:
    constexpr explicit EnumNames(const std::pair<E, const char*> (&rows)[N]) {
        for (std::size_t i = 0; i < N; ++i)
            m_rows[i] = rows[i];
    }

    template <typename Row>
    constexpr EnumNames(const std::array<Row, N>& rows, E Row::*value, const char* Row::*name) {
        for (std::size_t i = 0; i < N; ++i)
            m_rows[i] = {rows[i].*value, rows[i].*name};
    }

    QString name(E value) const {
        for (const auto& [v, n] : m_rows) {
            if (v == value)
                return QString::fromLatin1(n);
        }
        return {};
    }

    std::optional<E> value(QStringView name) const {
        for (const auto& [v, n] : m_rows) {
            if (name == QLatin1String(n))
                return v;
        }
        return std::nullopt;
    }

private:
    std::array<std::pair<E, const char*>, N> m_rows{};
};

} // namespace kestro
