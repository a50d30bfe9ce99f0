/*
 * Builds the sections for pictures, sound, video, web players and illustrations, and makes the
 * media they show. Helpers draw charts, write tones byte by byte and run ffmpeg for clips, all
 * into one temporary folder, and the cards are given the resulting paths as file URLs. For some
 * web cards a small HTTP server on the loopback address answers, or deliberately doesn't, and
 * prints the paths requested. The files are written while a section is being built, so a section
 * with clips blocks until ffmpeg is done.
 */
#include "GalleryMedia.h"

#include "chat/views/ChatAudioCard.h"
#include "chat/views/ChatIllustrationCard.h"
#include "chat/views/ChatImageCard.h"
#include "chat/views/ChatVideoCard.h"
#include "chat/views/ChatWebCard.h"
#include "chat/views/ChatWebView.h"

#include <QFile>
#include <QFormLayout>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace kestro::gallery {

namespace {

// The folder of this run's media files.
QString mediaFolder() {
    // Made on first use and removed with its contents when the program exits normally. All
    // sections share it, so two files of the same name would overwrite each other.
    static QTemporaryDir dir;
    return dir.path();
}

// A bar chart of `size` saved as PNG under `name`.
QString chartPicture(const QString& name, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x1d, 0x3b, 0x6e));
    sky.setColorAt(1, QColor(0x5b, 0x9b, 0xd5));
    painter.fillRect(image.rect(), sky);
    const int bars = 7;
    // The width is cut into 2 × 7 + 1 = 15 equal steps, with a gap before, between and after the
    // bars. At 300 wide a step is 20: the first bar starts at 20 and the last covers 260 to 280.
    const double step = double(size.width()) / (bars * 2 + 1);
    for (int i = 0; i < bars; ++i) {
        // The product modulo 7 runs through 0, 2, 4, 6, 1, 3, 5, so the bars look irregular yet
        // are the same on every run: 0.2, 0.4, 0.6, 0.8, 0.3, 0.5 and 0.7 of the height.
        const double height = size.height() * (0.2 + 0.1 * ((i * 37) % 7));
        painter.fillRect(QRectF(step * (2 * i + 1), size.height() - height, step, height), QColor(0xf2, 0xb7, 0x05));
    }
    painter.end();
    const QString path = mediaFolder() + QLatin1Char('/') + name;
    // The format follows from the suffix, so `name` has to end in ".png".
    image.save(path);
    return path;
}

// Serves the picture at `picture` for every request (or nothing, when
// `silent`), printing each request's path.
QTcpServer* pictureServer(QObject* owner, const QString& picture, bool silent) {
    auto* server = new QTcpServer(owner);
    QFile file(picture);
    // Read once, up front, and copied into the handlers. If the file can't be opened, as with an
    // empty path, the body is empty and requests still get a 200 with a length of 0; mediaWeb()
    // uses it that way.
    const QByteArray body = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    QObject::connect(server, &QTcpServer::newConnection, server, [server, body, silent] {
        QTcpSocket* socket = server->nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, body, silent] {
            const QByteArray request = socket->readAll();
            if (!request.contains("\r\n\r\n"))
                return;
            // The second word of the request line is the path: "GET /slow.png HTTP/1.1" prints
            // "request /slow.png". value() gives an empty array where indexing would fail if there
            // were no second word.
            std::printf("request %s\n", request.split(' ').value(1).constData());
            std::fflush(stdout);
            // Returns with the connection still open, so the client goes on waiting instead of
            // seeing an error.
            if (silent)
                return;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            // Closes only after the pending bytes are written, so a large picture isn't cut off.
            socket->disconnectFromHost();
        });
    });
    // Port 0 lets the system choose a free one, which callers read back with serverPort() to build
    // their URLs. Listening on loopback keeps the server out of reach of other machines.
    server->listen(QHostAddress::LocalHost, 0);
    return server;
}

// A tone of `seconds` as a 16-bit mono WAV file.
QString toneFile(const QString& name, double seconds) {
    const int rate = 16000;
    // Three seconds at 16000 Hz make 48000 samples, which at two bytes each are 96000 bytes of
    // data.
    const auto samples = quint32(seconds * rate);
    QByteArray wav("RIFF");
    // WAV numbers are stored lowest byte first. Shifting the bytes out gives that order on any
    // machine: 16000, or 0x3E80, becomes 80 3E 00 00.
    const auto le32 = [&wav](quint32 v) {
        for (int i = 0; i < 4; ++i)
            wav.append(char((v >> (8 * i)) & 0xff));
    };
    const auto le16 = [&wav](quint16 v) {
        wav.append(char(v & 0xff));
        wav.append(char(v >> 8));
    };
    // The RIFF size counts everything after this field: 36 bytes of remaining header plus the
    // data. For three seconds that is 96036, in a file of 96044 bytes.
    le32(36 + samples * 2);
    wav.append("WAVEfmt ");
    // The format chunk, whose fields must keep this order: its length of 16, PCM as 1, one
    // channel, the sample rate, bytes per second (rate × 2), bytes per sample frame (2) and bits
    // per sample (16).
    le32(16);
    le16(1);
    le16(1);
    le32(rate);
    le32(rate * 2);
    le16(2);
    le16(16);
    wav.append("data");
    le32(samples * 2);
    // A 440 Hz sine with a peak of 6000 out of 32767, so it is fairly quiet. The value goes
    // through qint16 first, because converting a negative double straight to an unsigned type is
    // undefined.
    for (quint32 i = 0; i < samples; ++i)
        le16(quint16(qint16(6000 * std::sin(2 * M_PI * 440 * double(i) / rate))));
    const QString path = mediaFolder() + QLatin1Char('/') + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(wav);
    return path;
}

// A clip made by ffmpeg; empty when ffmpeg is missing or fails.
QString clipFile(const QString& name, QSize size,
                 const QStringList& codecs = {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}) {
    const QString path = mediaFolder() + QLatin1Char('/') + name;
    QProcess ffmpeg;
    QStringList arguments{"-loglevel", "error", "-y"};
    // Without a valid size there is no picture input and the result is sound only. A default
    // QSize, written {} by the caller, counts as invalid.
    if (size.isValid())
        arguments << "-f" << "lavfi" << "-i"
                  << QStringLiteral("testsrc=size=%1x%2:rate=25:duration=3").arg(size.width()).arg(size.height());
    arguments << "-f" << "lavfi" << "-i" << "sine=frequency=330:duration=3";
    // ffmpeg applies options to the file named after them, so the codecs have to come after the
    // inputs and before the output path.
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments + codecs + QStringList{"-shortest", path});
    // Waits up to a minute, blocking the caller. A program that can't be started also makes
    // waitForFinished() return false, so that case, a timeout and an error exit all give the empty
    // path.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return path;
}

// The id is derived from the URL, so different addresses get different ids and the same address
// gets the same one.
ChatMedia imageItem(const QUrl& url, std::optional<QString> caption = std::nullopt) {
    return ChatMedia{QStringLiteral("gallery#") + url.toString(), ChatMedia::Kind::image, url, std::nullopt, caption};
}

} // namespace

QWidget* mediaImages(QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* form = new QFormLayout(view);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
    form->setVerticalSpacing(16);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    const auto add = [form](const QString& label, ChatImageCard* card) {
        form->addRow(label, card);
        // The growth policy would stretch a card over the whole field column; the alignment keeps
        // it at its own size in the top left corner.
        form->setAlignment(card, Qt::AlignLeft | Qt::AlignTop);
    };
    // The space in the file name is deliberate input too: fromLocalFile() takes a plain path and
    // deals with the characters a URL can't hold.
    add(QStringLiteral("A file 300 wide"),
        new ChatImageCard(imageItem(QUrl::fromLocalFile(chartPicture(QStringLiteral("small chart.png"), {300, 200}))), view));
    add(QStringLiteral("A file 2000 wide"),
        new ChatImageCard(imageItem(QUrl::fromLocalFile(chartPicture(QStringLiteral("wide.png"), {2000, 900})),
                                    QStringLiteral("Quarterly sales")),
                          view));
    // Text under a picture's name: the file exists and can be read, but decoding it fails.
    const QString notAPicture = mediaFolder() + QStringLiteral("/notes.png");
    QFile notes(notAPicture);
    if (notes.open(QIODevice::WriteOnly))
        notes.write("not a picture");
    // Closing writes out what is still buffered, before the card gets to read the file.
    notes.close();
    add(QStringLiteral("Not a picture"), new ChatImageCard(imageItem(QUrl::fromLocalFile(notAPicture)), view));

    const QString served = chartPicture(QStringLiteral("served.png"), {360, 180});
    QTcpServer* server = pictureServer(view, served, false);
    add(QStringLiteral("On the web"),
        new ChatImageCard(imageItem(QUrl(QStringLiteral("http://127.0.0.1:%1/charts/served.png").arg(server->serverPort()))),
                          view));
    QTcpServer* silent = pictureServer(view, served, true);
    auto* loading = new ChatImageCard(
        imageItem(QUrl(QStringLiteral("http://127.0.0.1:%1/slow.png").arg(silent->serverPort()))), view);
    // Started here instead of by a click. The silent server accepts the request and never replies,
    // so the card stays in its loading state; the card above is not told to load.
    loading->loadWebImage();
    add(QStringLiteral("Loading"), loading);
    return view;
}

QWidget* mediaAudio(QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* form = new QFormLayout(view);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setVerticalSpacing(16);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    // The title is passed separately from the file, so what the card shows need not match the name
    // on disk.
    form->addRow(QStringLiteral("A file"),
                 new ChatAudioCard(QUrl::fromLocalFile(toneFile(QStringLiteral("tone.wav"), 3)),
                                   QStringLiteral("Tone, three seconds.wav"), view));
    form->addRow(QStringLiteral("A long title"),
                 new ChatAudioCard(QUrl::fromLocalFile(toneFile(QStringLiteral("long.wav"), 1)),
                                   QStringLiteral("The interview recorded on the second day of the conference, "
                                                  "part two of three.wav"),
                                   view));
    // No server is started for this address; the row shows a card for a sound on the web, not one
    // that plays.
    form->addRow(QStringLiteral("On the web"),
                 new ChatAudioCard(QUrl(QStringLiteral("http://127.0.0.1:9/talks/keynote.mp3")),
                                   QStringLiteral("keynote.mp3"), view));
    return view;
}

QWidget* mediaVideo(QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* form = new QFormLayout(view);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
    form->setVerticalSpacing(16);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    const auto add = [form, view](const QString& label, const QUrl& url) {
        auto* card = new ChatVideoCard(url, view);
        form->addRow(label, card);
    };
    // Both sizes have even sides, which x264 requires for yuv420p; an odd width or height would
    // make ffmpeg fail and the row disappear.
    const QString landscape = clipFile(QStringLiteral("landscape.mp4"), {640, 360});
    const QString portrait = clipFile(QStringLiteral("portrait.mp4"), {240, 426});
    // An empty path means there is no clip, and the row is left out. Without ffmpeg the section
    // still builds, with the web row alone.
    if (!landscape.isEmpty())
        add(QStringLiteral("A clip"), QUrl::fromLocalFile(landscape));
    if (!portrait.isEmpty())
        add(QStringLiteral("A portrait clip"), QUrl::fromLocalFile(portrait));
    add(QStringLiteral("On the web"), QUrl(QStringLiteral("http://127.0.0.1:9/videos/demo.mp4")));
    return view;
}

QWidget* mediaWeb(QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* form = new QFormLayout(view);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
    form->setVerticalSpacing(16);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    // WebM doesn't take the H.264 and AAC that clipFile() uses by default, so VP8 and Vorbis are
    // named instead.
    const QString webm = clipFile(QStringLiteral("clip.webm"), {640, 360}, {"-c:v", "libvpx", "-c:a", "libvorbis"});
    // The {} is an invalid size, so clipFile() leaves out the picture and makes a tone only.
    const QString ogg = clipFile(QStringLiteral("tone.ogg"), {}, {"-c:a", "libvorbis"});
    if (!webm.isEmpty())
        form->addRow(QStringLiteral("A webm clip"), new ChatWebPlayerCard(QUrl::fromLocalFile(webm), std::nullopt, view));
    if (!ogg.isEmpty())
        form->addRow(QStringLiteral("An ogg sound"), new ChatWebPlayerCard(QUrl::fromLocalFile(ogg), 64, view));
    // With no picture to serve, each request is printed and answered with an empty body, enough to
    // see when a player goes to the network.
    QTcpServer* server = pictureServer(view, QString(), false);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server->serverPort());
    form->addRow(QStringLiteral("A webm on the web"),
                 new ChatWebPlayerCard(QUrl(base + QStringLiteral("/clips/demo.webm")), std::nullopt, view));
    form->addRow(QStringLiteral("An ogg on the web"),
                 new ChatWebPlayerCard(QUrl(base + QStringLiteral("/sounds/demo.ogg")), 64, view));
    form->addRow(QStringLiteral("YouTube"),
                 new ChatEmbedCard(QUrl(QStringLiteral("https://www.youtube.com/embed/dQw4w9WgXcQ")), view));
    form->addRow(QStringLiteral("Vimeo"), new ChatEmbedCard(QUrl(QStringLiteral("https://player.vimeo.com/video/76979871")), view));

    // A page sized to its content, on the chat's background.
    QFile page(mediaFolder() + QStringLiteral("/page.html"));
    if (page.open(QIODevice::WriteOnly))
        page.write("<!doctype html><meta charset=utf-8><body style='font:14px sans-serif;color:#3a7'>"
                   "<h3>A page the agent wrote</h3><p>Its background is the chat's own.</p>");
    // The page has to be complete on disk before the web view below is pointed at it.
    page.close();
    auto* box = new QWidget(view);
    // Equal limits fix the width at 520, so the page wraps the same way whatever the window's
    // size.
    box->setMinimumWidth(520);
    box->setMaximumWidth(520);
    box->setFixedHeight(40);
    auto* fill = new QVBoxLayout(box);
    fill->setContentsMargins(0, 0, 0, 0);
    // The page reports its height and the box follows, rounded up so that no fraction of a line is
    // cut off and kept between 40 and 700: 123.2 becomes 124, 12 becomes 40 and 900 becomes 700.
    // The box is the view's parent, so it is there for as long as the view can call.
    fill->addWidget(new ChatWebView(ChatWebContent::page(QUrl::fromLocalFile(page.fileName())), true, 0,
                                    [box](double height) { box->setFixedHeight(std::clamp(int(std::ceil(height)), 40, 700)); },
                                    box));
    form->addRow(QStringLiteral("A page"), box);
    return view;
}

QWidget* mediaIllustrations(QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // The file closes when the lambda returns, so its content is on disk before a card is given
    // the path.
    const auto write = [](const QString& name, const QByteArray& content) {
        QFile file(mediaFolder() + QLatin1Char('/') + name);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
        return file.fileName();
    };
    // Used twice, inline in g#1 and from a file in g#3, so the two ways of loading can be compared
    // on the same drawing. The label's currentColor takes whatever text colour surrounds it.
    const QString bars = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 320 140\" width=\"320\" height=\"140\">"
        "<rect x=\"10\" y=\"60\" width=\"40\" height=\"70\" fill=\"#4a90d9\"/>"
        "<rect x=\"70\" y=\"30\" width=\"40\" height=\"100\" fill=\"#4a90d9\"/>"
        "<rect x=\"130\" y=\"80\" width=\"40\" height=\"50\" fill=\"#4a90d9\"/>"
        "<rect x=\"190\" y=\"10\" width=\"40\" height=\"120\" fill=\"#f2b705\"/>"
        "<text x=\"250\" y=\"70\" fill=\"currentColor\" font-size=\"14\">Q4</text></svg>");
    const auto add = [&](const ChatMedia& media) { column->addWidget(new ChatIllustrationCard(media, view)); };
    // An item has either a URL or its content as text, with the other left empty: g#1 and g#2
    // carry text, the rest a URL.
    add(ChatMedia{QStringLiteral("g#1"), ChatMedia::Kind::svg, std::nullopt, bars, std::nullopt});
    add(ChatMedia{QStringLiteral("g#2"), ChatMedia::Kind::html, std::nullopt,
                  QStringLiteral("<h3 style=\"margin:0 0 6px\">Release checklist</h3>\n<ul><li>Tests green</li>"
                                 "<li>Notes written</li><li>Tag pushed</li></ul>"),
                  std::nullopt});
    const QString svg = write(QStringLiteral("chart.svg"), bars.toUtf8());
    add(ChatMedia{QStringLiteral("g#3"), ChatMedia::Kind::svg, QUrl::fromLocalFile(svg), std::nullopt,
                  QStringLiteral("chart.svg")});
    const QString page = write(QStringLiteral("report.html"),
                               "<!doctype html><meta charset=utf-8><body style='font:14px sans-serif;margin:12px'>"
                               "<h2 style='margin:0'>Weekly report</h2><p>Builds: 42 green, 1 red.</p>");
    add(ChatMedia{QStringLiteral("g#4"), ChatMedia::Kind::html, QUrl::fromLocalFile(page), std::nullopt, std::nullopt});
    add(ChatMedia{QStringLiteral("g#5"), ChatMedia::Kind::svg, QUrl(QStringLiteral("http://127.0.0.1:9/plans/floor.svg")),
                  std::nullopt, std::nullopt});
    // Nothing here writes gone.svg, so this shows a local file that doesn't exist.
    add(ChatMedia{QStringLiteral("g#6"), ChatMedia::Kind::svg,
                  QUrl::fromLocalFile(mediaFolder() + QStringLiteral("/gone.svg")), std::nullopt,
                  QStringLiteral("gone.svg")});
    return view;
}

} // namespace kestro::gallery
