#pragma once

#include "chat/engine/ChatToolCall.h"

#include <QJsonValue>
#include <QString>

namespace kestro::ToolInput {

// The text shown as a call's input. A "Bash" call shows the whole command
// of its input, trimmed (its summary only when the input holds no command:
// the summary is cut at the first line break, which would hide the rest of
// a multi-line command). Any other call shows its input JSON written again
// by `pretty`; input that does not parse is shown as it came.
QString readableInput(const ChatToolCall& call);

// A tool's output as readable text: terminal escape sequences (colours,
// cursor moves, window titles) are dropped; a carriage return before a line
// feed goes, and a lone one starts its line over (a progress line shows as
// it ended); other control characters but the tab are dropped. Line feeds
// and all other text stay as they are.
QString readableOutput(const QString& text);

// A JSON value as readable text: two-space indents, " : " between key and
// value, keys in order, "/" not escaped and text outside ASCII as it is.
QString pretty(const QJsonValue& value);

} // namespace kestro::ToolInput
