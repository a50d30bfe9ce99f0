// The earlier conversations of a project folder, read from transcripts.
#include "chat/ChatSessions.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>
#include <sys/time.h>

namespace kestro {
namespace {

QByteArray lines(std::initializer_list<const char*> list) {
    QByteArray bytes;
    for (const char* line : list)
        bytes += QByteArray(line) + '\n';
    return bytes;
}

QByteArray userLine(const QString& text) {
    const QJsonObject line{{"type", "user"}, {"message", QJsonObject{{"role", "user"}, {"content", text}}}};
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

// Sets a file's modification time, in seconds since 1970.
void touch(const QString& path, qint64 seconds) {
    const struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0) << path.toStdString();
}

TEST(ChatSessions, TranscriptFolderIsNamedAsTheAgentNamesIt) {
    test::TempHome home;
    const QString root = QDir(home.path()).canonicalPath();
    const QString projects = root + "/projects";
    const auto name = [&](const QString& folder) {
        return QDir(projects).relativeFilePath(ChatSessions::directory(folder, projects));
    };
    const QString prefix = QString(root).replace(QRegularExpression("[^A-Za-z0-9]"), "-");
    struct Case {
        QString folder;
        QString expected;
    };
    const Case cases[] = {
        {"/My App.beta", "-My-App-beta"},
        {"/snake_case", "-snake-case"},
        // Every UTF-16 unit that is no ASCII letter or digit becomes one "-".
        {u"/fox \U0001F98A"_qs, "-fox---"},
        {u"/Cafe\u0301"_qs, "-Cafe-"},
        {u"/Caf\u00e9"_qs, "-Caf-"},
        // Dots and doubled slashes of a path that does not exist are resolved.
        {"/a/./b/../c//", "-a-c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(name(root + c.folder), prefix + c.expected) << c.folder.toStdString();

    // A linked folder is named after its target.
    ASSERT_TRUE(QDir().mkpath(root + "/target"));
    ASSERT_TRUE(QFile::link(root + "/target", root + "/link"));
    EXPECT_EQ(name(root + "/link"), prefix + "-target");

    // Over 200 units: cut to 200, then "-" and the base-36 string hash of the
    // path (the agent's own names for these two paths).
    EXPECT_EQ(name("/tmp/cm-explore/r2/p/" + QString("long-segment-name/").repeated(13) + "end"),
              "-tmp-cm-explore-r2-p-" + QString("long-segment-name-").repeated(10) + "o604w0");
    // A path of `length` units under a folder named after it.
    const auto path = [](int length) {
        const QString base = QStringLiteral("/tmp/cm-explore/r3/p%1/").arg(length);
        return base + QString(QString("a").repeated(49) + "/").repeated(3) + QString("a").repeated(length - 174);
    };
    ASSERT_EQ(path(200).size(), 200);
    EXPECT_EQ(name(path(200)), QString(path(200)).replace('/', '-'));
    EXPECT_EQ(name(path(201)), QString(path(201)).replace('/', '-').left(200) + "-b383sx");
}

TEST(ChatSessions, TitleFromHeadAndTail) {
    struct Case {
        const char* what;
        QByteArray head, tail;
        std::optional<QString> title;
    };
    const Case cases[] = {
        {"the last custom title wins",
         lines({R"({"type":"custom-title","customTitle":"First"})", R"({"type":"ai-title","aiTitle":"Auto"})"}) +
             userLine("A prompt"),
         lines({R"({"type":"custom-title","customTitle":"  Second  "})"}), "Second"},
        {"a blank custom title falls back to the automatic one",
         lines({R"({"type":"custom-title","customTitle":"   "})", R"({"type":"ai-title","aiTitle":"Auto"})",
                R"({"type":"ai-title","aiTitle":"Later auto"})"}),
         {}, "Later auto"},
        {"the first real prompt gives the title",
         userLine("<command-name>/clear</command-name>") + userLine("  \n ") +
             lines({R"({"type":"user","isMeta":true,"message":{"content":"Meta"}})",
                    R"({"type":"user","isSidechain":true,"message":{"content":"Side"}})",
                    R"({"type":"user","message":"text"})",
                    R"({"type":"user","message":{"content":[{"type":"tool_result","content":"x"}]}})",
                    R"({"type":"user","message":{"content":[{"type":"image"},{"type":"text","text":"Look at this"}]}})"}) +
             userLine("Second prompt"),
         {}, "Look at this"},
        {"a text block without text passes the line over",
         lines({R"({"type":"user","message":{"content":[{"type":"text"},{"type":"text","text":"Later block"}]}})"}) +
             userLine("Next prompt"),
         {}, "Next prompt"},
        {"the prompt's title is the chat's title rule",
         userLine("@notes.txt\nPlease summarise the notes in this file and then write a short plan for the week"), {},
         u"Please summarise the notes in this file\u2026"_qs},
        {"only compact lines are recognised",
         lines({R"({"type": "custom-title", "customTitle": "Spaced"})", R"({"type": "user", "message": {"content": "Hi"}})"}),
         {}, std::nullopt},
        {"lines cut at either part's edge are skipped",
         userLine("Whole") + R"({"type":"custom-title","customTi)", R"(tle":"Cut"})" "\n", "Whole"},
        {"nothing to go by", lines({R"({"type":"assistant"})", "not json", "{\"type\":\"user\""}), {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatSessions::title(c.head, c.tail), c.title) << c.what;
}

TEST(ChatSessions, ReadsAtMostTheHeadAndTheTailOfALongTranscript) {
    test::TempHome home;
    QByteArray filler;
    const QByteArray assistant = R"({"type":"assistant","message":{"content":[{"type":"text","text":")" +
                                 QByteArray(900, 'x') + "\"}]}}\n";
    while (filler.size() < 600 * 1024)
        filler += assistant;
    // The custom title lies past the head, near the end.
    const QString file = home.write("long.jsonl", userLine("The first prompt") + filler +
                                                      lines({R"({"type":"custom-title","customTitle":"Renamed"})"}) +
                                                      assistant);
    EXPECT_EQ(ChatSessions::title(file), QStringLiteral("Renamed"));
    // A title between the two parts is never read.
    const QString middle = home.write("middle.jsonl", userLine("The first prompt") + filler +
                                                          lines({R"({"type":"custom-title","customTitle":"Lost"})"}) +
                                                          filler);
    EXPECT_EQ(ChatSessions::title(middle), QStringLiteral("The first prompt"));
    EXPECT_EQ(ChatSessions::title(home.file("missing.jsonl")), std::nullopt);
    EXPECT_EQ(ChatSessions::title(home.path()), std::nullopt);
}

TEST(ChatSessions, ListsTitledSessionsNewestFirst) {
    test::TempHome home;
    const QString projects = home.file("projects");
    const QString folder = home.file("project");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString dir = ChatSessions::directory(folder, projects);
    const QString own = "0a000000-0000-4000-8000-000000000001";
    const auto write = [&](const QString& name, const QByteArray& content, qint64 seconds) {
        const QString path = home.write(QDir(home.path()).relativeFilePath(dir + "/" + name), content);
        touch(path, seconds);
    };
    write("0b000000-0000-4000-8000-000000000002.jsonl", userLine("Oldest"), 1000);
    write("0C000000-0000-4000-8000-000000000003.jsonl", userLine("Upper case name"), 3000);
    write("0d000000-0000-4000-8000-000000000004.jsonl", userLine("Tied b"), 2000);
    write("0c000000-0000-4000-8000-000000000005.jsonl", userLine("Tied a"), 2000);
    write("0e000000-0000-4000-8000-000000000006.jsonl", lines({R"({"type":"assistant"})"}), 5000);
    write(own + ".jsonl", userLine("Own session"), 6000);
    write("notes.jsonl", userLine("Notes"), 7000);
    write("0f000000-0000-4000-8000-000000000007.JSONL", userLine("Upper extension"), 8000);
    write("{0f000000-0000-4000-8000-000000000008}.jsonl", userLine("Braces"), 8000);
    ASSERT_TRUE(QDir().mkpath(dir + "/0f000000-0000-4000-8000-000000000009.jsonl"));

    const QSet<ClaudeSessionID> excluding{*ClaudeSessionID::parse(own.toUpper())};
    const QList<ChatPastSession> sessions = ChatSessions::list(folder, projects, excluding, 40);
    QStringList seen;
    for (const ChatPastSession& s : sessions)
        seen.append(s.id.left(2) + " " + s.title);
    // The untitled transcript is passed over; equal dates keep name order.
    EXPECT_EQ(seen, (QStringList{"0c Upper case name", "0c Tied a", "0d Tied b", "0b Oldest"}));
    ASSERT_FALSE(sessions.isEmpty());
    EXPECT_EQ(sessions[0].id, QStringLiteral("0c000000-0000-4000-8000-000000000003"));
    EXPECT_EQ(sessions[0].date, QDateTime::fromSecsSinceEpoch(3000));

    // The limit counts titled sessions only.
    EXPECT_EQ(ChatSessions::list(folder, projects, excluding, 2).size(), 2);
    EXPECT_TRUE(ChatSessions::list(folder, projects, excluding, 0).isEmpty());
    EXPECT_TRUE(ChatSessions::list(home.file("elsewhere"), projects, excluding, 40).isEmpty());
}

} // namespace
} // namespace kestro
