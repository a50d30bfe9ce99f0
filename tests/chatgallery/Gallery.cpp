// chat-gallery: the chat's views with fixture data in one window.
//
//   chat-gallery [--section NAME] [--dark] [--scale Z] [--folder DIR]
//                [--width W] [--height H] [--screenshot FILE] [--list]
//
// --section picks a view (default "markdown"; --list names them all), --dark
// draws it in the dark scheme, --scale sets the chat's z (default 1), and
// --folder the chat's folder, against which inline code becomes file links
// (a click on a link prints "open <url>" on standard output). With
// --screenshot it writes the window to FILE once laid out and quits;
// otherwise it stays open for `import -window root` and xdotool under
// xvfb-run, with QT_ACCESSIBILITY=1 for ../shared/tools/a11y. The window is
// titled "Chat Gallery".
#include "GallerySections.h"

#include "chat/views/ChatContext.h"
#include "kit/Theme.h"
#include "kit/WindowAppearance.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScrollArea>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

using namespace kestro;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Chat Gallery"));
    QCommandLineParser options;
    options.addOptions({
        {"section", "The view to show.", "name", "markdown"},
        {"dark", "Draw in the dark scheme."},
        {"scale", "The chat's scale z.", "z", "1"},
        {"folder", "The chat's folder, for file links.", "dir"},
        {"width", "The window's width.", "pixels", "760"},
        {"height", "The window's height.", "pixels", "1000"},
        {"screenshot", "Write the window to this file and quit.", "file"},
        {"list", "Name the sections and quit."},
    });
    options.process(app);
    QTextStream out(stdout);
    if (options.isSet("list")) {
        for (const gallery::Section& s : gallery::sections())
            out << s.name << "\t" << s.description << "\n";
        return 0;
    }
    const gallery::Section* section = nullptr;
    for (const gallery::Section& s : gallery::sections())
        if (s.name == options.value("section"))
            section = &s;
    if (!section) {
        std::fprintf(stderr, "chat-gallery: no section %s\n", qPrintable(options.value("section")));
        return 2;
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("Chat Gallery"));
    WindowAppearance::setWindowAppearance(&window, options.isSet("dark"));
    // The chat's background in a pane of the default theme.
    QPalette background = window.palette();
    background.setColor(QPalette::Window, Theme::Terminal::background().resolve(options.isSet("dark")));
    window.setPalette(background);
    window.setAutoFillBackground(true);
    ChatContext* context = ChatContext::install(&window);
    context->setScale(options.value("scale").toDouble() > 0 ? options.value("scale").toDouble() : 1.0);
    context->setFolder(options.value("folder"));
    context->setLinkHandler([&out](const QUrl& url) {
        out << "open " << url.toString() << Qt::endl;
    });
    // The media cards' routes print what they would do: "tab <url>",
    // "run <target>" and "reveal <path>".
    context->setMediaRoutes({[&out](const QUrl& url) { out << "tab " << url.toString(QUrl::FullyEncoded) << Qt::endl; },
                             [&out](const QString& target) { out << "run " << target << Qt::endl; },
                             [&out](const QString& path) { out << "reveal " << path << Qt::endl; }});
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(&window);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setAccessibleName(section->description);
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(20, 16, 20, 20);
    columnLayout->addWidget(section->make(column));
    columnLayout->addStretch(1);
    scroll->setWidget(column);
    layout->addWidget(scroll);
    window.resize(options.value("width").toInt(), options.value("height").toInt());
    window.show();

    if (options.isSet("screenshot")) {
        const QString file = options.value("screenshot");
        QTimer::singleShot(300, &window, [&window, file] {
            QApplication::exit(window.grab().save(file) ? 0 : 1);
        });
    }
    return app.exec();
}
