#include "console/PaneStyle.h"

#include "spaces/Shared.h"
#include "platform/Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace kestro {

namespace {

// One JSON value in compact form.
QByteArray encodeValue(const QJsonValue& value) {
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

QByteArray PaneStyle::toJson() const {
    QByteArray out = "{\"theme\":" + encodeValue(theme);
    if (fontFamily)
        out += ",\"fontFamily\":" + encodeValue(*fontFamily);
    if (fontSize)
        out += ",\"fontSize\":" + encodeValue(*fontSize);
    out += '}';
    return out;
}

std::optional<PaneStyle> PaneStyle::fromJson(const QJsonObject& object) {
    const QJsonValue theme = object.value(QStringLiteral("theme"));
    if (!theme.isString())
        return std::nullopt;
    PaneStyle style;
    style.theme = theme.toString();
    const QJsonValue family = object.value(QStringLiteral("fontFamily"));
    if (family.isString())
        style.fontFamily = family.toString();
    else if (!family.isUndefined() && !family.isNull())
        return std::nullopt;
    const QJsonValue size = object.value(QStringLiteral("fontSize"));
    if (size.isDouble())
        style.fontSize = size.toDouble();
    else if (!size.isUndefined() && !size.isNull())
        return std::nullopt;
    return style;
}

std::optional<PaneStyle> PaneStyle::fromJson(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return fromJson(doc.object());
}

PaneStyle PaneStyle::newPaneDefault() {
    const QVariant stored = Shared::defaults().value(kDefaultKey);
    if (!Defaults::isData(stored))
        return plainDefault();
    return fromJson(stored.toByteArray()).value_or(plainDefault());
}

void PaneStyle::setNewPaneDefault(const PaneStyle& style) {
    if (style.isPlainDefault())
        warnIfFailed(lcConsole, Shared::defaults().remove(kDefaultKey), "store the default pane style");
    else
        warnIfFailed(lcConsole, Shared::defaults().setValue(kDefaultKey, style.toJson()),
                     "store the default pane style");
}

} // namespace kestro
