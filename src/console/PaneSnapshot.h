#pragma once

#include "console/PaneKind.h"
#include "console/PaneStyle.h"
#include "platform/ClaudeSessionID.h"
#include "platform/Expected.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace kestro {

// One saved console pane: what it is to become when restored, where it ran,
// and what it showed. Also the state a terminal session is started from when
// a pane is restored or resumed.
struct PaneSnapshot {
    PaneKind kind = PaneKind::shell;
    // The Claude session of a Claude terminal pane or a chat pane.
    std::optional<ClaudeSessionID> claudeSessionID;
    // The working folder (terminal) or folder (chat), an absolute path.
    QString directory;
    // The text a plain shell pane showed, lines joined by line feeds.
    std::optional<QString> scrollback;
    std::optional<QString> name;
    // A pane saved without a style has the plain default style.
    PaneStyle style;

    // The JSON object: absent fields and the plain default style are left
    // out, the session id is written in upper case.
    QJsonObject toJson() const;
    static Expected<PaneSnapshot> fromJson(const QJsonValue& value);

    bool operator==(const PaneSnapshot&) const = default;
};

} // namespace kestro
