#include "files/EditorDocument.h"
#include "files/EditorDocumentEdits.h"
#include "platform/AtomicFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace kestro;
using namespace std::chrono_literals;
using Intent = EditorDocument::SaveIntent;

namespace {

// A timer driven by hand: `advance` moves a shared clock and fires what is due.
struct ManualClock {
    std::chrono::milliseconds now{0};
};

class ManualTimer final : public OneShotTimer {
public:
    explicit ManualTimer(ManualClock& clock) : m_clock(clock) {}
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override {
        m_deadline = m_clock.now + delay;
        m_fire = std::move(fire);
    }
    void stop() override { m_fire = nullptr; }
    bool isActive() const override { return bool(m_fire); }
    void advance(std::chrono::milliseconds by) {
        m_clock.now += by;
        if (m_fire && m_clock.now >= m_deadline) {
            auto fire = std::move(m_fire);
            m_fire = nullptr;
            fire();
        }
    }

private:
    ManualClock& m_clock;
    std::chrono::milliseconds m_deadline{0};
    std::function<void()> m_fire;
};

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

ino_t inode(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

struct Opened {
    ManualClock clock;
    ManualTimer* timer = nullptr;
    std::unique_ptr<EditorDocument> doc;
};

std::unique_ptr<Opened> open(const QString& path) {
    auto o = std::make_unique<Opened>();
    auto timer = std::make_unique<ManualTimer>(o->clock);
    o->timer = timer.get();
    o->doc = std::make_unique<EditorDocument>(path, std::move(timer));
    return o;
}

const QString kTooLarge = QStringLiteral("This file is larger than 8 MB, so Kestro won’t open it for editing.");
const QString kBinary = QStringLiteral("This looks like a binary file, so there’s nothing to edit here.");
const QString kUnreadable =
    QStringLiteral("Kestro couldn’t read this file. It may have been moved or you may not have permission.");
const QString kNotRegular = QStringLiteral("This isn’t a regular file, so Kestro won’t open it for editing.");

} // namespace

TEST(EditorDocument, OpensTextAndRefusesWhatItCannotEdit) {
    test::TempHome home;
    QByteArray exact(8 * 1024 * 1024, 'a');
    QByteArray zeroAt7999(9000, 'a');
    zeroAt7999[7999] = '\0';
    QByteArray zeroAt8000(9000, 'a');
    zeroAt8000[8000] = '\0';
    QDir().mkpath(home.file("folder.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.file("pipe.txt")).constData(), 0600), 0);

    const struct {
        QString name;
        QByteArray bytes;
        QString error;
        qsizetype textSize;
    } cases[] = {
        {"exact.txt", exact, {}, exact.size()},
        {"over.txt", exact + "b", kTooLarge, 0},
        {"zero7999.txt", zeroAt7999, kBinary, 0},
        {"zero8000.txt", zeroAt8000, {}, 9000},
        {"empty.txt", "", {}, 0},
        {"folder.txt", {}, kNotRegular, 0},
        {"pipe.txt", {}, kNotRegular, 0},
        {"missing.txt", {}, kUnreadable, 0},
        {"photo.png", "\x89PNG\r\n\x1a\n", {}, 0},
        {"font.ttf", "binary\0stuff", {}, 0},
    };
    for (const auto& c : cases) {
        const QString path = home.file(c.name);
        if (!c.bytes.isNull())
            home.write(c.name, c.bytes);
        const auto o = open(path);
        EXPECT_EQ(o->doc->loadError(), c.error) << c.name.toStdString();
        EXPECT_EQ(o->doc->text().size(), c.textSize) << c.name.toStdString();
        EXPECT_FALSE(o->doc->hasUnsavedChanges()) << c.name.toStdString();
    }

    // A refused or previewed file is never written.
    for (const char* name : {"over.txt", "photo.png"}) {
        const QString path = home.file(name);
        const QByteArray before = contents(path);
        const auto o = open(path);
        o->doc->setText("replaced");
        o->timer->advance(5s);
        o->doc->save(Intent::user);
        o->doc->save(Intent::user);
        EXPECT_EQ(contents(path), before) << name;
    }
}

TEST(EditorDocument, WritesBackInTheEncodingItWasReadIn) {
    test::TempHome home;
    const struct {
        const char* name;
        QByteArray bytes;
        QString text;
        QByteArray expectedAfterEdit;
    } cases[] = {
        {"latin1.txt", "caf\xe9 cr\xe8me\n", u"café crème\n"_qs, "caf\xe9 cr\xe8me\n\xfc\n"},
        {"utf16le.txt", QByteArray("\xff\xfe" "h\0\xe9\0\n\0", 8), u"hé\n"_qs,
         QByteArray("\xff\xfe" "h\0\xe9\0\n\0\xfc\0\n\0", 12)},
        {"utf16be.txt", QByteArray("\xfe\xff\0h\0\xe9\0\n", 8), u"hé\n"_qs,
         QByteArray("\xfe\xff\0h\0\xe9\0\n\0\xfc\0\n", 12)},
        {"utf32le.txt", QByteArray("\xff\xfe\0\0h\0\0\0\n\0\0\0", 12), u"h\n"_qs,
         QByteArray("\xff\xfe\0\0h\0\0\0\n\0\0\0\xfc\0\0\0\n\0\0\0", 20)},
        {"bom8.txt", "\xef\xbb\xbfh\xc3\xa9\n", u"hé\n"_qs, "\xef\xbb\xbfh\xc3\xa9\n\xc3\xbc\n"},
        {"crlf.txt", "a\r\nb\r\n", u"a\nb\n"_qs, "a\r\nb\r\n\xc3\xbc\r\n"},
        {"nbsp.txt", "a\xc2\xa0" "b\n", u"a\u00a0b\n"_qs, "a\xc2\xa0" "b\n\xc3\xbc\n"},
    };
    for (const auto& c : cases) {
        const QString path = home.write(c.name, c.bytes);
        const auto o = open(path);
        ASSERT_EQ(o->doc->loadError(), QString()) << c.name;
        EXPECT_EQ(o->doc->text(), c.text) << c.name;
        o->doc->setText(c.text + u"ü\n"_qs);
        o->doc->save();
        EXPECT_EQ(o->doc->saveError(), QString()) << c.name;
        EXPECT_EQ(contents(path), c.expectedAfterEdit) << c.name;
        EXPECT_FALSE(o->doc->hasUnsavedChanges()) << c.name;
        // And it reads back the same way.
        EXPECT_EQ(open(path)->doc->text(), c.text + u"ü\n"_qs) << c.name;
    }

    // Text the encoding cannot hold is not written; the original bytes stay.
    const QString latin = home.write("latin2.txt", "caf\xe9\n");
    const auto o = open(latin);
    o->doc->setText(u"café → 日本\n"_qs);
    o->doc->save(Intent::user);
    EXPECT_TRUE(o->doc->saveError().contains(u"can’t be written in the file’s encoding"_qs))
        << o->doc->saveError().toStdString();
    EXPECT_EQ(contents(latin), "caf\xe9\n");
    EXPECT_TRUE(o->doc->hasUnsavedChanges());
}

TEST(EditorDocument, AutosavesAfterTheLastChange) {
    test::TempHome home;
    const QString path = home.write("a.md", "x");
    const auto o = open(path);
    QSignalSpy saved(o->doc.get(), &EditorDocument::savedTextChanged);
    for (const char* text : {"x1", "x12", "x123"}) {
        o->doc->setText(text);
        o->timer->advance(500ms);
    }
    EXPECT_EQ(contents(path), "x");
    o->timer->advance(699ms);
    EXPECT_EQ(contents(path), "x");
    o->timer->advance(1ms);
    EXPECT_EQ(contents(path), "x123");
    EXPECT_EQ(saved.count(), 1);
    o->timer->advance(10s);
    EXPECT_EQ(saved.count(), 1);

    // With autosave off nothing is written until asked.
    o->doc->setAutosaveEnabled([] { return false; });
    o->doc->setText("off");
    o->timer->advance(10s);
    EXPECT_EQ(contents(path), "x123");
    o->doc->save();
    EXPECT_EQ(contents(path), "off");

    // Renamed to a preview kind, it is neither saved nor autosaved; its
    // language stays.
    o->doc->setAutosaveEnabled([] { return true; });
    const QString png = home.file("a.png");
    QFile::rename(path, png);
    o->doc->setUrl(png);
    o->doc->setText("never");
    o->timer->advance(10s);
    o->doc->save(Intent::user);
    EXPECT_EQ(contents(png), "off");
    EXPECT_EQ(o->doc->language(), Language::markdown);
}

TEST(EditorDocument, NeverRecreatesADeletedFile) {
    test::TempHome home;
    const QString path = home.write("a.txt", "one");
    const auto o = open(path);
    const ino_t before = inode(path);
    o->doc->save(Intent::user);
    EXPECT_EQ(inode(path), before);  // unchanged: nothing written

    o->doc->setText("two");
    QFile::remove(path);
    o->timer->advance(5s);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(o->doc->saveError().startsWith(u"This file was deleted or moved"_qs));
    o->doc->save();
    EXPECT_FALSE(QFile::exists(path));
    // The user's save after the report does write.
    o->doc->save(Intent::user);
    EXPECT_EQ(contents(path), "two");
    EXPECT_EQ(o->doc->saveError(), QString());
}

TEST(EditorDocument, NeverOverwritesAChangeOnDisk) {
    test::TempHome home;
    const QString path = home.write("a.txt", "one");
    const auto o = open(path);

    // With unsaved edits: refused and reported; the other program's text stays.
    o->doc->setText("mine");
    home.write("a.txt", "theirs!");
    o->doc->reloadIfChangedOnDisk();
    EXPECT_EQ(o->doc->text(), "mine");
    o->timer->advance(5s);
    EXPECT_EQ(contents(path), "theirs!");
    EXPECT_TRUE(o->doc->saveError().startsWith(u"This file was changed by another program"_qs));
    EXPECT_TRUE(o->doc->hasUnsavedChanges());
    o->doc->save(Intent::user);
    EXPECT_EQ(contents(path), "mine");
    EXPECT_FALSE(o->doc->hasUnsavedChanges());

    // Without unsaved edits a save takes the disk's text.
    home.write("a.txt", "theirs again");
    o->doc->save();
    EXPECT_EQ(o->doc->text(), "theirs again");
    EXPECT_EQ(contents(path), "theirs again");
}

TEST(EditorDocument, ReloadsWhatChangedOnDisk) {
    test::TempHome home;
    const QString path = home.write("a.txt", "one");
    const auto o = open(path);
    QSignalSpy textSpy(o->doc.get(), &EditorDocument::textChanged);
    o->doc->reloadIfChangedOnDisk();
    EXPECT_EQ(textSpy.count(), 0);

    home.write("a.txt", "second");
    o->doc->reloadIfChangedOnDisk();
    EXPECT_EQ(o->doc->text(), "second");
    EXPECT_EQ(o->doc->savedText(), "second");
    EXPECT_EQ(textSpy.count(), 1);

    // A file that turns binary fails; fixed again, it recovers.
    home.write("a.txt", QByteArray("bin\0ary", 7));
    o->doc->reloadIfChangedOnDisk();
    EXPECT_EQ(o->doc->loadError(), kBinary);
    EXPECT_EQ(o->doc->text(), QString());
    home.write("a.txt", "text again");
    o->doc->reloadIfChangedOnDisk();
    EXPECT_EQ(o->doc->loadError(), QString());
    EXPECT_EQ(o->doc->text(), "text again");

    // Too large when opened, shortened later: it loads.
    const QString big = home.write("big.txt", QByteArray(8 * 1024 * 1024 + 1, 'b'));
    const auto b = open(big);
    EXPECT_EQ(b->doc->loadError(), kTooLarge);
    home.write("big.txt", "small");
    b->doc->reloadIfChangedOnDisk();
    EXPECT_EQ(b->doc->loadError(), QString());
    EXPECT_EQ(b->doc->text(), "small");
}

TEST(EditorDocument, FollowsOutsideChangesAsTheyHappen) {
    test::TempHome home;
    const QString path = home.write("w.txt", "v0");
    const auto o = open(path);
    // Replaced by rename (as atomic saves and checkouts do), more than once,
    // then deleted and created again.
    for (const QByteArray& text : {QByteArray("v1 by rename"), QByteArray("v2 by rename again!")}) {
        ASSERT_TRUE(AtomicFile::write(path, text, 0644).ok());
        EXPECT_TRUE(test::waitFor([&] { return o->doc->text() == QString::fromUtf8(text); }, 20000))
            << text.constData();
    }
    QFile::remove(path);
    home.write("w.txt", "v3 created anew");
    EXPECT_TRUE(test::waitFor([&] { return o->doc->text() == "v3 created anew"; }, 20000));
    home.write("w.txt", "v4 written in place");
    EXPECT_TRUE(test::waitFor([&] { return o->doc->text() == "v4 written in place"; }, 20000));
}

TEST(EditorDocument, KeepsItsUndoHistoryAndState) {
    test::TempHome home;
    const QString path = home.write("notes.md", "Hello world");
    const auto o = open(path);
    EXPECT_EQ(o->doc->language(), Language::markdown);
    EXPECT_EQ(o->doc->wordCount(), 2);
    EXPECT_FALSE(o->doc->textDocument()->isUndoAvailable());

    QSignalSpy textSpy(o->doc.get(), &EditorDocument::textChanged);
    o->doc->setText("Hello world");
    EXPECT_EQ(textSpy.count(), 0);
    o->doc->setText("Hello there, brave new world 42");
    EXPECT_EQ(textSpy.count(), 1);
    EXPECT_EQ(o->doc->wordCount(), 6);
    o->doc->textDocument()->undo();
    EXPECT_EQ(o->doc->text(), "Hello world");
    EXPECT_FALSE(o->doc->hasUnsavedChanges());
    o->doc->textDocument()->redo();
    EXPECT_EQ(o->doc->text(), "Hello there, brave new world 42");

    // Edits made through the text document are the document's edits.
    QTextCursor cursor(o->doc->textDocument());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText("!");
    EXPECT_EQ(o->doc->text(), "Hello there, brave new world 42!");
    o->timer->advance(2s);
    EXPECT_EQ(contents(path), "Hello there, brave new world 42!");

    QSignalSpy sel(o->doc.get(), &EditorDocument::selectionChanged);
    o->doc->setSelection({3, 2});
    o->doc->setSelection({3, 2});
    EXPECT_EQ(sel.count(), 1);
    QSignalSpy url(o->doc.get(), &EditorDocument::urlChanged);
    o->doc->setUrl(home.file("./notes.md"));
    EXPECT_EQ(url.count(), 0);
    EXPECT_EQ(o->doc->cursorLine(), 1);
    EXPECT_EQ(o->doc->cursorColumn(), 1);
}

// The text follows every kind of edit of the text document, and format
// changes are not edits (with a view's layout: tests/files/views).
TEST(EditorDocument, TracksEveryEditOfItsTextDocument) {
    test::TempHome home;
    const QString path = home.write("t.txt", "first line\nsecond\u00a0line\n\nlast");
    EditorDocument doc(path);
    test::expectEveryEditTracked(doc, 11);
}

TEST(EditorDocument, ReportsAFailedWrite) {
    test::TempHome home;
    // The save's temporary file needs a longer name than the folder allows.
    const QString longName = QString(248, u'n') + ".txt";
    const QString path = home.write(longName, "one");
    const auto o = open(path);
    o->doc->setText("two");
    o->doc->save();
    EXPECT_FALSE(o->doc->saveError().isEmpty());
    EXPECT_TRUE(o->doc->hasUnsavedChanges());
    EXPECT_EQ(contents(path), "one");

    if (::geteuid() == 0)
        return;  // permissions do not stop root
    const QString locked = home.write("locked/a.txt", "one");
    const auto l = open(locked);
    QFile::setPermissions(home.file("locked"), QFile::ReadOwner | QFile::ExeOwner);
    l->doc->setText("two");
    l->doc->save();
    EXPECT_FALSE(l->doc->saveError().isEmpty());
    EXPECT_TRUE(l->doc->hasUnsavedChanges());
    QFile::setPermissions(home.file("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    l->doc->save();
    EXPECT_EQ(l->doc->saveError(), QString());
    EXPECT_EQ(contents(locked), "two");
}
