// The agent CLI offered the browser tools through "mcp.json": it starts
// `Kestro --mcp`, which relays to the control server this test process
// hosts for a workspace, and the calls change the workspace's tabs.
#include "ChatCliFixture.h"

#include "app/AnsweringWorkspace.h"
#include "browser/BrowserControl.h"
#include "browser/BrowserController.h"
#include "browser/BrowserTab.h"
#include "browser/KestroMCP.h"
#include "browser/PageServer.h"

#include <QScopeGuard>

namespace kestro {
namespace {

QJsonObject toolUse(const QString& id, const QString& name, const QJsonObject& input) {
    return {{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", input}};
}

// The conversation requests the mock saw, in order.
QList<QJsonObject> requests(const QString& log) {
    QFile file(log);
    file.open(QIODevice::ReadOnly);
    QList<QJsonObject> list;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            list << QJsonDocument::fromJson(line).object();
    return list;
}

// A content value's text: a string, or the texts of its parts.
QString joined(const QJsonValue& content) {
    if (content.isString())
        return content.toString();
    QString text;
    for (const QJsonValue& part : content.toArray())
        text += part.toObject().value("text").toString();
    return text;
}

// The text of the tool result for `id` among a request's new messages.
QString toolResult(const QJsonObject& request, const QString& id) {
    for (const QJsonValue& message : request.value("newMessages").toArray())
        for (const QJsonValue& block : message.toObject().value("content").toArray()) {
            const QJsonObject b = block.toObject();
            if (b.value("type") == "tool_result" && b.value("tool_use_id") == id)
                return joined(b.value("content"));
        }
    return {};
}

// The system prompt and the system messages of a request.
QString systemText(const QJsonObject& request) {
    QString text = joined(request.value("system"));
    for (const QJsonValue& message : request.value("systemMessages").toArray())
        text += joined(message.toObject().value("content"));
    return text;
}

} // namespace

TEST_F(ChatCliFixture, TheAgentDrivesTheWorkspacesBrowserTabs) {
    test::AnsweringWorkspace project;
    Workspace workspace(false, project.environment());
    ASSERT_TRUE(BrowserControl::start(project.folder, workspace).ok());
    const auto stop = qScopeGuard([] { BrowserControl::stop(); });
    const QString config = project.home.write("mcp.json", BrowserControl::configJSON(QStringLiteral(KESTRO_BINARY)));

    test::PageServer pages;
    pages.pages["/a"] = "<title>Page A</title>";
    pages.pages["/b"] = "<title>Page B</title>";
    const QString select = "select:mcp__kestro__open,mcp__kestro__navigate,mcp__kestro__tabs,mcp__kestro__close";
    serve({
        reply({toolUse("toolu_search", "ToolSearch", {{"query", select}, {"max_results", 5}})}),
        reply({toolUse("toolu_open", "mcp__kestro__open", {{"url", pages.url("/a").toString()}})}),
        reply({toolUse("toolu_tabs", "mcp__kestro__tabs", {})}),
        reply({toolUse("toolu_navigate", "mcp__kestro__navigate", {{"url", pages.url("/b").toString()}})}),
        reply({toolUse("toolu_close", "mcp__kestro__close", {})}),
        reply({text("All done.")}),
    });
    auto chat = makeChat(project.folder, {"--mcp-config", config});
    chat->send(QStringLiteral("Look at the pages."));

    // Each browser tool call asks first; allowed, it runs in the workspace.
    const auto allow = [&](const QString& tool) {
        EXPECT_TRUE(test::waitFor([&] { return chat->pendingPermission().has_value() || idleOrFailed(*chat); }, 120000));
        if (!chat->pendingPermission()) {
            ADD_FAILURE() << "no permission asked for " << tool.toStdString() << "\n" << texts(*chat).toStdString();
            return false;
        }
        EXPECT_EQ(chat->pendingPermission()->tool, tool);
        chat->respond(*chat->pendingPermission(), true);
        return true;
    };
    ASSERT_TRUE(allow("mcp__kestro__open"));
    ASSERT_TRUE(allow("mcp__kestro__tabs"));
    const auto opened = workspace.activeTab();
    ASSERT_TRUE(opened && opened->isBrowser());
    EXPECT_EQ(opened->browser()->url(), pages.url("/a"));
    ASSERT_TRUE(allow("mcp__kestro__navigate"));
    ASSERT_TRUE(allow("mcp__kestro__close"));
    ASSERT_TRUE(test::waitFor([&] { return idleOrFailed(*chat); }, 120000));
    EXPECT_EQ(chat->state(), ClaudeChat::State::idle());
    EXPECT_TRUE(workspace.tabs().isEmpty());

    // What the agent sent the model: our four tools with our schemas after
    // the search, the instructions in the system prompt, and the results.
    const QList<QJsonObject> seen = requests(requestLog);
    ASSERT_EQ(seen.size(), 6);
    QJsonObject schemas;
    for (const QJsonValue& tool : KestroMCP::tools())
        schemas.insert("mcp__kestro__" + tool.toObject().value("name").toString(),
                       tool.toObject().value("inputSchema"));
    QStringList offered;
    for (const QJsonValue& tool : seen[1].value("tools").toArray()) {
        const QJsonObject t = tool.toObject();
        const QString name = t.value("name").toString();
        if (!name.startsWith("mcp__kestro__"))
            continue;
        offered << name;
        EXPECT_EQ(t.value("input_schema"), schemas.value(name)) << name.toStdString();
    }
    offered.sort();
    EXPECT_EQ(offered, (QStringList{"mcp__kestro__close", "mcp__kestro__navigate", "mcp__kestro__open",
                                    "mcp__kestro__tabs"}));
    EXPECT_TRUE(systemText(seen[1]).contains(KestroMCP::instructions()));
    EXPECT_TRUE(toolResult(seen[2], "toolu_open").startsWith("Opened tab ")) << toolResult(seen[2], "toolu_open").toStdString();
    EXPECT_TRUE(toolResult(seen[3], "toolu_tabs").contains("[active, default target]"))
        << toolResult(seen[3], "toolu_tabs").toStdString();
    EXPECT_TRUE(toolResult(seen[4], "toolu_navigate").startsWith("Now at tab "));
    EXPECT_TRUE(toolResult(seen[5], "toolu_close").startsWith("Closed tab "));
    chat->stop();
}

} // namespace kestro
