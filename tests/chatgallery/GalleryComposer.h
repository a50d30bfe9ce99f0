#pragma once

class QWidget;

namespace kestro::gallery {

// The composer in its states: idle, working, with chips, at eight lines
// and with the file list open.
QWidget* composers(QWidget* parent);
// The composer with "/" typed over the pinned agent's command catalog.
QWidget* composerPalette(QWidget* parent);
// A composer over a voice whose recognizer hears a fixed phrase and whose
// synthesizer speaks for a few seconds, with a button that reads a reply
// aloud.
QWidget* composerVoice(QWidget* parent);

} // namespace kestro::gallery
