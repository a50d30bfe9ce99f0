#pragma once

#include <QString>

#include <memory>

class QUrl;
class QWidget;

namespace kestro {

class AudioInput;
class PdfFile;
class Recognizer;
class Synth;

// What of the application runs on the desktop's media libraries: the
// voice's microphone, recogniser and speech engine, the chat's audio and
// video cards, the file previews of sounds, movies and PDF documents. These
// parts live in a module of their own beside the executable, loaded when
// first asked for, so that a window that plays, speaks or shows none of
// them never loads those libraries. The rest of the application reaches
// them only through this interface.
class MediaParts {
public:
    virtual ~MediaParts() = default;

    // The parts, loaded on the first call (any thread). A module that cannot
    // be loaded (a damaged installation) ends the process with the reason.
    static MediaParts& get();
    // The parts when loaded; none before.
    static MediaParts* loaded();
    // Called by the parts as they load.
    static void install(MediaParts* parts);

    // The voice's backends (main thread): the desktop's default input, the
    // recogniser on the installed model, Qt's speech engines.
    virtual std::unique_ptr<AudioInput> audioInput() = 0;
    virtual std::unique_ptr<Recognizer> recognizer() = 0;
    virtual std::unique_ptr<Synth> synth() = 0;

    // The chat's cards of a sound and of a video the desktop's player plays
    // (main thread).
    virtual QWidget* audioCard(const QUrl& url, const QString& title, QWidget* parent) = 0;
    virtual QWidget* videoCard(const QUrl& url, QWidget* parent) = 0;
    // The preview of a sound or a movie file (main thread).
    virtual QWidget* mediaPreview(const QString& path, bool video, QWidget* parent) = 0;
    // An open PDF; none when the file is no PDF that can be read, with why
    // in `problem` when given. Any thread.
    virtual std::shared_ptr<PdfFile> openPdf(const QString& path, QString* problem) = 0;
};

} // namespace kestro
