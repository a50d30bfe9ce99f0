// Earlier conversations as the pinned agent CLI leaves them: its transcript
// folders for awkward project paths and its title lines. Run offline against
// the mock Messages API with a temporary home; skipped when the CLI is not
// installed (scripts/run-tests installs it).
#include "ChatCliFixture.h"

#include "chat/ChatSessions.h"

#include <QDir>

namespace kestro {
namespace {

QString projectsIn(const test::TempHome& home) { return home.file(QStringLiteral(".claude/projects")); }

TEST_F(ChatCliFixture, PastSessionsOfAwkwardFolders) {
    const QString root = home.file(QStringLiteral("work"));
    const QStringList names = {
        QStringLiteral("My App.beta"),
        QStringLiteral("snake_case"),
        u"fox \U0001F98A"_qs,
        u"Cafe\u0301"_qs,
        QStringLiteral("link"),
        QString(QStringLiteral("a-rather-long-folder-name/")).repeated(9) + QStringLiteral("end"),
    };
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/target")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/target"), root + QStringLiteral("/link")));
    QJsonArray replies;
    for (qsizetype i = 0; i <= names.size(); ++i)
        replies.append(reply({text(QStringLiteral("Hi."))}));
    serve(replies);

    // One conversation in each folder, all at once.
    std::vector<std::unique_ptr<ClaudeChat>> chats;
    for (const QString& name : names) {
        const QString folder = root + u'/' + name;
        ASSERT_TRUE(QDir().mkpath(folder));
        chats.push_back(makeChat(folder));
        chats.back()->send(QStringLiteral("Hello from ") + name);
    }
    for (const auto& chat : chats) {
        ASSERT_TRUE(test::waitFor([&] { return idleOrFailed(*chat); }, 180000));
        EXPECT_EQ(chat->state(), ClaudeChat::State::idle()) << texts(*chat).toStdString();
    }
    EXPECT_GT((root + u'/' + names.last()).size(), 200);

    for (qsizetype i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        const QString folder = root + u'/' + names[i];
        const ClaudeChat& chat = *chats[size_t(i)];
        const QList<ChatPastSession> sessions = ChatSessions::list(folder, projectsIn(home), {}, 40);
        ASSERT_EQ(sessions.size(), 1) << ChatSessions::directory(folder, projectsIn(home)).toStdString();
        EXPECT_EQ(sessions[0].id, chat.sessionID().key());
        EXPECT_EQ(sessions[0].title, ClaudeChat::title(QStringLiteral("Hello from ") + names[i]));
        // The chat's own session is left out.
        EXPECT_TRUE(ChatSessions::list(folder, projectsIn(home), {chat.sessionID()}, 40).isEmpty());
    }
    // The agents end before the later conversation, so none writes to its
    // transcript afterwards.
    for (const auto& chat : chats)
        chat->stop();
    for (const auto& chat : chats)
        ASSERT_TRUE(test::waitFor([&] { return !chat->isRunning(); }, 60000));

    // A later conversation in the first folder comes first; other files of
    // the transcript folder are not sessions.
    const QString first = root + u'/' + names.first();
    home.write(QDir(home.path()).relativeFilePath(ChatSessions::directory(first, projectsIn(home))) +
                   QStringLiteral("/notes.jsonl"),
               R"({"type":"custom-title","customTitle":"Notes"})"
               "\n");
    auto later = makeChat(first);
    later->send(QStringLiteral("A later question"));
    ASSERT_TRUE(test::waitFor([&] { return idleOrFailed(*later); }, 180000));
    const QList<ChatPastSession> sessions = ChatSessions::list(first, projectsIn(home), {}, 40);
    ASSERT_EQ(sessions.size(), 2);
    EXPECT_EQ(sessions[0].title, QStringLiteral("A later question"));
    EXPECT_EQ(sessions[1].id, chats.front()->sessionID().key());
    later->stop();
}

// Reads the agent's output until a line of `type` (and, for a control
// answer, of the request `id`) comes.
bool readUntil(QProcess& agent, const QString& type, const QString& id = {}) {
    return test::waitFor(
        [&] {
            while (agent.canReadLine()) {
                const QJsonObject line = QJsonDocument::fromJson(agent.readLine()).object();
                if (line.value("type") == type &&
                    (id.isEmpty() || line.value("response").toObject().value("request_id") == id))
                    return true;
            }
            return agent.state() == QProcess::NotRunning;
        },
        120000) &&
           agent.state() != QProcess::NotRunning;
}

TEST_F(ChatCliFixture, ARenamedSessionShowsItsLaterTitle) {
    serve({reply({text(QStringLiteral("Hi."))})});
    const QString folder = home.file(QStringLiteral("renamed"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const ClaudeSessionID id = ClaudeSessionID::make();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ANTHROPIC_BASE_URL"), QStringLiteral("http://127.0.0.1:%1").arg(port));
    environment.insert(QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("sk-ant-offline-test"));
    environment.insert(QStringLiteral("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"), QStringLiteral("1"));
    environment.insert(QStringLiteral("DISABLE_AUTOUPDATER"), QStringLiteral("1"));
    QProcess agent;
    agent.setProcessEnvironment(environment);
    agent.setWorkingDirectory(folder);
    agent.start(cli, {"-p", "--input-format", "stream-json", "--output-format", "stream-json", "--verbose",
                      "--permission-prompt-tool", "stdio", "--session-id", id.key()});
    ASSERT_TRUE(agent.waitForStarted(30000));
    const auto write = [&](const QJsonObject& line) {
        agent.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    };
    const auto control = [&](const QString& requestID, const QJsonObject& request) {
        write({{"type", "control_request"}, {"request_id", requestID}, {"request", request}});
        return readUntil(agent, QStringLiteral("control_response"), requestID);
    };
    ASSERT_TRUE(control(QStringLiteral("init-1"), {{"subtype", "initialize"}, {"title", "First title"}}));
    write({{"type", "user"},
           {"message", QJsonObject{{"role", "user"}, {"content", QJsonArray{text(QStringLiteral("Say hi."))}}}}});
    ASSERT_TRUE(readUntil(agent, QStringLiteral("result")));
    ASSERT_TRUE(control(QStringLiteral("rename-1"), {{"subtype", "rename_session"}, {"title", "Second title"}}));
    agent.closeWriteChannel();
    ASSERT_TRUE(agent.waitForFinished(60000));

    const QList<ChatPastSession> sessions = ChatSessions::list(folder, projectsIn(home), {}, 40);
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(sessions[0].id, id.key());
    EXPECT_EQ(sessions[0].title, QStringLiteral("Second title"));
}

} // namespace
} // namespace kestro
