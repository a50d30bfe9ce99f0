#include "spaces/SpaceIcon.h"

#include <QJsonObject>

namespace kestro {

namespace {
const char* const kCaseNames[] = {"mark", "monogram", "symbol", "emoji"};
const QString kPayload = QStringLiteral("_0");
} // namespace

QJsonValue SpaceIcon::toJson() const {
    QJsonObject inner;
    if (m_kind == Kind::symbol || m_kind == Kind::emoji)
        inner.insert(kPayload, m_text);
    return QJsonObject{{QString::fromLatin1(kCaseNames[int(m_kind)]), inner}};
}

std::optional<SpaceIcon> SpaceIcon::fromJson(const QJsonValue& json) {
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    std::optional<Kind> found;
    for (int i = 0; i < 4; ++i) {
        if (!object.contains(QLatin1String(kCaseNames[i])))
            continue;
        if (found)
            return std::nullopt; // more than one case
        found = Kind(i);
    }
    if (!found)
        return std::nullopt;
    const QJsonValue inner = object.value(QLatin1String(kCaseNames[int(*found)]));
    if (!inner.isObject())
        return std::nullopt;
    if (*found == Kind::mark || *found == Kind::monogram)
        return SpaceIcon(*found, {});
    const QJsonValue text = inner.toObject().value(kPayload);
    if (!text.isString())
        return std::nullopt;
    return SpaceIcon(*found, text.toString());
}

} // namespace kestro
