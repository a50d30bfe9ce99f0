#pragma once

class QWidget;

namespace kestro::gallery {

// The media cards with fixture files made in a temporary folder for the
// gallery's run. A local server on a free port answers the web cards and
// prints "request <path>" on standard output for each request.
QWidget* mediaImages(QWidget* parent);
// Audio cards of a 3-second tone and of a web address.
QWidget* mediaAudio(QWidget* parent);
// Video cards of a landscape and a portrait clip made by ffmpeg, and of a
// web address.
QWidget* mediaVideo(QWidget* parent);
// Web-player cards of a webm clip and an ogg sound, on disk and on the
// web, embed cards of YouTube and Vimeo (posters), and a page sized to its
// content.
QWidget* mediaWeb(QWidget* parent);
// Illustration cards of inline SVG and HTML, an SVG file, a page, a web
// picture waiting for "Load Image" and an SVG that is gone.
QWidget* mediaIllustrations(QWidget* parent);

} // namespace kestro::gallery
