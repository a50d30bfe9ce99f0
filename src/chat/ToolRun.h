#pragma once

#include "chat/engine/ChatToolCall.h"

#include <QList>
#include <QSet>
#include <QString>

namespace kestro::ToolRun {

// The tools whose consecutive calls fold into one group row: the reading
// and searching ones ("Read", "Grep", "Glob", "WebFetch", "WebSearch"),
// compared exactly, case included.
const QSet<QString>& foldable();

// A group's title from its first call's tool and the number of calls
// ("Read 3 files", "Ran 2 searches", or the tool's name, " ×" and the
// count); empty for no calls.
QString title(const QList<ChatToolCall>& calls);

// The run's status: running while any call runs, else failed when any call
// failed, else without result when any call got none, else done.
ChatToolCall::Status status(const QList<ChatToolCall>& calls);

} // namespace kestro::ToolRun
