#include "app/AnsweringWorkspace.h"
#include "app/shell/ShellViews.h"
#include "browser/BrowserTab.h"
#include "files/EditorDocument.h"

#include <gtest/gtest.h>

using namespace kestro;

// A chat pane's links reach the window's workspace: a file becomes a
// document tab, a web address (in any letter case) a browser tab, mail and
// kestro links the desktop's opener; other links open nothing.
TEST(ChatLinks, OpenInTheWorkspace) {
    test::AnsweringWorkspace answering;
    Workspace workspace{true, answering.environment(true)};
    QStringList opened;
    const ChatContext::LinkHandler open = chatLinks(workspace, [&](const QString& target) { opened << target; });
    const QString file = answering.file("src/main.py", "print(1)\n");

    open(QUrl::fromLocalFile(file));
    ASSERT_EQ(workspace.openTabs().tabs().size(), 1);
    ASSERT_TRUE(workspace.openTabs().activeTab()->isDocument());
    EXPECT_EQ(workspace.openTabs().activeTab()->document()->url(), file);

    open(QUrl("HTTPS://example.com/docs"));
    ASSERT_EQ(workspace.openTabs().tabs().size(), 2);
    ASSERT_TRUE(workspace.openTabs().activeTab()->isBrowser());

    open(QUrl("mailto:me@example.com"));
    open(QUrl("kestro://open?path=/tmp"));
    open(QUrl("notes.desktop"));
    open(QUrl("javascript:alert(1)"));
    open(QUrl("smb://host/share"));
    EXPECT_EQ(opened, QStringList({"mailto:me@example.com", "kestro://open?path=/tmp"}));
    EXPECT_EQ(workspace.openTabs().tabs().size(), 2);
}
