/*
 * Tests how the text of one hook file becomes an attention item, and how a tracker keeps its list
 * in step with a folder of such files. The parse tests hand text or transcript files straight to
 * the static functions. The tracker tests write files named by pane key, date them by hand, call
 * refresh or poll, and compare the resulting ids. In each hook file the first line is the project
 * path and the rest is JSON, while the modification date gives both the order in the list and the
 * age. Clock, pause, demo state and folder go in through Environment, so a test can change them
 * between two looks.
 */
#include "attention/ClaudeAttention.h"
#include "attention/Demo.h"
#include "platform/Background.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace kestro;
using Item = ClaudeAttention::Item;

namespace {

// File dates and the trackers' fixed clocks are counted from this moment, so an age such as 86400
// seconds comes out exact.
const QDateTime kSince = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

// Compact output keeps an object on one line, with line feeds inside strings escaped, as a
// transcript with one object per line needs.
QString line(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

QJsonObject assistant(const QJsonArray& content) {
    return {{"type", "assistant"}, {"message", QJsonObject{{"role", "assistant"}, {"content", content}}}};
}

QJsonObject toolUse(const QString& name, const QJsonObject& input) {
    return {{"type", "tool_use"}, {"id", "toolu_1"}, {"name", name}, {"input", input}};
}

// Truncates, so a second call replaces the old content. The file is closed on return, so the data
// is written before the caller dates the file or lets a tracker look.
QString writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(data);
    return path;
}

// Setting a file time needs an open file; ReadWrite without Truncate leaves the content as it was,
// so only the date changes.
void setModified(const QString& path, const QDateTime& when) {
    QFile f(path);
    f.open(QIODevice::ReadWrite);
    f.setFileTime(when, QFileDevice::FileModificationTime);
}

// An unset detail is not the same as an empty one: the comparison tells std::nullopt from "".
struct Expect {
    QString message;
    QString kind;
    std::optional<QString> detail;
    QStringList options;
};

} // namespace

TEST(AttentionParse, HookInputsGiveTheirItems) {
    QTemporaryDir dir;
    // The command has two lines, so the case can tell the message, which takes only "ls -la", from
    // the detail, which holds the description, a blank line and the whole command.
    const QString bash = writeFile(
        dir.filePath("bash.jsonl"),
        (line(assistant({QJsonObject{{"type", "text"}, {"text", "Let me look."}},
                         toolUse("Bash", {{"command", "ls -la\nrm x"}, {"description", "List files"}})}))
         + "\n")
            .toUtf8());
    // The last assistant line holds only text, so the older Bash use is no longer pending. A
    // permission prompt with this transcript must fall back to the notification's own message
    // instead of showing "old".
    const QString textLast = writeFile(
        dir.filePath("text.jsonl"),
        (line(assistant({toolUse("Bash", {{"command", "old"}})})) + "\n"
         + line({{"type", "user"}, {"message", QJsonObject{{"content", "ok"}}}}) + "\n"
         + line(assistant({QJsonObject{{"type", "text"}, {"text", "Done."}}})) + "\n\n")
            .toUtf8());

    // Only the first question gives message, kind and options; the second shows up just in the
    // count "2 questions". The option without a label is dropped, so three entries give All and
    // Some.
    const QJsonObject twoQuestions{
        {"hook_event_name", "PreToolUse"},
        {"tool_name", "AskUserQuestion"},
        {"tool_input",
         QJsonObject{{"questions", QJsonArray{QJsonObject{{"question", "Which files?"},
                                                          {"header", "Scope"},
                                                          {"options", QJsonArray{QJsonObject{{"label", "All"}},
                                                                                 QJsonObject{{"nolabel", 1}},
                                                                                 QJsonObject{{"label", "Some"}}}}},
                                              QJsonObject{{"question", "Sure?"}}}}}}};
    // Longer than the 600 characters a detail may have. The message is not cut there: "Grep: " and
    // 700 characters stay 706.
    const QString longText(700, u'x');

    struct Case {
        const char* name;
        QJsonObject input;
        std::optional<Expect> expected;
    } cases[] = {
        {"idle prompt", {{"notification_type", "idle_prompt"}}, std::nullopt},
        {"auth success", {{"notification_type", "auth_success"}}, std::nullopt},
        {"permission through the transcript",
         {{"notification_type", "permission_prompt"}, {"transcript_path", bash}, {"message", "ignored"}},
         Expect{"Bash: ls -la", "Permission", "List files\n\nls -la\nrm x", {}}},
        {"permission, transcript ends in text",
         {{"notification_type", "permission_prompt"}, {"transcript_path", textLast}, {"message", "Claude needs ok"}},
         Expect{"Claude needs ok", "Permission", std::nullopt, {}}},
        {"plain notification", {{"message", "Waiting"}}, Expect{"Waiting", "Question", std::nullopt, {}}},
        {"empty message", {{"message", ""}}, Expect{"Claude needs your input", "Question", std::nullopt, {}}},
        {"missing transcript", {{"transcript_path", dir.filePath("none")}},
         Expect{"Claude needs your input", "Question", std::nullopt, {}}},
        {"two questions", twoQuestions, Expect{"Which files?", "Scope", "2 questions", {"All", "Some"}}},
        {"a question without header",
         {{"hook_event_name", "PreToolUse"},
          {"tool_input", QJsonObject{{"questions", QJsonArray{QJsonObject{{"question", "Go?"}, {"header", ""}}}}}}},
         Expect{"Go?", "Question", std::nullopt, {}}},
        {"no questions", {{"hook_event_name", "PreToolUse"}, {"tool_input", QJsonObject{{"questions", 3}}}},
         Expect{"Claude needs your input", "Question", std::nullopt, {}}},
        {"no argument", {{"hook_event_name", "PreToolUse"}, {"tool_name", "Task"}, {"tool_input", QJsonObject{}}},
         Expect{"Wants to use Task", "Permission", std::nullopt, {}}},
        {"no argument, a description",
         {{"hook_event_name", "PreToolUse"}, {"tool_name", "Task"}, {"tool_input", QJsonObject{{"description", "D"}}}},
         Expect{"Wants to use Task", "Permission", "D", {}}},
        {"a command that is no string hides the later members",
         {{"hook_event_name", "PreToolUse"},
          {"tool_name", "Bash"},
          {"tool_input", QJsonObject{{"command", 3}, {"file_path", "/a"}}}},
         Expect{"Wants to use Bash", "Permission", std::nullopt, {}}},
        {"first non-empty line",
         {{"hook_event_name", "PreToolUse"}, {"tool_name", "Write"}, {"tool_input", QJsonObject{{"file_path", "\n\n/a/b"}}}},
         Expect{"Write: /a/b", "Permission", "\n\n/a/b", {}}},
        {"long detail",
         {{"hook_event_name", "PreToolUse"}, {"tool_name", "Grep"}, {"tool_input", QJsonObject{{"pattern", longText}}}},
         Expect{"Grep: " + longText, "Permission", longText.left(600), {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The project path is written with "/./" and a trailing slash on purpose: parse cleans it
        // to "/p/q", so different spellings of one folder compare equal.
        const std::optional<Item> item = ClaudeAttention::parse("k", "/p/./q/\n" + line(c.input), kSince);
        // Past this check both optionals are set or both are empty, so the test of item below also
        // covers the use of c.expected.
        ASSERT_EQ(item.has_value(), c.expected.has_value());
        if (!item)
            continue;
        EXPECT_EQ(item->id, "k");
        EXPECT_EQ(item->project, "/p/q");
        EXPECT_EQ(item->since, kSince);
        EXPECT_EQ(item->message, c.expected->message);
        EXPECT_EQ(item->kind, c.expected->kind);
        EXPECT_EQ(item->detail, c.expected->detail);
        EXPECT_EQ(item->options, c.expected->options);
    }

    // Without a line feed there is no project line to split off, and an empty project line names
    // no folder; both give no item at all.
    EXPECT_FALSE(ClaudeAttention::parse("k", "no line feed", kSince));
    EXPECT_FALSE(ClaudeAttention::parse("k", "\n{}", kSince));
    // A project is named by its absolute path; any other would be read from
    // wherever the reading instance happens to run.
    EXPECT_FALSE(ClaudeAttention::parse("k", "relative/p\n{}", kSince));
    // The tilde is not expanded, so this counts as a relative path too.
    EXPECT_FALSE(ClaudeAttention::parse("k", "~/p\n{}", kSince));
    // Unreadable JSON costs only the particulars: the project line is enough for an item, with the
    // default message and kind.
    const std::optional<Item> broken = ClaudeAttention::parse("k", "/p\n{not json", kSince);
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->message, "Claude needs your input");
    EXPECT_EQ(broken->kind, "Question");
}

TEST(AttentionParse, TheTranscriptIsReadFromItsLastQuarterMegabyteWithoutBlocking) {
    QTemporaryDir dir;
    // A FIFO nobody writes to: opening it must not wait for a writer.
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(ClaudeAttention::pendingToolUse(fifo));
    // This device never ends and never yields a line feed, so a read up to the end or to the next
    // line would not return.
    EXPECT_FALSE(ClaudeAttention::pendingToolUse("/dev/zero"));
    EXPECT_FALSE(ClaudeAttention::pendingToolUse(dir.path()));
    // An open that waited for a writer would never get here; the limit catches calls that do
    // return, but far too late.
    EXPECT_LT(clock.elapsed(), 20000);

    // Lines of filler after the tool use push it out of the window.
    const QString filler = line({{"type", "user"}, {"message", QJsonObject{{"content", QString(1000, u'f')}}}});
    QByteArray big = (line(assistant({toolUse("Edit", {{"file_path", "/far"}})})) + "\n").toUtf8();
    // 300 lines of more than 1000 bytes each come to over 300,000 bytes, beyond the 262,144 of a
    // quarter megabyte, so the Edit line lies before the part that is read.
    for (int i = 0; i < 300; ++i)
        big += filler.toUtf8() + "\n";
    const QString far = writeFile(dir.filePath("far.jsonl"), big);
    EXPECT_FALSE(ClaudeAttention::pendingToolUse(far));
    // Two uses in one message: the last one, Bash, is the one reported. The user line after it,
    // which has no line feed at its end, does not hide it.
    big += (line(assistant({toolUse("Read", {{"file_path", "/near"}}), toolUse("Bash", {{"command", "x"}})}))
            + "\n" + filler)
               .toUtf8();
    writeFile(far, big);
    const auto use = ClaudeAttention::pendingToolUse(far);
    ASSERT_TRUE(use);
    EXPECT_EQ(use->name, "Bash");
    EXPECT_EQ(use->input, (QJsonObject{{"command", "x"}}));

    // Invalid UTF-8 in a line is replaced, not fatal; a tool use without a
    // name lets an earlier line decide.
    const QString odd = writeFile(
        dir.filePath("odd.jsonl"),
        (line(assistant({toolUse("Glob", {})})) + "\n").toUtf8()
            + R"({"type":"assistant","message":{"content":[{"type":"tool_use","input":{"x":"\u00e9 )" + QByteArray("\xff\xfe")
            + R"("}}]}})" + "\n");
    const auto glob = ClaudeAttention::pendingToolUse(odd);
    ASSERT_TRUE(glob);
    EXPECT_EQ(glob->name, "Glob");
}

namespace {

// A tracker over a temporary attention folder, with its own clock.
struct TrackerFixture {
    QTemporaryDir dir;
    // Files dated at or shortly after kSince are at most 100 seconds old by this clock, far from
    // the age at which they are deleted.
    QDateTime now = kSince.addSecs(100);
    bool demo = false;
    bool paused = false;
    std::optional<QString> folder;
    // Declared last and so destroyed first, while the folder and the values its callbacks read
    // still exist.
    std::unique_ptr<ClaudeAttention> tracker;

    // The callbacks capture this and read the fields at each call, so a test just sets a field and
    // the next refresh or poll sees it. For the same reason the fixture must stay where it was
    // built.
    TrackerFixture() {
        ClaudeAttention::Environment env;
        env.directory = dir.path();
        env.now = [this] { return now; };
        env.paused = [this] { return paused; };
        env.demoActive = [this] { return demo; };
        env.folder = [this] { return folder; };
        tracker = std::make_unique<ClaudeAttention>(env);
    }
    // The date is set after writing, because writing would itself move it to the present.
    QString put(const QString& name, const QString& project, const QDateTime& when, const QString& message = "m") {
        const QString path = writeFile(dir.filePath(name), (project + "\n" + line({{"message", message}})).toUtf8());
        setModified(path, when);
        return path;
    }
    // Keeps the tracker's order, so comparing the result checks the sorting as well as the
    // membership.
    QStringList ids() const {
        QStringList out;
        for (const Item& item : tracker->items())
            out << item.id;
        return out;
    }
};

// Lower-case keys whose first letters put them in name order, which decides between files with the
// same date.
const QString kA = "aaaaaaaa-0000-4000-8000-000000000001";
const QString kB = "bbbbbbbb-0000-4000-8000-000000000002";
const QString kC = "cccccccc-0000-4000-8000-000000000003";

} // namespace

TEST(AttentionTracker, ListsPaneFilesOldestFirstAndIgnoresEverythingElse) {
    TrackerFixture f;
    // Attached before the first refresh, so that the first signal is counted too.
    QSignalSpy changed(f.tracker.get(), &ClaudeAttention::itemsChanged);
    f.put(kC, "/p", kSince.addSecs(10));
    f.put(kB, "/p", kSince);
    f.put(kA, "/p", kSince); // same date as kB: listing order
    f.put(kA + ".tmp", "/p", kSince);
    f.put(".hidden", "/p", kSince);
    f.put(kA.toUpper(), "/p", kSince);
    f.put("not-a-key", "/p", kSince);
    writeFile(f.dir.filePath("dddddddd-0000-4000-8000-000000000004"), "no line feed");
    f.tracker->refresh();
    // The files were written in the order C, B, A. The names with a suffix, a leading dot,
    // capitals or no key form are passed over, and the last file has a proper name but content
    // that does not parse.
    EXPECT_EQ(f.ids(), (QStringList{kA, kB, kC}));
    EXPECT_EQ(changed.count(), 1);
    f.tracker->refresh();
    // The signal tells of a changed list, not of a finished refresh.
    EXPECT_EQ(changed.count(), 1);

    // Same date, new content: the cached item stays.
    const QString a = f.put(kA, "/p", kSince, "changed");
    // put restored the date kSince, and the date is what decides whether a file is read again.
    // Code that rewrites a pane file must therefore give it a new date to be noticed.
    f.tracker->refresh();
    EXPECT_EQ(f.tracker->items().first().message, "m");
    // A new date is read again.
    setModified(a, kSince.addSecs(20));
    f.tracker->refresh();
    EXPECT_EQ(f.ids(), (QStringList{kB, kC, kA}));
    EXPECT_EQ(f.tracker->items().last().message, "changed");
    // One more signal for two refreshes: the one that kept the cached item sent none.
    EXPECT_EQ(changed.count(), 2);

    QFile::remove(a);
    f.tracker->refresh();
    EXPECT_EQ(f.ids(), (QStringList{kB, kC}));
    // A file that went is forgotten: written again, even with the date it
    // had, it is read again.
    f.put(kA, "/p", kSince.addSecs(20), "again");
    // With a leftover cache entry for this date the message would still be "changed".
    f.tracker->refresh();
    EXPECT_EQ(f.tracker->items().last().message, "again");
}

TEST(AttentionTracker, EachTickTakesUpWhatChangedInTheFolder) {
    // A tick reads only the files that changed: every way a file can change
    // must reach it.
    TrackerFixture f;
    f.put(kA, "/p", kSince);
    f.put(kB, "/p", kSince.addSecs(1));
    // Gives the starting list; from here on the test calls only poll.
    f.tracker->refresh();
    ASSERT_EQ(f.ids(), (QStringList{kA, kB}));

    // The hook's way: a temporary file renamed into place.
    const QString tmp = f.put(".x.tmp", "/p", kSince.addSecs(2), "new");
    // A rename keeps the modification date, here two seconds after kSince, so the item sorts
    // behind the other two. Under its temporary name, which starts with a dot, the file was not a
    // candidate.
    ASSERT_TRUE(QFile::rename(tmp, f.dir.filePath(kC)));
    f.tracker->poll();
    EXPECT_EQ(f.ids(), (QStringList{kA, kB, kC}));
    // Rewritten in place with a new date.
    f.put(kA, "/p", kSince.addSecs(3), "again");
    f.tracker->poll();
    EXPECT_EQ(f.ids(), (QStringList{kB, kC, kA}));
    EXPECT_EQ(f.tracker->items().last().message, "again");
    // Only its date changed.
    setModified(f.dir.filePath(kB), kSince.addSecs(4));
    f.tracker->poll();
    EXPECT_EQ(f.ids(), (QStringList{kC, kA, kB}));
    // Removed, and renamed away.
    QFile::remove(f.dir.filePath(kC));
    // The file still exists, but its new name is no pane key, so for the list it is gone.
    QFile::rename(f.dir.filePath(kA), f.dir.filePath(kA + ".tmp"));
    f.tracker->poll();
    EXPECT_EQ(f.ids(), QStringList{kB});

    // Untouched for a day and a second: deleted at the next tick, with no
    // change in the folder to tell.
    f.now = kSince.addSecs(4 + 86401);
    f.tracker->poll();
    EXPECT_TRUE(f.ids().isEmpty());
    EXPECT_FALSE(QFile::exists(f.dir.filePath(kB)));
}

TEST(AttentionTracker, AFolderThatComesOrGoesLaterIsFollowed) {
    QTemporaryDir root;
    const QString folder = root.filePath("Attention");
    ClaudeAttention::Environment env;
    env.directory = folder;
    // These files keep their real dates, which lie after this fixed clock, so none of them counts
    // as old and gets deleted.
    env.now = [] { return kSince.addSecs(100); };
    ClaudeAttention tracker(env);
    // The tracker already exists at this point, so it started without a folder to watch.
    QDir().mkpath(folder);
    writeFile(folder + "/" + kA, "/p\n{}");
    tracker.poll();
    ASSERT_EQ(tracker.items().size(), 1);

    // Removed with all its files and made again.
    QDir(folder).removeRecursively();
    tracker.poll();
    EXPECT_TRUE(tracker.items().isEmpty());
    QDir().mkpath(folder);
    // This look finds the new folder while it is still empty, so the file written next is a change
    // within a folder already known.
    tracker.poll();
    writeFile(folder + "/" + kB, "/p\n{}");
    tracker.poll();
    ASSERT_EQ(tracker.items().size(), 1);
    EXPECT_EQ(tracker.items().first().id, kB);
    // Watched again: a change is taken up without waiting for the timer.
    QFile::remove(folder + "/" + kB);
    EXPECT_TRUE(test::waitFor([&] { return tracker.items().isEmpty(); }));
}

TEST(AttentionTracker, AFirstReadInTheBackgroundYieldsToNewerLooks) {
    QTemporaryDir dir;
    const QString a = writeFile(dir.filePath(kA), "/p\n{}");
    writeFile(dir.filePath(kC), "/p\n{}");
    setModified(a, kSince);
    setModified(dir.filePath(kC), kSince.addSecs(2));
    ClaudeAttention::Environment env;
    env.directory = dir.path();
    env.now = [] { return kSince.addSecs(100); };
    // The constructor now leaves the first listing to the background pool instead of doing it on
    // this thread.
    env.firstReadInBackground = true;
    ClaudeAttention tracker(env);
    // Read, but not yet taken in: that waits for this thread's event loop.
    Background::pool().waitForDone();
    // Changes seen here before the first read is in: they are newer than
    // whatever it read of the same files.
    QFile::remove(a);
    setModified(writeFile(dir.filePath(kB), "/p\n{}"), kSince.addSecs(1));
    // This look knows that kA is gone and kB is there; the waiting result of the first read knows
    // neither.
    tracker.poll();
    const auto ids = [&] {
        QStringList out;
        for (const Item& item : tracker.items())
            out << item.id;
        return out;
    };
    // kC was not touched after the first read, so both looks agree on it. Once it is listed, kA
    // must not have come back from the older result, nor kB have been lost to it.
    EXPECT_TRUE(test::waitFor([&] { return ids().contains(kC); }));
    EXPECT_EQ(ids(), (QStringList{kB, kC}));
}

TEST(AttentionTracker, AFileFarLargerThanAHookWritesIsLeftUnread) {
    // A hook's input is a few kilobytes; a file of many megabytes in the
    // folder is not one, and reading it would hold up every instance's window.
    TrackerFixture f;
    f.put(kA, "/p", kSince);
    // The message alone is as long as the limit, so with the project line and the JSON around it
    // the file is over it.
    f.put(kB, "/p", kSince, QString(ClaudeAttention::kLargestFile, u'x'));
    f.tracker->refresh();
    EXPECT_EQ(f.ids(), QStringList{kA});
}

TEST(AttentionTracker, AFileOlderThanADayIsDeleted) {
    TrackerFixture f;
    const QString exact = f.put(kA, "/p", kSince);
    const QString older = f.put(kB, "/p", kSince.addSecs(-1));
    // kA is now exactly 86400 seconds old and stays; kB is 86401 and goes. The limit itself still
    // counts as recent.
    f.now = kSince.addSecs(86400);
    f.tracker->refresh();
    EXPECT_EQ(f.ids(), QStringList{kA});
    EXPECT_TRUE(QFile::exists(exact));
    EXPECT_FALSE(QFile::exists(older));
}

TEST(AttentionTracker, ThePollRestsWhileTheInterfaceIsBusy) {
    TrackerFixture f;
    f.put(kA, "/p", kSince);
    f.paused = true;
    f.tracker->poll();
    EXPECT_TRUE(f.tracker->items().isEmpty());
    // Nothing is lost by the pause: the next poll finds the file written before it.
    f.paused = false;
    f.tracker->poll();
    EXPECT_EQ(f.ids(), QStringList{kA});
}

TEST(AttentionTracker, DemoModeShowsOnlyTheWindowsOwnProject) {
    TrackerFixture f;
    f.put(kA, "/work/one", kSince);
    f.put(kB, "/work/two", kSince.addSecs(1));
    // The trailing slash here and the "/./" in the folder set below both disappear in cleaning, so
    // kA and kC belong to the same project as the window.
    f.put(kC, "/work/one/", kSince.addSecs(2));
    f.demo = true;
    f.tracker->refresh();
    // In demo mode a window without a folder has no project of its own, so nothing matches.
    EXPECT_TRUE(f.ids().isEmpty()); // the host
    f.folder = "/work/./one/";
    f.tracker->refresh();
    EXPECT_EQ(f.ids(), (QStringList{kA, kC}));
    // The demo filter only hides items. The files are still there, so all three return at the next
    // refresh.
    f.demo = false;
    f.tracker->refresh();
    EXPECT_EQ(f.ids(), (QStringList{kA, kB, kC}));
}

TEST(AttentionTracker, ClearDeletesThePaneFileAndRefreshesSoon) {
    // Must come before directory() is asked for, as that path lies under the home folder. clear
    // takes just a key and works in that same folder, so the tracker has to be given it as well.
    test::TempHome home;
    ClaudeAttention::Environment env;
    env.directory = ClaudeAttention::directory();
    QDir().mkpath(env.directory);
    ClaudeAttention tracker(env);
    writeFile(env.directory + "/" + kA, "/p\n{}");
    writeFile(env.directory + "/x", "/p\n{}");
    tracker.refresh();
    ASSERT_EQ(tracker.items().size(), 1);
    ClaudeAttention::clear(kA);
    // Neither name is a pane key, so clear does nothing with them and the file x stays.
    ClaudeAttention::clear("../x");
    ClaudeAttention::clear("x");
    EXPECT_FALSE(QFile::exists(env.directory + "/" + kA));
    EXPECT_TRUE(QFile::exists(env.directory + "/x"));
    // No refresh or poll is called after clear; the tracker has to drop the item by itself while
    // the test waits.
    EXPECT_TRUE(test::waitFor([&] { return tracker.items().isEmpty(); }));
}
