#include "console/PaneSnapshot.h"

#include "console/SnapshotFields.h"

#include <QJsonDocument>

namespace kestro {

namespace F = SnapshotFields;

QJsonObject PaneSnapshot::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("kind"), rawValue(kind));
    if (claudeSessionID)
        o.insert(QStringLiteral("claudeSessionID"), claudeSessionID->storedForm());
    o.insert(QStringLiteral("directory"), directory);
    if (scrollback)
        o.insert(QStringLiteral("scrollback"), *scrollback);
    if (name)
        o.insert(QStringLiteral("name"), *name);
    if (!style.isPlainDefault())
        o.insert(QStringLiteral("style"), QJsonDocument::fromJson(style.toJson()).object());
    return o;
}

Expected<PaneSnapshot> PaneSnapshot::fromJson(const QJsonValue& value) {
    using Result = Expected<PaneSnapshot>;
    if (!value.isObject())
        return Result::failure(QStringLiteral("a pane is not an object"));
    const QJsonObject o = value.toObject();
    PaneSnapshot pane;
    QString error;
    QString kind;
    std::optional<QString> session;
    if (!F::take(F::string(o, QStringLiteral("kind")), kind, error) ||
        !F::take(F::optionalString(o, QStringLiteral("claudeSessionID")), session, error) ||
        !F::take(F::string(o, QStringLiteral("directory")), pane.directory, error) ||
        !F::take(F::optionalString(o, QStringLiteral("scrollback")), pane.scrollback, error) ||
        !F::take(F::optionalString(o, QStringLiteral("name")), pane.name, error))
        return Result::failure(error);

    const std::optional<PaneKind> parsedKind = paneKind(kind);
    if (!parsedKind)
        return Result::failure(QStringLiteral("unknown pane kind \"%1\"").arg(kind));
    pane.kind = *parsedKind;
    if (o.contains(QStringLiteral("style"))) {
        const QJsonValue saved = o.value(QStringLiteral("style"));
        const std::optional<PaneStyle> parsed = saved.isObject() ? PaneStyle::fromJson(saved.toObject()) : std::nullopt;
        if (!parsed)
            return Result::failure(QStringLiteral("\"style\" is not a pane style"));
        pane.style = *parsed;
    }
    if (session) {
        pane.claudeSessionID = ClaudeSessionID::parse(*session);
        if (!pane.claudeSessionID)
            return Result::failure(QStringLiteral("\"claudeSessionID\" is not a UUID"));
    }
    return pane;
}

} // namespace kestro
