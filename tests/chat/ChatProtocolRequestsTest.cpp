/*
 * Pins the text ChatProtocol writes for the agent by comparing whole lines, byte for byte, with
 * expected JSON. The calls take everything they need as arguments, so each case stands alone; the
 * constant folder and the file() helper supply the paths that mentions are shortened against. The
 * golden table covers user lines, control requests and control responses. The remaining tests look
 * closer at what the table cannot show: request ids that differ on each call, the rules for @
 * mentions, and base64 of an image several megabytes long.
 */
#include "chat/engine/ChatProtocol.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace kestro;

namespace {
// The root that mentions are shortened against: with it, /p/a.txt is written as @a.txt.
const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/p"));

// Decodes the path as UTF-8, so the no-break space in one of the mention cases arrives as a single
// character.
ChatAttachment file(const char* path) { return ChatAttachment::file(QUrl::fromLocalFile(QString::fromUtf8(path))); }
} // namespace

// Object keys come out in alphabetical order at every level, for example "request" before
// "request_id" before "type". That is what allows a comparison of bytes; an expected line with its
// keys in another order fails even if it means the same.
TEST(ChatProtocolRequests, GoldenLines) {
    // Six bytes, a multiple of three, so base64 gives eight characters and no padding: iVBORw0K.
    const QByteArray png("\x89PNG\r\n", 6);
    struct Case {
        const char* name;
        QByteArray line;
        const char* expected;
    };
    // Several rows pin which value wins or what is left out. Empty text adds no text block, and no
    // input at all still gives a content array. An image without a stated type is sent as
    // image/png. A "subtype" among the fields loses to the subtype argument. Answers replace the
    // input's "answers" as a whole, so "old" disappears while "questions" stays. Input that is not
    // a JSON object becomes {}, and answers are still added to it.
    const Case cases[] = {
        {"text only", ChatProtocol::userLine(QStringLiteral("Hello \"you\"\nthere"), {}, folder),
         R"({"message":{"content":[{"text":"Hello \"you\"\nthere","type":"text"}],"role":"user"},"type":"user"})"},
        {"image only", ChatProtocol::userLine(QString(), {ChatAttachment::image(png)}, folder),
         R"({"message":{"content":[{"source":{"data":"iVBORw0K","media_type":"image/png","type":"base64"},"type":"image"}],"role":"user"},"type":"user"})"},
        {"nothing", ChatProtocol::userLine(QString(), {}, folder),
         R"({"message":{"content":[],"role":"user"},"type":"user"})"},
        {"text, files and an image",
         ChatProtocol::userLine(QStringLiteral("Look"), {file("/p/a.txt"), ChatAttachment::image(png, "image/jpeg")}, folder),
         R"({"message":{"content":[{"text":"@a.txt\n\nLook","type":"text"},{"source":{"data":"iVBORw0K","media_type":"image/jpeg","type":"base64"},"type":"image"}],"role":"user"},"type":"user"})"},
        {"text with quotes and two images, in order",
         ChatProtocol::userLine(QStringLiteral("say \"image-data-\""),
                                {ChatAttachment::image(png), ChatAttachment::image("GIF89a", "image/gif")}, folder),
         R"({"message":{"content":[{"text":"say \"image-data-\"","type":"text"},{"source":{"data":"iVBORw0K","media_type":"image/png","type":"base64"},"type":"image"},{"source":{"data":"R0lGODlh","media_type":"image/gif","type":"base64"},"type":"image"}],"role":"user"},"type":"user"})"},
        {"initialize", ChatProtocol::initializeRequest(QStringLiteral("initialize-1")),
         R"({"request":{"subtype":"initialize"},"request_id":"initialize-1","type":"control_request"})"},
        {"interrupt", ChatProtocol::interruptRequest(QStringLiteral("interrupt-2")),
         R"({"request":{"subtype":"interrupt"},"request_id":"interrupt-2","type":"control_request"})"},
        {"set_model", ChatProtocol::controlRequest(QStringLiteral("set_model-3"), QStringLiteral("set_model"), {{"model", "opus"}}),
         R"({"request":{"model":"opus","subtype":"set_model"},"request_id":"set_model-3","type":"control_request"})"},
        {"get_settings", ChatProtocol::controlRequest(QStringLiteral("g-4"), QStringLiteral("get_settings")),
         R"({"request":{"subtype":"get_settings"},"request_id":"g-4","type":"control_request"})"},
        {"apply_flag_settings",
         ChatProtocol::controlRequest(QStringLiteral("a-5"), QStringLiteral("apply_flag_settings"),
                                      {{"settings", QVariantMap{{"effortLevel", "high"}}}}),
         R"({"request":{"settings":{"effortLevel":"high"},"subtype":"apply_flag_settings"},"request_id":"a-5","type":"control_request"})"},
        {"remote_control with a subtype among the fields",
         ChatProtocol::controlRequest(QStringLiteral("r-6"), QStringLiteral("remote_control"),
                                      {{"enabled", true}, {"subtype", "other"}}),
         R"({"request":{"enabled":true,"subtype":"remote_control"},"request_id":"r-6","type":"control_request"})"},
        {"allow as sent",
         ChatProtocol::allow(QStringLiteral("req-1"), R"({"command":"ls","timeout":5})"),
         R"({"response":{"request_id":"req-1","response":{"behavior":"allow","updatedInput":{"command":"ls","timeout":5}},"subtype":"success"},"type":"control_response"})"},
        {"allow with answers replacing the input's",
         ChatProtocol::allow(QStringLiteral("req-2"), R"({"answers":{"old":"x"},"questions":[]})",
                             QMap<QString, QString>{{"Which?", "A, B"}}),
         R"({"response":{"request_id":"req-2","response":{"behavior":"allow","updatedInput":{"answers":{"Which?":"A, B"},"questions":[]}},"subtype":"success"},"type":"control_response"})"},
        {"allow with input that is not JSON", ChatProtocol::allow(QStringLiteral("req-3"), "not json"),
         R"({"response":{"request_id":"req-3","response":{"behavior":"allow","updatedInput":{}},"subtype":"success"},"type":"control_response"})"},
        {"allow with an array input", ChatProtocol::allow(QStringLiteral("req-4"), "[1,2]", QMap<QString, QString>{{"q", "a"}}),
         R"({"response":{"request_id":"req-4","response":{"behavior":"allow","updatedInput":{"answers":{"q":"a"}}},"subtype":"success"},"type":"control_response"})"},
        {"deny", ChatProtocol::deny(QStringLiteral("req-5"), QStringLiteral("The user declined this tool use.")),
         R"({"response":{"request_id":"req-5","response":{"behavior":"deny","message":"The user declined this tool use."},"subtype":"success"},"type":"control_response"})"},
        {"unsupported", ChatProtocol::unsupported(QStringLiteral("req-6")),
         R"({"response":{"error":"Not supported by Kestro","request_id":"req-6","subtype":"error"},"type":"control_response"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The raw literals leave out the closing line feed, so it is added here; a \n inside them
        // is the two-character JSON escape.
        EXPECT_EQ(c.line, QByteArray(c.expected) + '\n');
        // A message must stay on one line, because a bare line feed within it would cut it in two
        // for a reader that splits on line feeds. This also catches one slipping into an expected
        // string, which the comparison above would accept.
        EXPECT_EQ(c.line.count('\n'), 1);
    }
}

TEST(ChatProtocolRequests, RequestIDsAreWordAndLowerCaseUUID) {
    const QString id = ChatProtocol::requestID(QStringLiteral("set_model"));
    // The anchors rule out the braces that QUuid::toString() puts around a UUID by default. The
    // suffix therefore has a fixed length, a hyphen and 36 characters, and the word can be
    // recovered by cutting it off.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^set_model-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(id)
                    .hasMatch())
        << id.toStdString();
    // The same word must give a new id on each call, or two requests of one kind could not be told
    // apart.
    EXPECT_NE(id, ChatProtocol::requestID(QStringLiteral("set_model")));
}

// File attachments become mentions joined by spaces, followed by a blank line and the text. Images
// are skipped here, since userLine sends them as blocks of their own.
TEST(ChatProtocolRequests, PromptTextMentions) {
    const QList<ChatAttachment> files = {file("/p/src/a.txt"), file("/p/My Notes.txt"), ChatAttachment::image("x"),
                                         file("/tmp/x.log")};
    EXPECT_EQ(ChatProtocol::promptText(QStringLiteral("Review"), files, folder),
              QStringLiteral("@src/a.txt @\"My Notes.txt\" @/tmp/x.log\n\nReview"));
    // Without text the blank line goes too, so the prompt ends right after the last mention.
    EXPECT_EQ(ChatProtocol::promptText(QString(), files, folder),
              QStringLiteral("@src/a.txt @\"My Notes.txt\" @/tmp/x.log"));
    struct Case {
        const char* path;
        const char* mention;
    };
    // The third path shows the order of the steps: /p/./d/../b c is cleaned to /p/b c, loses /p/,
    // and only then is checked for white space and quoted.
    const Case cases[] = {
        {"/p2/a", "@/p2/a"},                  // the root must be followed by a slash
        {"/p", "@/p"},                        // the folder itself stays absolute
        {"/p/./d/../b c", "@\"b c\""},        // standardised first
        {"/p/tab\there", "@\"tab\there\""},   // any white space quotes
        {"/p/line\nbreak", "@\"line\nbreak\""},
        {"/p/nb\u00a0sp", "@\"nb\u00a0sp\""}, // Unicode white space too
        {"/p/q\"uote", "@q\"uote"},           // quotes are not escaped
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatProtocol::promptText(QString(), {file(c.path)}, folder), QString::fromUtf8(c.mention)) << c.path;
    // With no files the text passes through untouched, outer spaces included.
    EXPECT_EQ(ChatProtocol::promptText(QStringLiteral("  as is "), {}, folder), QStringLiteral("  as is "));
}

TEST(ChatProtocolRequests, LargeImageIsSentWhole) {
    // Every length modulo three, for each way base64 pads its end.
    for (const qsizetype extra : {0, 1, 2}) {
        // Holds every byte value once, so zero bytes and bytes above 127 are encoded too.
        QByteArray every(256, Qt::Uninitialized);
        for (int i = 0; i < 256; ++i)
            every[i] = char(i);
        // 3 * 4096 repeats of 256 bytes are exactly 3 MiB; the one repeat more supplies the extra
        // bytes before left() cuts. As 3 MiB divides by three, extra alone decides the padding:
        // none for 0, "==" for 1 and "=" for 2.
        const QByteArray big = every.repeated(3 * 4096 + 1).left(3 * 1024 * 1024 + extra);
        const QByteArray line = ChatProtocol::userLine(QString(), {ChatAttachment::image(big)}, folder);
        // The quotes at both ends make this a match of the whole JSON string, so a shortened image
        // or padding in the middle fails. Only extra is printed on failure, not the four million
        // characters.
        EXPECT_TRUE(line.contains('"' + big.toBase64() + '"')) << extra;
        EXPECT_TRUE(line.endsWith("}\n"));
    }
}
