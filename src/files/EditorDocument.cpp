#include "files/EditorDocument.h"

#include "files/DiskWatcher.h"
#include "files/FileKind.h"
#include "files/LongLines.h"
#include "files/UnlaidLayout.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QThread>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestro {

namespace {

const QString kMissing = QStringLiteral(
    "This file was deleted or moved by another program, so Kestro didn’t save it. Save again to create it.");
// The same, for a document without edits: nothing was refused yet.
const QString kGone = QStringLiteral(
    "This file was deleted or moved by another program. Save to create it again.");
const QString kChangedOnDisk = QStringLiteral(
    "This file was changed by another program, so Kestro didn’t save over it. Save again to replace it.");
const QString kNotAFile = QStringLiteral(
    "Something that isn’t a file, like a folder or a pipe, took this file’s place, so Kestro didn’t save over it. "
    "Move it away and save again, or copy your text elsewhere.");

// Whether what is at `path`, through a link, is something other than a
// file: a folder, a pipe, a socket or a device.
bool holdsOtherThanAFile(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode);
}

QString folderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

// Whether the user may make a file in `folder` and rename it there.
bool canAddTo(const QString& folder) {
    return ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

// The permissions a file made anew gets: what the user's file mask leaves
// of read and write for all, as for any file a program makes.
unsigned newFileMode() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const unsigned mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return 0666 & ~mask;
            }
    return 0644;
}

// The file a save writes for `path`: through symbolic links, the file the
// last one points to, whether or not it is there. Links that lead round in
// a circle give a link, which no save gets through.
QString linkedFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    if (const QString canonical = info.canonicalFilePath(); !canonical.isEmpty())
        return canonical;
    QString target = path;
    for (int hops = 0; hops < 40 && QFileInfo(target).isSymLink(); ++hops)
        target = QFileInfo(target).symLinkTarget();
    return target;
}

// The plain text of a document, with its characters as they are (unlike
// toPlainText, which turns no-break spaces into spaces).
QString documentText(const QTextDocument& document) {
    QString text;
    text.reserve(document.characterCount());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            text += u'\n';
        text += block.text();
    }
    return text;
}

// Gives the edited text a buffer of its own with room to grow, so that a key
// press neither copies nor reallocates a large text: a text shared with the
// saved text or a reader would be copied whole by the first edit.
void makeRoomForEdits(QString& text) { text.reserve(text.size() + std::max<qsizetype>(text.size() / 16, 4096)); }

// Sets a field; true when its value changed.
template <typename T>
bool assign(T& field, const T& value) {
    if (field == value)
        return false;
    field = value;
    return true;
}

// The start of a text shown while the rest loads: whole lines, unless the
// first line alone is longer than the part.
QString firstPartOf(const QString& text) {
    if (text.size() <= EditorDocument::firstPartSize)
        return text;
    qsizetype end = text.lastIndexOf(u'\n', EditorDocument::firstPartSize - 1);
    if (end < 0) {
        end = EditorDocument::firstPartSize;
        if (text[end - 1].isHighSurrogate())
            --end;
    }
    return text.first(end);
}

// A text document holding `text`, with no undo step, readied by `prepare`.
std::unique_ptr<QTextDocument> filledDocument(const QString& text, const EditorDocument::Preparation& prepare) {
    auto document = std::make_unique<QTextDocument>();
    // The document reports which characters changed only while it has a
    // layout; until a view gives it its own, it has one that lays out nothing.
    document->setDocumentLayout(new UnlaidLayout(document.get()));
    // A text with very long lines is shown through a copy broken into rows
    // (DisplayText), never laid out itself.
    const bool prepared = prepare && !LongLines::any(text);
    if (prepared)
        prepare(*document);
    document->setPlainText(text);
    document->clearUndoRedoStacks();
    if (prepared) {
        // A view lays out only the blocks it shows, but gives every block its
        // line layout object when it takes the document: they are made here.
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            block.layout();
    }
    return document;
}

std::function<EditorDocument::Preparation(const EditorDocument&)>& preparer() {
    static std::function<EditorDocument::Preparation(const EditorDocument&)> shared;
    return shared;
}

} // namespace

void EditorDocument::setPreparer(std::function<Preparation(const EditorDocument&)> prepare) {
    preparer() = std::move(prepare);
}

// A file's contents laid into a text document, ready to be adopted.
struct EditorDocument::Loaded {
    // A load dropped unadopted may end on the worker: the document, which
    // belongs to the main thread by then, goes there.
    ~Loaded() {
        if (document)
            document.release()->deleteLater();
    }
    std::unique_ptr<QTextDocument> document;
    QString text;
    // The same text in a buffer of its own.
    QString savedText;
    TextFile::Format format;
    TextFile::Stamp stamp;
    QByteArray digest;
    QString error;
};

// The start of a text being loaded, laid into a text document of its own.
struct EditorDocument::FirstPart {
    std::unique_ptr<QTextDocument> document;
    QString text;
    int lineCount = 0;
};

std::shared_ptr<EditorDocument::Loaded>
EditorDocument::read(const QString& path, bool forAnotherThread, const Preparation& prepare,
                     const std::function<void(std::shared_ptr<FirstPart>)>& firstPart) {
    auto loaded = std::make_shared<Loaded>();
    const Expected<TextFile::Contents> contents = TextFile::read(path);
    if (!contents) {
        loaded->error = contents.error();
        return loaded;
    }
    QThread* mainThread = QCoreApplication::instance()->thread();
    if (firstPart && contents->text.size() > firstPartSize) {
        // Filling the whole document takes a while: the start of the text is
        // handed over first, to be shown meanwhile.
        auto part = std::make_shared<FirstPart>();
        part->text = firstPartOf(contents->text);
        part->lineCount = int(contents->text.count(u'\n')) + 1;
        part->document = filledDocument(part->text, prepare);
        part->document->moveToThread(mainThread);
        firstPart(std::move(part));
    }
    loaded->document = filledDocument(contents->text, prepare);
    // The file's text holds no character a document breaks lines at, so the
    // document's text is the file's text.
    loaded->savedText = contents->text;
    loaded->text = contents->text;
    makeRoomForEdits(loaded->text);
    loaded->format = contents->format;
    loaded->stamp = contents->stamp;
    loaded->digest = contents->digest;
    if (forAnotherThread)
        loaded->document->moveToThread(mainThread);
    return loaded;
}

EditorDocument::EditorDocument(const QString& path, std::unique_ptr<OneShotTimer> autosaveTimer, QObject* parent,
                               Load load)
    : QObject(parent),
      m_id(QUuid::createUuid()),
      m_url(Paths::standardized(path)),
      m_language(Language::detect(path)),
      m_autosave(autosaveTimer ? std::move(autosaveTimer) : OneShotTimer::create()) {
    m_document = std::make_unique<QTextDocument>();
    m_document->setDocumentLayout(new UnlaidLayout(m_document.get()));
    connectDocument();
    m_waiting = load == Load::later && !FileKind::of(path, false).isPreview();
    if (!m_waiting)
        readFile(load == Load::inBackground);
    watch();
}

void EditorDocument::load() {
    if (!std::exchange(m_waiting, false))
        return;
    readFile(true);
    // Read at once: it was loading until now.
    if (!isLoading())
        Q_EMIT loadingFinished();
}

void EditorDocument::readFile(bool inBackground) {
    m_changedWhileLoading = false;
    if (!FileKind::of(m_url, false).isPreview()) {
        const std::optional<TextFile::Stamp> stamp = TextFile::stampOf(m_url);
        if (inBackground && stamp && stamp->size >= backgroundLoadSize && stamp->size <= TextFile::maximumSize) {
            Preparation prepare = preparer() ? preparer()(*this) : Preparation();
            // Posted from the worker; dropped with this document. The
            // destructor waits for the worker, so `this` outlives the post.
            auto handOver = [this](std::shared_ptr<FirstPart> part) {
                QMetaObject::invokeMethod(
                    this,
                    [this, part = std::move(part)] {
                        if (isLoading())
                            adoptFirstPart(*part);
                    },
                    Qt::QueuedConnection);
            };
            m_loader.start([url = m_url, prepare = std::move(prepare),
                            handOver] { return read(url, true, prepare, handOver); },
                           [this](const std::shared_ptr<Loaded>& loaded) {
                               adopt(*loaded);
                               if (!m_savedStamp)
                                   m_savedStamp = TextFile::stampOf(m_url);
                               const QPointer<EditorDocument> self(this);
                               Q_EMIT loadingFinished();
                               // Another program may have changed the file
                               // while it was read: the text read is not
                               // what is on disk then, and the watcher's
                               // news came while nothing could be done.
                               // The document catches up before any edit
                               // is made on the old text, and that text is
                               // not kept as a step to undo.
                               if (self) {
                                   reloadIfChanged(std::exchange(m_changedWhileLoading, false));
                                   m_document->clearUndoRedoStacks();
                               }
                           });
            return;
        }
        adopt(*read(m_url, false));
    }
    if (!m_savedStamp)
        m_savedStamp = TextFile::stampOf(m_url);
}

void EditorDocument::adoptFirstPart(FirstPart& part) {
    m_firstPart = std::move(part.text);
    m_loadingLineCount = part.lineCount;
    // Only shown: `text` stays empty and the document unfollowed until the
    // whole text is there.
    std::exchange(m_document, std::move(part.document)).release()->deleteLater();
    Q_EMIT firstPartLoaded();
}

void EditorDocument::adopt(Loaded& loaded) {
    m_firstPart.clear();
    m_loadingLineCount = 0;
    if (!loaded.document) {
        setLoadError(loaded.error);
        return;
    }
    m_format = loaded.format;
    m_savedStamp = loaded.stamp;
    m_savedDigest = loaded.digest;
    // A view may still show the empty document: it goes once that view has
    // had its turn to take the new one.
    std::exchange(m_document, std::move(loaded.document)).release()->deleteLater();
    connectDocument();
    m_text = std::move(loaded.text);
    m_savedText = std::move(loaded.savedText);
    if (!m_text.isEmpty()) {
        Q_EMIT textChanged();
        Q_EMIT savedTextChanged();
    }
}

void EditorDocument::connectDocument() {
    connect(m_document.get(), &QTextDocument::contentsChange, this, &EditorDocument::onContentsChange);
}

EditorDocument::~EditorDocument() {
    // The worker posts the start of the text to this document while it runs.
    m_loader.wait();
    unwatch();
}

// Whether the open file holds the bytes last read or written: a file only
// touched, or changed and changed back, is not another program's change.
bool EditorDocument::holdsSavedBytes(int fd) const {
    struct stat st {};
    if (m_savedDigest.isEmpty() || !m_savedStamp || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size != m_savedStamp->size)
        return false;
    QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype used = 0;
    while (used < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + used, size_t(bytes.size() - used), off_t(used));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        used += n;
    }
    bytes.truncate(used);
    return used == st.st_size && TextFile::digest(bytes) == m_savedDigest;
}

bool EditorDocument::holdsSavedBytes(const QString& path) const {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    const bool holds = holdsSavedBytes(fd);
    ::close(fd);
    return holds;
}

std::optional<QDateTime> EditorDocument::savedModificationDate() const {
    if (!m_savedStamp)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(m_savedStamp->modifiedNs / 1000000);
}

bool EditorDocument::isPreview() const { return FileKind::of(m_url, false).isPreview(); }

void EditorDocument::setUrl(const QString& path) {
    const QString url = Paths::standardized(path);
    if (url == m_url)
        return;
    unwatch();
    m_url = url;
    watch();
    Q_EMIT urlChanged();
}

void EditorDocument::setText(const QString& text) {
    if (isLoading() || text == m_text)
        return;
    replaceDocumentText(text);
    Q_EMIT textReplaced();
}

void EditorDocument::replaceDocumentText(const QString& text) {
    Q_EMIT aboutToReplaceText();
    // Only the part that differs is replaced: a file that grows on disk (a
    // log) would otherwise be laid out anew, and kept whole in the undo
    // history, on every change.
    const qsizetype length = m_document->characterCount() - 1;
    qsizetype head = 0;
    qsizetype tail = 0;
    if (m_text.size() == length) {
        const qsizetype shorter = std::min(length, text.size());
        while (head < shorter && m_text[head] == text[head])
            ++head;
        while (tail < shorter - head && m_text[length - 1 - tail] == text[text.size() - 1 - tail])
            ++tail;
        // A pair of surrogates is never cut.
        if (head > 0 && text[head - 1].isHighSurrogate())
            --head;
        if (tail > 0 && text[text.size() - tail].isLowSurrogate())
            --tail;
    }
    QTextCursor cursor(m_document.get());
    cursor.beginEditBlock();
    cursor.setPosition(int(head));
    cursor.setPosition(int(length - tail), QTextCursor::KeepAnchor);
    cursor.insertText(text.sliced(head, text.size() - head - tail));
    cursor.endEditBlock();
}

void EditorDocument::onContentsChange(int position, int removed, int added) {
    if (m_loading)
        return;
    // Keep `text` in step by replacing just the changed range: a keystroke in
    // a large file must not copy the whole text. Highlighting reports its
    // format changes the same way, with the characters unchanged.
    const qsizetype length = m_document->characterCount() - 1;
    // A new layout announces the whole text as inserted; nothing changed.
    if (position == 0 && removed == 0 && added >= length && m_text.size() == length)
        return;
    const qsizetype from = std::clamp<qsizetype>(position, 0, m_text.size());
    const qsizetype oldEnd = qMin<qsizetype>(from + removed, m_text.size());
    const qsizetype newEnd = std::clamp<qsizetype>(position + qsizetype(added), from, qMax(from, length));
    QTextCursor range(m_document.get());
    range.setPosition(int(from));
    range.setPosition(int(newEnd), QTextCursor::KeepAnchor);
    QString inserted = range.selectedText();
    inserted.replace(QChar::ParagraphSeparator, u'\n');

    if (m_text.size() - (oldEnd - from) + inserted.size() != length) {
        // A range that doesn't add up: take the whole text again, and tell
        // what differs.
        QString text = documentText(*m_document);
        if (text == m_text)
            return;
        const qsizetype shorter = std::min(text.size(), m_text.size());
        qsizetype head = 0;
        while (head < shorter && text[head] == m_text[head])
            ++head;
        qsizetype tail = 0;
        while (tail < shorter - head && text[text.size() - 1 - tail] == m_text[m_text.size() - 1 - tail])
            ++tail;
        const qsizetype removed = m_text.size() - head - tail;
        m_text = std::move(text);
        Q_EMIT textEdited(head, removed, m_text.size() - head - tail);
    } else {
        if (QStringView(m_text).sliced(from, oldEnd - from) == inserted)
            return;
        m_text.replace(from, oldEnd - from, inserted);
        Q_EMIT textEdited(from, oldEnd - from, inserted.size());
    }
    Q_EMIT textChanged();
    scheduleAutosave();
}

void EditorDocument::scheduleAutosave() {
    if (!m_autosaveEnabled() || !m_loadError.isEmpty() || isPreview())
        return;
    m_autosave->start(autosaveDelay, [this] { save(); });
}

void EditorDocument::save(SaveIntent intent) {
    if (isLoading() || !m_loadError.isEmpty() || isPreview())
        return;
    m_autosave->stop();
    const std::optional<TextFile::Stamp> stamp = TextFile::stampOf(m_url);
    if (!stamp) {
        if (intent == SaveIntent::user && m_refusal == Refusal::missing)
            write(true);
        else
            refuse(Refusal::missing, hasUnsavedChanges() ? kMissing : kGone);
        return;
    }
    if (!hasUnsavedChanges()) {
        reloadIfChangedOnDisk();
        return;
    }
    // Replacing it would throw away a folder, or write over a device the
    // file's link now points to; no save does that.
    if (holdsOtherThanAFile(m_url)) {
        refuse(Refusal::none, kNotAFile);
        return;
    }
    const bool overwrite = intent == SaveIntent::user && m_refusal == Refusal::changedOnDisk;
    if (!overwrite && stamp != m_savedStamp && !holdsSavedBytes(m_url)) {
        refuse(Refusal::changedOnDisk, kChangedOnDisk);
        return;
    }
    write(overwrite);
}

void EditorDocument::refuse(Refusal refusal, const QString& message) {
    m_refusal = refusal;
    setSaveError(message);
}

// Writes the text over the file; unless `overwrite`, only over the file as
// last read or written: a change that lands while the new file is written is
// kept and reported.
void EditorDocument::write(bool overwrite) {
    m_refusal = Refusal::none;
    const Expected<QByteArray> bytes = TextFile::encode(m_text, m_format);
    if (!bytes) {
        setSaveError(bytes.error());
        return;
    }
    // Through a link, the file it points to is written and the link stays;
    // a link whose file went away makes that file again.
    const QString target = linkedFile(m_url);
    // The file's own permission holds: the new file would otherwise take
    // the place of one the user may not write.
    const QByteArray native = QFile::encodeName(target);
    if (::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
        setSaveError(QStringLiteral("%1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    struct stat st {};
    const bool exists = ::stat(native.constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        setSaveError(kNotAFile);
        return;
    }
    const unsigned mode = exists ? (st.st_mode & 07777) : newFileMode();
    // A new file in its place keeps its owner and group.
    const std::optional<AtomicFile::Owner> owner =
        exists ? std::optional(AtomicFile::Owner{st.st_uid, st.st_gid}) : std::nullopt;
    const std::function<bool(int)> unchanged = [this](int fd) { return holdsSavedBytes(fd); };
    bool stale = false;
    Status written;
    if (exists && (st.st_nlink > 1 || !AtomicFile::canGive(*owner) || !canAddTo(folderOf(target))))
        // The file has other names (hard links), or belongs to someone a
        // file made here cannot be given to (a file shared with a group):
        // a new file would take this name from the others, or the file from
        // its owner. Or its folder takes no new file (the user may write
        // the file, not the folder). It is written in place.
        written = AtomicFile::writeInPlace(target, *bytes, overwrite ? std::function<bool(int)>() : unchanged,
                                             &stale);
    else if (overwrite)
        written = AtomicFile::write(target, *bytes, mode, {}, nullptr, owner);
    else
        written = AtomicFile::replace(target, *bytes, mode, unchanged, &stale, owner);
    if (stale) {
        refuse(Refusal::changedOnDisk, kChangedOnDisk);
        return;
    }
    if (!written) {
        setSaveError(written.error());
        return;
    }
    setSavedStamp(TextFile::stampOf(m_url), TextFile::digest(*bytes));
    setSavedText(m_text);
    makeRoomForEdits(m_text);
    setSaveError({});
}

void EditorDocument::reloadIfChangedOnDisk() { reloadIfChanged(false); }

void EditorDocument::reloadIfChanged(bool evenWithTheSameStamp) {
    if (isLoading() || hasUnsavedChanges())
        return;
    const std::optional<TextFile::Stamp> stamp = TextFile::stampOf(m_url);
    if (!stamp || (stamp == m_savedStamp && (!evenWithTheSameStamp || holdsSavedBytes(m_url))))
        return;
    const Expected<TextFile::Contents> read = TextFile::read(m_url);
    // The text is the disk's again: what a refused save said no longer holds.
    if (m_refusal != Refusal::none)
        setSaveError({});
    m_refusal = Refusal::none;
    if (read)
        setSavedStamp(read->stamp, read->digest);
    else
        setSavedStamp(stamp, {});
    setLoadError(read ? QString() : read.error());
    if (read)
        m_format = read->format;

    // The text goes through the document first, so that the saved text is
    // exactly what the document holds; the reload is one undoable edit.
    m_loading = true;
    replaceDocumentText(read ? read->text : QString());
    m_loading = false;
    const QString text = documentText(*m_document);
    setSavedText(text);
    if (text != m_text) {
        m_text = text;
        Q_EMIT textChanged();
    }
    makeRoomForEdits(m_text);
    Q_EMIT textReplaced();
}

// Unsaved edits stay when the file changes on disk, and the user hears of
// it now rather than at the next save, in the words that save would use:
// as after a refused save, the user's next save writes over the change.
// A file that goes away is told with or without edits, so that no tab
// shows a file that is no longer there as if it were; the next save makes
// it again.
void EditorDocument::tellOfChangeOnDisk() {
    if (isLoading() || !m_loadError.isEmpty() || isPreview())
        return;
    const bool edited = hasUnsavedChanges();
    const std::optional<TextFile::Stamp> stamp = TextFile::stampOf(m_url);
    if (!stamp)
        refuse(Refusal::missing, edited ? kMissing : kGone);
    else if (edited && holdsOtherThanAFile(m_url))
        refuse(Refusal::none, kNotAFile);
    else if (edited && stamp != m_savedStamp && !holdsSavedBytes(m_url))
        refuse(Refusal::changedOnDisk, kChangedOnDisk);
    else if (m_refusal != Refusal::none)
        // The file is back as last read or written.
        refuse(Refusal::none, {});
}

void EditorDocument::setSavedText(const QString& text) {
    if (assign(m_savedText, text))
        Q_EMIT savedTextChanged();
}

void EditorDocument::setSavedStamp(std::optional<TextFile::Stamp> stamp, const QByteArray& digest) {
    m_savedDigest = digest;
    m_savedStamp = stamp;
}

void EditorDocument::setLoadError(const QString& error) {
    if (assign(m_loadError, error))
        Q_EMIT loadErrorChanged();
}

void EditorDocument::setSaveError(const QString& error) {
    if (assign(m_saveError, error))
        Q_EMIT saveErrorChanged();
}

void EditorDocument::setSelection(Selection selection) {
    if (assign(m_selection, selection))
        Q_EMIT selectionChanged();
}

void EditorDocument::setCursorLine(int line) {
    if (assign(m_cursorLine, line))
        Q_EMIT cursorLineChanged();
}

void EditorDocument::setCursorColumn(int column) {
    if (assign(m_cursorColumn, column))
        Q_EMIT cursorColumnChanged();
}

// The folder holding the file's folder is watched too: a folder's own
// watch never hears of the folder being moved or renamed.
void EditorDocument::watch() {
    DiskWatcher& watcher = DiskWatcher::shared();
    const QString folder = folderOf(m_url);
    watcher.add(m_url);
    watcher.add(folder);
    if (folderOf(folder) != folder)
        watcher.add(folderOf(folder));
    connect(&watcher, &DiskWatcher::changed, this, &EditorDocument::onDiskChange, Qt::UniqueConnection);
}

void EditorDocument::unwatch() {
    DiskWatcher& watcher = DiskWatcher::shared();
    const QString folder = folderOf(m_url);
    watcher.remove(m_url);
    watcher.remove(folder);
    if (folderOf(folder) != folder)
        watcher.remove(folderOf(folder));
}

void EditorDocument::onDiskChange(const QString& path) {
    // A change in any folder above the file, watched here or by others (the
    // file tree), may have moved the file away with one of its folders.
    if (path != m_url && !m_url.startsWith(path.endsWith(u'/') ? path : path + u'/'))
        return;
    if (isLoading())
        m_changedWhileLoading = true;
    if (m_checkQueued)
        return;
    // One look per burst of events.
    m_checkQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_checkQueued = false;
            reloadIfChangedOnDisk();
            tellOfChangeOnDisk();
        },
        Qt::QueuedConnection);
}

} // namespace kestro
