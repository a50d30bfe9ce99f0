/*
 * Builds the composer's sections: its states side by side, the command palette, and voice input
 * and output. Each composer gets a draft of its own and a chat that prints what it is asked, and
 * is then brought into its state by putting text in its field or attachments in its draft. The
 * voice section runs on scripted backends in place of a microphone, a recognizer and a
 * synthesizer. Their answers come from real timers, while the voice's own delays use a clock that
 * is not advanced here.
 */
#include "GalleryComposer.h"

#include "GallerySections.h"
#include "../support/ManualClock.h"
#include "../support/RecordedCatalog.h"

#include "chat/ChatDraft.h"
#include "chat/VoiceChat.h"
#include "chat/views/ChatComposer.h"
#include "chat/views/ChatComposerTextView.h"
#include "chat/views/ComposerField.h"
#include "platform/Defaults.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace kestro::gallery {

namespace {

// A composer of its own draft (kept with it) over a printing chat.
ChatComposer* composer(QWidget* parent, bool working, VoiceChat* voice = nullptr) {
    // The view takes the draft by reference, so the draft is made first and becomes the view's
    // child afterwards. Qt deletes children after the view's own destructor has run, so the draft
    // is still there while the view is taken down. composers() also relies on this parenting to
    // find the draft again.
    auto* draft = new ChatDraft;
    auto peer = std::make_shared<test::CatalogChat>(QStringLiteral(KESTRO_FIXTURES_DIR), [](const QString& what) {
        std::printf("%s\n", qPrintable(what)), std::fflush(stdout);
    });
    // Whether the chat is working is asked through a function; here it gives the same answer for
    // the composer's whole life.
    ComposerChat chat{peer, [working] { return working; },
                      [] { std::printf("interrupt\n"), std::fflush(stdout); }, {}};
    auto* view = new ChatComposer(*draft, chat, QUuid::createUuid(), voice, parent);
    draft->setParent(view);
    view->setDidSend([] { std::printf("did send\n"), std::fflush(stdout); });
    // Returns an empty list, as if the person had picked nothing, so no file dialog opens.
    view->setChooser([](const QString& folder) {
        std::printf("choose in %s\n", qPrintable(folder)), std::fflush(stdout);
        return QStringList();
    });
    return view;
}

void type(ChatComposer* view, const QString& text) {
    ChatComposerTextView* field = view->textView();
    field->setPlainText(text);
    // setPlainText() leaves the cursor at the start; it is moved to where it would be after real
    // typing, behind the "@ma" or "/co" to be completed.
    field->moveCursor(QTextCursor::End);
}

QByteArray samplePicture() {
    QImage image(160, 120, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 160, 120);
    gradient.setColorAt(0, QColor(0x2f, 0x80, 0xed));
    gradient.setColorAt(1, QColor(0xf2, 0x99, 0x4a));
    // A new QImage has undefined pixels, so the gradient has to cover all of it.
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPoint(60, 50), 22, 22);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A buffer has no file name to take the format from, so PNG is named here.
    image.save(&buffer, "PNG");
    return bytes;
}

// Moves `view` from the parent it was made with into the new box, which from then on owns it
// together with the caption.
QWidget* labelled(QWidget* parent, const QString& title, QWidget* view) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(title, box);
    caption->setTextFormat(Qt::PlainText);
    layout->addWidget(caption);
    view->setParent(box);
    layout->addWidget(view);
    return box;
}

// Paths like a small project's, for the "@" list.
QStringList sampleFiles() {
    // Every file name here begins with "ma" at some depth of folders. "Makefile" does so only when
    // case is ignored, and the path under tests is long enough to strain a row's width.
    return {QStringLiteral("Makefile"),
            QStringLiteral("main.c"),
            QStringLiteral("src/main.cpp"),
            QStringLiteral("src/mainwindow.cpp"),
            QStringLiteral("src/mainwindow.h"),
            QStringLiteral("src/app/manager.cpp"),
            QStringLiteral("docs/manual.md"),
            QStringLiteral("resources/images/marker.png"),
            QStringLiteral("tests/very/deeply/nested/folder/of/the/project/matrix_test.py"),
            QStringLiteral("scripts/make-release.sh")};
}

// Heard words after a short wait, the final text when the audio ends.
class PhraseRecognizer final : public Recognizer {
public:
    bool isAvailable() const override { return true; }
    // The words arrive half a second later, marked as not final. The generation taken along tells
    // an old timer from a current one: after start(1) and, 300 ms later, start(2), the first timer
    // finds 1 against 2 and stays quiet, and the second delivers.
    void start(quint64 generation, Results results) override {
        m_generation = generation;
        m_results = std::move(results);
        QTimer::singleShot(500, [this, g = generation] {
            if (m_results && g == m_generation)
                m_results(g, QStringLiteral("run the tests again"), false, false);
        });
    }
    void append(const qint16*, qsizetype) override {}
    // Delivers the final text before it returns, so the caller gets the result inside its own
    // call.
    void endAudio() override {
        if (m_results)
            m_results(m_generation, QStringLiteral("run the tests again"), true, false);
    }
    // Dropping the callback is enough: both the pending timer and endAudio() check it before they
    // use it.
    void cancel() override { m_results = {}; }

private:
    quint64 m_generation = 0;
    Results m_results;
};

// Reports that it started but lets go of the callback for samples, so no audio arrives and no
// microphone is needed. PhraseRecognizer ignores audio anyway.
class SilentInput final : public AudioInput {
public:
    Start start(Buffers) override { return Start::Started; }
    void stop() override {}
};

// Speaks for four seconds.
class TimedSynth final : public Synth {
public:
    TimedSynth() {
        m_timer.setSingleShot(true);
        m_timer.setInterval(4000);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { finish(false); });
    }
    QList<VoiceCandidate> voices() const override { return {{QStringLiteral("gallery"), QStringLiteral("en-US"), 1}}; }
    bool isSpeaking() const override { return m_timer.isActive(); }
    void speak(const QString&, const QString&, const QString&) override {
        // Speech still running is reported as cancelled before the new one begins: speak() at 0 s
        // and again at 1 s calls onFinish(true) at 1 s and onFinish(false) at 5 s.
        stop();
        m_timer.start();
    }
    void stop() override {
        // Without this check, stopping while silent would report the end of speech that never
        // began.
        if (m_timer.isActive())
            finish(true);
    }

private:
    void finish(bool cancelled) {
        // Stopped before the callback, so isSpeaking() is already false inside onFinish and a new
        // speak() from there is not taken for an interruption.
        m_timer.stop();
        if (onFinish)
            onFinish(cancelled);
    }
    QTimer m_timer;
};

} // namespace

QWidget* composers(QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* layout = new QVBoxLayout(view);
    layout->setSpacing(18);
    layout->addWidget(labelled(view, QStringLiteral("Idle, empty"), composer(view, false)));
    layout->addWidget(labelled(view, QStringLiteral("Working, empty"), composer(view, true)));

    ChatComposer* chips = composer(view, false);
    type(chips, QStringLiteral("Please look at these"));
    // Works only because composer() made the draft a child of the view.
    ChatDraft& chipsDraft = *qobject_cast<ChatDraft*>(chips->findChild<ChatDraft*>());
    chipsDraft.attach({ChatAttachment::image(samplePicture()),
                       ChatAttachment::file(QUrl::fromLocalFile(QStringLiteral("/work/project/src/parser.py"))),
                       ChatAttachment::file(QUrl::fromLocalFile(
                           QStringLiteral("/work/project/docs/a-rather-long-file-name-for-the-release-notes.md"))),
                       ChatAttachment::file(QUrl::fromLocalFile(QStringLiteral("/work/project/assets")))});
    layout->addWidget(labelled(view, QStringLiteral("Attachments"), chips));

    ChatComposer* tall = composer(view, false);
    QStringList lines;
    // Ten lines, two more than the eight at which the caption says the field stops growing.
    for (int i = 1; i <= 10; ++i)
        lines.append(QStringLiteral("Line %1 of a message that is longer than the field").arg(i));
    type(tall, lines.join(QLatin1Char('\n')));
    layout->addWidget(labelled(view, QStringLiteral("Ten lines: the field stops at eight"), tall));

    ChatComposer* mention = composer(view, false);
    // The files are given before the text, so they are there when "@ma" asks for them.
    mention->field()->setFiles(sampleFiles());
    type(mention, QStringLiteral("Compare @ma"));
    layout->addWidget(labelled(view, QStringLiteral("File list for \"@ma\""), mention));
    return view;
}

QWidget* composerPalette(QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* layout = new QVBoxLayout(view);
    layout->setSpacing(18);
    ChatComposer* all = composer(view, false);
    type(all, QStringLiteral("/"));
    layout->addWidget(labelled(view, QStringLiteral("\"/\" over the recorded catalog"), all));
    ChatComposer* some = composer(view, false);
    type(some, QStringLiteral("/co"));
    layout->addWidget(labelled(view, QStringLiteral("\"/co\""), some));
    return view;
}

QWidget* composerVoice(QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* layout = new QVBoxLayout(view);
    VoiceChat::Backends backends;
    backends.input = std::make_unique<SilentInput>();
    backends.recognizer = std::make_unique<PhraseRecognizer>();
    backends.synth = std::make_unique<TimedSynth>();
    // Time stands still for the voice's own delays: it listens, showing what
    // it heard, until the person looking (or a test) stops it, however long
    // they take to look.
    static test::ManualClock stillTime;
    // The clock is static because the voice goes on using its timers after this function returns.
    // Every voice section built in the process shares it.
    backends.timers = stillTime.timers();
    auto* voice = new VoiceChat(std::move(backends), Defaults::domain(QStringLiteral("chat-gallery-voice")), view);
    layout->addWidget(composer(view, false, voice));
    auto* speak = new QPushButton(QStringLiteral("Read a reply aloud"), view);
    // With the voice as the context object, the connection ends when the voice is deleted, so the
    // captured pointer is not used after that.
    QObject::connect(speak, &QPushButton::clicked, voice,
                     [voice] { voice->speak(QStringLiteral("The tests passed. Nothing else changed.")); });
    layout->addWidget(speak, 0, Qt::AlignLeft);
    return view;
}

} // namespace kestro::gallery
