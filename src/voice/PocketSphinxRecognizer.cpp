/*
 * Turns 16-bit samples into text in two halves: the calling side, which queues work, and a Decoder
 * on m_thread, which does it in the order queued. start() leads to begin(), append() to process(),
 * endAudio() to end() and cancel() to drop(). A generation number travels with these calls, so
 * that work for a dictation already replaced is ignored. Results go back as queued calls on
 * m_receiver.
 */
#include "voice/PocketSphinxRecognizer.h"

#include <QFileInfo>
#include <QPointer>

#include <pocketsphinx.h>

#include <vector>

namespace kestro {

// Lives on the recogniser's thread and owns the decoder there.
class PocketSphinxRecognizer::Decoder : public QObject {
public:
    explicit Decoder(Options options) : m_options(std::move(options)) {}
    ~Decoder() override {
        if (m_ps)
            ps_free(m_ps);
        if (m_config)
            cmd_ln_free_r(m_config);
    }

    // The results of one dictation, posted to `receiver`'s thread.
    struct Utterance {
        quint64 generation = 0;
        Results results;
        QPointer<QObject> receiver;
    };

    void begin(Utterance utterance) {
        end(false);
        m_utterance = std::move(utterance);
        m_hypothesis.clear();
        // m_utterance is set by now, so a failure goes out under the new generation; m_inUtterance
        // stays false and the samples that follow are skipped.
        if (!load() || ps_start_utt(m_ps) < 0)
            return post(std::nullopt, false, true);
        m_inUtterance = true;
    }

    void process(quint64 generation, const std::vector<qint16>& samples) {
        if (generation != m_utterance.generation || !m_inUtterance)
            return;
        // The first FALSE keeps the search running, the second says that more audio of the
        // utterance may follow.
        ps_process_raw(m_ps, samples.data(), samples.size(), FALSE, FALSE);
        const char* hyp = ps_get_hyp(m_ps, nullptr);
        const QString text = QString::fromUtf8(hyp ? hyp : "");
        // Partial text goes out only on a change: hypotheses of "go", "go", "go on" give two
        // posts.
        if (!text.isEmpty() && text != m_hypothesis) {
            m_hypothesis = text;
            post(text, false, false);
        }
    }

    // Ends the utterance; with `report`, its final text goes out.
    void end(bool report, quint64 generation = 0) {
        // Only a reporting end must match the generation; begin() and drop() pass false and end
        // whatever is open.
        if (report && generation != m_utterance.generation)
            return;
        if (!m_inUtterance)
            return;
        m_inUtterance = false;
        ps_end_utt(m_ps);
        if (!report)
            return;
        // Read after ps_end_utt(), which completes the search. Even an empty text is posted, so
        // that the dictation gets its final result.
        const char* hyp = ps_get_hyp(m_ps, nullptr);
        post(QString::fromUtf8(hyp ? hyp : ""), true, false);
    }

    void drop(quint64 generation) {
        if (generation == m_utterance.generation) {
            end(false);
            m_utterance = {};
        }
    }

private:
    bool load() {
        // Loaded by the first begin() and kept for later ones, so the wait for the model falls on
        // this thread.
        if (m_ps)
            return true;
        const QString base = m_options.modelDir + QStringLiteral("/en-us/");
        const QByteArray hmm = (base + QStringLiteral("en-us")).toLocal8Bit();
        const QByteArray dict = (base + QStringLiteral("cmudict-en-us.dict")).toLocal8Bit();
        const QByteArray lm = (base + QStringLiteral("en-us.lm.bin")).toLocal8Bit();
        const QByteArray grammar = m_options.grammar.toLocal8Bit();
        const bool useGrammar = !m_options.grammar.isEmpty();
        m_config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict", dict.constData(),
                               useGrammar ? "-jsgf" : "-lm", useGrammar ? grammar.constData() : lm.constData(),
                               "-logfn", "/dev/null", static_cast<const char*>(nullptr));
        if (!m_config)
            return false;
        m_ps = ps_init(m_config);
        return m_ps != nullptr;
    }

    void post(const std::optional<QString>& text, bool isFinal, bool failed) {
        if (!m_utterance.receiver)
            return;
        // The values are copied into the call, since begin() may replace m_utterance before it
        // runs.
        QMetaObject::invokeMethod(
            m_utterance.receiver.data(),
            [results = m_utterance.results, g = m_utterance.generation, text, isFinal, failed] {
                results(g, text, isFinal, failed);
            },
            Qt::QueuedConnection);
    }

    Options m_options;
    cmd_ln_t* m_config = nullptr;
    ps_decoder_t* m_ps = nullptr;
    Utterance m_utterance;
    bool m_inUtterance = false;
    QString m_hypothesis;
};

PocketSphinxRecognizer::PocketSphinxRecognizer(Options options) : m_options(std::move(options)) {
    m_thread.setObjectName(QStringLiteral("Kestro speech recognition"));
    m_decoder = new Decoder(m_options);
    m_decoder->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_decoder, &QObject::deleteLater);
    m_thread.start();
}

PocketSphinxRecognizer::~PocketSphinxRecognizer() {
    m_current = 0;
    // Going first, the receiver takes undelivered results with it. m_thread must have ended before
    // it is destroyed, so wait() sits out a decode in progress.
    m_receiver.reset();
    m_thread.quit();
    m_thread.wait();
}

bool PocketSphinxRecognizer::isAvailable() const {
    const QString base = m_options.modelDir + QStringLiteral("/en-us/");
    // Looks for files only; a model that is there but does not load shows up as a failure from
    // begin().
    return QFileInfo(base + QStringLiteral("en-us/mdef")).isFile() &&
           QFileInfo(base + QStringLiteral("cmudict-en-us.dict")).isFile() &&
           (m_options.grammar.isEmpty() ? QFileInfo(base + QStringLiteral("en-us.lm.bin")).isFile()
                                        : QFileInfo(m_options.grammar).isFile());
}

void PocketSphinxRecognizer::start(quint64 generation, Results results) {
    if (!m_receiver)
        m_receiver = std::make_unique<QObject>();
    m_current = generation;
    Decoder::Utterance utterance{generation, std::move(results), QPointer<QObject>(m_receiver.get())};
    QMetaObject::invokeMethod(m_decoder, [d = m_decoder, u = std::move(utterance)]() mutable { d->begin(std::move(u)); },
                              Qt::QueuedConnection);
}

void PocketSphinxRecognizer::append(const qint16* samples, qsizetype count) {
    const quint64 generation = m_current;
    if (!generation || count <= 0)
        return;
    // The samples are copied, so the caller may reuse its buffer on return.
    QMetaObject::invokeMethod(
        m_decoder,
        [d = m_decoder, generation, buffer = std::vector<qint16>(samples, samples + count)] {
            d->process(generation, buffer);
        },
        Qt::QueuedConnection);
}

void PocketSphinxRecognizer::endAudio() {
    // The exchange turns away later samples at once, while those already queued are decoded before
    // end() runs. A second call finds 0 and does nothing.
    const quint64 generation = m_current.exchange(0);
    if (!generation)
        return;
    QMetaObject::invokeMethod(m_decoder, [d = m_decoder, generation] { d->end(true, generation); },
                              Qt::QueuedConnection);
}

void PocketSphinxRecognizer::cancel() {
    const quint64 generation = m_current.exchange(0);
    QMetaObject::invokeMethod(m_decoder, [d = m_decoder, generation] { d->drop(generation); }, Qt::QueuedConnection);
}

} // namespace kestro
