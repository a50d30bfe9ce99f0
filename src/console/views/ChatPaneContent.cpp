#include "console/views/ChatPaneContent.h"

namespace kestro::ChatPaneContent {

namespace {
Maker& installed() {
    static Maker maker;
    return maker;
}
} // namespace

void setMaker(Maker maker) { installed() = std::move(maker); }

QWidget* make(PaneChat& chat, QWidget* parent) {
    const Maker& maker = installed();
    return maker ? maker(chat, parent) : nullptr;
}

} // namespace kestro::ChatPaneContent
