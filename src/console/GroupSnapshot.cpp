#include "console/GroupSnapshot.h"

#include "console/SnapshotFields.h"

namespace kestro {

namespace F = SnapshotFields;

QJsonObject GroupSnapshot::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("panes"), F::listJson(panes));
    o.insert(QStringLiteral("focusedIndex"), focusedIndex);
    if (name)
        o.insert(QStringLiteral("name"), *name);
    return o;
}

Expected<GroupSnapshot> GroupSnapshot::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return Expected<GroupSnapshot>::failure(QStringLiteral("a group is not an object"));
    const QJsonObject o = value.toObject();
    GroupSnapshot group;
    QString error;
    if (!F::takeList(o, QStringLiteral("panes"), group.panes, error) ||
        !F::take(F::integer(o, QStringLiteral("focusedIndex")), group.focusedIndex, error) ||
        !F::take(F::optionalString(o, QStringLiteral("name")), group.name, error))
        return Expected<GroupSnapshot>::failure(error);
    return group;
}

} // namespace kestro
