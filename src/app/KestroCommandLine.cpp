/*
 * Runs the modes that need no window, trying them in a fixed order: the MCP server, installing a
 * folder app, rendering the icon, then the update test harness. A mode whose value is missing is
 * passed over and the next one is tried.
 */
#include "app/KestroCommandLine.h"

#include "app/UpdateTestHarness.h"
#include "browser/KestroMCP.h"
#include "platform/PathText.h"
#include "spaces/SpaceApps.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kestro::KestroCommandLine {

namespace {

void write(std::FILE* stream, const QString& text) {
    // The length must come from the encoded bytes: the curly apostrophe in the messages is one
    // QChar but three bytes.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// The argument after the first occurrence of `option`; none when the option
// is missing or is the last argument (a later occurrence is not looked for).
std::optional<QString> valueAfter(const QStringList& arguments, const QString& option) {
    // The search starts at 1 to skip the program path. For "kestro --install-space" the option is
    // found at 1, but index 2 is past the end, so there is no value.
    const qsizetype at = arguments.indexOf(option, 1);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(at + 1);
}

QString absolute(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Installing and rendering draw text and images: they need a GUI
// application object, without a display.
std::unique_ptr<QGuiApplication> offscreenApplication() {
    // Qt allows one application object per process; with null returned, the existing one serves.
    if (QCoreApplication::instance())
        return nullptr;
    // Must be set before the constructor below, which picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because QGuiApplication keeps using argc and argv after this function returns.
    static int argc = 1;
    static char name[] = "Kestro";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace

bool handle(const QStringList& arguments) {
    if (arguments.indexOf(QStringLiteral("--mcp"), 1) >= 0) {
        const int status = KestroMCP::runStdio();
        if (status != 0)
            std::exit(status);
        return true;
    }

    if (!arguments.isEmpty()) {
        if (auto folder = valueAfter(arguments, QStringLiteral("--install-space"))) {
            // Held in a local so that the application object lives through the install.
            const auto app = offscreenApplication();
            auto bundle = SpaceApps::install(PathText::standardized(*folder), false);
            if (!bundle) {
                write(stderr, QStringLiteral("Couldn\u2019t install the folder app: ") + bundle.error() + u'\n');
                std::exit(1);
            }
            write(stdout, bundle.value() + u'\n');
            return true;
        }
        if (auto file = valueAfter(arguments, QStringLiteral("--render-icon"))) {
            const auto app = offscreenApplication();
            const Status written = SpaceApps::writeDefaultIcon(absolute(*file));
            if (!written)
                write(stderr, QStringLiteral("Couldn\u2019t render icon: ") + written.error() + u'\n');
            return true;
        }
    }

    return UpdateTestHarness::runIfTestBuild();
}

} // namespace kestro::KestroCommandLine
