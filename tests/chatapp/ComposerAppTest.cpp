// The composer in the running application, driven with the keyboard as a
// person would: the palette completes a command, "@" offers the project's
// files, Shift+Return adds lines up to the field's eight, Return sends,
// Escape stops a turn, pasted files become chips that can be removed, a
// pasted picture reaches the agent as an image, and the conversation-mode
// button keeps its setting.
#include "AppHarness.h"

#include "platform/Defaults.h"

#include <QImage>
#include <QScopeGuard>

namespace kestro {
namespace {

class ComposerApp : public AppHarness {
protected:
    QString message() { return controlText("text", "Message Claude"); }
    bool messageIs(const QString& text, int timeoutMs = 30000) {
        return test::waitFor([&] { return message() == text; }, timeoutMs);
    }
    void clearMessage() {
        key("ctrl+a");
        key("BackSpace");
        ASSERT_TRUE(messageIs(QString())) << message().toStdString();
    }
    QString requests() {
        QFile log(requestLog);
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }
    // Whether a control of that name is on screen (a hidden one stays in
    // the tree without the "showing" state).
    bool showing(const QString& name, const QString& program = {}) {
        for (const QString& line : tree(program).split(u'\n'))
            if (line.contains(QLatin1Char('[') + name + QLatin1Char(']')) && line.contains(QLatin1String("showing")))
                return true;
        return false;
    }
    int chips() {
        const QString all = tree();
        return int(all.count(QStringLiteral("Remove attachment")));
    }
    // Files on the clipboard as a file manager puts them there.
    void copyFiles(const QStringList& paths) {
        QStringList uris;
        for (const QString& path : paths)
            uris.append(QUrl::fromLocalFile(path).toString());
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", "text/uri-list"});
        ASSERT_TRUE(xclip.waitForStarted(30000));
        xclip.write((uris.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
        xclip.closeWriteChannel();
        // Its child stays behind to serve the selection until another
        // program takes it.
        EXPECT_TRUE(xclip.waitForFinished(30000));
    }
};

TEST_F(ComposerApp, WrittenPickedSentAndAttachedWithTheKeyboard) {
    QJsonObject slow = reply({text(QStringLiteral("A long answer that streams slowly, one piece after another, "
                                                  "so that there is time to stop it."))});
    // About seventy seconds of streaming, which the test ends with Escape:
    // one reading of the accessibility tree can take seconds under load.
    slow.insert("delayMs", 700);
    slow.insert("pieces", 100);
    serve({reply({text(QStringLiteral("Hello back."))}), slow, reply({text(QStringLiteral("Stopped."))}),
           reply({text(QStringLiteral("Seen the picture."))})});
    const QString project = makeProject();
    for (const char* file : {"src/main.cpp", "src/manager.cpp", "make.sh", "docs/manual.md", "README.md"})
        home.write(QStringLiteral("project/") + file, "x\n");
    startApp(project);
    ASSERT_TRUE(waitForControl("text", "Message Claude", 120000)) << tree().toStdString();
    click(*find("text", "Message Claude"));
    screenshot(QStringLiteral("composer-app-idle.png"));

    type(QStringLiteral("/mo"));
    ASSERT_TRUE(waitForControl("*", "Commands", 30000)) << tree().toStdString();
    key("Tab");
    EXPECT_TRUE(messageIs(QStringLiteral("/model "))) << message().toStdString();
    clearMessage();

    type(QStringLiteral("@ma"));
    ASSERT_TRUE(waitForControl("push button", "make.sh", 30000)) << tree().toStdString();
    screenshot(QStringLiteral("composer-app-mention.png"));
    // "make.sh" and "src/main.cpp" start with "ma"; "make.sh" is shorter.
    EXPECT_TRUE(find("push button", "src/main.cpp").has_value()) << tree().toStdString();
    key("Down");
    key("Tab");
    EXPECT_TRUE(messageIs(QStringLiteral("@src/main.cpp "))) << message().toStdString();
    clearMessage();

    type(QStringLiteral("one"));
    for (int i = 2; i <= 9; ++i) {
        key("shift+Return");
        type(QStringLiteral("line"));
    }
    EXPECT_TRUE(test::waitFor([&] { return message().count(u'\n') == 8; }, 30000)) << message().toStdString();
    screenshot(QStringLiteral("composer-app-nine-lines.png"));
    clearMessage();

    type(QStringLiteral("Say hello"));
    key("Return");
    EXPECT_TRUE(messageIs(QString()));
    EXPECT_TRUE(test::waitFor([&] { return requests().contains(QStringLiteral("Say hello")); }, 60000));
    ASSERT_TRUE(waitForControl("*", "~Hello back.", 60000)) << tree().toStdString();

    type(QStringLiteral("Tell me a story"));
    key("Return");
    ASSERT_TRUE(waitForControl("push button", "Stop Claude", 60000)) << tree().toStdString();
    screenshot(QStringLiteral("composer-app-working.png"));
    key("Escape");
    EXPECT_TRUE(waitForControl("push button", "Send", 60000)) << tree().toStdString();

    const QString notes = home.write(QStringLiteral("notes.txt"), "notes\n");
    const QString todo = home.write(QStringLiteral("todo.txt"), "todo\n");
    copyFiles({notes, todo});
    key("ctrl+v");
    EXPECT_TRUE(test::waitFor([&] { return chips() == 2; }, 30000)) << tree().toStdString();
    EXPECT_TRUE(messageIs(QString()));
    screenshot(QStringLiteral("composer-app-chips.png"));
    click(*find("push button", "Remove attachment"));
    EXPECT_TRUE(test::waitFor([&] { return chips() == 1; }, 30000)) << tree().toStdString();
    click(*find("push button", "Remove attachment"));
    EXPECT_TRUE(test::waitFor([&] { return chips() == 0; }, 30000)) << tree().toStdString();

    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString png = home.file(QStringLiteral("picture.png"));
    ASSERT_TRUE(picture.save(png));
    copyFiles({png});
    click(*find("text", "Message Claude"));
    key("ctrl+v");
    EXPECT_TRUE(test::waitFor([&] { return chips() == 1; }, 30000)) << tree().toStdString();
    type(QStringLiteral("What is this"));
    key("Return");
    EXPECT_TRUE(test::waitFor(
        [&] { return requests().contains(QStringLiteral("\"type\":\"image\"")); }, 60000));

    ASSERT_TRUE(waitForControl("push button", "Conversation Mode: talk back and forth", 30000));
    click(*find("push button", "Conversation Mode: talk back and forth"));
    EXPECT_TRUE(waitForControl("push button", "~Conversation Mode On", 30000)) << tree().toStdString();
    Defaults& settings = Defaults::domain(identifier);
    EXPECT_TRUE(test::waitFor([&] { return settings.boolValue(QStringLiteral("voiceConversationMode"), false); },
                              30000));
}

// The gallery's composer over a voice that hears a fixed phrase and speaks
// for a few seconds: the microphone shows the listening row, and the
// speaker button is there while speech plays.
TEST_F(ComposerApp, VoiceButtonsInTheGallery) {
    QProcess gallery;
    gallery.setProcessEnvironment(appEnvironment());
    gallery.setStandardOutputFile(QProcess::nullDevice());
    gallery.start(QStringLiteral(KESTRO_CHAT_GALLERY), {"--section", "composer-voice"});
    ASSERT_TRUE(gallery.waitForStarted(30000));
    const auto stop = qScopeGuard([&] {
        gallery.kill();
        gallery.waitForFinished(10000);
    });
    const QString program = QStringLiteral("Chat Gallery");
    ASSERT_TRUE(waitForControl("push button", "Dictate", 60000, program)) << tree(program).toStdString();
    EXPECT_FALSE(showing("Stop Reading Aloud", program));
    click(*find("push button", "Dictate", program));
    EXPECT_TRUE(waitForControl("push button", "Stop Dictation", 30000, program)) << tree(program).toStdString();
    EXPECT_TRUE(waitForControl("*", "Heard: run the tests again", 30000, program)) << tree(program).toStdString();
    click(*find("push button", "Read a reply aloud", program));
    EXPECT_TRUE(test::waitFor([&] { return showing("Stop Reading Aloud", program); }, 30000))
        << tree(program).toStdString();
    screenshot(QStringLiteral("composer-gallery-voice.png"));
    click(*find("push button", "Stop Reading Aloud", program));
    EXPECT_TRUE(test::waitFor([&] { return !showing("Stop Reading Aloud", program); }, 30000));
}

} // namespace
} // namespace kestro
