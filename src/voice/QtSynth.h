#pragma once

#include "platform/Synth.h"

#include <QHash>
#include <QStringList>
#include <QLocale>
#include <QVoice>

#include <chrono>
#include <memory>

class QTextToSpeech;

namespace kestro {

// Read-aloud through Qt's speech engines: speech-dispatcher, or flite when
// speech-dispatcher cannot speak here. Qt reports neither which utterance
// ended nor whether it was cancelled, so this keeps its own record of the
// utterance under way and ends it itself when stopped. An utterance is said
// in short pieces one after another. Qt 6.4's flite engine fails a piece
// whose sound flite hands over with an empty chunk ("Audio streaming
// error"), which depends on the exact length of the sound: such a piece is
// said again a hair faster or slower, up to three times, before the
// utterance ends as failed.
//
// The engine is handed one thing at a time: a piece goes to it only once it
// reported the end of the one before. An utterance that cuts another stops
// the engine and waits for it to say it stopped before its first piece goes
// out; Qt 6.4's flite engine, handed a new piece while it still tears down
// the one it was told to stop, can corrupt its reports and bring the
// program down.
class QtSynth final : public Synth {
public:
    // `engine` picks one ("speechd", "flite"); empty tries them in that
    // order.
    explicit QtSynth(const QString& engine = {});
    ~QtSynth() override;

    QString engineName() const { return m_engineName; }

    // `text` cut after each sentence, clause or line, and within them after
    // every `maxWords` words.
    static QStringList pieces(const QString& text, int maxWords = 10);

    QList<VoiceCandidate> voices() const override;
    bool isSpeaking() const override { return m_active; }
    void speak(const QString& text, const QString& voice, const QString& language) override;
    void stop() override;

private:
    void stateChanged(int state);
    // Says the piece under way, at the rate of its attempt.
    void sayPiece();
    // Runs sayPiece() once the engine has settled (next turn of the event
    // loop, or `after`), unless the utterance ended or moved on meanwhile.
    void sayPieceLater(std::chrono::milliseconds after = std::chrono::milliseconds(0));
    // Tells a busy engine to stop the piece it has, once.
    void stopEngine();
    // The engine reported the end of what it had (`failed`: an error).
    void engineEnded(bool failed);
    void finish(bool cancelled);

    std::unique_ptr<QTextToSpeech> m_tts;
    QString m_engineName;
    QList<VoiceCandidate> m_voices;
    QHash<QString, std::pair<QLocale, QVoice>> m_byName;
    bool m_active = false;
    QStringList m_pending;
    QString m_piece;
    // Whether m_piece went to the engine.
    bool m_pieceSaid = false;
    int m_attempt = 0;
    // A piece is with the engine, which has not reported its end; whether
    // it reported speaking it, and whether it was told to stop.
    bool m_engineBusy = false;
    bool m_sawSpeaking = false;
    bool m_stopSent = false;
    // Counts every say, done or deferred, so that a deferred one that is no
    // longer due is dropped.
    quint64 m_says = 0;
};

} // namespace kestro
