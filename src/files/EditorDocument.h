#pragma once

#include "files/Language.h"
#include "files/TextFile.h"
#include "platform/FocusIntent.h"
#include "platform/LatestResult.h"
#include "platform/OneShotTimer.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTextDocument>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestro {

// One file opened for editing: its text as edited, the text and disk state
// as last read or written, why it cannot be edited or was not saved, the
// selection and caret, and its own undo history (the QTextDocument it owns,
// which the editor view shows, so undo outlives any view). Saves itself
// 1.2 s after the last change and reloads when the file changes on disk
// while it has no unsaved edits; with edits, it keeps them and says that the
// file changed. Main thread only.
class EditorDocument : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString savedText READ savedText NOTIFY savedTextChanged)
    Q_PROPERTY(QString loadError READ loadError NOTIFY loadErrorChanged)
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)
    Q_PROPERTY(int cursorLine READ cursorLine WRITE setCursorLine NOTIFY cursorLineChanged)
    Q_PROPERTY(int cursorColumn READ cursorColumn WRITE setCursorColumn NOTIFY cursorColumnChanged)

public:
    static constexpr std::chrono::milliseconds autosaveDelay{1200};

    // Why a save was asked for. Only a save the user asked for twice writes
    // over a file that changed on disk, or creates a file that went away.
    enum class SaveIntent { automatic, user };

    // A range of the text in UTF-16 code units.
    struct Selection {
        qsizetype location = 0;
        qsizetype length = 0;
        bool operator==(const Selection&) const = default;
    };

    // How the text is read when the document is made.
    enum class Load {
        // At once, on the calling thread.
        now,
        // A file of at least `backgroundLoadSize` bytes is read, decoded and
        // laid into its text document on a worker thread; until then the
        // document is loading: its `text` empty, and never edited, saved or
        // reloaded. Its text document first holds nothing, then the start of
        // the text for showing (firstPartLoaded), then the whole text. A
        // change made to the file while it was read is reloaded right after
        // loadingFinished.
        inBackground,
        // Nothing until `load()`, which then loads as inBackground does;
        // the document is loading meanwhile. For documents restored behind
        // the shown ones.
        later,
    };
    static constexpr qint64 backgroundLoadSize = 256 * 1024;
    // The most of the text (UTF-16 units) shown while the rest loads: whole
    // lines, unless the first line alone is longer.
    static constexpr qsizetype firstPartSize = 64 * 1024;

    // Readies the text document of a background load for the view that will
    // show it (its layout, default font and text options), so that taking it
    // over lays nothing out again on the main thread. The preparer is asked
    // on the main thread as the load starts; what it returns runs on the
    // worker, on the still empty text document.
    using Preparation = std::function<void(QTextDocument&)>;
    static void setPreparer(std::function<Preparation(const EditorDocument&)> preparer);

    // Opens the file at `path`. Never fails: a file that cannot be edited
    // gives a document with `loadError` set and no text. `autosaveTimer`
    // replaces the event-loop timer in tests.
    explicit EditorDocument(const QString& path, std::unique_ptr<OneShotTimer> autosaveTimer = {},
                            QObject* parent = nullptr, Load load = Load::now);
    ~EditorDocument() override;

    const QUuid& id() const { return m_id; }
    // True until a background load has filled the text (see Load).
    bool isLoading() const { return m_waiting || m_loader.isBusy(); }
    // Reads a document made to load later, as a background load reads it;
    // nothing for any other document, or a second time.
    void load();
    // While loading, the start of the text shown meanwhile and the number of
    // lines of the whole text, once read (empty and 0 before).
    const QString& firstPart() const { return m_firstPart; }
    int loadingLineCount() const { return m_loadingLineCount; }
    // The file's absolute path. The workspace sets it after a rename or move.
    const QString& url() const { return m_url; }
    void setUrl(const QString& path);
    // Fixed when the document is opened.
    Language language() const { return m_language; }

    const QString& text() const { return m_text; }
    // For a worker reading the text: `shared`, a copy of `text()` handed to
    // it, copied into a buffer of its own on the worker and let go. While a
    // copy shares the text's buffer, a key press would copy the whole text.
    static QString unshared(QString& shared) {
        QString own(shared.constData(), shared.size());
        shared = QString();
        return own;
    }
    // Replaces the whole text as one undoable edit, and arms the autosave.
    void setText(const QString& text);
    const QString& savedText() const { return m_savedText; }
    bool hasUnsavedChanges() const { return m_text != m_savedText; }
    // The file's modification time as last read or written; nothing when it
    // could not be read.
    std::optional<QDateTime> savedModificationDate() const;
    // How the file is written back: its encoding, byte-order mark and line
    // endings as read.
    const TextFile::Format& format() const { return m_format; }

    // Empty when the file loaded.
    const QString& loadError() const { return m_loadError; }
    // Empty after a good save.
    const QString& saveError() const { return m_saveError; }

    const Selection& selection() const { return m_selection; }
    void setSelection(Selection selection);
    int cursorLine() const { return m_cursorLine; }
    void setCursorLine(int line);
    int cursorColumn() const { return m_cursorColumn; }
    void setCursorColumn(int column);

    // The text and its undo history; the editor view edits this document and
    // gives it the layout it needs (a QPlainTextDocumentLayout). A background
    // load replaces it with one holding the start of the text, read-only
    // (firstPartLoaded), and then with the whole text (loadingFinished).
    QTextDocument* textDocument() { return m_document.get(); }

    // The wish that the text view showing this document take the keyboard
    // focus.
    FocusIntent& focusIntent() { return m_focusIntent; }

    // Asked before each autosave; true until replaced.
    void setAutosaveEnabled(std::function<bool()> enabled) { m_autosaveEnabled = std::move(enabled); }

    // Writes the text when it needs writing, in the encoding the file was
    // read in. It never writes over a change made on disk since the last read
    // or write, and never creates a file that was deleted or moved away: it
    // says so in `saveError`, and the user's second save does write.
    void save(SaveIntent intent = SaveIntent::automatic);
    // Re-reads the file when it changed on disk and there are no unsaved edits.
    void reloadIfChangedOnDisk();

Q_SIGNALS:
    void urlChanged();
    // After an edit of the text, before textChanged: `added` characters at
    // `position` now stand where `removed` were. A replacement from outside
    // the editor says textReplaced instead.
    void textEdited(qsizetype position, qsizetype removed, qsizetype added);
    void textChanged();
    void savedTextChanged();
    void loadErrorChanged();
    void saveErrorChanged();
    void selectionChanged();
    void cursorLineChanged();
    void cursorColumnChanged();
    // Around a replacement of the whole text from outside the editor (a
    // reload from disk, setText), so that a view can keep its caret.
    void aboutToReplaceText();
    void textReplaced();
    // A background load has read the file: the text document was replaced by
    // one holding the start of the text, to be shown read-only meanwhile.
    void firstPartLoaded();
    // A background load ended: the text document was replaced by the filled
    // one (or the load failed, with `loadError` set).
    void loadingFinished();

private:
    // What the last save reported and the user may confirm by saving again.
    enum class Refusal { none, missing, changedOnDisk };

    bool holdsSavedBytes(int fd) const;
    bool holdsSavedBytes(const QString& path) const;
    bool isPreview() const;
    struct Loaded;
    struct FirstPart;
    static std::shared_ptr<Loaded> read(const QString& path, bool forAnotherThread,
                                        const Preparation& prepare = {},
                                        const std::function<void(std::shared_ptr<FirstPart>)>& firstPart = {});
    void adopt(Loaded& loaded);
    void adoptFirstPart(FirstPart& part);
    void connectDocument();
    void replaceDocumentText(const QString& text);
    void onContentsChange(int position, int removed, int added);
    void scheduleAutosave();
    void refuse(Refusal refusal, const QString& message);
    void write(bool overwrite);
    void watch();
    // Reads the file: a large one on a worker (see Load::inBackground),
    // another at once.
    void readFile(bool inBackground);
    void unwatch();
    void onDiskChange(const QString& path);
    // Says in `saveError` that the file changed on disk under unsaved
    // edits, as a save would, or that it went, edits or not.
    void tellOfChangeOnDisk();
    // Re-reads the file as reloadIfChangedOnDisk does; when
    // `evenWithTheSameStamp`, also a file whose stamp is as last read but
    // whose bytes are not (changed within the same tick of the file
    // system's clock).
    void reloadIfChanged(bool evenWithTheSameStamp);

    void setSavedText(const QString& text);
    void setSavedStamp(std::optional<TextFile::Stamp> stamp, const QByteArray& digest);
    void setLoadError(const QString& error);
    void setSaveError(const QString& error);

    QUuid m_id;
    FocusIntent m_focusIntent;
    QString m_url;
    Language m_language;
    std::unique_ptr<QTextDocument> m_document;
    LatestResult m_loader;
    // Made to load later, and not yet asked to.
    bool m_waiting = false;
    QString m_firstPart;
    int m_loadingLineCount = 0;
    QString m_text;
    QString m_savedText;
    // The file as last read or written, and a digest of its bytes.
    std::optional<TextFile::Stamp> m_savedStamp;
    QByteArray m_savedDigest;
    TextFile::Format m_format;
    QString m_loadError;
    QString m_saveError;
    Refusal m_refusal = Refusal::none;
    Selection m_selection;
    int m_cursorLine = 1;
    int m_cursorColumn = 1;
    std::unique_ptr<OneShotTimer> m_autosave;
    std::function<bool()> m_autosaveEnabled = [] { return true; };
    bool m_checkQueued = false;
    // The watcher reported a change while the file was being read.
    bool m_changedWhileLoading = false;
    bool m_loading = false;
};

} // namespace kestro
