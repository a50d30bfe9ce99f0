#pragma once

#include "chat/engine/ChatCommand.h"

#include <QList>
#include <QWidget>

namespace kestro {

// The card of "/help": how many commands "/" offers, the commands that open
// here with what they do, and the composer's keys.
class HelpCard : public QWidget {
    Q_OBJECT
public:
    explicit HelpCard(const QList<ChatCommand>& commands, QWidget* parent = nullptr);

    // "Type / for every command, including your 3 skills and commands.
    // These open here:" (the middle part only with custom commands).
    static QString introduction(const QList<ChatCommand>& commands);
    // The composer's keys, with key names as Linux writes them.
    static QString keyHint();
};

} // namespace kestro
