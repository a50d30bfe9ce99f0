// The process's voice on the desktop's own microphone and speech engines.
#include "chat/VoiceChat.h"

#include "platform/Defaults.h"
#include "voice/PocketSphinxRecognizer.h"
#include "voice/QtAudioInput.h"
#include "voice/QtSynth.h"

#include <QCoreApplication>
#include <QLocale>

namespace kestro {

VoiceChat& VoiceChat::shared() {
    static VoiceChat* voice = [] {
        Backends backends;
        backends.input = std::make_unique<QtAudioInput>();
        backends.recognizer = std::make_unique<PocketSphinxRecognizer>(
            PocketSphinxRecognizer::Options{QStringLiteral(KESTRO_POCKETSPHINX_MODEL_DIR), QString()});
        backends.synth = std::make_unique<QtSynth>();
        backends.languages = QLocale::system().uiLanguages();
        // Lives as long as the application object.
        return new VoiceChat(std::move(backends), Defaults::standard(), QCoreApplication::instance());
    }();
    return *voice;
}

} // namespace kestro
