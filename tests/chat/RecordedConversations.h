#pragma once

// The conversations recorded from the real agent (tests/chat/recorder):
// each scenario's stream, the session file the agent wrote meanwhile, and
// the prompts that were sent.
#include "chat/engine/ChatProtocol.h"
#include "chat/engine/ChatTranscript.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

namespace kestro::test {

inline QString recordingsFolder() { return QStringLiteral(KESTRO_FIXTURES_DIR "/chat"); }

inline QStringList recordedScenarios() {
    QStringList names;
    for (const QString& file : QDir(recordingsFolder()).entryList({"*.stream.jsonl"}, QDir::Files, QDir::Name))
        names.append(file.chopped(int(qstrlen(".stream.jsonl"))));
    return names;
}

// The non-blank lines of a file.
inline QList<QByteArray> recordedLines(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QList<QByteArray> lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            lines.append(line);
    }
    return lines;
}

// The prompts the recording sent, in order.
inline QStringList recordedPrompts(const QString& name) {
    QStringList prompts;
    const QJsonArray array =
        QJsonDocument::fromJson(recordedLines(recordingsFolder() + "/" + name + ".prompts.json").join('\n')).array();
    for (const QJsonValue& prompt : array)
        prompts.append(prompt.toString());
    return prompts;
}

// The conversation the stream builds, with the user's prompts added as
// sending them adds them: the first at once, each next one after a result,
// or where the recording sent it (".sent.json": the number of output lines
// that had come before each prompt).
inline ChatTranscript recordedLiveTranscript(const QString& name) {
    const QStringList prompts = recordedPrompts(name);
    QJsonArray sentAt;
    if (QFile::exists(recordingsFolder() + "/" + name + ".sent.json"))
        sentAt = QJsonDocument::fromJson(recordedLines(recordingsFolder() + "/" + name + ".sent.json").join('\n')).array();
    const QUrl folder = QUrl::fromLocalFile("/tmp/kestro-recorder/project");
    ChatTranscript t;
    qsizetype sent = 0;
    auto send = [&] {
        t.messages.append(ChatProtocol::userMessage(prompts[sent], {}, folder, QUuid::createUuid().toString()));
        ++sent;
    };
    // The output line before which prompt i went, or -1 when a result sends it.
    auto due = [&](qsizetype i) { return i == 0 ? 0 : i < sentAt.size() ? sentAt[i].toInt() : -1; };
    qsizetype index = 0;
    for (const QByteArray& line : recordedLines(recordingsFolder() + "/" + name + ".stream.jsonl")) {
        while (sent < prompts.size() && due(sent) >= 0 && due(sent) <= index)
            send();
        ++index;
        for (const ChatEvent& e : ChatProtocol::decode(line.toStdString(), false)) {
            t.apply(e);
            if (e.is<ChatEvent::Result>() && sent < prompts.size() && sentAt.isEmpty())
                send();
        }
    }
    t.finishTurn();
    return t;
}

// Puts the scenario's session file (and its subagents' files) where the
// agent keeps them under `home`; the session it is.
inline ClaudeSessionID installRecordedSession(const TempHome& home, const QString& name) {
    const ClaudeSessionID id = ClaudeSessionID::make();
    const QString folder = QStringLiteral(".claude/projects/-tmp-kestro-recorder-project/");
    QFile session(recordingsFolder() + "/" + name + ".session.jsonl");
    EXPECT_TRUE(session.open(QIODevice::ReadOnly)) << name.toStdString();
    home.write(folder + id.key() + ".jsonl", session.readAll());
    const QDir subagents(recordingsFolder() + "/" + name + ".subagents");
    for (const QString& entry : subagents.entryList(QDir::Files)) {
        QFile f(subagents.filePath(entry));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        home.write(folder + id.key() + "/subagents/" + entry, f.readAll());
    }
    return id;
}

// The conversation as a chat opened on the scenario's session file loads it.
inline std::optional<ChatTranscript> loadRecordedSession(const QString& name) {
    const TempHome home;
    return ChatProtocol::loadTranscript(installRecordedSession(home, name));
}

// The session files of the recordings one after another (a name may come
// many times): a long conversation. Every copy of a recording gets ids of
// its own (messages, tool calls, lines), as the agent would have given them.
inline QByteArray recordedSession(const QStringList& names) {
    static const QRegularExpression ids(QStringLiteral(
        "\"((?:msg_|toolu_)[A-Za-z0-9_]+|[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})\""));
    QHash<QString, QString> texts;
    QByteArray all;
    int copy = 0;
    for (const QString& name : names) {
        if (!texts.contains(name)) {
            QFile file(recordingsFolder() + "/" + name + ".session.jsonl");
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            texts.insert(name, QString::fromUtf8(file.readAll()));
        }
        QString made = texts.value(name);
        made.replace(ids, QStringLiteral("\"\\1-%1\"").arg(copy++));
        all += made.toUtf8();
    }
    return all;
}

} // namespace kestro::test
