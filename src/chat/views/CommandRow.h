#pragma once

#include "chat/engine/ChatCommand.h"

#include "chat/views/ChatListRow.h"

namespace kestro {

// One command of the palette, on one line: "/" and its name, its argument
// hint in the fixed font (at most 160 × z wide), its description cut at the
// tail (whole in the tool tip), and at the end the "Terminal" tag for a
// command that runs in a terminal, else the plugin that brought it. The
// name keeps its width before anything else gives way.
class CommandRow : public ChatListRow {
    Q_OBJECT
public:
    explicit CommandRow(QWidget* parent = nullptr);

    void setCommand(const ChatCommand& command, bool selected);
    const ChatCommand& command() const { return m_command; }
    // What the row's end shows: "Terminal", the plugin's name, or nothing.
    QString marker() const;
    // The description as it fits in a row `width` wide.
    QString shownDescription(double width) const;

protected:
    void paintContent(QPainter& painter, const QRectF& area) override;

private:
    struct Columns {
        double name, hint, marker, description;
    };
    Columns columns(double width) const;

    ChatCommand m_command;
};

} // namespace kestro
