#include "AppHarness.h"
#include "console/TerminalStore.h"
#include "support/PulseServer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

using namespace kestro;

namespace {

QString markdownReply() {
    QFile file(QStringLiteral(KESTRO_FIXTURES_DIR "/chat/markdown-reply.md"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class ChatMarkdownApp : public AppHarness {
protected:
    // Starts the chat gallery with the markdown reply.
    void startGallery(QProcess& gallery) {
        gallery.setProcessEnvironment(appEnvironment());
        gallery.setStandardOutputFile(QProcess::nullDevice());
        gallery.start(QStringLiteral(KESTRO_CHAT_GALLERY), {"--section", "markdown"});
        ASSERT_TRUE(gallery.waitForStarted(30000));
        ASSERT_TRUE(waitForControl("push button", "Copy", 60000, "Chat Gallery")) << tree("Chat Gallery").toStdString();
    }
};

} // namespace

// A click on a code card's "Copy" puts the code on the clipboard and shows
// "Copied", and "Copy" is back two seconds later; a drag over part of a
// paragraph and Ctrl+C copy that part.
TEST_F(ChatMarkdownApp, CopyingFromTheGallery) {
    QProcess gallery;
    startGallery(gallery);
    const auto stop = qScopeGuard([&] {
        gallery.kill();
        gallery.waitForFinished(10000);
    });
    const std::optional<QPoint> copy = find("push button", "Copy", "Chat Gallery");
    ASSERT_TRUE(copy);
    ASSERT_TRUE(watchName("push button", "Copy", 30, "Chat Gallery"));
    click(*copy);
    QList<std::pair<int, QString>> names;
    EXPECT_TRUE(test::waitFor([&] { return (names = watchedNames()).size() >= 3; }, 30000));
    ASSERT_GE(names.size(), 2);
    EXPECT_EQ(names[1].second, "Copied");
    if (names.size() >= 3) {
        EXPECT_EQ(names[2].second, "Copy");
        EXPECT_GE(names[2].first - names[1].first, 300);
    }
    EXPECT_TRUE(test::waitFor([&] { return clipboard().startsWith("def tokens(text):"); }, 10000)) << clipboard().toStdString();

    const QString sentence = QStringLiteral("The tokenizer handles every case in the suite:");
    const std::optional<QPoint> paragraph = find("*", sentence, "Chat Gallery");
    ASSERT_TRUE(paragraph) << tree("Chat Gallery").toStdString();
    drag(*paragraph - QPoint(90, 0), *paragraph + QPoint(60, 0));
    key("ctrl+c");
    QString copied;
    ASSERT_TRUE(test::waitFor([&] { return (copied = clipboard()) != "def tokens(text):" && !copied.isEmpty() &&
                                          !copied.startsWith("def "); }, 10000));
    EXPECT_TRUE(sentence.contains(copied)) << copied.toStdString();
    EXPECT_GT(copied.size(), 5);
    EXPECT_LT(copied.size(), sentence.size());
}

// A chat pane on a session whose reply holds every kind of block shows it
// as markdown, and a click on a project file named in it opens that file as
// a document tab.
TEST_F(ChatMarkdownApp, AReplyInAChatPane) {
    serve({reply({text(markdownReply())})});
    const QString project = makeProject();
    home.write("project/src/parser.py", "def tokens(text):\n    return text.split()\n");
    const std::optional<ClaudeSessionID> session = converse(project, QStringLiteral("Review the parser."));
    ASSERT_TRUE(session);
    startApp(project, session);
    ASSERT_TRUE(waitForControl("*", "Review of the parser", 120000)) << tree().toStdString();
    ASSERT_TRUE(waitForControl("push button", "Copy"));
    screenshot(QStringLiteral("chat-markdown-app.png"));

    // The table's first cell names the project's file.
    const std::optional<QPoint> file = find("*", "src/parser.py");
    ASSERT_TRUE(file) << tree().toStdString();
    click(*file);
    EXPECT_TRUE(waitForControl("*", "parser.py", 30000)) << tree().toStdString();
    screenshot(QStringLiteral("chat-markdown-app-opened.png"));
}

// The chat pane's dictation button listens (the listening row shows above
// the composer) and what it heard of a phrase played into the microphone
// lands in the composer.
TEST_F(ChatMarkdownApp, DictationIntoTheComposer) {
    for (const char* tool : {"pulseaudio", "paplay", "flite"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << "needs " << tool;
    test::PulseServer pulse;
    ASSERT_TRUE(pulse.isReady());
    extraEnvironment.insert(QStringLiteral("PULSE_SERVER"), pulse.server());
    const QString wav = home.file(QStringLiteral("phrase.wav"));
    ASSERT_TRUE(test::renderPhrase(QStringLiteral("please run the tests again"), wav));
    startApp(makeProject());
    ASSERT_TRUE(waitForControl("push button", "Dictate", 120000)) << tree().toStdString();
    // Listening ends by itself when nothing is heard for a few seconds after
    // it starts; on a loaded machine the phrase can come too late for that,
    // so it is played again into a new listening until words arrive.
    const auto heard = [&] { return !controlText("text", "Message Claude").trimmed().isEmpty(); };
    bool sawListening = false;
    for (int attempt = 0; attempt < 5 && !heard(); ++attempt) {
        ASSERT_TRUE(waitForControl("push button", "Dictate", 60000)) << tree().toStdString();
        click(*find("push button", "Dictate"));
        // The recogniser loads its model first: slow on a loaded machine.
        ASSERT_TRUE(waitForControl("push button", "Stop Dictation", 120000)) << tree().toStdString();
        QProcess play;
        play.setProcessEnvironment(pulse.environment());
        play.start(QStringLiteral("paplay"), {QStringLiteral("--device=kestro_null"), wav});
        if (!sawListening && waitForControl("label", "Listening", 5000)) {
            sawListening = true;
            screenshot(QStringLiteral("chat-dictation-app.png"));
        }
        // The words are the language model's: only that some arrived is checked.
        test::waitFor([&] { return heard() || find("push button", "Dictate").has_value(); }, 60000);
        test::waitFor(heard, 5000);
        play.waitForFinished(30000);
    }
    EXPECT_TRUE(sawListening);
    EXPECT_TRUE(heard()) << tree().toStdString();
    EXPECT_TRUE(waitForControl("push button", "Dictate", 30000)) << tree().toStdString();
    screenshot(QStringLiteral("chat-dictation-app-heard.png"));
}

// The chat pane's composer goes through the chat's draft: a prompt and
// Return send it and the reply streams in; "/model haiku" and "/model opus"
// switch the model the next turn asks for; "/clear" starts a fresh
// conversation in the pane. The chat sits in the console's second tab, and
// a click on that tab's chip puts the keyboard in its composer.
TEST_F(ChatMarkdownApp, PromptsAndSlashCommandsFromTheComposer) {
    serve({reply({text("Hello from the mock.")}), reply({text("Haiku answers now.")}),
           reply({text("Opus answers now.")}), reply({text("A fresh start.")})});
    // The console has a shell tab, shown, and the chat in a second tab.
    const QString project = makeProject();
    const ClaudeSessionID session = ClaudeSessionID::make();
    PanelSnapshot layout;
    layout.isVisible = true;
    PaneSnapshot shell;
    shell.directory = project;
    PaneSnapshot chat;
    chat.kind = PaneKind::chat;
    chat.claudeSessionID = session;
    chat.directory = project;
    layout.groups = {GroupSnapshot{{shell}, 0, QStringLiteral("build")}, GroupSnapshot{{chat}, 0, QStringLiteral("talk")}};
    TerminalStore::save(layout, project);
    startApp(project, session);
    ASSERT_TRUE(waitForControl("*", "build", 120000)) << tree().toStdString();
    click(*find("*", "build"));
    ASSERT_TRUE(waitForControl("*", "talk")) << tree().toStdString();
    // A click on the chat's tab chip puts the keyboard in its composer.
    click(*find("*", "talk"));
    ASSERT_TRUE(waitForControl("text", "Message Claude", 60000)) << tree().toStdString();
    type(QStringLiteral("Say hello"));
    EXPECT_TRUE(test::waitFor([&] { return controlText("text", "Message Claude") == "Say hello"; }, 30000))
        << controlText("text", "Message Claude").toStdString();
    key("Return");
    const auto send = [&](const QString& line) {
        click(*find("text", "Message Claude"));
        type(line);
        key("Return");
    };
    // The model each conversation request asked for, and its messages.
    const auto requests = [&] {
        QList<QJsonObject> list;
        for (const QByteArray& line : test::readAll(requestLog).split('\n'))
            if (!line.trimmed().isEmpty())
                list.append(QJsonDocument::fromJson(line).object());
        return list;
    };

    ASSERT_TRUE(waitForControl("*", "~Hello from the mock.", 120000)) << tree().toStdString();
    EXPECT_TRUE(controlText("text", "Message Claude").isEmpty());
    screenshot(QStringLiteral("chat-draft-app-reply.png"));

    // The model is switched away and back: the agent's own choice may be
    // the one "opus" names.
    for (const QString& model : {QStringLiteral("haiku"), QStringLiteral("opus")}) {
        send(QStringLiteral("/model ") + model);
        EXPECT_TRUE(test::waitFor([&] { return controlText("text", "Message Claude").isEmpty(); }, 30000));
        send(QStringLiteral("Which model now?"));
        const QString answer = model == QStringLiteral("haiku") ? QStringLiteral("~Haiku answers now.")
                                                                : QStringLiteral("~Opus answers now.");
        ASSERT_TRUE(waitForControl("*", answer, 120000)) << tree().toStdString();
        const QString asked = requests().last().value("model").toString();
        EXPECT_TRUE(asked.contains(model)) << asked.toStdString();
    }
    ASSERT_EQ(requests().size(), 3);
    EXPECT_FALSE(requests()[0].value("model").toString().contains(QStringLiteral("haiku")));

    send(QStringLiteral("/clear"));
    EXPECT_TRUE(test::waitFor([&] { return !find("*", "~Hello from the mock.").has_value(); }, 60000))
        << tree().toStdString();
    screenshot(QStringLiteral("chat-draft-app-cleared.png"));
    send(QStringLiteral("Start again"));
    ASSERT_TRUE(waitForControl("*", "~A fresh start.", 120000)) << tree().toStdString();
    // The fresh conversation carries none of the earlier turns: it asks
    // with as many messages as the first turn did.
    ASSERT_EQ(requests().size(), 4);
    EXPECT_GT(requests()[2].value("messageCount").toInt(), requests()[0].value("messageCount").toInt());
    EXPECT_EQ(requests()[3].value("messageCount").toInt(), requests()[0].value("messageCount").toInt());
}
