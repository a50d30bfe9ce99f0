#include "chat/ToolPresentation.h"

#include "platform/VisibleText.h"

#include <QStringList>
#include <QUrl>

namespace kestro {

namespace {

// The first character as a person sees it changed by `change`, the rest
// as it is.
template <typename Change>
QString withFirst(const QString& text, Change change) {
    if (text.isEmpty())
        return text;
    const qsizetype first = text[0].isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return change(text.left(first)) + text.mid(first);
}

// Names and code where every character counts: one that shows nothing of
// itself (a direction override, a zero-width space, a terminal escape) is
// written out, so that "a<U+202E>txt.exe" cannot pass for "aexe.txt".
QString exact(const QString& text) { return VisibleText::hasHidden(text) ? VisibleText::name(text) : text; }

QString fileName(const ChatToolCall& call) {
    if (!call.filePath)
        return exact(call.summary);
    QString path = *call.filePath;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return exact(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
}

QString host(const QString& summary) {
    const QUrl url(summary, QUrl::StrictMode);
    const QString host = url.isValid() ? url.host(QUrl::FullyEncoded) : QString();
    return host.isEmpty() ? summary : host;
}

} // namespace

ToolPresentation::ToolPresentation(const ChatToolCall& call) {
    const QString& name = call.name;
    const auto is = [&name](std::initializer_list<const char*> names) {
        for (const char* candidate : names)
            if (name == QLatin1String(candidate))
                return true;
        return false;
    };
    if (is({"Bash", "BashOutput", "bash_code_execution", "code_execution"}))
        *this = {"terminal", "Ran", exact(call.summary), true};
    else if (is({"Read"}))
        *this = {"doc.text", "Read", fileName(call), false};
    else if (is({"Edit", "MultiEdit"}))
        *this = {"pencil", "Edited", fileName(call), false};
    else if (is({"Write"}))
        *this = {"square.and.pencil", "Wrote", fileName(call), false};
    else if (is({"NotebookEdit"}))
        *this = {"book", "Edited", fileName(call), false};
    else if (is({"Grep", "Glob"}))
        *this = {"magnifyingglass", "Searched for", exact(call.summary), true};
    else if (is({"WebFetch", "web_fetch"}))
        *this = {"globe", "Fetched", host(call.summary), false};
    else if (is({"WebSearch", "web_search"}))
        *this = {"globe", "Searched the web for", call.summary, false};
    else if (is({"Task", "Agent"}))
        *this = {"person.2", "Asked an agent to", withFirst(call.summary, [](const QString& c) { return c.toLower(); }),
                 false};
    else if (is({"TodoWrite"}))
        *this = {"checklist", "Updated the plan", QString(), false};
    else if (is({"AskUserQuestion"}))
        *this = {"questionmark.bubble", "Asked you", call.summary, false};
    else if (const QStringList parts = name.split(QStringLiteral("__")); parts.size() >= 3 && parts[0] == "mcp") {
        QString tool = parts.mid(2).join(QLatin1Char('_'));
        tool.replace(QLatin1Char('_'), QLatin1Char(' '));
        *this = {"puzzlepiece.extension", withFirst(tool, [](const QString& c) { return c.toUpper(); }),
                 call.summary.isEmpty() ? parts[1] : call.summary, false};
    } else
        *this = {"wrench.and.screwdriver", name, call.summary, false};
}

} // namespace kestro
