#pragma once

#include "chat/ChatContextReport.h"
#include "platform/DynamicColor.h"

#include <QList>
#include <QWidget>

namespace kestro {

// The answer of "/context": the model and how full the context window is,
// a bar with a coloured segment per category that uses tokens, and a
// legend of every category the agent named.
class ContextCard : public QWidget {
    Q_OBJECT
public:
    explicit ContextCard(const ChatContextReport& report, QWidget* parent = nullptr);

    // "Opus 4.5 · 45k of 200k (23%)"; without a model only the figures.
    static QString header(const ChatContextReport& report);
    // Of the window, 0 to 100, halves away from zero; 0 without a window.
    static int percent(const ChatContextReport& report);
    // The categories that take a segment: kind "used" with tokens.
    static QList<ChatContextReport::Category> usedCategories(const ChatContextReport& report);
    // The index into `palette` of the category, -1 for a grey swatch.
    static int colourIndex(const ChatContextReport& report, const ChatContextReport::Category& category);
    // Ten colours that the used categories take in turn.
    static const QList<DynamicColor>& palette();
    // The legend's name: " (loaded when needed)" follows a deferred one.
    static QString legendName(const ChatContextReport::Category& category);
};

} // namespace kestro
