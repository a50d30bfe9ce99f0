#include "platform/FirstFrameGate.h"

#include <QObject>
#include <QPointer>

#include <utility>
#include <vector>

namespace kestro::FirstFrameGate {

namespace {

struct Waiting {
    QPointer<QObject> context;
    std::function<void()> work;
};

bool g_held = false;

std::vector<Waiting>& waiting() {
    static std::vector<Waiting> queue;
    return queue;
}

} // namespace

void hold() { g_held = true; }

void open() {
    g_held = false;
    // Work that runs may ask for more; it runs at once now.
    for (Waiting& w : std::exchange(waiting(), {}))
        if (w.context)
            w.work();
}

bool isOpen() { return !g_held; }

void whenOpen(QObject* context, std::function<void()> work) {
    if (!g_held) {
        work();
        return;
    }
    waiting().push_back({context, std::move(work)});
}

} // namespace kestro::FirstFrameGate
