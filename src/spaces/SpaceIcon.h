#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace kestro {

// The icon of a space: the application's mark, the monogram of its name, a
// named symbol or one emoji.
//
// JSON form: an object with the case name as its single key: {"mark":{}},
// {"monogram":{}}, {"symbol":{"_0":"star"}}, {"emoji":{"_0":"🚀"}}.
class SpaceIcon {
public:
    enum class Kind { mark, monogram, symbol, emoji };

    static SpaceIcon mark() { return SpaceIcon(Kind::mark, {}); }
    static SpaceIcon monogram() { return SpaceIcon(Kind::monogram, {}); }
    static SpaceIcon symbol(const QString& name) { return SpaceIcon(Kind::symbol, name); }
    static SpaceIcon emoji(const QString& emoji) { return SpaceIcon(Kind::emoji, emoji); }

    SpaceIcon() = default;

    Kind kind() const { return m_kind; }
    // The symbol's name or the emoji; empty for the mark and the monogram.
    const QString& text() const { return m_text; }

    QJsonValue toJson() const;
    // Nothing when the object names no case, more than one, or a symbol or
    // emoji without its text.
    static std::optional<SpaceIcon> fromJson(const QJsonValue& json);

    bool operator==(const SpaceIcon&) const = default;

private:
    SpaceIcon(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)) {}
    Kind m_kind = Kind::mark;
    QString m_text;
};

} // namespace kestro
