#pragma once

#include "chat/ChatDraft.h"
#include "chat/engine/ChatCommands.h"

#include <QStringList>

namespace kestro {

// A chat that records what the draft asks of it.
class FakeDraftPeer : public ChatDraftPeer {
public:
    std::optional<ChatPermission> pendingPermission() const override { return permission; }
    std::optional<ChatQuestion> pendingQuestion() const override { return question; }
    std::optional<ChatPanel::List> list(const ChatPanel& panel) const override {
        std::optional<ChatPanel::List> list = panel.list(models, ChatSessionInfo{}, std::nullopt);
        if (list)
            for (ChatPanelRow& row : list->rows)
                row.enabled = !disabled.contains(row.value);
        return list;
    }
    const QList<ChatCommand>& commands() const override { return ChatCommands::fallback(); }
    ChatRemoteControl remoteControl() const override { return remote; }

    void send(const QString& text, const QList<ChatAttachment>& attachments) override {
        calls.append(QStringLiteral("send %1 +%2").arg(text).arg(attachments.size()));
    }
    void respond(const ChatPermission& p, bool allow) override {
        calls.append(QStringLiteral("respond %1 %2").arg(p.id, allow ? "allow" : "deny"));
        permission.reset();
    }
    void answer(const ChatQuestion&, const QMap<QString, QString>& answers) override {
        calls.append(QStringLiteral("answer ") + answers.values().join(u'|'));
        question.reset();
    }
    void setModel(const QString& value) override { calls.append("model " + value); }
    void setEffort(const QString& value) override { calls.append("effort " + value); }
    void setPermissionMode(const QString& value) override { calls.append("mode " + value); }
    void setRemoteControl(bool enabled) override { calls.append(enabled ? "rc on" : "rc off"); }
    bool runsNative() const override { return true; }
    void runNative(ChatNativeCommand command, const QString& arguments, ChatDraft& draft) override {
        calls.append(QStringLiteral("native %1 %2 [%3]").arg(int(command)).arg(arguments, draft.text()));
    }
    void resume(const QString& sessionID, ChatDraft& draft) override {
        draft.setPanel(std::nullopt);
        calls.append("resume " + sessionID);
    }
    void runInTerminal(const QString& line) override { calls.append("terminal " + line); }

    // The values of the rows that cannot be picked.
    QStringList disabled;

    QList<ChatModelOption> models = {{"opus", "o", "Opus", std::nullopt, {}},
                                     {"sonnet", "s", "Sonnet", std::nullopt, {}},
                                     {"haiku", "h", "Haiku", std::nullopt, {}}};
    std::optional<ChatPermission> permission;
    std::optional<ChatQuestion> question;
    ChatRemoteControl remote;
    QStringList calls;
};

} // namespace kestro
