/*
 * Defines the logging categories that Log.h declares, one definition each for the whole program,
 * and turns a failed Status into a single warning line.
 */
#include "platform/Log.h"

namespace kestro {
KESTRO_LOGGING_CATEGORY(lcApp, "App")
KESTRO_LOGGING_CATEGORY(lcPlatform, "Platform")
KESTRO_LOGGING_CATEGORY(lcSpaces, "Spaces")
KESTRO_LOGGING_CATEGORY(lcConsole, "Console")
KESTRO_LOGGING_CATEGORY(lcChat, "Chat")
KESTRO_LOGGING_CATEGORY(lcAttention, "Attention")
KESTRO_LOGGING_CATEGORY(lcFiles, "Files")
KESTRO_LOGGING_CATEGORY(lcBrowser, "Browser")
KESTRO_LOGGING_CATEGORY(lcProjects, "Projects")
KESTRO_LOGGING_CATEGORY(lcMenuBar, "MenuBar")
KESTRO_LOGGING_CATEGORY(lcShared, "Shared")
KESTRO_LOGGING_CATEGORY(lcTerminal, "Terminal")

void warnIfFailed(const QLoggingCategory& (*category)(), const Status& status, const char* what) {
    // The category comes as a function, which qCWarning calls itself; a successful status logs
    // nothing.
    if (!status)
        qCWarning(category, "Couldn’t %s: %s", what, qUtf8Printable(status.error()));
}
} // namespace kestro
