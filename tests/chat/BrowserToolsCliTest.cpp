// The agent CLI offered the browser tools through "mcp.json": it starts
// `Kestro --mcp`, which relays to the control server this test process
// hosts for a workspace, and the calls change the workspace's tabs.
#include "ChatCliFixture.h"

#include "app/AnsweringWorkspace.h"
#include "app/WorkspaceBrowserHost.h"
#include "browser/BrowserControl.h"
#include "browser/BrowserController.h"
#include "browser/BrowserTab.h"
#include "browser/KestroMCP.h"
#include "browser/PageCapture.h"
#include "browser/PageServer.h"

#include <QImage>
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

// The content blocks of the tool result for `id` among a request's new
// messages.
QJsonArray toolResultBlocks(const QJsonObject& request, const QString& id) {
    for (const QJsonValue& message : request.value("newMessages").toArray())
        for (const QJsonValue& block : message.toObject().value("content").toArray()) {
            const QJsonObject b = block.toObject();
            if (b.value("type") == "tool_result" && b.value("tool_use_id") == id)
                return b.value("content").toArray();
        }
    return {};
}

// Hands back a plain 1280 x 800 picture: what reaches the model is the point
// here, the drawing has tests of its own.
struct PlainCapture : PageCapture {
    QSize area(BrowserTab&) override { return {1280, 800}; }
    QCoro::Task<Expected<Picture>> visible(std::shared_ptr<BrowserTab>) override {
        QImage image(1280, 800, QImage::Format_ARGB32);
        image.fill(Qt::darkCyan);
        co_return Picture{image, QSizeF(1280, 800)};
    }
    QCoro::Task<Expected<Picture>> wholePage(std::shared_ptr<BrowserTab> tab, QSize) override {
        co_return co_await visible(tab);
    }
};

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
    WorkspaceBrowserHost host(workspace);
    ASSERT_TRUE(BrowserControl::start(project.folder, host).ok());
    static_cast<BrowserController*>(BrowserControl::controller())->setCapture(std::make_shared<PlainCapture>());
    const auto stop = qScopeGuard([] { BrowserControl::stop(); });
    const QString config = project.home.write("mcp.json", BrowserControl::configJSON(QStringLiteral(KESTRO_BINARY)));

    test::PageServer pages;
    pages.pages["/a"] = "<title>Page A</title>";
    pages.pages["/b"] = "<title>Page B</title>";
    const QString select = "select:mcp__kestro__open,mcp__kestro__navigate,mcp__kestro__tabs,mcp__kestro__screenshot,"
                           "mcp__kestro__close";
    serve({
        reply({toolUse("toolu_search", "ToolSearch", {{"query", select}, {"max_results", 5}})}),
        reply({toolUse("toolu_open", "mcp__kestro__open", {{"url", pages.url("/a").toString()}})}),
        reply({toolUse("toolu_tabs", "mcp__kestro__tabs", {})}),
        reply({toolUse("toolu_navigate", "mcp__kestro__navigate", {{"url", pages.url("/b").toString()}})}),
        reply({toolUse("toolu_shot", "mcp__kestro__screenshot", {})}),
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
    const auto opened = workspace.openTabs().activeTab();
    ASSERT_TRUE(opened && opened->isBrowser());
    EXPECT_EQ(opened->browser()->url(), pages.url("/a"));
    ASSERT_TRUE(allow("mcp__kestro__navigate"));
    ASSERT_TRUE(allow("mcp__kestro__screenshot"));
    ASSERT_TRUE(allow("mcp__kestro__close"));
    ASSERT_TRUE(test::waitFor([&] { return idleOrFailed(*chat); }, 120000));
    EXPECT_EQ(chat->state(), ClaudeChat::State::idle());
    EXPECT_TRUE(workspace.openTabs().tabs().isEmpty());

    // What the agent sent the model: our five tools with our schemas after
    // the search, the instructions in the system prompt, and the results.
    const QList<QJsonObject> seen = requests(requestLog);
    ASSERT_EQ(seen.size(), 7);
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
                                    "mcp__kestro__screenshot", "mcp__kestro__tabs"}));
    EXPECT_TRUE(systemText(seen[1]).contains(KestroMCP::instructions()));
    EXPECT_TRUE(toolResult(seen[2], "toolu_open").startsWith("Opened tab ")) << toolResult(seen[2], "toolu_open").toStdString();
    EXPECT_TRUE(toolResult(seen[3], "toolu_tabs").contains("[active, default target]"))
        << toolResult(seen[3], "toolu_tabs").toStdString();
    EXPECT_TRUE(toolResult(seen[4], "toolu_navigate").startsWith("Now at tab "));
    // The picture reaches the model as an image block, byte for byte.
    const QJsonArray shot = toolResultBlocks(seen[5], "toolu_shot");
    ASSERT_FALSE(shot.isEmpty()) << QJsonDocument(seen[5]).toJson().left(3000).constData();
    const QJsonObject image = shot.first().toObject();
    EXPECT_EQ(image.value("type"), "image") << QJsonDocument(image).toJson().left(500).constData();
    const QJsonObject source = image.value("source").toObject();
    EXPECT_EQ(source.value("media_type"), "image/png");
    const QImage picture = QImage::fromData(QByteArray::fromBase64(source.value("data").toString().toLatin1()), "PNG");
    EXPECT_EQ(picture.size(), QSize(1280, 800));
    EXPECT_TRUE(toolResult(seen[5], "toolu_shot").contains("Screenshot of tab ")) << toolResult(seen[5], "toolu_shot").toStdString();
    EXPECT_TRUE(toolResult(seen[6], "toolu_close").startsWith("Closed tab "));
    // The chat shows the screenshot's caption and picture on its call's card.
    const ChatToolCall* shown = nullptr;
    for (const ChatMessage& message : chat->transcript().messages)
        for (const ChatBlock& block : message.blocks)
            if (const ChatToolCall* call = block.toolCall(); call && call->id == "toolu_shot")
                shown = call;
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->resultText.value_or(QString()).contains("Screenshot of tab "));
    ASSERT_EQ(shown->resultImages.size(), 1);
    EXPECT_EQ(QImage::fromData(shown->resultImages.first().data.value_or(QByteArray())).size(), QSize(1280, 800));
    chat->stop();
}

} // namespace kestro
