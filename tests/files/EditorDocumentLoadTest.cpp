#include "files/DiskWatcher.h"
#include "files/EditorDocument.h"
#include "platform/AtomicFile.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <semaphore>

using namespace kestro;

namespace {

QByteArray largeText() {
    QByteArray text;
    for (int i = 0; text.size() < EditorDocument::backgroundLoadSize + 1000; ++i)
        text += "line " + QByteArray::number(i) + " of a large file\n";
    return text;
}

// Holds the next background load on its worker once the file has been read,
// until released (or a minute has gone by, should a test fail first).
class HeldLoad {
public:
    HeldLoad() {
        EditorDocument::setPreparer([state = m_state](const EditorDocument&) -> EditorDocument::Preparation {
            return [state](QTextDocument&) {
                if (!state->read.exchange(true))
                    (void)state->release.try_acquire_for(std::chrono::minutes(1));
            };
        });
    }
    ~HeldLoad() {
        release();
        EditorDocument::setPreparer({});
    }
    HeldLoad(const HeldLoad&) = delete;
    HeldLoad& operator=(const HeldLoad&) = delete;

    bool hasRead() const { return m_state->read; }
    void release() {
        if (!std::exchange(m_released, true))
            m_state->release.release();
    }

private:
    struct State {
        std::atomic<bool> read = false;
        std::binary_semaphore release{0};
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    bool m_released = false;
};

} // namespace

TEST(EditorDocumentLoad, LargeFileLoadsInTheBackgroundAndIsLeftAloneUntilThen) {
    test::TempHome home;
    const QByteArray content = largeText();
    const QString path = home.write("big.txt", content);
    EditorDocument doc(path, nullptr, nullptr, EditorDocument::Load::inBackground);
    QSignalSpy finished(&doc, &EditorDocument::loadingFinished);
    // The start of the text comes first, for showing: whole lines, with the
    // document still loading and its text not yet there.
    QString shownFirst;
    bool loadingThen = false;
    QString textThen = "unset";
    int linesThen = 0;
    QObject::connect(&doc, &EditorDocument::firstPartLoaded, [&] {
        EXPECT_TRUE(finished.isEmpty());
        shownFirst = doc.textDocument()->toPlainText();
        loadingThen = doc.isLoading();
        doc.setText("lost");
        doc.save(EditorDocument::SaveIntent::user);
        textThen = doc.text();
        linesThen = doc.loadingLineCount();
    });
    QTextDocument* placeholder = doc.textDocument();
    ASSERT_TRUE(doc.isLoading());
    EXPECT_EQ(doc.text(), QString());
    EXPECT_FALSE(doc.hasUnsavedChanges());
    // Nothing is edited or written before the text is there.
    doc.setText("lost");
    doc.save(EditorDocument::SaveIntent::user);
    EXPECT_EQ(doc.text(), QString());

    ASSERT_TRUE(test::waitFor([&] { return !finished.isEmpty(); }, 30000));
    const QString whole = QString::fromUtf8(content);
    EXPECT_TRUE(loadingThen);
    EXPECT_EQ(textThen, QString());
    EXPECT_EQ(linesThen, whole.count(u'\n') + 1);
    EXPECT_TRUE(whole.startsWith(shownFirst + u'\n'));
    EXPECT_GT(shownFirst.size(), EditorDocument::firstPartSize - 100);
    EXPECT_LE(shownFirst.size(), EditorDocument::firstPartSize);
    EXPECT_FALSE(doc.isLoading());
    EXPECT_EQ(doc.firstPart(), QString());
    EXPECT_NE(doc.textDocument(), placeholder);
    EXPECT_EQ(doc.text(), QString::fromUtf8(content));
    EXPECT_EQ(doc.savedText(), doc.text());
    EXPECT_EQ(doc.loadError(), QString());
    EXPECT_FALSE(doc.textDocument()->isUndoAvailable());
    EXPECT_EQ(doc.textDocument()->thread(), doc.thread());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content);

    // Edits of the adopted text document are followed.
    QTextCursor cursor(doc.textDocument());
    cursor.insertText("x");
    EXPECT_EQ(doc.text(), "x" + QString::fromUtf8(content));
    EXPECT_TRUE(doc.hasUnsavedChanges());
}

// Another program changes the file after a background load has read it and
// before the document has its text: the document reads it again, so that
// what it shows, and later saves, is the file as changed.
TEST(EditorDocumentLoad, ReadsAgainWhatChangedWhileItLoaded) {
    test::TempHome home;
    const QByteArray before = largeText();
    QByteArray sameSize = before;
    sameSize[0] = 'L';
    const struct {
        const char* name;
        QByteArray after;
        bool byRename;
    } cases[] = {
        {"grown in place", before + "appended\n", false},
        {"same size in place", sameSize, false},
        {"replaced by rename", "short now\n", true},
    };
    for (const auto& c : cases) {
        const QString path = home.write("big.txt", before);
        // Loaded as a document restored behind the shown ones is, so that
        // the hold goes (and lets the worker go) before the document.
        EditorDocument doc(path, nullptr, nullptr, EditorDocument::Load::later);
        HeldLoad held;
        doc.load();
        bool seen = false;
        const QMetaObject::Connection watching =
            QObject::connect(&DiskWatcher::shared(), &DiskWatcher::changed, [&](const QString& changed) {
                seen = seen || changed == path || changed == QFileInfo(path).absolutePath();
            });
        ASSERT_TRUE(test::waitFor([&] { return held.hasRead(); })) << c.name;
        if (c.byRename)
            ASSERT_TRUE(AtomicFile::write(path, c.after, 0644).ok());
        else
            home.write("big.txt", c.after);
        // The watcher's news reaches the document while it still loads.
        EXPECT_TRUE(test::waitFor([&] { return seen; })) << c.name;
        QObject::disconnect(watching);
        EXPECT_TRUE(doc.isLoading()) << c.name;
        held.release();

        ASSERT_TRUE(test::waitFor([&] { return !doc.isLoading(); })) << c.name;
        EXPECT_EQ(doc.text(), QString::fromUtf8(c.after)) << c.name;
        EXPECT_FALSE(doc.hasUnsavedChanges()) << c.name;
        EXPECT_FALSE(doc.textDocument()->isUndoAvailable()) << c.name;
        doc.setText(doc.text() + "mine\n");
        doc.save();
        EXPECT_EQ(doc.saveError(), QString()) << c.name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.after + "mine\n") << c.name;
    }
}

TEST(EditorDocumentLoad, FirstPartOfALongLineStopsBeforeASplitCharacter) {
    test::TempHome home;
    // One line, with a character of two UTF-16 units across the part's end.
    QString line(EditorDocument::firstPartSize - 1, u'a');
    line += QStringLiteral("\U0001F600");
    line += QString(EditorDocument::backgroundLoadSize, u'b');
    EditorDocument doc(home.write("line.txt", line.toUtf8()), nullptr, nullptr, EditorDocument::Load::inBackground);
    QString shownFirst;
    QObject::connect(&doc, &EditorDocument::firstPartLoaded, [&] { shownFirst = doc.firstPart(); });
    ASSERT_TRUE(test::waitFor([&] { return !doc.isLoading(); }, 30000));
    EXPECT_EQ(shownFirst, line.first(EditorDocument::firstPartSize - 1));
    EXPECT_EQ(doc.text(), line);
}

TEST(EditorDocumentLoad, BackgroundLoadGivesTheSameErrorsAndSmallFilesLoadAtOnce) {
    test::TempHome home;
    QByteArray binary = largeText();
    binary[100] = '\0';
    EditorDocument bad(home.write("bin.txt", binary), nullptr, nullptr, EditorDocument::Load::inBackground);
    QSignalSpy finished(&bad, &EditorDocument::loadingFinished);
    ASSERT_TRUE(test::waitFor([&] { return !finished.isEmpty(); }, 30000));
    EXPECT_EQ(bad.loadError(), EditorDocument(home.write("bin2.txt", binary)).loadError());
    EXPECT_FALSE(bad.loadError().isEmpty());
    EXPECT_EQ(bad.text(), QString());

    EditorDocument tooLarge(home.write("huge.txt", QByteArray(8 * 1024 * 1024 + 1, 'a')), nullptr, nullptr,
                            EditorDocument::Load::inBackground);
    EXPECT_FALSE(tooLarge.isLoading());
    EXPECT_FALSE(tooLarge.loadError().isEmpty());

    EditorDocument small(home.write("small.txt", "small"), nullptr, nullptr, EditorDocument::Load::inBackground);
    EXPECT_FALSE(small.isLoading());
    EXPECT_EQ(small.text(), "small");

    // A document dropped while it loads goes quietly.
    auto dropped = std::make_unique<EditorDocument>(home.write("big.txt", largeText()), nullptr, nullptr,
                                                    EditorDocument::Load::inBackground);
    dropped.reset();
}

// A document made to load later reads nothing until asked: it is loading
// meanwhile, takes no edit, and then reads the file as it is by then, at
// once when small, on a worker when large.
TEST(EditorDocumentLoad, LaterReadsNothingUntilAskedThenLoadsAsInTheBackground) {
    test::TempHome home;
    const QString path = home.write("small.txt", "before");
    EditorDocument small(path, nullptr, nullptr, EditorDocument::Load::later);
    EXPECT_TRUE(small.isLoading());
    EXPECT_EQ(small.text(), QString());
    small.setText("lost");
    small.save(EditorDocument::SaveIntent::user);
    EXPECT_EQ(small.text(), QString());
    home.write("small.txt", "after");
    QSignalSpy smallFinished(&small, &EditorDocument::loadingFinished);
    small.load();
    EXPECT_FALSE(small.isLoading());
    EXPECT_EQ(smallFinished.size(), 1);
    EXPECT_EQ(small.text(), "after");
    EXPECT_EQ(small.textDocument()->toPlainText(), "after");
    // Asked again, it reads nothing more.
    home.write("small.txt", "again");
    small.load();
    EXPECT_EQ(small.text(), "after");
    EXPECT_EQ(smallFinished.size(), 1);

    EditorDocument large(home.write("big.txt", largeText()), nullptr, nullptr, EditorDocument::Load::later);
    QSignalSpy largeFinished(&large, &EditorDocument::loadingFinished);
    large.load();
    EXPECT_TRUE(large.isLoading());
    ASSERT_TRUE(test::waitFor([&] { return !largeFinished.isEmpty(); }, 30000));
    EXPECT_EQ(large.text(), QString::fromUtf8(largeText()));

    // A file that cannot be edited gives its error once asked; dropped
    // unasked, a document goes quietly.
    const QString binary = home.write("bin.txt", QByteArray("a\0b", 3));
    EditorDocument bad(binary, nullptr, nullptr, EditorDocument::Load::later);
    EXPECT_EQ(bad.loadError(), QString());
    bad.load();
    EXPECT_FALSE(bad.loadError().isEmpty());
    EXPECT_EQ(bad.loadError(), EditorDocument(binary).loadError());
    auto dropped = std::make_unique<EditorDocument>(path, nullptr, nullptr, EditorDocument::Load::later);
    dropped.reset();
}
