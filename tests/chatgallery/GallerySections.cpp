/*
 * Builds the demo views of the chat gallery and the table that lists them. sections() hands out
 * entries that carry a function, so a view is made only when its function is called with a parent
 * widget. The builders turn fixture files into messages, through transcript() for recorded streams
 * and ChatProtocol::replay() for recorded sessions, or put messages and states together by hand,
 * and pass them to the chat's own widgets. Clicks and opened targets are printed on standard
 * output, where another process can read them. What outlives a call is the pair of static lists in
 * sections() and the pictures written to the temporary folder.
 */
#include "GallerySections.h"

#include "GalleryMedia.h"
#include "GalleryComposer.h"

#include "chat/engine/ChatProtocol.h"
#include "chat/engine/ChatTranscript.h"
#include "chat/views/ChatBanner.h"
#include "chat/views/ChatImageThumbnail.h"
#include "chat/views/ChatMarkdown.h"
#include "chat/views/ChatMessageList.h"
#include "chat/views/ChatToolCard.h"
#include "chat/views/ChatToolGroupCard.h"
#include "chat/views/ChatTranscriptColumn.h"
#include "chat/views/ComposerButton.h"
#include "chat/views/ListeningRow.h"
#include "chat/views/SendButton.h"
#include "chat/views/Waveform.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cstdio>

namespace kestro::gallery {

// A file that can't be opened gives an empty string, the same as an empty file, so a wrong path
// shows up as missing content and not as an error.
QString fixture(const QString& relative) {
    // The macro must expand to a string literal without a closing slash, since it is joined to "/"
    // when the code is compiled.
    QFile file(QStringLiteral(KESTRO_FIXTURES_DIR "/") + relative);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Replays a stream line by line: however many events a line decodes to, they are applied in file
// order, and the ChatTranscript builds the messages up from them. An unreadable file has no lines,
// so no event is applied.
QList<ChatMessage> transcript(const QString& relative) {
    ChatTranscript transcript;
    // Skipping empty parts keeps the newline at the end of the file from reaching the decoder as
    // an extra, empty line: "a\nb\n" gives two lines, not three.
    for (const QString& line : fixture(relative).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        for (const ChatEvent& event : ChatProtocol::decode(line.toUtf8(), false))
            transcript.apply(event);
    // The turn is ended after the last event and before the messages are taken, so a recording
    // that stops in the middle is closed here as well.
    transcript.finishTurn();
    return transcript.messages;
}

namespace {

// The assistant's messages of recorded and hand-written conversations with
// tool calls, in one transcript column; `open` opens every card and group.
QWidget* toolCards(QWidget* parent, bool open) {
    QList<ChatMessage> messages;
    for (const char* name : {"bash.stream.jsonl", "bash-lines.stream.jsonl", "edit.stream.jsonl", "write-file.stream.jsonl",
                              "multi-edit.stream.jsonl", "searches.stream.jsonl", "subagent.stream.jsonl",
                              "handwritten-tools.jsonl"})
        for (const ChatMessage& message : transcript(QStringLiteral("chat/") + QLatin1String(name)))
            if (message.role == ChatMessage::Role::assistant)
                messages.append(message);
    // The messages go in before the loop below, which asks the column itself how many messages and
    // blocks it shows.
    auto* column = new ChatTranscriptColumn(parent);
    column->setMessages(messages);
    // With `open` false the condition fails at once, so the cards keep the state they were built
    // in.
    for (int m = 0; open && m < column->messageCount(); ++m)
        for (int b = 0; b < column->blockCount(m); ++b) {
            // Both lookups give null for a block that is not of their kind, so each result is
            // tested before use; a text block passes through with nothing opened.
            if (ChatToolCard* card = column->toolCard(m, b))
                card->setExpanded(true);
            if (ChatToolGroupCard* group = column->groupCard(m, b)) {
                group->setExpanded(true);
                // Opening a group does not stand in for opening its members: each member card has
                // its own expanded state and is set by itself.
                for (ChatToolCard* member : group->memberCards())
                    member->setExpanded(true);
            }
        }
    return column;
}

// A PNG of `size` in a temporary folder, drawn with a few shapes.
QString pictureFile(QSize size) {
    // The name depends on the size alone, so a second call for 480 by 300 writes the same picture
    // over the first one, and the folder gains one file for each size used.
    const QString path = QDir::temp().filePath(QStringLiteral("kestro-gallery-%1x%2.png").arg(size.width()).arg(size.height()));
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(70, 130, 180));
    QPainter painter(&image);
    painter.setBrush(QColor(250, 200, 60));
    // A quarter is taken off each side: for 480 by 300 that is 120 and 75, which leaves an ellipse
    // 240 wide and 150 high in the middle.
    painter.drawEllipse(QRect(QPoint(), size).adjusted(size.width() / 4, size.height() / 4, -size.width() / 4,
                                                       -size.height() / 4));
    // Painting has to be finished before the image is saved, and the painter must let go of the
    // image before the image is destroyed.
    painter.end();
    image.save(path);
    return path;
}

// Thumbnails of every kind of source: a file, inline bytes, a web address
// (KESTRO_GALLERY_IMAGE_URL, else one nothing answers), a data: address, a
// file that is missing and a FIFO (KESTRO_GALLERY_FIFO).
QWidget* thumbnails(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    // Adds a caption and, under it, the thumbnail of one image. The captions are plain text, so
    // QLabel does not look for markup in them, and the left alignment keeps a thumbnail at its own
    // width instead of stretching it across the column.
    const auto add = [&](const QString& caption, const ChatImage& image) {
        auto* label = new QLabel(caption, box);
        label->setTextFormat(Qt::PlainText);
        column->addWidget(label);
        column->addWidget(new ChatImageThumbnail(image, 120, box), 0, Qt::AlignLeft);
    };
    add(QStringLiteral("A file"), ChatImage{std::nullopt, QUrl::fromLocalFile(pictureFile(QSize(480, 300))), {}});
    // The small picture is read back as PNG bytes, which serve twice: as they are for the inline
    // image and in base64 for the data: address, so both thumbnails show the same content.
    QFile small(pictureFile(QSize(80, 50)));
    small.open(QIODevice::ReadOnly);
    const QByteArray bytes = small.readAll();
    add(QStringLiteral("Inline bytes, 50 high"), ChatImage{bytes, std::nullopt, QStringLiteral("image/png")});
    const QString web = qEnvironmentVariable("KESTRO_GALLERY_IMAGE_URL", QStringLiteral("http://127.0.0.1:9/none.png"));
    add(QStringLiteral("A web address"), ChatImage{std::nullopt, QUrl(web), {}});
    add(QStringLiteral("A data: address"),
        ChatImage{std::nullopt, QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64())), {}});
    add(QStringLiteral("A missing file"), ChatImage{std::nullopt, QUrl::fromLocalFile(QStringLiteral("/nonexistent/a.png")), {}});
    const QString fifo = qEnvironmentVariable("KESTRO_GALLERY_FIFO");
    // Without the variable there is no FIFO to point at, so the entry is left out, caption
    // included.
    if (!fifo.isEmpty())
        add(QStringLiteral("A FIFO"), ChatImage{std::nullopt, QUrl::fromLocalFile(fifo), {}});
    return box;
}

// The messages of recorded sessions as rows: the user's prompts in their
// bubbles (one with an image), the assistant's turns with thinking, tool
// cards, groups and markdown, a system line and a reply that still streams.
QList<ChatMessage> sessionMessages() {
    // Recorded messages come first and the four made by hand after them, so the reply that still
    // streams is the last row of the list.
    QList<ChatMessage> messages;
    for (const char* name : {"thinking", "bash", "searches", "edit", "write-file"}) {
        // The fixture goes from UTF-8 to QString and back because replay() reads from a device of
        // bytes, not from text.
        QByteArray bytes = fixture(QStringLiteral("chat/%1.session.jsonl").arg(QLatin1String(name))).toUtf8();
        // QBuffer works on the array it is given and makes no copy, so `bytes` is declared before
        // it and stays alive until the replay is done.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        messages += ChatProtocol::replay(buffer, 1 << 24).messages;
    }
    ChatMessage picture;
    picture.id = QStringLiteral("gallery-picture");
    picture.role = ChatMessage::Role::user;
    // The image block stands before the text block, and the prompt contains code and bold marks to
    // show what a user's bubble does with markdown.
    picture.blocks = {ChatBlock::image(QStringLiteral("p"), ChatImage{std::nullopt, QUrl::fromLocalFile(pictureFile(QSize(480, 300))), {}}),
                      ChatBlock::text(QStringLiteral("t"), QStringLiteral("Why is the `src/main.cpp` banner **blue**?"))};
    ChatMessage note;
    note.id = QStringLiteral("gallery-note");
    note.role = ChatMessage::Role::system;
    note.blocks = {ChatBlock::text(QStringLiteral("n"), QStringLiteral("Conversation compacted."))};
    ChatMessage reply;
    reply.id = QStringLiteral("gallery-reply");
    reply.role = ChatMessage::Role::assistant;
    // Only the first 600 UTF-16 units are kept, so the cut can fall in the middle of a word or a
    // markdown construct.
    reply.blocks = {ChatBlock::text(QStringLiteral("r"), fixture(QStringLiteral("chat/markdown-reply.md")).left(600))};
    ChatMessage streaming;
    streaming.id = QStringLiteral("gallery-streaming");
    streaming.role = ChatMessage::Role::assistant;
    // It has no blocks at all: this is a reply that has started but has not brought any text yet.
    streaming.isStreaming = true;
    messages << picture << note << reply << streaming;
    return messages;
}

// The same in the chat's list under its banner, opening at the bottom, as
// tall as the window allows (KESTRO_GALLERY_LIST_HEIGHT, else 900).
QWidget* messageList(QWidget* parent) {
    auto* list = new ChatMessageList(
        [](const QString& target) {
            // Standard output is usually buffered in full when it goes to a pipe, so the flush
            // lets a reading process see the line at once.
            std::printf("open %s\n", qPrintable(target));
            std::fflush(stdout);
        },
        parent);
    ChatStatusInfo status;
    status.version = QStringLiteral("2.0.14");
    status.modelName = QStringLiteral("Opus 4.1");
    status.plan = QStringLiteral("Max");
    status.folder = QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/src/kestro"));
    list->setStatus(status);
    list->setMessages(sessionMessages());
    // qEnvironmentVariableIntValue() gives 0 for a variable that is unset or not a number, so
    // those cases, and negative values too, fall back to 900.
    list->setFixedHeight(qEnvironmentVariableIntValue("KESTRO_GALLERY_LIST_HEIGHT") > 0
                             ? qEnvironmentVariableIntValue("KESTRO_GALLERY_LIST_HEIGHT")
                             : 900);
    return list;
}

// A question and its long reply in the chat's list.
QWidget* longReply(QWidget* parent, const QString& question, const QString& answer) {
    // Both messages have fixed ids, which is enough because each call fills a new list of its own
    // with just these two.
    ChatMessage ask;
    ask.id = QStringLiteral("gallery-ask");
    ask.role = ChatMessage::Role::user;
    ask.blocks = {ChatBlock::text(QStringLiteral("a"), question)};
    ChatMessage reply;
    reply.id = QStringLiteral("gallery-reply");
    reply.role = ChatMessage::Role::assistant;
    reply.blocks = {ChatBlock::text(QStringLiteral("r"), answer)};
    auto* list = new ChatMessageList([](const QString& target) { std::printf("open %s\n", qPrintable(target)); },
                                     parent);
    list->setMessages({ask, reply});
    list->setFixedHeight(qEnvironmentVariableIntValue("KESTRO_GALLERY_LIST_HEIGHT") > 0
                             ? qEnvironmentVariableIntValue("KESTRO_GALLERY_LIST_HEIGHT")
                             : 900);
    return list;
}

// A reply with a table of 8 columns and 2,000 rows, some cells long, in
// the chat's list: drawn by one widget, whatever its size.
QWidget* largeTable(QWidget* parent) {
    // The second line is the delimiter row that makes this a markdown table; its "---:" aligns the
    // numbers of the Lines column to the right.
    QString table = QStringLiteral("Here is every file with its owner:\n\n"
                                   "| # | File | Lines | Owner | Kind | State | Changed | Note |\n"
                                   "|---|---|---:|---|---|---|---|---|\n");
    // The cells are worked out from the row number, so each run gives the same table. Row 250 has
    // 250 lines (9250 % 1000), team 5, the date 2026-12-27 (1 + 250 % 28, padded to two digits)
    // and the long note, which 8 of the 2,000 rows get. The first arg() fills both places of %1.
    for (int i = 1; i <= 2000; ++i)
        table += QStringLiteral("| %1 | `src/module%1.cpp` | %2 | team %3 | **source** | *clean* | 2026-12-%4 | %5 |\n")
                     .arg(i)
                     .arg(i * 37 % 1000)
                     .arg(i % 7)
                     .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                     .arg(i % 250 == 0 ? QStringLiteral("a long note that runs on and on, ").repeated(6)
                                       : QStringLiteral("ok"));
    // The last row ends with a newline and the closing sentence starts with one, which makes an
    // empty line. Without it, markdown would take the sentence for one more row of the table.
    return longReply(parent, QStringLiteral("List every file in a table."),
                     table + QStringLiteral("\nThat is all of them."));
}

// A reply with a nested list of 2,000 items, bullets, numbers and tasks,
// some long, with inline code and links: drawn by one widget as well.
QWidget* largeList(QWidget* parent) {
    QString list = QStringLiteral("Here is every change, file by file:\n\n");
    // Holds the indent of the latest numbered item and carries it over to the two items after it,
    // so it has to live outside the loop.
    QString nested;
    for (int i = 1; i <= 2000; ++i) {
        // A numbered item, a bullet under it, a task under that.
        QString marker;
        // Items come in threes, by i % 3: 1 is a number, 2 a bullet, 0 a task. The first three
        // start with "1. ", then three spaces and "- ", then five spaces and "- [ ] ".
        if (i % 3 == 1) {
            marker = QStringLiteral("%1. ").arg(i / 3 + 1);
            // A nested item must be indented as far as its parent's text. The marker "9. " needs
            // three spaces, "10. " (item 28) needs four, so the width is taken from the marker
            // itself.
            nested = QString(marker.size(), QLatin1Char(' '));
        } else if (i % 3 == 2) {
            marker = nested + QStringLiteral("- ");
        } else {
            // Two more spaces reach the text of the bullet above. Even items are checked and odd
            // ones are not, so item 3 is open and item 6 is ticked.
            marker = nested + QStringLiteral("  - [%1] ").arg(QChar(i % 2 ? u' ' : u'x'));
        }
        list += marker +
                QStringLiteral("Item %1 touches `src/module%1.cpp` (see [the notes](https://example.com/%1))").arg(i) +
                (i % 7 == 0 ? QStringLiteral(", and the change keeps every caller working as before").repeated(4)
                            : QString()) +
                QLatin1Char('\n');
    }
    // The empty line before the closing sentence, with no indent after it, ends the list;
    // otherwise the sentence would run on as part of the last item.
    return longReply(parent, QStringLiteral("List every change."), list + QStringLiteral("\nThat is all of them."));
}

// Banners for each remote-control phase, with and without version, model,
// plan and a long folder; "Open" prints "open <url>".
QWidget* banners(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(18);
    const QUrl session(QStringLiteral("https://claude.ai/code/session_01ExampleSession"));
    // Makes one banner from its parts. An empty optional leaves that field of the status unset,
    // which is how the calls below show banners with details missing.
    const auto add = [&](std::optional<QString> version, std::optional<QString> model, std::optional<QString> plan,
                         const QString& folder, ChatRemoteControl::Phase phase, std::optional<QUrl> url, bool available) {
        ChatStatusInfo status;
        status.version = std::move(version);
        status.modelName = std::move(model);
        status.plan = std::move(plan);
        status.folder = QUrl::fromLocalFile(folder);
        status.remoteControl.phase = std::move(phase);
        status.remoteControl.sessionURL = std::move(url);
        status.remoteControl.isAvailable = available;
        // The callback captures nothing, so it can outlive this function and its local variables,
        // as a click comes long after the view was built.
        auto* banner = new ChatBanner(
            [](const QString& target) {
                std::printf("open %s\n", qPrintable(target));
                std::fflush(stdout);
            },
            box);
        banner->setStatus(status);
        column->addWidget(banner);
    };
    const QString home = QDir::homePath();
    add(QStringLiteral("2.0.14"), QStringLiteral("Opus 4.1"), QStringLiteral("Max"), home + QStringLiteral("/src/kestro"),
        ChatRemoteControl::Off{}, std::nullopt, true);
    // Only the plan is known here, and the folder is the home directory itself rather than one
    // inside it.
    add(std::nullopt, std::nullopt, QStringLiteral("Pro"), home, ChatRemoteControl::Starting{}, std::nullopt, true);
    add(QStringLiteral("2.0.14"), QStringLiteral("Sonnet 4.5"), std::nullopt, QStringLiteral("/srv/build"),
        ChatRemoteControl::On{false}, std::nullopt, true);
    // The one banner that has a session address, together with the On phase holding true; the
    // banner before it holds false and has none.
    add(QStringLiteral("2.0.14"), QStringLiteral("Opus 4.1"), QStringLiteral("Max"), home + QStringLiteral("/src/kestro"),
        ChatRemoteControl::On{true}, session, true);
    // A long path and a long error message in the same banner put its handling of text that does
    // not fit to the test.
    add(QStringLiteral("2.0.14"), std::nullopt, std::nullopt,
        QStringLiteral("/mnt/archive/customers/northwind/projects/2026/quarterly-reports/tooling/generator"),
        ChatRemoteControl::Failed{QStringLiteral("The remote session could not be registered: the account has no "
                                                 "access to remote control on this plan")},
        std::nullopt, true);
    // The barest banner: just a folder, and the only one with remote control marked as not
    // available.
    add(std::nullopt, std::nullopt, std::nullopt, QStringLiteral("/srv/plain"), ChatRemoteControl::Off{}, std::nullopt,
        false);
    return box;
}

// The composer's controls in every state, each with a caption; a click on a
// button prints "clicked <its name>" on standard output.
QWidget* composerControls(QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* form = new QFormLayout(view);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setVerticalSpacing(14);
    // Returns a click handler that keeps the pointer and not a copy of the text, so `name` must
    // live as long as the button; the string literals passed below live as long as the program.
    const auto report = [](const char* name) {
        return [name] { std::printf("clicked %s\n", name), std::fflush(stdout); };
    };
    // Puts widgets side by side in a line of their own. The buttons are created without a parent:
    // adding them to the layout makes the line their parent, and so their owner.
    const auto row = [view](std::initializer_list<QWidget*> widgets) {
        auto* line = new QWidget(view);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        for (QWidget* w : widgets)
            layout->addWidget(w);
        // The stretch takes up the spare width, so the widgets stay together at the left.
        layout->addStretch(1);
        return line;
    };
    // The four rows go through each combination of the two flags: the first tells working from
    // idle, the second whether there is text.
    form->addRow(QStringLiteral("Send, idle and empty"), row({new SendButton(false, false, report("send-idle-empty"))}));
    form->addRow(QStringLiteral("Send, idle with text"), row({new SendButton(false, true, report("send-idle-text"))}));
    form->addRow(QStringLiteral("Stop, working and empty"), row({new SendButton(true, false, report("stop"))}));
    form->addRow(QStringLiteral("Send, working with text"), row({new SendButton(true, true, report("send-working"))}));
    form->addRow(QStringLiteral("Composer buttons"),
                 row({new ComposerButton(QStringLiteral("mic"), QStringLiteral("Dictate"), false, report("dictate")),
                      new ComposerButton(QStringLiteral("mic.fill"), QStringLiteral("Stop Dictation"), true,
                                         report("stop-dictation"))}));
    auto* empty = new ListeningRow(QString(), view);
    empty->setAccessibleDescription(QStringLiteral("Empty listening row"));
    form->addRow(QStringLiteral("Listening, nothing heard"), empty);
    QString heard = QStringLiteral("so the first thing I would like to change is the way the sidebar sorts the "
                                   "files and then the colour of the badges and after that the order of the tabs "
                                   "and finally the last words heard");
    auto* full = new ListeningRow(heard, view);
    // The width is fixed well below what the transcript needs on one line, so the row has to deal
    // with text that overflows.
    full->setFixedWidth(300);
    form->addRow(QStringLiteral("Listening, long transcript"), full);
    auto* big = new Waveform(view);
    // The same widget at two sizes shows how the drawing scales; both get a fixed size because the
    // row's layout would otherwise choose one.
    big->setFixedSize(170, 80);
    auto* small = new Waveform(view);
    small->setFixedSize(34, 16);
    form->addRow(QStringLiteral("Waveform"), row({small, big}));
    return view;
}

} // namespace

// Both lists are built on the first call and live until the program ends, so the returned
// reference stays valid. Building them makes no widgets, since the entries hold only functions.
const std::vector<Section>& sections() {
    static const std::vector<Section> all{
        {"markdown", "A reply with every block kind, as the chat draws it",
         [](QWidget* parent) {
             auto* view = new ChatMarkdown(parent);
             view->setText(fixture(QStringLiteral("chat/markdown-reply.md")));
             return view;
         }},
        {"tools", "Tool calls of recorded conversations as cards and groups",
         [](QWidget* parent) { return toolCards(parent, false); }},
        {"tools-open", "The same tool calls with every card open",
         [](QWidget* parent) { return toolCards(parent, true); }},
        {"messages", "Messages of recorded sessions in the chat's list under its banner", messageList},
        {"large-table", "A reply with a table of 2,000 rows in the chat's list", largeTable},
        {"large-list", "A reply with a nested list of 2,000 items in the chat's list", largeList},
        {"banner", "Chat banners with the mascot and every remote-control phase", banners},
        {"images", "Image thumbnails of files, inline bytes and web addresses", thumbnails},
        {"composer-controls", "The composer's buttons, listening row and waveform in their states",
         composerControls},
        {"media-images", "Image cards of files and web addresses in every state", mediaImages},
        {"media-audio", "Audio cards of files and a web address", mediaAudio},
        {"media-video", "Video cards of clips and a web address", mediaVideo},
        {"media-web", "Web-player and embed cards, and a page sized to its content", mediaWeb},
        {"media-illustrations", "Illustration cards of markup, files, a web picture and a missing file",
         mediaIllustrations},
        {"composer", "The composer idle, working, with attachments, at eight lines and with the file list",
         composers},
        {"composer-palette", "The command palette over the recorded catalog", composerPalette},
        {"composer-voice", "The composer over a voice that hears a phrase and speaks a reply", composerVoice},
    };
    // The sections from the other sources are appended to a copy of `all`, which stays as it is.
    // The order of the result is this list, then the cards, then the status views.
    static const std::vector<Section> withCards = [] {
        std::vector<Section> sections = all;
        // The returned vector lives until the loop ends and nobody else uses it, so its entries
        // can be moved out instead of copied.
        for (Section& s : cardSections())
            sections.push_back(std::move(s));
        for (Section& s : statusSections())
            sections.push_back(std::move(s));
        return sections;
    }();
    return withCards;
}

} // namespace kestro::gallery
