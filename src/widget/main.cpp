// kestro-widget: the desktop widget that shows the projects the host writes
// to its snapshot, each row a link back into Kestro.
//
//   kestro-widget [--family small|medium|large] [--preview] [--render FILE]
#include "platform/Defaults.h"
#include "platform/LinkToken.h"
#include "shared/ProjectsSnapshot.h"
#include "widget/ProjectsTimeline.h"
#include "widget/WidgetPainter.h"
#include "widget/WidgetWindow.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

using namespace kestro;

int main(int argc, char** argv) {
    // Nothing started from here should take the token for its own.
    LinkToken::takeFromEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestro Projects"));
    QApplication::setOrganizationDomain(QStringLiteral("quillmoor.com"));
    QGuiApplication::setDesktopFileName(QLatin1String(AppGroup::widgetIdentifier));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Your active Kestro projects. Click one to open it."));
    parser.addHelpOption();
    const QCommandLineOption familyOption(QStringLiteral("family"),
                                          QStringLiteral("The widget's size: small, medium or large."),
                                          QStringLiteral("family"));
    const QCommandLineOption previewOption(QStringLiteral("preview"),
                                           QStringLiteral("Show sample projects when no snapshot reads."));
    const QCommandLineOption renderOption(QStringLiteral("render"),
                                          QStringLiteral("Draw one entry into a PNG file and exit."),
                                          QStringLiteral("file"));
    parser.addOptions({familyOption, previewOption, renderOption});
    parser.process(app);

    Defaults& settings = Defaults::domain(QLatin1String(AppGroup::widgetIdentifier));
    std::optional<Widget::Family> family;
    if (parser.isSet(familyOption)) {
        family = Widget::familyNamed(parser.value(familyOption));
        if (!family) {
            std::fprintf(stderr, "kestro-widget: unknown family \"%s\" (small, medium or large)\n",
                         qPrintable(parser.value(familyOption)));
            return 2;
        }
        if (!parser.isSet(renderOption))
            (void)settings.setValue(QStringLiteral("family"), Widget::familyName(*family));
    } else {
        family = Widget::familyNamed(settings.value(QStringLiteral("family")).toString());
    }

    Widget::ProjectsTimeline::Environment environment;
    environment.preview = parser.isSet(previewOption);
    environment.listen = !parser.isSet(renderOption);
    // The window draws at once and takes the snapshot once it is decoded;
    // a picture waits for it.
    environment.inBackground = !parser.isSet(renderOption);
    Widget::ProjectsTimeline timeline(environment);

    if (parser.isSet(renderOption)) {
        const QImage image = Widget::renderEntry(timeline.entry(), family.value_or(Widget::Family::medium),
                                                 QDateTime::currentDateTime());
        if (!image.save(parser.value(renderOption), "PNG")) {
            std::fprintf(stderr, "kestro-widget: could not write %s\n", qPrintable(parser.value(renderOption)));
            return 1;
        }
        return 0;
    }

    Widget::WidgetWindow window(timeline, family.value_or(Widget::Family::medium));
    window.show();
    return app.exec();
}
