#pragma once

#include "console/PaneKind.h"
#include "console/PaneStyle.h"
#include "platform/ClaudeSessionID.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace kestro {

class PaneChat;
class PaneTerminal;

// One pane of the console: a terminal (a login shell, possibly running the
// agent) or a chat with the agent. Main thread only.
class ConsolePane : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ nameText NOTIFY nameChanged)
    Q_PROPERTY(bool isSwapping READ isSwapping WRITE setSwapping NOTIFY isSwappingChanged)
    Q_PROPERTY(bool isEditingStyle READ isEditingStyle WRITE setEditingStyle NOTIFY isEditingStyleChanged)
    Q_PROPERTY(QString label READ label NOTIFY labelChanged)

public:
    // What a pane shows: exactly one of the two is set.
    struct Content {
        std::shared_ptr<PaneTerminal> terminal;
        std::shared_ptr<PaneChat> chat;

        static Content ofTerminal(std::shared_ptr<PaneTerminal> t) { return {std::move(t), nullptr}; }
        static Content ofChat(std::shared_ptr<PaneChat> c) { return {nullptr, std::move(c)}; }
        bool isChat() const { return chat != nullptr; }
        bool operator==(const Content&) const = default;
    };

    // A pane with a fresh id; its style is pushed to its terminal view.
    ConsolePane(Content content, PaneStyle style, std::optional<QString> name = std::nullopt);
    ~ConsolePane() override;

    const QUuid& id() const { return m_id; }

    const Content& content() const { return m_content; }
    void setContent(Content content);
    // The terminal session of a terminal pane, else null.
    PaneTerminal* terminal() const { return m_content.terminal.get(); }
    // The chat of a chat pane, else null.
    PaneChat* chat() const { return m_content.chat.get(); }
    // A terminal pane's session kind; chat for a chat pane.
    PaneKind kind() const;

    const PaneStyle& style() const { return m_style; }
    // A different style is pushed to the terminal view at once.
    void setStyle(const PaneStyle& style);
    // Pushes the style to a terminal pane's view; a chat draws its own.
    void applyStyle();
    // The plain default style, then no name.
    void resetStyle();

    const std::optional<QString>& name() const { return m_name; }
    QString nameText() const { return m_name.value_or(QString()); }
    void setName(std::optional<QString> name);

    bool isSwapping() const { return m_isSwapping; }
    void setSwapping(bool swapping);
    bool isEditingStyle() const { return m_isEditingStyle; }
    void setEditingStyle(bool editing);

    // The trimmed name when it has text; else the default label.
    QString label() const;
    // What the pane is called while it has no name: the chat's title,
    // "Claude" for a Claude terminal, or the shell's title.
    QString defaultLabel() const;
    // The agent session of a chat or Claude terminal pane; none for a plain
    // shell.
    std::optional<ClaudeSessionID> claudeSessionID() const;
    // The key attention knows the pane by: the agent session's key, else the
    // terminal session's (see PaneTerminal::paneKey); empty for no content.
    QString paneKey() const;

Q_SIGNALS:
    void contentChanged();
    void styleChanged();
    void nameChanged();
    void isSwappingChanged();
    void isEditingStyleChanged();
    void labelChanged();

private:
    void watchTitle();

    QUuid m_id;
    Content m_content;
    PaneStyle m_style;
    std::optional<QString> m_name;
    bool m_isSwapping = false;
    bool m_isEditingStyle = false;
    QMetaObject::Connection m_titleConnection;
};

// A name's text trimmed of spaces and tabs, or none when nothing is left.
std::optional<QString> trimmedName(const std::optional<QString>& name);

} // namespace kestro
