#include "console/TerminalStore.h"

#include "platform/ProcessInspector.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/Uuid.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>

namespace kestro::TerminalStore {

namespace {

constexpr qsizetype kKeptCharacters = 200;
constexpr qsizetype kNameLimitBytes = 255;
const QString kExtension = QStringLiteral(".json");

bool staysUnencoded(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

QString percentEncoded(const QString& path) {
    QString encoded;
    for (const uint code : path.toUcs4()) {
        const char32_t c = code;
        if (staysUnencoded(c)) {
            encoded.append(QString::fromUcs4(&c, 1));
            continue;
        }
        const QByteArray bytes = QString::fromUcs4(&c, 1).toUtf8();
        for (const char byte : bytes)
            encoded.append(QStringLiteral("%%1").arg(static_cast<unsigned char>(byte), 2, 16, QChar(u'0')).toUpper());
    }
    return encoded;
}

// The positions where the text's user-perceived characters begin.
QList<qsizetype> characterStarts(const QString& text) {
    QList<qsizetype> starts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = 0; at >= 0 && at < text.size(); at = finder.toNextBoundary())
        starts.append(at);
    return starts;
}

// The longest end of `text` that is at most `characters` characters and
// `bytes` UTF-8 bytes long.
QString endOf(const QString& text, qsizetype characters, qsizetype bytes) {
    const QList<qsizetype> starts = characterStarts(text);
    qsizetype first = std::max<qsizetype>(0, starts.size() - characters);
    while (first < starts.size() && text.mid(starts[first]).toUtf8().size() > bytes)
        ++first;
    return first < starts.size() ? text.mid(starts[first]) : QString();
}

} // namespace

QString fileName(const QString& folder) {
    const QString path = Paths::standardized(folder);
    QString encoded = percentEncoded(path);
    if (encoded.isEmpty())
        encoded = Uuid::lowercase(QUuid::createUuid());
    const QString kept = endOf(encoded, kKeptCharacters, kNameLimitBytes);
    if (kept == encoded && (kept + kExtension).toUtf8().size() <= kNameLimitBytes)
        return kept + kExtension;
    // A cut name could be another folder's too. The digest names the whole
    // path; "-" never occurs in an encoded path, so no uncut name is like it.
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex());
    const qsizetype room = kNameLimitBytes - digest.size() - 1 - kExtension.size();
    return digest + u'-' + endOf(encoded, kKeptCharacters, room) + kExtension;
}

QString file(const QString& folder) {
    return Paths::terminalLayoutFolder() + u'/' + fileName(folder);
}

void save(const PanelSnapshot& snapshot, const QString& folder) {
    if (!Paths::ensureFolder(Paths::terminalLayoutFolder(), 0700))
        qCWarning(lcConsole) << "Couldn’t create the terminal layout folder" << Paths::terminalLayoutFolder();
    const Status written = AtomicFile::write(file(folder), snapshot.toJsonBytes(), 0600);
    if (!written)
        qCWarning(lcConsole) << "Couldn’t save the terminal layout:" << written.error();
}

std::optional<PanelSnapshot> load(const QString& folder) {
    const QString path = file(folder);
    const Expected<QByteArray> bytes = RegularFile::read(path);
    if (!bytes) {
        if (QFileInfo::exists(path))
            qCInfo(lcConsole) << "Ignoring the terminal layout" << bytes.error();
        return std::nullopt;
    }
    Expected<PanelSnapshot> snapshot = PanelSnapshot::fromJsonBytes(*bytes);
    if (!snapshot) {
        qCInfo(lcConsole) << "Ignoring the terminal layout" << path << snapshot.error();
        return std::nullopt;
    }
    return std::move(snapshot).value();
}

PaneSnapshot captureTerminal(PaneKind kind, const std::optional<ClaudeSessionID>& claudeSessionID, pid_t shell,
                             const QString& startDirectory, const std::function<QString()>& capturedText) {
    PaneSnapshot snapshot;
    snapshot.directory = startDirectory;
    if (shell >= 1) {
        if (const auto current = ProcessInspector::currentDirectory(shell))
            snapshot.directory = *current;
    }
    if (kind == PaneKind::claude && shell >= 1 && !ProcessInspector::childNames(shell).isEmpty()) {
        snapshot.kind = PaneKind::claude;
        snapshot.claudeSessionID = claudeSessionID;
        return snapshot;
    }
    snapshot.kind = PaneKind::shell;
    snapshot.scrollback = capturedText ? capturedText() : QString();
    return snapshot;
}

} // namespace kestro::TerminalStore
