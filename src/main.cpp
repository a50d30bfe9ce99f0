#include "app/shell/KestroApp.h"
#include "app/KestroCommandLine.h"
#include "platform/PathText.h"

#include <QStringList>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    // A write to a vanished agent or shell must fail, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    // The web engine will not start as root with its sandbox on.
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);

    // Without loss: a folder whose name is not UTF-8 keeps its own bytes.
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments.append(kestro::PathText::lossless(argv[i]));

    if (kestro::KestroCommandLine::handle(arguments))
        return 0;
    return kestro::KestroApp::run(argc, argv);
}
