#pragma once

#include <QByteArray>

namespace kestro::WebEngineStart {

// Readies the process for the web engine: the renderer of its views (see
// WindowComposition), the shared OpenGL context, and the engine's process
// model. Called right before the engine's first profile or page is made
// (main thread); later calls do nothing.
//
// Pages of one site in one profile share a renderer process: the chat's
// pages, all local files of one site to the engine, then cost one renderer
// in all rather than one each (some 16–20 MB apiece). Sites stay apart in
// processes of their own, profiles never share one, and what a local page
// may read is checked outside the renderer, by each profile's request
// interceptor, page by page.
void ensure();

// `flags` (the engine's switches, as in QTWEBENGINE_CHROMIUM_FLAGS) with the
// switches of the process model added unless already given.
QByteArray withProcessFlags(const QByteArray& flags);

} // namespace kestro::WebEngineStart
