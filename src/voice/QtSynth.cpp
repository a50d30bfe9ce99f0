#include "voice/QtSynth.h"

#include <QRegularExpression>
#include <QTextToSpeech>
#include <QTimer>

#include <algorithm>
#include <iterator>

namespace kestro {

namespace {

// The speaking rate of each attempt at a piece: the engine's own, then
// nudged (below 2 % of the length) to move where flite cuts its sound.
constexpr double kAttemptRates[] = {0, 0.03, -0.03, 0.06};
// Between a failed attempt and the next.
constexpr std::chrono::milliseconds kRetryPause{500};

std::unique_ptr<QTextToSpeech> open(const QString& engine) {
    if (!QTextToSpeech::availableEngines().contains(engine))
        return nullptr;
    auto tts = std::make_unique<QTextToSpeech>(engine);
    // An engine that cannot reach its service, or knows no voice, cannot speak.
    if (tts->state() == QTextToSpeech::Error || tts->availableLocales().isEmpty())
        return nullptr;
    return tts;
}

} // namespace

QtSynth::QtSynth(const QString& engine) {
    const QStringList order = engine.isEmpty() ? QStringList{QStringLiteral("speechd"), QStringLiteral("flite")}
                                               : QStringList{engine};
    for (const QString& name : order) {
        m_tts = open(name);
        if (m_tts) {
            m_engineName = name;
            break;
        }
    }
    if (!m_tts)
        return;
    // Qt lists the voices of one locale at a time. Only a locale that
    // differs is set (see speak()).
    const QLocale initial = m_tts->locale();
    const QString standard = m_tts->voice().name();
    for (const QLocale& locale : m_tts->availableLocales()) {
        if (m_tts->locale() != locale)
            m_tts->setLocale(locale);
        for (const QVoice& voice : m_tts->availableVoices()) {
            if (m_byName.contains(voice.name()))
                continue;
            m_byName.insert(voice.name(), {locale, voice});
            m_voices.append({voice.name(), locale.name().replace(QLatin1Char('_'), QLatin1Char('-')), 1});
        }
    }
    if (m_tts->locale() != initial)
        m_tts->setLocale(initial);
    // The engine's own voice first, so that it wins among equals: Qt 6.4's
    // flite engine cannot play after some voices are chosen by hand ("slt").
    const auto own = std::find_if(m_voices.begin(), m_voices.end(),
                                  [&](const VoiceCandidate& v) { return v.identifier == standard; });
    if (own != m_voices.end())
        std::rotate(m_voices.begin(), own, own + 1);
    QObject::connect(m_tts.get(), &QTextToSpeech::stateChanged, m_tts.get(),
                     [this](QTextToSpeech::State state) { stateChanged(int(state)); });
}

QtSynth::~QtSynth() {
    onFinish = nullptr;
    if (m_tts && m_engineBusy)
        m_tts->stop();
}

QList<VoiceCandidate> QtSynth::voices() const { return m_voices; }

void QtSynth::speak(const QString& text, const QString& voice, const QString& language) {
    if (m_active)
        stop();
    if (!m_tts) {
        // Nothing to speak with: the utterance ends unheard.
        if (onFinish)
            onFinish(true);
        return;
    }
    const auto found = m_byName.constFind(voice);
    // Only what differs is set, which keeps the engine's own voice as it
    // came (see the constructor).
    const QLocale locale = found != m_byName.constEnd() ? found->first : QLocale(language);
    if (m_tts->locale() != locale)
        m_tts->setLocale(locale);
    if (found != m_byName.constEnd() && m_tts->voice().name() != found->second.name())
        m_tts->setVoice(found->second);
    m_active = true;
    m_pending = pieces(text);
    if (m_pending.isEmpty())
        return finish(false);
    m_piece = m_pending.takeFirst();
    m_attempt = 0;
    // A say the last utterance left for later is not due any more.
    ++m_says;
    // Still busy with a piece of an older utterance: this one begins when
    // the engine reports that piece's end (engineEnded).
    if (m_engineBusy)
        return stopEngine();
    sayPiece();
}

void QtSynth::sayPiece() {
    ++m_says;
    m_pieceSaid = true;
    m_engineBusy = true;
    m_sawSpeaking = false;
    m_stopSent = false;
    const double rate = kAttemptRates[m_attempt];
    if (!qFuzzyCompare(m_tts->rate() + 1, rate + 1))
        m_tts->setRate(rate);
    m_tts->say(m_piece);
}

void QtSynth::sayPieceLater(std::chrono::milliseconds after) {
    m_pieceSaid = false;
    QTimer::singleShot(after, m_tts.get(), [this, due = ++m_says] {
        if (m_active && m_says == due && !m_engineBusy)
            sayPiece();
    });
}

void QtSynth::stopEngine() {
    if (!m_engineBusy || m_stopSent)
        return;
    m_stopSent = true;
    m_tts->stop();
}

QStringList QtSynth::pieces(const QString& text, int maxWords) {
    static const QRegularExpression breaks(QStringLiteral("(?<=[.!?;:,])\\s+|\\n+"));
    QStringList out;
    for (const QString& part : text.split(breaks, Qt::SkipEmptyParts)) {
        const QStringList words = part.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (qsizetype at = 0; at < words.size(); at += maxWords)
            out << words.mid(at, maxWords).join(QLatin1Char(' '));
    }
    return out;
}

void QtSynth::stop() {
    if (!m_active)
        return;
    // Whatever the engine reports about this utterance from now on is old
    // (see engineEnded).
    if (m_tts)
        stopEngine();
    finish(true);
}

void QtSynth::stateChanged(int state) {
    switch (QTextToSpeech::State(state)) {
    case QTextToSpeech::Speaking:
        if (m_engineBusy)
            m_sawSpeaking = true;
        break;
    case QTextToSpeech::Ready:
        // A Ready before the piece began speaking is the end of an older
        // one, or of nothing.
        if (m_engineBusy && m_sawSpeaking)
            engineEnded(false);
        break;
    case QTextToSpeech::Error:
        if (m_engineBusy)
            engineEnded(true);
        break;
    default:
        break;
    }
}

void QtSynth::engineEnded(bool failed) {
    const bool stopped = m_stopSent;
    m_engineBusy = false;
    m_sawSpeaking = false;
    m_stopSent = false;
    if (!m_active)
        return;
    if (!m_pieceSaid || stopped) {
        // The end of a piece of an utterance that was cut: the one waiting
        // begins, from its first piece, once the engine has settled (a say
        // that reaches the engine inside its report of a failure runs inside
        // the failed piece).
        m_attempt = 0;
        sayPieceLater(failed ? kRetryPause : std::chrono::milliseconds(0));
        return;
    }
    if (failed) {
        // The engine dropped what it had of the piece; a few more tries,
        // each with its sound cut differently. Not at once, as above.
        if (m_attempt + 1 < int(std::size(kAttemptRates))) {
            ++m_attempt;
            sayPieceLater(kRetryPause);
        } else {
            finish(true);
        }
        return;
    }
    if (!m_pending.isEmpty()) {
        // The next piece once the engine has settled, not inside its report
        // of the last.
        m_piece = m_pending.takeFirst();
        m_attempt = 0;
        sayPieceLater();
    } else {
        finish(false);
    }
}

void QtSynth::finish(bool cancelled) {
    m_active = false;
    m_pending.clear();
    m_piece.clear();
    m_pieceSaid = false;
    if (onFinish)
        onFinish(cancelled);
}

} // namespace kestro
