#pragma once

#include "chat/ChatStatusReport.h"

#include <QWidget>

namespace kestro {

// The answer of "/status": titled sections of labelled values, the labels
// in a column 120 wide, the values selectable.
class StatusCard : public QWidget {
    Q_OBJECT
public:
    explicit StatusCard(const ChatStatusReport& report, QWidget* parent = nullptr);
};

} // namespace kestro
