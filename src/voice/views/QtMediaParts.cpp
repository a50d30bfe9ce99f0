#include "chat/views/ChatAudioCard.h"
#include "chat/views/ChatVideoCard.h"
#include "files/views/MediaPreview.h"
#include "files/views/PdfDocumentFile.h"
#include "platform/MediaParts.h"
#include "voice/PocketSphinxRecognizer.h"
#include "voice/QtAudioInput.h"
#include "voice/QtSynth.h"

namespace kestro {

namespace {

// The media parts as the application asks for them: Qt Multimedia, Qt's
// speech engines, PocketSphinx and Qt's PDF library.
class QtMediaParts final : public MediaParts {
public:
    std::unique_ptr<AudioInput> audioInput() override { return std::make_unique<QtAudioInput>(); }

    std::unique_ptr<Recognizer> recognizer() override {
        return std::make_unique<PocketSphinxRecognizer>(
            PocketSphinxRecognizer::Options{QStringLiteral(KESTRO_POCKETSPHINX_MODEL_DIR), QString()});
    }

    std::unique_ptr<Synth> synth() override { return std::make_unique<QtSynth>(); }

    QWidget* audioCard(const QUrl& url, const QString& title, QWidget* parent) override {
        return new ChatAudioCard(url, title, parent);
    }

    QWidget* videoCard(const QUrl& url, QWidget* parent) override { return new ChatVideoCard(url, parent); }

    QWidget* mediaPreview(const QString& path, bool video, QWidget* parent) override {
        return new MediaPreview(path, video, parent);
    }

    std::shared_ptr<PdfFile> openPdf(const QString& path, QString* problem) override {
        return PdfDocumentFile::open(path, problem);
    }
};

// Installed as the parts load: as the module opens, or as a program that
// links them starts.
QtMediaParts g_parts;
const bool g_installed = [] {
    MediaParts::install(&g_parts);
    return true;
}();

} // namespace

} // namespace kestro
