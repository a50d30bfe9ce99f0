#include "console/PanelSnapshot.h"

#include "support/TestSupport.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace kestro {
namespace {

const QString kUpper = QStringLiteral("0F6A3C1E-8B2D-4E5F-9A7B-1C2D3E4F5A6B");

QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

TEST(PaneKind, RawValuesAreExactStrings) {
    EXPECT_EQ(rawValue(PaneKind::shell), u"shell");
    EXPECT_EQ(rawValue(PaneKind::claude), u"claude");
    EXPECT_EQ(rawValue(PaneKind::chat), u"chat");
    EXPECT_EQ(paneKind(QStringLiteral("chat")), PaneKind::chat);
    EXPECT_EQ(paneKind(QStringLiteral("Shell")), std::nullopt);
    EXPECT_EQ(paneKind(QString()), std::nullopt);
}

TEST(PaneSnapshot, AbsentFieldsAreLeftOutOfTheJson) {
    const Expected<PaneSnapshot> pane = PaneSnapshot::fromJson(object(R"({"kind":"shell","directory":"/w"})"));
    ASSERT_TRUE(pane) << pane.error().toStdString();
    EXPECT_EQ(pane->kind, PaneKind::shell);
    EXPECT_EQ(pane->directory, u"/w");
    EXPECT_FALSE(pane->claudeSessionID);
    EXPECT_FALSE(pane->scrollback);
    EXPECT_FALSE(pane->name);
    EXPECT_TRUE(pane->style.isPlainDefault());
    EXPECT_EQ(pane->toJson(), object(R"({"kind":"shell","directory":"/w"})"));
}

TEST(PaneSnapshot, SessionIdIsReadInEitherCaseAndWrittenInUpperCase) {
    const Expected<PaneSnapshot> lower = PaneSnapshot::fromJson(
        QJsonObject{{"kind", "claude"}, {"directory", "/w"}, {"claudeSessionID", kUpper.toLower()}});
    const Expected<PaneSnapshot> upper = PaneSnapshot::fromJson(
        QJsonObject{{"kind", "claude"}, {"directory", "/w"}, {"claudeSessionID", kUpper}});
    ASSERT_TRUE(lower);
    ASSERT_TRUE(upper);
    EXPECT_EQ(lower->claudeSessionID, upper->claudeSessionID);
    EXPECT_EQ(lower->toJson().value("claudeSessionID").toString(), kUpper);
}

TEST(PaneSnapshot, RoundTripsEveryField) {
    PaneSnapshot pane;
    pane.kind = PaneKind::chat;
    pane.claudeSessionID = ClaudeSessionID::make();
    pane.directory = QStringLiteral("/home/u/p q");
    pane.scrollback = QStringLiteral("$ ls\nREADME");
    pane.name = QStringLiteral("Build");
    pane.style = PaneStyle{QStringLiteral("forest"), std::nullopt, 14.0};
    const Expected<PaneSnapshot> back = PaneSnapshot::fromJson(pane.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, pane);
    EXPECT_EQ(pane.toJson().value("style").toObject(), object(R"({"theme":"forest","fontSize":14})"));

    // The plain default style is what a missing key means, and is not written.
    pane.style = PaneStyle::plainDefault();
    EXPECT_FALSE(pane.toJson().contains("style"));
    // A style that only looks plain is kept.
    pane.style = PaneStyle{QStringLiteral("default"), QStringLiteral("SF Mono"), std::nullopt};
    EXPECT_EQ(PaneSnapshot::fromJson(pane.toJson())->style, pane.style);
}

// Every one of these spoils the whole layout file.
TEST(PanelSnapshot, RejectsAnyFaultInTheWholeFile) {
    const char* cases[] = {
        "not json",
        "[]",
        R"({"editorFraction":0.5,"activeGroupIndex":0,"groups":[]})",
        R"({"isVisible":"yes","editorFraction":0.5,"activeGroupIndex":0,"groups":[]})",
        R"({"isVisible":true,"editorFraction":0.5,"activeGroupIndex":0.5,"groups":[]})",
        R"({"isVisible":true,"editorFraction":0.5,"activeGroupIndex":0,"groups":{}})",
        R"({"isVisible":true,"editorFraction":0.5,"activeGroupIndex":0,"groups":[{"panes":[]}]})",
        R"({"isVisible":true,"editorFraction":0.5,"activeGroupIndex":0,"groups":[{"panes":[],"focusedIndex":0,"name":null}]})",
        R"({"isVisible":true,"editorFraction":0.5,"activeGroupIndex":0,"groups":[{"focusedIndex":0,"panes":[{"kind":"Shell","directory":"/w"}]}]})",
        R"({"isVisible":true,"editorFraction":0.5,"activeGroupIndex":0,"groups":[{"focusedIndex":0,"panes":[{"kind":"shell"}]}]})",
        R"({"isVisible":true,"editorFraction":0.5,"activeGroupIndex":0,"groups":[{"focusedIndex":0,"panes":[{"kind":"claude","directory":"/w","claudeSessionID":"not-a-uuid"}]}]})",
        R"({"isVisible":true,"editorFraction":0.5,"activeGroupIndex":0,"groups":[{"focusedIndex":0,"panes":[{"kind":"claude","directory":"/w","claudeSessionID":"{0F6A3C1E-8B2D-4E5F-9A7B-1C2D3E4F5A6B}"}]}]})",
        R"({"isVisible":true,"editorFraction":0.5,"activeGroupIndex":0,"groups":[{"focusedIndex":0,"panes":[{"kind":"shell","directory":"/w","scrollback":null}]}]})",
        R"({"isVisible":true,"editorFraction":0.5,"activeGroupIndex":0,"groups":[{"focusedIndex":0,"panes":[{"kind":"shell","directory":"/w","name":7}]}]})",
        R"({"isVisible":true,"editorFraction":0.5,"activeGroupIndex":0,"groups":[{"focusedIndex":0,"panes":[{"kind":"shell","directory":"/w","style":null}]}]})",
        R"({"isVisible":true,"editorFraction":0.5,"activeGroupIndex":0,"groups":[{"focusedIndex":0,"panes":[{"kind":"shell","directory":"/w","style":{"fontSize":14}}]}]})",
        R"({"isVisible":true,"editorFraction":0.5,"activeGroupIndex":0,"groups":[{"focusedIndex":0,"panes":[{"kind":"shell","directory":"/w","style":{"theme":"ocean","fontSize":"14"}}]}]})",
    };
    for (const char* json : cases)
        EXPECT_FALSE(PanelSnapshot::fromJsonBytes(json)) << json;
}

TEST(PanelSnapshot, RoundTripsALayoutAndKeepsTheFractionUnclamped) {
    const QByteArray json = R"({"isVisible":true,"editorFraction":1.75,"activeGroupIndex":1,"groups":[
        {"panes":[{"kind":"shell","directory":"/w","scrollback":"a\nb"}],"focusedIndex":0},
        {"panes":[{"kind":"claude","directory":"/w","claudeSessionID":"0f6a3c1e-8b2d-4e5f-9a7b-1c2d3e4f5a6b"},
                  {"kind":"chat","directory":"/w","name":"Ask","style":{"theme":"ocean","fontFamily":null}}],"focusedIndex":1,"name":"Agents"}]})";
    const Expected<PanelSnapshot> panel = PanelSnapshot::fromJsonBytes(json);
    ASSERT_TRUE(panel) << panel.error().toStdString();
    EXPECT_TRUE(panel->isVisible);
    EXPECT_EQ(panel->editorFraction, 1.75);
    EXPECT_EQ(panel->activeGroupIndex, 1);
    ASSERT_EQ(panel->groups.size(), 2);
    EXPECT_FALSE(panel->groups[0].name);
    EXPECT_EQ(panel->groups[1].name, u"Agents");
    EXPECT_EQ(panel->groups[1].focusedIndex, 1);
    EXPECT_EQ(panel->groups[1].panes[0].claudeSessionID, ClaudeSessionID::parse(kUpper));
    EXPECT_EQ(panel->groups[1].panes[1].style, PaneStyle{QStringLiteral("ocean")});

    const Expected<PanelSnapshot> again = PanelSnapshot::fromJsonBytes(panel->toJsonBytes());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *panel);
    EXPECT_TRUE(panel->toJsonBytes().contains(kUpper.toUtf8()));
    EXPECT_FALSE(panel->toJsonBytes().contains("null"));
}

} // namespace
} // namespace kestro
