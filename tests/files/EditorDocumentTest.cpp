#include "files/DiskWatcher.h"
#include "files/EditorDocument.h"
#include "files/EditorDocumentEdits.h"
#include "files/WordCount.h"
#include "platform/AtomicFile.h"
#include "platform/Charset.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <array>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace kestro;
using namespace std::chrono_literals;
using Intent = EditorDocument::SaveIntent;

namespace {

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
    test::ManualClock clock;
    std::unique_ptr<EditorDocument> doc;
};

std::unique_ptr<Opened> open(const QString& path) {
    auto o = std::make_unique<Opened>();
    o->doc = std::make_unique<EditorDocument>(path, o->clock.timer());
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
        o->clock.advance(5s);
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

// A text in a single-byte encoding reads as the letters it was written
// with: an ambiguous text as Western European, a text whose letters only
// make sense in another encoding in that one. Untouched, it saves back to
// the same bytes.
TEST(EditorDocument, ReadsSingleByteTextsInTheirEncoding) {
    test::TempHome home;
    const struct {
        const char* name;
        QString text;
        const char* encoding;
    } cases[] = {
        {"spanish", u"Año señor\n"_qs, "ISO-8859-1"},
        {"spanish sentence", u"El niño comió piñata\n"_qs, "ISO-8859-1"},
        {"french", u"Café crème à la française, déjà vu\n"_qs, "ISO-8859-1"},
        {"german", u"Grüße aus München, schöne Straße\n"_qs, "ISO-8859-1"},
        {"one word", u"café\n"_qs, "ISO-8859-1"},
        {"two words", u"naïve café\n"_qs, "ISO-8859-1"},
        {"curly quotes", u"He said “hello” — it’s fine\n"_qs, "windows-1252"},
        {"polish", u"Zażółć gęślą jaźń. Pchnąć w tę łódź jeża lub ośm skrzyń fig.\n"_qs, "ISO-8859-2"},
        {"hungarian", u"Árvíztűrő tükörfúrógép. A magyar nyelv az uráli nyelvcsalád tagja, a finnugor nyelvek "
                      u"közé tartozik.\n"_qs, "ISO-8859-2"},
        {"romanian", u"Limba română este o limbă din grupul italic şi din subgrupul oriental al limbilor "
                     u"romanice.\n"_qs, "ISO-8859-2"},
        {"czech", u"Příliš žluťoučký kůň úpěl ďábelské ódy.\n"_qs, "ISO-8859-2"},
        {"czech from windows", u"Příliš žluťoučký kůň úpěl ďábelské ódy.\n"_qs, "windows-1250"},
        {"russian", u"Привет, мир! Съешь же ещё этих мягких французских булок, да выпей чаю.\n"_qs,
         "windows-1251"},
        {"russian words", u"Привет мир\n"_qs, "windows-1251"},
    };
    for (const auto& c : cases) {
        const std::optional<QByteArray> bytes = Charset::encode(c.text, c.encoding);
        ASSERT_TRUE(bytes) << c.name;
        const QString path = home.write("single.txt", *bytes);
        const auto o = open(path);
        ASSERT_EQ(o->doc->loadError(), QString()) << c.name;
        EXPECT_EQ(o->doc->text(), c.text) << c.name;
        o->doc->save(Intent::user);
        EXPECT_EQ(contents(path), *bytes) << c.name;
    }
}

// An edit at the end of a file leaves every other byte as it was: each line
// keeps its own ending, and what a text document would take for a line break
// inside a line stays the character it is.
TEST(EditorDocument, SavingKeepsTheBytesOfUntouchedLines) {
    test::TempHome home;
    const QByteArray utf16Mixed("\xff\xfe" "a\0\r\0\n\0b\0\n\0c\0\r\0", 16);
    const struct {
        const char* name;
        QByteArray bytes;
        QByteArray appended;
    } cases[] = {
        {"lf", "a\nb\n", "x"},
        {"crlf", "a\r\nb\r\n", "x"},
        {"cr", "a\rb\r", "x"},
        {"lone cr before the first lf", "a\rb\nc\n", "x"},
        {"lf then crlf", "a\nb\r\nc\n", "x"},
        {"crlf then lf", "a\r\nb\nc\r\n", "x"},
        {"lone cr in a crlf file", "a\rb\r\nc\r\n", "x"},
        {"cr ending the last of lf lines", "a\nb\r", "x"},
        {"crlf then a lone cr at the end", "a\r\nb\r\n\r", "x"},
        {"cr cr lf", "a\r\r\nb\r\r\n", "x"},
        {"no final line break", "abc", "x"},
        {"empty", "", "x"},
        {"blank lines", "\n\n\n", "x"},
        {"tabs and trailing spaces", "\ta  \n \t\n", "x"},
        {"paragraph separator", "a\xe2\x80\xa9" "b\n", "x"},
        {"line separator", "a\xe2\x80\xa8" "b\n", "x"},
        {"frame marks", "a\xef\xb7\x90" "b\xef\xb7\x91" "c\n", "x"},
        {"a stand-in of its own", "a\xef\xb7\x92\rb\xe2\x80\xa9\n", "x"},
        {"object replacement and no-break space", "a\xef\xbf\xbc" "b\xc2\xa0\n", "x"},
        {"utf-8 mark with crlf", "\xef\xbb\xbf" "a\r\nb\r\n", "x"},
        {"utf-16 with mixed endings", utf16Mixed, QByteArray("x\0", 2)},
        {"latin-1 with a lone cr", "caf\xe9\rcr\xe8me\n", "x"},
    };
    for (const auto& c : cases) {
        const QString path = home.write(QStringLiteral("f.txt"), c.bytes);
        const auto o = open(path);
        ASSERT_EQ(o->doc->loadError(), QString()) << c.name;
        QTextCursor cursor(o->doc->textDocument());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("x"));
        o->doc->save();
        EXPECT_EQ(o->doc->saveError(), QString()) << c.name;
        EXPECT_EQ(contents(path), c.bytes + c.appended) << c.name;
    }
}

TEST(EditorDocument, AutosavesAfterTheLastChange) {
    test::TempHome home;
    const QString path = home.write("a.md", "x");
    const auto o = open(path);
    QSignalSpy saved(o->doc.get(), &EditorDocument::savedTextChanged);
    for (const char* text : {"x1", "x12", "x123"}) {
        o->doc->setText(text);
        o->clock.advance(500ms);
    }
    EXPECT_EQ(contents(path), "x");
    o->clock.advance(699ms);
    EXPECT_EQ(contents(path), "x");
    o->clock.advance(1ms);
    EXPECT_EQ(contents(path), "x123");
    EXPECT_EQ(saved.count(), 1);
    o->clock.advance(10s);
    EXPECT_EQ(saved.count(), 1);

    // With autosave off nothing is written until asked.
    o->doc->setAutosaveEnabled([] { return false; });
    o->doc->setText("off");
    o->clock.advance(10s);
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
    o->clock.advance(10s);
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
    o->clock.advance(5s);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(o->doc->saveError().startsWith(u"This file was deleted or moved"_qs));
    o->doc->save();
    EXPECT_FALSE(QFile::exists(path));
    // The user's save after the report does write, a file as private as
    // the user's file mask makes new files.
    const mode_t mask = ::umask(077);
    o->doc->save(Intent::user);
    ::umask(mask);
    EXPECT_EQ(contents(path), "two");
    EXPECT_EQ(o->doc->saveError(), QString());
    EXPECT_EQ(test::modeOf(path), 0600u);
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
    o->clock.advance(5s);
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

// What takes an edited file's place and is no file (a folder, a pipe, or
// what its link now points to) is never written over, not even by the
// user's own save: the edits stay, and the user is told why.
TEST(EditorDocument, NeverSavesOverWhatIsNoLongerAFile) {
    test::TempHome home;
    const QString pipe = home.file("elsewhere/pipe");
    ASSERT_TRUE(QDir().mkpath(home.file("elsewhere")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    const auto makePipe = [](const QString& path) {
        return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
    };
    struct Case {
        const char* name;
        std::function<bool(const QString& path)> replace;
        // Where the thing that must stay as it is lies, and its kind.
        std::function<QString(const QString& path)> left;
        mode_t kind;
    };
    const Case cases[] = {
        {"folder", [](const QString& path) { return QFile::remove(path) && QDir().mkdir(path); },
         [](const QString& path) { return path; }, S_IFDIR},
        {"pipe", [&](const QString& path) { return QFile::remove(path) && makePipe(path); },
         [](const QString& path) { return path; }, S_IFIFO},
        {"link to a pipe",
         [&](const QString& path) {
             return QFile::remove(path) && ::symlink(QFile::encodeName(pipe).constData(), QFile::encodeName(path).constData()) == 0;
         },
         [&](const QString&) { return pipe; }, S_IFIFO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString real = home.write(QStringLiteral("%1/real.txt").arg(c.name), "one");
        const QString path = home.file(QStringLiteral("%1/a.txt").arg(c.name));
        ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(path).constData()), 0);
        const auto o = open(path);
        ASSERT_EQ(o->doc->text(), "one");
        o->doc->setText("mine");
        ASSERT_TRUE(c.replace(path));
        o->clock.advance(5s);
        o->doc->save(Intent::user);
        o->doc->save(Intent::user);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(c.left(path)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.kind);
        EXPECT_TRUE(o->doc->saveError().startsWith(u"Something that isn’t a file"_qs)) << o->doc->saveError().toStdString();
        EXPECT_TRUE(o->doc->hasUnsavedChanges());
        EXPECT_EQ(o->doc->text(), "mine");
        EXPECT_EQ(contents(real), "one");
    }
}

// A copy that keeps its source's time (cp -p, tar, rsync -t) can leave the
// size and modification time as they were.
TEST(EditorDocument, SeesAChangeThatPutsTheTimeBack) {
    test::TempHome home;
    const QString path = home.write("a.txt", "one\n");
    const QString other = home.write("other.txt", "two\n");
    const auto edited = open(path);
    const auto clean = open(path);
    edited->doc->setText("mine\n");
    ASSERT_EQ(test::run("touch", {"-r", path, other}).exitCode, 0);
    ASSERT_EQ(test::run("cp", {"-p", other, path}).exitCode, 0);

    edited->doc->save();
    EXPECT_EQ(contents(path), "two\n");
    EXPECT_TRUE(edited->doc->saveError().startsWith(u"This file was changed by another program"_qs));
    clean->doc->reloadIfChangedOnDisk();
    EXPECT_EQ(clean->doc->text(), "two\n");

    // Touched only, the file holds what was read: a save goes ahead.
    const auto touched = open(other);
    touched->doc->setText("three\n");
    ASSERT_EQ(test::run("touch", {"-d", "2001-01-01", other}).exitCode, 0);
    touched->doc->save();
    EXPECT_EQ(touched->doc->saveError(), QString());
    EXPECT_EQ(contents(other), "three\n");
}

// Another program writes the file while it is being saved: its text is never
// lost without a word. Either it is on disk afterwards, or the save says the
// file changed.
TEST(EditorDocument, KeepsAWriteThatRacesTheSave) {
    test::TempHome home;
    int lost = 0;
    const int rounds = 300;
    for (int round = 0; round < rounds; ++round) {
        const QString path = home.write(QStringLiteral("race%1.txt").arg(round), "base\n");
        const auto o = open(path);
        o->doc->setText("mine\n");
        const QByteArray name = QFile::encodeName(path);
        const auto delay = std::chrono::microseconds(QRandomGenerator::global()->bounded(3000));
        std::thread writer([&] {
            std::this_thread::sleep_for(delay);
            const int fd = ::open(name.constData(), O_WRONLY | O_TRUNC);
            if (fd >= 0) {
                EXPECT_EQ(::write(fd, "theirs\n", 7), 7);
                ::close(fd);
            }
        });
        o->doc->save();
        writer.join();
        if (contents(path) != "theirs\n" && o->doc->saveError().isEmpty())
            ++lost;
    }
    EXPECT_EQ(lost, 0) << "of " << rounds;
}

// A file with other names (hard links) is written in place, so that every
// name shows the new text; through a symbolic link the file it points to is
// written and the link stays. Each keeps its permissions and its owner.
TEST(EditorDocument, SavesTheFileEveryNameOfItShows) {
    test::TempHome home;
    const QString path = home.write("a.txt", "a longer first text\n");
    const QString other = home.file("b.txt");
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    const auto o = open(path);
    o->doc->setText("short\n");
    o->clock.advance(5s);
    EXPECT_EQ(o->doc->saveError(), QString());
    EXPECT_EQ(contents(other), "short\n");
    EXPECT_EQ(inode(path), inode(other));
    EXPECT_EQ(test::modeOf(path), 0640u);
    // Not over another program's change, until the user saves again.
    home.write("b.txt", "theirs\n");
    o->doc->setText("mine\n");
    o->doc->save();
    EXPECT_TRUE(o->doc->saveError().startsWith(u"This file was changed by another program"_qs));
    EXPECT_EQ(contents(path), "theirs\n");
    o->doc->save(Intent::user);
    EXPECT_EQ(o->doc->saveError(), QString());
    EXPECT_EQ(contents(other), "mine\n");
    EXPECT_EQ(inode(path), inode(other));

    // Its extended attributes (an access list is one) stay with it too.
    const QString real = home.write("real.txt", "real\n");
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0604), 0);
    const bool attributes = ::setxattr(QFile::encodeName(real).constData(), "user.kestro.test", "kept", 4, 0) == 0;
    const QString link = home.file("link.txt");
    ASSERT_TRUE(QFile::link(real, link));
    const auto l = open(link);
    l->doc->setText("through the link\n");
    l->doc->save();
    EXPECT_EQ(l->doc->saveError(), QString());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), real);
    EXPECT_EQ(contents(real), "through the link\n");
    EXPECT_EQ(test::modeOf(real), 0604u);
    if (attributes) {
        char value[8] = {};
        EXPECT_EQ(::getxattr(QFile::encodeName(real).constData(), "user.kestro.test", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }

    // The file a link points to went away: the user's save makes it again,
    // behind the link.
    ASSERT_TRUE(QFile::remove(real));
    l->doc->setText("made again\n");
    l->doc->save();
    EXPECT_TRUE(l->doc->saveError().startsWith(u"This file was deleted or moved"_qs));
    l->doc->save(Intent::user);
    EXPECT_EQ(l->doc->saveError(), QString());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contents(real), "made again\n");

    // Another user's file, shared with a group, stays theirs: a new file in
    // its place when this process may give it to them, the file itself
    // written when it may not.
    if (::geteuid() != 0)
        return; // no other user's file to be had
    const QString shared = home.write("shared.txt", "theirs\n");
    const QByteArray native = QFile::encodeName(shared);
    ASSERT_EQ(::chown(native.constData(), 4321, 4322), 0);
    ASSERT_EQ(::chmod(native.constData(), 0664), 0);
    const auto s = open(shared);
    s->doc->setText("ours\n");
    s->doc->save();
    EXPECT_EQ(s->doc->saveError(), QString());
    struct stat st {};
    ASSERT_EQ(::stat(native.constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    // Shared through this process's own group.
    ASSERT_EQ(::chown(native.constData(), 4321, ::getegid()), 0);
    const ino_t before = st.st_ino;
    {
        const test::PermissionsBind bound(true);
        if (!bound.binds())
            return;
        s->doc->setText("ours again\n");
        s->doc->save();
    }
    EXPECT_EQ(s->doc->saveError(), QString());
    EXPECT_EQ(contents(shared), "ours again\n");
    ASSERT_EQ(::stat(native.constData(), &st), 0);
    EXPECT_EQ(st.st_ino, before);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, ::getegid());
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

// A file that grows on disk (a log) is followed by changing what changed
// alone: the rest of the text document, and the undo history, stay as they
// were, however often it grows.
TEST(EditorDocument, ReloadsOnlyWhatChangedOnDisk) {
    test::TempHome home;
    // Two characters outside the basic plane begin and end it.
    const QByteArray lines = QByteArray("first line\n").repeated(1000);
    const QByteArray start = "\xf0\x9f\x98\x80" + lines + "caf\xc3\xa9 \xf0\x9f\x98\x80";
    const QString path = home.write("grows.log", start);
    const auto o = open(path);
    QTextDocument* text = o->doc->textDocument();
    QList<std::array<int, 3>> changes;
    QObject::connect(text, &QTextDocument::contentsChange,
                     [&](int position, int removed, int added) { changes.append({position, removed, added}); });
    const int end = text->characterCount() - 1;

    const struct {
        QByteArray bytes;
        std::array<int, 3> change; // position, removed, added
    } cases[] = {
        // Grown.
        {start + "\nmore\n", {end, 0, 6}},
        // Cut short.
        {start, {end, 6, 0}},
        // The last character changed: its pair of code units stays whole,
        // though the first unit is the same.
        {start.chopped(4) + "\xf0\x9f\x98\x81", {end - 2, 2, 2}},
        // The first changed: the same for the second unit.
        {"\xf0\x9f\xa8\x80" + lines + "caf\xc3\xa9 \xf0\x9f\x98\x81", {0, 2, 2}},
        // Changed in the middle.
        {"\xf0\x9f\xa8\x80" + lines.left(5500) + "FIRST" + lines.mid(5505) + "caf\xc3\xa9 \xf0\x9f\x98\x81",
         {5502, 5, 5}},
    };
    for (const auto& c : cases) {
        changes.clear();
        home.write("grows.log", c.bytes);
        o->doc->reloadIfChangedOnDisk();
        EXPECT_EQ(o->doc->text(), QString::fromUtf8(c.bytes));
        EXPECT_EQ(o->doc->savedText(), o->doc->text());
        const QList<std::array<int, 3>> expected = {c.change};
        EXPECT_EQ(changes, expected) << c.bytes.right(8).toHex().toStdString();
    }
    // Each reload is one undoable edit.
    text->undo();
    EXPECT_EQ(o->doc->text(), QString::fromUtf8(cases[3].bytes));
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

// With autosave off, edits may sit unsaved for long: a change of the file
// on disk keeps them and is told as it happens, in the words a save would
// use, not at the next save; the told change counts as a refused save.
TEST(EditorDocument, TellsOfAChangeUnderEditsAsItHappens) {
    test::TempHome home;
    const QString path = home.write("w.txt", "v0");
    const auto o = open(path);
    o->doc->setAutosaveEnabled([] { return false; });
    const auto told = [&](const char* start) {
        return test::waitFor([&] { return o->doc->saveError().startsWith(QString::fromUtf8(start)); }, 20000);
    };

    o->doc->setText("mine");
    ASSERT_TRUE(AtomicFile::write(path, "theirs", 0644).ok());
    EXPECT_TRUE(told("This file was changed by another program")) << o->doc->saveError().toStdString();
    EXPECT_EQ(o->doc->text(), "mine");
    EXPECT_EQ(contents(path), "theirs");
    o->doc->save(Intent::user);
    EXPECT_EQ(contents(path), "mine");
    EXPECT_EQ(o->doc->saveError(), QString());

    // Gone, then back as last saved: the notice comes and goes with it.
    o->doc->setText("mine again");
    QFile::remove(path);
    EXPECT_TRUE(told("This file was deleted or moved")) << o->doc->saveError().toStdString();
    ASSERT_TRUE(AtomicFile::write(path, "mine", 0644).ok());
    EXPECT_TRUE(test::waitFor([&] { return o->doc->saveError().isEmpty(); }, 20000));
    EXPECT_EQ(o->doc->text(), "mine again");

    // Once the edits are undone, the next change is reloaded and the notice
    // goes with the edits.
    ASSERT_TRUE(AtomicFile::write(path, "theirs", 0644).ok());
    EXPECT_TRUE(told("This file was changed by another program"));
    o->doc->setText("mine");
    ASSERT_TRUE(AtomicFile::write(path, "theirs at last", 0644).ok());
    EXPECT_TRUE(test::waitFor([&] { return o->doc->text() == "theirs at last"; }, 20000));
    EXPECT_EQ(o->doc->saveError(), QString());
    EXPECT_EQ(contents(path), "theirs at last");

    // What takes the file's place and is no file is told as a save tells it.
    o->doc->setText("mine once more");
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkdir(path));
    EXPECT_TRUE(told("Something that isn’t a file")) << o->doc->saveError().toStdString();
}

// A tab without edits whose file is moved away or deleted says so, rather
// than go on showing a file that is not there; the notice goes when the
// file is back, and the user's save makes it again, autosave never.
TEST(EditorDocument, TellsOfAFileThatWentWithoutEdits) {
    test::TempHome home;
    const QString path = home.write("w.txt", "kept");
    const QString away = home.path() + "/away.txt";
    const auto o = open(path);
    const auto gone = [&] {
        return test::waitFor([&] { return o->doc->saveError().startsWith(u"This file was deleted or moved"_qs); },
                             20000);
    };

    ASSERT_TRUE(QFile::rename(path, away));
    EXPECT_TRUE(gone()) << o->doc->saveError().toStdString();
    EXPECT_FALSE(o->doc->hasUnsavedChanges());
    ASSERT_TRUE(QFile::rename(away, path));
    EXPECT_TRUE(test::waitFor([&] { return o->doc->saveError().isEmpty(); }, 20000));

    QFile::remove(path);
    EXPECT_TRUE(gone());
    o->doc->save();
    o->clock.advance(5s);
    EXPECT_FALSE(QFile::exists(path));
    o->doc->save(Intent::user);
    EXPECT_EQ(contents(path), "kept");
    EXPECT_EQ(o->doc->saveError(), QString());
}

// Moving a folder that holds open files, or a folder above it, is told by
// every one of them, with edits or without; moving it back takes the notice
// away again.
TEST(EditorDocument, TellsOfAFolderMovedAwayAboveIt) {
    test::TempHome home;
    const QString top = home.path() + "/top";
    const auto clean = open(home.write("top/sub/clean.txt", "clean"));
    const auto edited = open(home.write("top/sub/edited.txt", "saved"));
    const auto deep = open(home.write("top/sub/deeper/deep.txt", "deep"));
    edited->doc->setAutosaveEnabled([] { return false; });
    edited->doc->setText("edits");
    const auto told = [&](bool yes) {
        return test::waitFor(
            [&] {
                for (const auto* o : {clean.get(), edited.get(), deep.get()})
                    if (o->doc->saveError().startsWith(u"This file was deleted or moved"_qs) != yes)
                        return false;
                return true;
            },
            20000);
    };

    // Higher up, the file tree's watch of the project folder is heard.
    DiskWatcher::shared().add(home.path());
    const auto unwatch = qScopeGuard([&] { DiskWatcher::shared().remove(home.path()); });
    const struct {
        QString from, to;
    } moves[] = {{top + "/sub", top + "/moved"}, {top, home.path() + "/top moved"}};
    for (const auto& m : moves) {
        ASSERT_TRUE(QDir().rename(m.from, m.to));
        EXPECT_TRUE(told(true)) << m.from.toStdString() << ": " << deep->doc->saveError().toStdString();
        ASSERT_TRUE(QDir().rename(m.to, m.from));
        EXPECT_TRUE(told(false)) << m.from.toStdString();
    }
    EXPECT_EQ(edited->doc->text(), "edits");
}

// After its folder was moved away and made again (a checkout, a restore),
// the file there is followed, not the one that moved away.
TEST(EditorDocument, FollowsTheFileOfAFolderMadeAgain) {
    test::TempHome home;
    const QString path = home.write("top/sub/w.txt", "v0");
    const auto o = open(path);
    ASSERT_TRUE(QDir().rename(home.path() + "/top/sub", home.path() + "/top/old"));
    home.write("top/sub/w.txt", "v1 in the new folder");
    EXPECT_TRUE(test::waitFor([&] { return o->doc->text() == "v1 in the new folder"; }, 20000));
    home.write("top/old/w.txt", "the old file");
    for (const QByteArray& text : {QByteArray("v2"), QByteArray("v3 written again")}) {
        home.write("top/sub/w.txt", text);
        EXPECT_TRUE(test::waitFor([&] { return o->doc->text() == QString::fromUtf8(text); }, 20000)) << text.constData();
    }
}

TEST(EditorDocument, KeepsItsUndoHistoryAndState) {
    test::TempHome home;
    const QString path = home.write("notes.md", "Hello world");
    const auto o = open(path);
    EXPECT_EQ(o->doc->language(), Language::markdown);
    EXPECT_EQ(WordCount::of(o->doc->text()), 2);
    EXPECT_FALSE(o->doc->textDocument()->isUndoAvailable());

    QSignalSpy textSpy(o->doc.get(), &EditorDocument::textChanged);
    o->doc->setText("Hello world");
    EXPECT_EQ(textSpy.count(), 0);
    o->doc->setText("Hello there, brave new world 42");
    EXPECT_EQ(textSpy.count(), 1);
    EXPECT_EQ(WordCount::of(o->doc->text()), 6);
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
    o->clock.advance(2s);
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
    // The file size limit stops the write half way.
    const QString path = home.write("p/notes.txt", "one");
    const auto o = open(path);
    o->doc->setText(QString(64 * 1024, u'x'));
    // A file with a second name, written in place, is left as it was too.
    const QString linked = home.write("q/linked.txt", "one");
    const QString second = home.file("q/second.txt");
    ASSERT_EQ(::link(QFile::encodeName(linked).constData(), QFile::encodeName(second).constData()), 0);
    const auto k = open(linked);
    k->doc->setText(QString(64 * 1024, u'x'));
    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const auto handler = ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit small {4096, limit.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
    o->doc->save();
    k->doc->save();
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, handler);
    for (const auto* d : {o.get(), k.get()}) {
        EXPECT_FALSE(d->doc->saveError().isEmpty());
        EXPECT_TRUE(d->doc->hasUnsavedChanges());
    }
    EXPECT_EQ(contents(path), "one");
    EXPECT_EQ(contents(second), "one");

    // A name as long as a name may be saves all the same: the temporary
    // file's name gives way.
    const QString longPath = home.write("p/" + QString(251, u'n') + ".txt", "one");
    const auto longer = open(longPath);
    longer->doc->setText("two");
    longer->doc->save();
    EXPECT_EQ(longer->doc->saveError(), QString());
    EXPECT_EQ(contents(longPath), "two");
    EXPECT_EQ(QDir(home.file("p")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(), 2);

    const test::PermissionsBind permissions;
    if (!permissions.binds())
        return; // nothing here can be refused
    // A folder that takes no new file: the file, which the user may write,
    // is written in place, to exactly the new text.
    const QString locked = home.write("locked/a.txt", "a longer first text\n");
    const QString lockedReadOnly = home.write("locked/r.txt", "one");
    QFile::setPermissions(lockedReadOnly, QFile::ReadOwner);
    const auto l = open(locked);
    const auto lr = open(lockedReadOnly);
    const ino_t before = inode(locked);
    QFile::setPermissions(home.file("locked"), QFile::ReadOwner | QFile::ExeOwner);
    const auto unlock = qScopeGuard([&] {
        QFile::setPermissions(home.file("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    l->doc->setText("two\n");
    l->doc->save();
    EXPECT_EQ(l->doc->saveError(), QString());
    EXPECT_FALSE(l->doc->hasUnsavedChanges());
    EXPECT_EQ(contents(locked), "two\n");
    EXPECT_EQ(inode(locked), before);
    EXPECT_EQ(test::modeOf(locked), 0644u);
    // Not over another program's change there either, until the user says so.
    {
        QFile theirs(locked);
        ASSERT_TRUE(theirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
        theirs.write("theirs, and longer\n");
    }
    l->doc->setText("three\n");
    l->doc->save();
    EXPECT_TRUE(l->doc->saveError().startsWith(u"This file was changed by another program"_qs));
    EXPECT_EQ(contents(locked), "theirs, and longer\n");
    l->doc->save(Intent::user);
    EXPECT_EQ(l->doc->saveError(), QString());
    EXPECT_EQ(contents(locked), "three\n");
    // A file that is read-only itself is refused there as anywhere.
    lr->doc->setText("two");
    lr->doc->save(Intent::user);
    EXPECT_EQ(lr->doc->saveError(), lockedReadOnly + QStringLiteral(": Permission denied"));
    EXPECT_TRUE(lr->doc->hasUnsavedChanges());
    EXPECT_EQ(contents(lockedReadOnly), "one");
    EXPECT_EQ(QDir(home.file("locked")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(), 2);

    // A file without write permission keeps its content, though its folder
    // would let a new file take its place; the user's own save as well.
    const QString readOnly = home.write("r/a.txt", "one");
    const auto r = open(readOnly);
    QFile::setPermissions(readOnly, QFile::ReadOwner);
    r->doc->setText("two");
    r->clock.advance(5s);
    r->doc->save(Intent::user);
    EXPECT_EQ(r->doc->saveError(), readOnly + QStringLiteral(": Permission denied"));
    EXPECT_TRUE(r->doc->hasUnsavedChanges());
    EXPECT_EQ(contents(readOnly), "one");
    EXPECT_EQ(test::modeOf(readOnly), 0400u);
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner);
    r->doc->save();
    EXPECT_EQ(r->doc->saveError(), QString());
    EXPECT_EQ(contents(readOnly), "two");
}
