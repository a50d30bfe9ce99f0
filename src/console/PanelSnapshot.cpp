#include "console/PanelSnapshot.h"

#include "console/SnapshotFields.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace kestro {

namespace F = SnapshotFields;

QJsonObject PanelSnapshot::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("isVisible"), isVisible);
    o.insert(QStringLiteral("editorFraction"), editorFraction);
    o.insert(QStringLiteral("activeGroupIndex"), activeGroupIndex);
    o.insert(QStringLiteral("groups"), F::listJson(groups));
    return o;
}

QByteArray PanelSnapshot::toJsonBytes() const {
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

Expected<PanelSnapshot> PanelSnapshot::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return Expected<PanelSnapshot>::failure(QStringLiteral("the layout is not an object"));
    const QJsonObject o = value.toObject();
    PanelSnapshot panel;
    QString error;
    if (!F::take(F::boolean(o, QStringLiteral("isVisible")), panel.isVisible, error) ||
        !F::take(F::number(o, QStringLiteral("editorFraction")), panel.editorFraction, error) ||
        !F::take(F::integer(o, QStringLiteral("activeGroupIndex")), panel.activeGroupIndex, error) ||
        !F::takeList(o, QStringLiteral("groups"), panel.groups, error))
        return Expected<PanelSnapshot>::failure(error);
    return panel;
}

Expected<PanelSnapshot> PanelSnapshot::fromJsonBytes(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return Expected<PanelSnapshot>::failure(error.errorString());
    if (!document.isObject())
        return Expected<PanelSnapshot>::failure(QStringLiteral("the layout is not an object"));
    return fromJson(document.object());
}

} // namespace kestro
