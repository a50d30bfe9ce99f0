/*
 * Turns one recorded agent session into a list of slash commands and puts a chat peer on top that
 * serves them without an agent behind it. The recording is scanned line by line until one yields a
 * command array, which the catalog's own parser turns into rows. The chat takes that list once, at
 * construction, and hands out the same one afterwards. Sends, model changes, native commands and
 * terminal lines become short text lines for the log callback; permissions, questions and panels
 * are reported as absent.
 */
#pragma once

#include "chat/ChatDraft.h"
#include "chat/engine/ChatCommandCatalog.h"
#include "chat/engine/ChatCommands.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <optional>

namespace kestro::test {

// The slash commands the pinned agent reported in a recorded session
// (tests/fixtures/chat/bash.stream.jsonl under `fixtures`), and one command
// a plugin brought; the built-in fallback when the recording is missing.
inline QList<ChatCommand> recordedCatalog(const QString& fixtures) {
    // These rows also stay when the file opens but no line yields a command array.
    QList<ChatCommand> rows = ChatCommands::fallback();
    QFile file(fixtures + QStringLiteral("/chat/bash.stream.jsonl"));
    if (file.open(QIODevice::ReadOnly)) {
        // The object that holds the "commands" member, wherever it sits.
        std::function<std::optional<QJsonObject>(const QJsonObject&)> holder =
            [&holder](const QJsonObject& object) -> std::optional<QJsonObject> {
            // The object itself is tested before its children, depth first. For
            // {"response":{"commands":[]}} the outer object fails, and the inner one is returned.
            // Arrays are not searched for nested objects.
            if (object.value(QLatin1String("commands")).isArray())
                return object;
            for (const QJsonValue& value : object)
                if (value.isObject())
                    if (auto inner = holder(value.toObject()))
                        return inner;
            return std::nullopt;
        };
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            // A plain text test spares parsing the other lines. It matches compact JSON only, with
            // no space around the colon.
            if (!line.contains("\"commands\":["))
                continue;
            // A line that doesn't parse gives an empty object, so the search finds nothing and the
            // next line is tried.
            if (const auto object = holder(QJsonDocument::fromJson(line).object())) {
                rows = ChatCommandCatalog::reported(QJsonDocument(*object).toJson(QJsonDocument::Compact)).rows();
                break;
            }
        }
    }
    // Added after the scan, so it is the last row whether the others were recorded or are the
    // fallback.
    ChatCommand plugin;
    plugin.name = QStringLiteral("deploy-preview");
    plugin.description = QStringLiteral("Deploy the branch to a preview environment");
    plugin.argumentHint = QStringLiteral("<environment>");
    plugin.plugin = QStringLiteral("acme-tools");
    rows.append(plugin);
    return rows;
}

// A chat over the recorded catalog that tells `log` (when given) what is
// asked of it and does nothing else: for the gallery and the benchmarks.
class CatalogChat : public ChatDraftPeer {
public:
    CatalogChat(const QString& fixtures, std::function<void(const QString&)> log = {})
        : m_commands(recordedCatalog(fixtures)), m_log(std::move(log)) {}

    std::optional<ChatPermission> pendingPermission() const override { return std::nullopt; }
    std::optional<ChatQuestion> pendingQuestion() const override { return std::nullopt; }
    std::optional<ChatPanel::List> list(const ChatPanel&) const override { return std::nullopt; }
    const QList<ChatCommand>& commands() const override { return m_commands; }
    ChatRemoteControl remoteControl() const override { return {}; }
    void send(const QString& text, const QList<ChatAttachment>& attachments) override {
        tell(QStringLiteral("send %1 +%2").arg(text).arg(attachments.size()));
    }
    void respond(const ChatPermission&, bool) override {}
    void answer(const ChatQuestion&, const QMap<QString, QString>&) override {}
    void setModel(const QString& value) override { tell(QStringLiteral("model ") + value); }
    void setEffort(const QString&) override {}
    void setPermissionMode(const QString&) override {}
    void setRemoteControl(bool) override {}
    bool runsNative() const override { return true; }
    void runNative(ChatNativeCommand, const QString& arguments, ChatDraft& draft) override {
        // Both values go into one arg() call, so a "%2" typed in the draft is not taken for a
        // placeholder.
        tell(QStringLiteral("native %1 %2").arg(draft.text(), arguments));
    }
    void resume(const QString&, ChatDraft&) override {}
    void runInTerminal(const QString& line) override { tell(QStringLiteral("terminal ") + line); }

private:
    void tell(const QString& what) {
        // Calling an empty std::function throws, and the default log is empty.
        if (m_log)
            m_log(what);
    }
    QList<ChatCommand> m_commands;
    std::function<void(const QString&)> m_log;
};

} // namespace kestro::test
