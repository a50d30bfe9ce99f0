/*
 * Tests inline markup and file links in chat text. The markup half turns the runs of
 * ChatInline::parse() and the XML of cmark-gfm into the same one-line notation, so that two
 * different parsers can be compared as strings. The link half runs over a temporary home folder
 * with a counting probe, which shows both the link found and whether the file system was asked.
 * The last test adds ChatFileLinks, which keeps the probe's answers for a time and signals when a
 * new one is in.
 */
#include "chat/ChatFileLinks.h"
#include "chat/ChatInline.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <atomic>
#include <random>

using namespace kestro;

namespace {

// Runs as one line each: the text in brackets and its marks, e.g.
// [a ]  [b]{em}  [c]{code,link=u}
QString describe(const QList<std::pair<QString, QString>>& runs) {
    QStringList parts;
    for (const auto& [text, look] : runs)
        parts << '[' + text + ']' + (look.isEmpty() ? QString() : '{' + look + '}');
    return parts.join(' ');
}

// Marks are written in one fixed order, since the notation is compared as plain text. An empty
// link target leaves no mark. The cmark side passes nesting depths, where anything above 0 counts
// as set.
QString look(bool em, bool strong, bool code, bool strike, const QString& link) {
    QStringList marks;
    if (em)
        marks << "em";
    if (strong)
        marks << "strong";
    if (code)
        marks << "code";
    if (strike)
        marks << "del";
    if (!link.isEmpty())
        marks << "link=" + link;
    return marks.join(',');
}

// Joins a piece to the run before it when both carry the same marks. The two parsers may cut their
// text at different places, and without this the same reading would give different strings.
void append(QList<std::pair<QString, QString>>& runs, const QString& text, const QString& marks) {
    if (text.isEmpty())
        return;
    if (!runs.isEmpty() && runs.last().second == marks)
        runs.last().first += text;
    else
        runs.append({text, marks});
}

// Besides describing the runs, this checks that they tile the text: each starts where the last one
// ended, the first at 0, and the last ends at the end of the text.
QString ours(const QString& text) {
    const ChatInline::Markup markup = ChatInline::parse(text);
    QList<std::pair<QString, QString>> runs;
    qsizetype covered = 0;
    for (const ChatInline::Run& r : markup.runs) {
        EXPECT_EQ(r.start, covered) << text.toStdString();
        covered = r.start + r.length;
        append(runs, markup.text.mid(r.start, r.length), look(r.emphasized, r.strong, r.code, r.strikethrough, r.link));
    }
    EXPECT_EQ(covered, markup.text.size()) << text.toStdString();
    return describe(runs);
}

// The paragraphs of cmark-gfm's XML for `document`, each as describe() has it.
QStringList cmark(const QString& document) {
    const test::ProcessResult result =
        test::run(QStringLiteral("cmark-gfm"), {"-e", "strikethrough", "--to", "xml"},
                  QProcessEnvironment::systemEnvironment(), 60000, document.toUtf8());
    EXPECT_EQ(result.exitCode, 0);
    QStringList paragraphs;
    QList<std::pair<QString, QString>> runs;
    // Depths rather than flags, because emphasis can stand inside emphasis: the end of the inner
    // one must not clear the mark of the outer.
    int em = 0, strong = 0, strike = 0;
    QStringList links;
    QXmlStreamReader xml(result.out);
    while (!xml.atEnd()) {
        xml.readNext();
        const auto name = xml.name();
        // Taken before the element changes any depth, so text gets the marks of the elements
        // around it. For links the innermost target counts.
        const QString marks = look(em, strong, false, strike, links.isEmpty() ? QString() : links.last());
        // readElementText() reads on through the closing tag, so text and code elements do not
        // come back in the end branch.
        if (xml.isStartElement()) {
            if (name == u"emph")
                ++em;
            else if (name == u"strong")
                ++strong;
            else if (name == u"strikethrough")
                ++strike;
            else if (name == u"link")
                links << xml.attributes().value("destination").toString();
            else if (name == u"text" || name == u"html_inline")
                append(runs, xml.readElementText(), marks);
            else if (name == u"code")
                append(runs, xml.readElementText(), look(em, strong, true, strike, links.isEmpty() ? QString() : links.last()));
            else if (name == u"softbreak" || name == u"linebreak")
                append(runs, "\n", marks);
        } else if (xml.isEndElement()) {
            if (name == u"emph")
                --em;
            else if (name == u"strong")
                --strong;
            else if (name == u"strikethrough")
                --strike;
            else if (name == u"link")
                links.removeLast();
            else if (name == u"paragraph") {
                paragraphs << describe(runs);
                // The list is shared by the whole document, so it must be emptied or the next
                // paragraph would begin with this one's text.
                runs.clear();
            }
        }
    }
    return paragraphs;
}

} // namespace

// Generated one-paragraph snippets read the same here as in cmark-gfm with
// strikethrough: the same text carries the same marks and link targets.
TEST(ChatInline, AgreesWithCmarkOnGeneratedSnippets) {
    if (QStandardPaths::findExecutable(QStringLiteral("cmark-gfm")).isEmpty())
        GTEST_SKIP() << "cmark-gfm is not installed";
    const QStringList words = {"ab", "cd", "x1", "é", "it's", "a.b", "(p)", "snake_case", "2*3"};
    const QStringList pieces = {
        " ",     " ",       "*",        "**",          "***",       "_",        "__",     "~",
        "~~",    "~~~",     "`c d`",    "``a`b``",     "` x `",     "`",        "[",      "]",
        "](u)",  "](http://x.y/p?q=1 \"t\")", "](<a b>)", "\\*", "\\_", "\\[", "\\`", "&amp;",
        "&copy;", "!", "<https://h.io/a>", ".", ",", "\n",
    };
    // The seed is fixed and the raw numbers are used with a plain remainder, so a failing snippet
    // comes up again on the next run.
    std::mt19937 random(45);
    QStringList snippets;
    for (int i = 0; i < 4000; ++i) {
        QString snippet = words[random() % words.size()];
        // Gives 3 to 14 steps; some add nothing, because the rules below skip them.
        const int length = 3 + int(random() % 12);
        for (int k = 0; k < length; ++k) {
            // One step in three takes a word, the others a piece of markup. The space is listed
            // twice to double its share.
            const QString& piece = random() % 3 == 0 ? words[random() % words.size()] : pieces[random() % pieces.size()];
            // A new line starts with a word, so that no line reads as a block.
            if (piece == "\n" || snippet.endsWith('\n')) {
                // A line end after a space is dropped. cmark strips spaces at the end of a line
                // while parse() keeps them, so such a snippet would differ for a reason this test
                // is not about.
                if (snippet.endsWith(' ') || snippet.endsWith('\n'))
                    continue;
                snippet += piece == "\n" ? "\n" + words[random() % words.size()] : words[random() % words.size()];
                continue;
            }
            if (piece == " " && snippet.endsWith(' '))
                continue;
            snippet += piece;
        }
        // Trailing spaces go for the same reason. The snippet begins with a word, so the loop
        // stops there at the latest.
        while (snippet.endsWith(' ') || snippet.endsWith('\n') || snippet.endsWith('\\'))
            snippet.chop(1);
        snippets << snippet;
    }
    // Blank lines make each snippet a paragraph of its own, so one run of the program covers all
    // 4000.
    const QStringList expected = cmark(snippets.join("\n\n"));
    // The two lists are paired by index below, so a snippet that split into two paragraphs must
    // stop the test here.
    ASSERT_EQ(expected.size(), snippets.size());
    int failures = 0;
    // Ten differences are enough to show a pattern; more would only flood the output.
    for (qsizetype i = 0; i < snippets.size() && failures < 10; ++i) {
        const QString got = ours(snippets[i]);
        if (got != expected[i]) {
            ++failures;
            ADD_FAILURE() << "snippet: " << snippets[i].toStdString() << "\n  cmark: " << expected[i].toStdString()
                          << "\n  ours:  " << got.toStdString();
        }
    }
}

TEST(ChatInline, KeepsBlockSyntaxAndWhitespaceAsWritten) {
    struct Case {
        const char* text;
        const char* runs;
    };
    // The outer brackets belong to the notation. "[[no target] and empty]" is a single run with
    // the text "[no target] and empty": the first brackets have no target and stay, while the
    // empty target of the second removes its brackets but leaves no link mark. A backslash before
    // a line end goes and the line end stays, whereas a line end inside code turns into a space.
    const Case cases[] = {
        {"# Not a heading", "[# Not a heading]"},
        {"- not an item\n> nor a quote", "[- not an item\n> nor a quote]"},
        {"  two  spaces\n  kept  ", "[  two  spaces\n  kept  ]"},
        {"line\\\nbreak", "[line\nbreak]"},
        {"[`code` in a link](https://x.io)", "[code]{code,link=https://x.io} [ in a link]{link=https://x.io}"},
        {"***both*** and ~~gone~~", "[both]{em,strong} [ and ] [gone]{del}"},
        {"`a\nb`", "[a b]{code}"},
        {"unclosed *star and `tick", "[unclosed *star and `tick]"},
        {"[no target] and [empty]()", "[[no target] and empty]"},
        {"&#65;&#x42;&bogus; \\q", "[AB&bogus; \\q]"},
        {"<mailto:a@b.c> <me@host.io>", "[mailto:a@b.c]{link=mailto:a@b.c} [ ] [me@host.io]{link=mailto:me@host.io}"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ours(QString::fromUtf8(c.text)), QString::fromUtf8(c.runs)) << c.text;
}

// A long run of unmatched backticks and nested brackets stays fast enough to
// parse many times a second (the cost does not grow with the square).
TEST(ChatInline, NeverFailsOnHostileText) {
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QString(i % 7 + 1, '`') + "x[*_~";
    const ChatInline::Markup markup = ChatInline::parse(text);
    EXPECT_FALSE(markup.text.isEmpty());
    // Brackets without a target are plain text, so all 5000 + 5000 characters must still be there.
    EXPECT_EQ(ChatInline::parse(QString(5000, '[') + QString(5000, ']')).text.size(), 10000);
}

TEST(ChatInline, FileLinks) {
    test::TempHome home;
    const QString folder = home.file("project");
    home.write("project/src/main.cpp", "int main() {}\n");
    const QString outside = home.write("elsewhere/notes.txt", "notes\n");
    QDir().mkpath(folder + "/src/sub.d");
    const QString main = folder + "/src/main.cpp";
    // `path` is the file the link must lead to, or nothing. `checks` tells whether the text looks
    // enough like a path to be worth one call of the probe.
    struct Case {
        QString code;
        QString folder;
        std::optional<QString> path;
        bool checks;
    };
    // A line and column suffix such as ":12:3" and blanks around the text are cut before the
    // probe, while "./" stays in the path. A folder like src/sub.d is probed but not linked.
    // "src/" with 296 letters has 300 characters and is refused without a probe, as is everything
    // when no chat folder is given, even an absolute path.
    const Case cases[] = {
        {"src/main.cpp", folder, main, true},
        {"src/main.cpp:12", folder, main, true},
        {" src/main.cpp:12:3\t", folder, main, true},
        {"./src/main.cpp", folder, folder + "/./src/main.cpp", true},
        {outside, folder, outside, true},
        {outside + ":4", folder, outside, true},
        {"src/sub.d", folder, std::nullopt, true},
        {"src/missing.cpp", folder, std::nullopt, true},
        {"make -C src main.cpp", folder, std::nullopt, false},
        {"README", folder, std::nullopt, false},
        {"", folder, std::nullopt, false},
        {"src/" + QString(296, 'a'), folder, std::nullopt, false},
        {"src/main.cpp", QString(), std::nullopt, false},
        {outside, QString(), std::nullopt, false},
    };
    for (const Case& c : cases) {
        int calls = 0;
        // Wraps the real probe, so the cases still depend on the files on disk while the calls are
        // counted.
        const ChatInline::Probe counting = [&](const QString& path) {
            ++calls;
            return ChatInline::probeFileSystem(path);
        };
        const std::optional<QUrl> url = ChatInline::fileURL(c.code, c.folder, counting);
        EXPECT_EQ(url, c.path ? std::optional(QUrl::fromLocalFile(*c.path)) : std::nullopt) << c.code.toStdString();
        EXPECT_EQ(calls, c.checks ? 1 : 0) << c.code.toStdString();
    }
    // 299 characters may link; the cheap test counts characters, not code units.
    const QString name = "src/" + QString(291, 'b') + ".cpp";
    ASSERT_EQ(name.size(), 299);
    EXPECT_TRUE(ChatInline::linkCandidate(name, folder));
    // One more character makes 300, which is already too long.
    EXPECT_FALSE(ChatInline::linkCandidate(name + "x", folder));
    // Each round adds a letter and a combining accent: two code units, one character. With ".c"
    // that is 302 units but 152 characters, well within the limit.
    QString accented;
    for (int i = 0; i < 150; ++i)
        accented += QStringLiteral("e\u0301");
    EXPECT_TRUE(ChatInline::linkCandidate(accented + ".c", folder));
}

// The file check runs off the main thread, once per path while its answer
// holds; a stale answer is still given while it is checked again.
TEST(ChatFileLinks, ChecksEachPathOnceWhileItsAnswerHolds) {
    test::TempHome home;
    const QString folder = home.file("project");
    const QString file = home.write("project/a.txt", "a\n");
    // Atomic because the probe adds to it on another thread while the test reads it.
    std::atomic<int> calls = 0;
    // Time moves only when the test changes this, so an answer grows stale at a chosen point and
    // not by waiting.
    qint64 clock = 100;
    ChatFileLinks::Services services;
    services.probe = [&](const QString& path) {
        ++calls;
        return ChatInline::probeFileSystem(path);
    };
    services.now = [&] { return clock; };
    ChatFileLinks links(services);
    // Connected before the first request, so no answer can slip by uncounted.
    QSignalSpy answered(&links, &ChatFileLinks::answered);

    // Both texts name the same path once ":3" is cut. The second request has to join the check
    // already under way, which gives one signal and one probe for the two.
    EXPECT_FALSE(links.link(u"a.txt:3", folder).known);
    EXPECT_FALSE(links.link(u"a.txt", folder).known);
    ASSERT_TRUE(test::waitFor([&] { return answered.count() == 1; }, 30000));
    for (int i = 0; i < 50; ++i) {
        const ChatFileLinks::Answer answer = links.link(u"a.txt", folder);
        EXPECT_TRUE(answer.known);
        EXPECT_EQ(answer.url, QUrl::fromLocalFile(file));
    }
    EXPECT_EQ(calls, 1);
    // Commands and bare words are answered at once, without a check.
    EXPECT_TRUE(links.link(u"rm -rf a.txt", folder).known);
    EXPECT_TRUE(links.link(u"word", folder).known);
    EXPECT_TRUE(links.link(u"a.txt", QString()).known);
    EXPECT_EQ(calls, 1);

    // Past its time the answer is checked again, and a change is told.
    QFile::remove(file);
    // The clock has stood still since the first answer, so its age is now exactly keepMs, and that
    // already counts as stale.
    clock += services.keepMs;
    // The file is gone, yet the old link is given until the new check reports. That request is
    // also what starts the check.
    EXPECT_EQ(links.link(u"a.txt", folder).url, QUrl::fromLocalFile(file));
    ASSERT_TRUE(test::waitFor([&] { return answered.count() == 2; }, 30000));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(links.link(u"a.txt", folder).url, std::nullopt);
}
