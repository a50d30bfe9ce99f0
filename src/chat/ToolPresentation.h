#pragma once

#include "chat/engine/ChatToolCall.h"

#include <QString>

namespace kestro {

// How a tool call's header reads: a symbol, a verb ("Read", "Ran",
// "Searched the web for" …), what it acted on, and whether that is code
// (shown as a monospaced chip). Names are compared exactly; a tool of an
// MCP server ("mcp__server__tool_name") reads as its tool's name in words.
struct ToolPresentation {
    QString symbol;
    QString verb;
    QString object;
    bool isCode = false;

    ToolPresentation() = default;
    ToolPresentation(QString symbol, QString verb, QString object, bool isCode)
        : symbol(std::move(symbol)), verb(std::move(verb)), object(std::move(object)), isCode(isCode) {}
    explicit ToolPresentation(const ChatToolCall& call);

    // The verb, a blank and the object: what a screen reader says.
    QString label() const { return verb + QLatin1Char(' ') + object; }

    bool operator==(const ToolPresentation&) const = default;
};

} // namespace kestro
