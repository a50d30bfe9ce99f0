#pragma once

#include "platform/Expected.h"

#include <QLoggingCategory>

// Logging categories are named "com.quillmoor.kestro.<Category>", one per
// area of the application. A file that needs a category of its own declares
// it with KESTRO_LOGGING_CATEGORY in its .cpp.
#define KESTRO_LOGGING_CATEGORY(symbol, category) \
    Q_LOGGING_CATEGORY(symbol, "com.quillmoor.kestro." category)

namespace kestro {
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcSpaces)
Q_DECLARE_LOGGING_CATEGORY(lcConsole)
Q_DECLARE_LOGGING_CATEGORY(lcChat)
Q_DECLARE_LOGGING_CATEGORY(lcAttention)
Q_DECLARE_LOGGING_CATEGORY(lcFiles)
Q_DECLARE_LOGGING_CATEGORY(lcBrowser)
Q_DECLARE_LOGGING_CATEGORY(lcProjects)
Q_DECLARE_LOGGING_CATEGORY(lcMenuBar)
Q_DECLARE_LOGGING_CATEGORY(lcShared)
Q_DECLARE_LOGGING_CATEGORY(lcTerminal)

// Logs a failed write that nobody waits on: "Couldn’t <what>: <error>".
void warnIfFailed(const QLoggingCategory& (*category)(), const Status& status, const char* what);
} // namespace kestro
