#pragma once

// A private PulseAudio server for the voice's tests and benchmarks: a null
// sink ("kestro_null") whose monitor is remapped into an input source
// ("kestro_mic"), both the defaults, or with `withDevices` false no device
// at all. It lives in a temporary folder, is reached through PULSE_SERVER,
// and is ended by its process id when the object goes.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/prctl.h>

namespace kestro::test {

class PulseServer {
public:
    explicit PulseServer(bool withDevices = true) {
        const QString socket = socketPath();
        QString script = QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n").arg(socket);
        if (withDevices)
            script += QStringLiteral(
                "load-module module-null-sink sink_name=kestro_null rate=16000\n"
                "load-module module-remap-source master=kestro_null.monitor source_name=kestro_mic\n"
                "set-default-sink kestro_null\n"
                "set-default-source kestro_mic\n");
        QFile file(m_dir.filePath(QStringLiteral("default.pa")));
        if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0)
            return;
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH"})
            env.insert(QString::fromLatin1(name), m_dir.path());
        // Off every session bus, where a second server could not take the
        // bus name the first one holds: an address that leads nowhere (with
        // none at all, the bus library would start a bus of its own for
        // the X display).
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("no-bus")));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        // Ends with the program, should the program end without its
        // destructors (a crash).
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start(QStringLiteral("pulseaudio"),
                        {QStringLiteral("-n"), QStringLiteral("-F"), file.fileName(), QStringLiteral("--daemonize=no"),
                         QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                         QStringLiteral("--log-level=error")});
        if (!m_process.waitForStarted(10000))
            return;
        // Up once `pactl` gets an answer.
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            if (QFile::exists(socket) && run({QStringLiteral("pactl"), QStringLiteral("info")}) == 0) {
                m_ready = true;
                break;
            }
            QThread::msleep(50);
        }
    }

    ~PulseServer() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    bool isReady() const { return m_ready; }
    QString socketPath() const { return m_dir.filePath(QStringLiteral("native")); }
    QString server() const { return QStringLiteral("unix:") + socketPath(); }
    qint64 pid() const { return m_process.processId(); }
    // The environment of a program that should reach this server.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), server());
        return env;
    }
    // Points this process at the server (before Qt's audio first starts).
    void useInThisProcess() const { qputenv("PULSE_SERVER", server().toUtf8()); }

    // Runs a tool against the server and waits for it.
    int run(const QStringList& command, int timeoutMs = 30000) const {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(command.first(), command.mid(1));
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QString temporaryFile(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    bool m_ready = false;
};

// A mono 16-bit WAV file of `samples` at `rate`.
inline bool writeWav(const QString& path, const std::vector<int16_t>& samples, int rate) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const auto le32 = [](QByteArray& b, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xff));
    };
    const auto le16 = [](QByteArray& b, uint16_t v) {
        b.append(char(v & 0xff));
        b.append(char(v >> 8));
    };
    const uint32_t data = uint32_t(samples.size() * 2);
    QByteArray header("RIFF");
    le32(header, 36 + data);
    header.append("WAVEfmt ");
    le32(header, 16);
    le16(header, 1);
    le16(header, 1);
    le32(header, uint32_t(rate));
    le32(header, uint32_t(rate * 2));
    le16(header, 2);
    le16(header, 16);
    header.append("data");
    le32(header, data);
    return file.write(header) == header.size() &&
           file.write(reinterpret_cast<const char*>(samples.data()), qint64(data)) == qint64(data);
}

// The samples and rate of a mono 16-bit WAV file (as flite writes them);
// none when it is not one.
inline bool readWav(const QString& path, std::vector<int16_t>& samples, int& rate) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = file.readAll();
    if (all.size() < 44 || !all.startsWith("RIFF"))
        return false;
    const auto le32 = [&](qsizetype at) {
        return uint32_t(uint8_t(all[at])) | uint32_t(uint8_t(all[at + 1])) << 8 | uint32_t(uint8_t(all[at + 2])) << 16 |
               uint32_t(uint8_t(all[at + 3])) << 24;
    };
    rate = int(le32(24));
    const qsizetype data = all.indexOf("data", 12);
    if (data < 0 || data + 8 > all.size())
        return false;
    const qsizetype size = std::min<qsizetype>(le32(data + 4), all.size() - data - 8);
    samples.resize(size_t(size / 2));
    std::memcpy(samples.data(), all.constData() + data + 8, size_t(samples.size() * 2));
    return true;
}

// `phrase` spoken by flite, led by `lead` seconds and followed by `tail`
// seconds of silence, as a WAV file at `path`.
inline bool renderPhrase(const QString& phrase, const QString& path, double lead = 1.0, double tail = 0.5) {
    const QString spoken = path + QStringLiteral(".flite.wav");
    QProcess flite;
    // A 16 kHz voice: the recogniser's model wants the high sounds too.
    flite.start(QStringLiteral("flite"),
                {QStringLiteral("-voice"), QStringLiteral("slt"), QStringLiteral("-t"), phrase, QStringLiteral("-o"), spoken});
    if (!flite.waitForFinished(60000) || flite.exitCode() != 0)
        return false;
    std::vector<int16_t> speech;
    int rate = 0;
    if (!readWav(spoken, speech, rate) || rate <= 0)
        return false;
    QFile::remove(spoken);
    std::vector<int16_t> all(size_t(lead * rate), 0);
    all.insert(all.end(), speech.begin(), speech.end());
    all.resize(all.size() + size_t(tail * rate), 0);
    return writeWav(path, all, rate);
}

} // namespace kestro::test
