/*
 * Tests how media are found in a chat message, from raw text to the finished list. scan() and
 * candidates() pick out markup blocks, images, links and bare paths; resolve() turns a target into
 * a web URL or an existing local file; kind() decides what it shows; and media() joins these over
 * the blocks of a message and drops repeats. The text tests need no files, as a candidate is only
 * a piece of text, while the MediaFolder tests work on a temporary home. Growing texts get tests
 * of their own, because a scan may go on from a settled point and must then find the same as a
 * full one.
 */
#include "chat/ChatMediaExtractor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <random>

using namespace kestro;
namespace mx = kestro::ChatMediaExtractor;

namespace {

// A chat folder with the files the tables name.
class MediaFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // One byte is enough, since these tests go by a file's path and extension and not its
        // content. Names such as missing.png must stay out of this list, because tests count on
        // their absence.
        for (const char* name : {"out/chart.png", "my chart.png", "100%.png", "b.png", "PHOTO.PNG", "chart",
                                 "notes.txt", "report.html", "a.png", "clip.webm", "track.ogg", "index.html",
                                 "b.mp4", "out/a.png", "analysis.ipynb"})
            home.write(QStringLiteral("chat/") + QString::fromUtf8(name), "x");
        // Lies beside the chat folder, so "~/Pictures/a.png" is found only if "~" is replaced by
        // the home folder.
        home.write("Pictures/a.png", "x");
        folder = home.file("chat");
    }

    QUrl file(const QString& relative) const { return QUrl::fromLocalFile(folder + "/" + relative); }

    test::TempHome home;
    QString folder;
};

// Gives a candidate as one string with its type in front, so that tables can list plain text. A
// type added to the variant needs a branch here, or std::get throws.
QString describeCandidate(const mx::Candidate& candidate) {
    if (const auto* markup = std::get_if<mx::Markup>(&candidate))
        return QString(markup->kind == ChatMedia::Kind::svg ? "svg:" : "html:") + markup->text;
    if (const auto* image = std::get_if<mx::Image>(&candidate))
        return "image:" + image->alt + "|" + image->target;
    return "link:" + std::get<mx::Link>(candidate).target;
}

QStringList describedCandidates(const QString& text) {
    QStringList out;
    for (const mx::Candidate& c : mx::candidates(text))
        out << describeCandidate(c);
    return out;
}

// The fixed id matters: the expected media ids begin with "msg_1#".
ChatMessage mediaMessage(QList<ChatBlock> blocks) {
    ChatMessage m;
    m.id = "msg_1";
    m.blocks = std::move(blocks);
    return m;
}

// The path can be given apart from the JSON input, which lets a test set one while the input names
// none.
ChatBlock mediaTool(const QString& name, const QString& input, std::optional<QString> filePath = std::nullopt) {
    ChatToolCall call;
    call.id = "toolu_" + name;
    call.name = name;
    call.inputJSON = input;
    call.filePath = std::move(filePath);
    return ChatBlock::tool(call);
}

} // namespace

TEST_F(MediaFolder, ResolveTakesWebURLsAndExistingFilesOnly) {
    const QString chart = folder + "/out/chart.png";
    struct Case {
        QString text;
        std::optional<QString> path; // an expected local file
    };
    // Blanks, angle brackets and closing punctuation are taken off before the lookup.
    // "my%20chart.png" finds the name with a space, while "100%.png" is no valid escape and is
    // used as written. "a/../b.png" works although there is no folder "a", so the path must be
    // simplified before the file is looked for. Folders ("out", "~"), other schemes and a web URL
    // without a host give nothing.
    const QList<Case> files = {
        {"  <./out/chart.png>  ", chart},
        {"./out/chart.png.", chart},
        {"out/chart.png,;:!?'\"", chart},
        {chart, chart},
        {QUrl::fromLocalFile(chart).toString(), chart},
        {"file:///tmp", std::nullopt},
        {"~", std::nullopt},
        {"~/Pictures/a.png", home.file("Pictures/a.png")},
        {"my%20chart.png", folder + "/my chart.png"},
        {"100%.png", folder + "/100%.png"},
        {"a/../b.png", folder + "/b.png"},
        {"...", std::nullopt},
        {"", std::nullopt},
        {"missing.png", std::nullopt},
        {"out", std::nullopt},
        {"ftp://example.com/a.png", std::nullopt},
        {"mailto:someone@example.com", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"http:///a.png", std::nullopt},
    };
    for (const Case& c : files) {
        const std::optional<QUrl> url = mx::resolve(c.text, folder);
        // Stops the test on a mismatch, because the next lines read the value of `url`.
        ASSERT_EQ(url.has_value(), c.path.has_value()) << c.text.toStdString();
        if (c.path) {
            EXPECT_EQ(url->toLocalFile(), *c.path) << c.text.toStdString();
        }
    }
    // A relative path needs a folder.
    EXPECT_FALSE(mx::resolve("b.png", QString()));

    const std::optional<QUrl> web = mx::resolve(" <HTTPS://Example.com/a%20b.png?x=1> ", folder);
    ASSERT_TRUE(web);
    // Scheme and host become lower case and the path keeps its case. The "%20" is not escaped a
    // second time to "%2520".
    EXPECT_EQ(web->toString(QUrl::FullyEncoded), "https://example.com/a%20b.png?x=1");
    // Of the closing ")." only the period is cut; the bracket stays, as it may belong to the URL.
    EXPECT_EQ(mx::resolve("https://example.com/a.png?q=\"x\"<y>).", folder)->toString(QUrl::FullyEncoded),
              "https://example.com/a.png?q=%22x%22%3Cy%3E)")
        << "quotes and angle brackets always escaped";
}

TEST(ChatMediaExtractor, PercentDecodingIsStrict) {
    EXPECT_EQ(mx::percentDecoded("my%20chart.png"), "my chart.png");
    EXPECT_EQ(mx::percentDecoded("%C3%A9t%C3%A9.png"), QString::fromUtf8("été.png"));
    // Nothing is returned rather than a half-decoded name when an escape is broken: here "%" is
    // followed by ".p", and in the next case a digit is missing.
    EXPECT_FALSE(mx::percentDecoded("100%.png"));
    EXPECT_FALSE(mx::percentDecoded("a%2"));
    EXPECT_FALSE(mx::percentDecoded("bad%FF.png")); // not UTF-8
}

TEST_F(MediaFolder, KindsByExtensionAndVideoSite) {
    using K = ChatMedia::Kind;
    // The extension is compared without regard to case. A web page counts as html only when it is
    // a local file, so index.html appears here with both results. A video site is known by its
    // host, as its pages have no extension.
    const QList<std::pair<QUrl, std::optional<K>>> cases = {
        {file("PHOTO.PNG"), K::image},
        {QUrl("https://example.com/art/drawing.svg"), K::svg},
        {file("clip.webm"), K::video},
        {file("track.ogg"), K::audio},
        {file("index.html"), K::html},
        {QUrl("https://example.com/index.html"), std::nullopt},
        {QUrl("https://www.youtube.com/watch?v=abc"), K::video},
        {file("notes.txt"), std::nullopt},
        {file("chart"), std::nullopt},
        {QUrl("https://example.com/a.JPEG"), K::image},
        {QUrl("https://example.com/song.flac"), K::audio},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(mx::kind(url), expected) << url.toString().toStdString();
}

TEST(ChatMediaExtractor, EmbedURLsOfVideoSites) {
    const QString youtube = "https://www.youtube.com/embed/";
    const QString vimeo = "https://player.vimeo.com/video/";
    // An empty player means that the page has none. The video id comes from the "v" parameter
    // wherever it stands in the query, or from the path for shorts, embeds and short links, and
    // its case is kept. Hosts are matched without regard to case but paths are not, so "/Watch"
    // fails. The host must match as a whole: neither "notyoutube.com" nor
    // "youtube.com.example.net" will do. For Vimeo the id is a number in the path, which may
    // follow a channel name.
    const QList<std::pair<QString, QString>> cases = {
        {"https://www.youtube.com/watch?v=abc123&t=42s", youtube + "abc123"},
        {"https://m.youtube.com/watch?t=4&v=xyz", youtube + "xyz"},
        {"https://YOUTUBE.com/watch?v=Up", youtube + "Up"},
        {"https://www.youtube.com/watch?v=", ""},
        {"https://www.youtube.com/watch?v", ""},
        {"https://www.youtube.com/watch?t=4", ""},
        {"https://www.youtube.com/@somechannel", ""},
        {"https://www.youtube.com/channel/UC123", ""},
        {"https://www.youtube.com/shorts/s1", youtube + "s1"},
        {"https://www.youtube.com/embed", ""},
        {"https://www.youtube.com/Watch?v=abc", ""},
        {"https://www.youtube-nocookie.com/embed/n1", youtube + "n1"},
        {"https://youtu.be/short1?t=10", youtube + "short1"},
        {"https://youtu.be/", ""},
        {"https://www.youtu.be/x", ""},
        {"https://notyoutube.com/watch?v=a", ""},
        {"https://youtube.com.example.net/watch?v=a", ""},
        {"https://vimeo.com/123456/description", vimeo + "123456"},
        {"https://vimeo.com/channels/staffpicks/76979871", vimeo + "76979871"},
        {"https://vimeo.com/channels/staffpicks", ""},
        {"https://example.com/watch?v=a", ""},
    };
    for (const auto& [page, player] : cases) {
        const std::optional<QUrl> url = mx::embedURL(QUrl(page));
        EXPECT_EQ(url ? url->toString() : QString(), player) << page.toStdString();
    }
}

TEST(ChatMediaExtractor, StableHashIsFnv1aWithoutLeadingZeros) {
    // The hash of no bytes is the 64-bit start value of FNV-1a itself.
    EXPECT_EQ(mx::stableHash(""), "cbf29ce484222325");
    EXPECT_EQ(mx::stableHash("a"), "af63dc4c8601ec8c");
    // This value has 15 digits where a padded one would have 16. Media ids contain the hash, so
    // padding it would change them.
    EXPECT_EQ(mx::stableHash("k0"), "8be0e07b562230e");
}

TEST(ChatMediaExtractor, ExtensionListIsLongestFirst) {
    const QStringList list = mx::mediaExtensionPattern().split('|');
    EXPECT_EQ(list.size(), 21);
    // In a pattern the first alternative that fits is taken, so "aiff" has to be tried before
    // "aif", which is its beginning.
    for (qsizetype i = 1; i < list.size(); ++i)
        EXPECT_GE(list[i - 1].size(), list[i].size());
    // indexOf() gives -1 for a missing entry, so this also fails when "aif" is not in the list.
    EXPECT_LT(list.indexOf("jpeg"), list.indexOf("aif"));
}

TEST(ChatMediaExtractor, FencedBlocks) {
    // The word after the fence is read without regard to case. An xml block counts only when it
    // holds an svg, a block without a word or with only blanks gives nothing, and a path inside a
    // closed code block is not a link, though one in the prose after it is.
    const QList<std::pair<QString, QStringList>> cases = {
        {"```svg\n<svg/>\n```", {"svg:<svg/>"}},
        {"```SVG\n<svg/>\n```", {"svg:<svg/>"}},
        {"```xml\n<svg/>\n```", {"svg:<svg/>"}},
        {"```xml\n<note/>\n```", {}},
        {"```html\n<p>hi</p>\n```", {"html:<p>hi</p>"}},
        {"~~~htm\n<p>hi</p>\n~~~", {"html:<p>hi</p>"}},
        {"```svg\n  \n\n```", {}},
        {"```\n<svg/>\n```", {}},
        // Three backticks are not closed by four: the lines stay prose.
        {"```svg\nsee a.png\n````", {"link:a.png"}},
        // Four are closed by three, the fourth joining the opening line.
        {"````svg\nsee a.png\n```", {}},
        {"```python\nplt.savefig('chart.png')\n```\nthen chart.png", {"link:chart.png"}},
        {"```svg\nsee a.png", {"link:a.png"}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(describedCandidates(text), expected) << text.toStdString();

    // Windows line ends: ICU's line anchors see "\r\n" as one break.
    const QList<mx::Candidate> crlf = mx::candidates("Here:\r\n```svg\r\n<svg/>\r\n```\r\nand a.png\r\n");
    // The entries are read by index below, so a wrong count must end the test first.
    ASSERT_EQ(crlf.size(), 2);
    ASSERT_TRUE(std::holds_alternative<mx::Markup>(crlf[0]));
    // Trimmed so that a "\r" left at the edge of the markup does not matter.
    EXPECT_EQ(std::get<mx::Markup>(crlf[0]).text.trimmed(), "<svg/>");
    EXPECT_EQ(describeCandidate(crlf[1]), "link:a.png");
}

TEST(ChatMediaExtractor, LinksImagesCodeURLsAndPaths) {
    // Candidates come in the order of their starts: in "[![thumb](a.png)](b.mp4)" the link starts
    // at 0 and the image inside it at 1. Targets are handed on raw, with the angle brackets or the
    // period of "a.png.", since resolve() takes those off. A bare path ends at a blank, so "my
    // chart.png" gives only "chart.png", and its extension must end the word, which rules out
    // "a.png-old" and "x.png/y".
    const QList<std::pair<QString, QStringList>> cases = {
        {"![plot](out/a.png)", {"image:plot|out/a.png"}},
        {"![](out/a.png \"The title\")", {"image:|out/a.png"}},
        {"![x](<my chart.png>)", {"image:x|<my chart.png>"}},
        {"[report](report.html) and [site](https://example.com)",
         {"link:report.html", "link:https://example.com"}},
        {"[![thumb](a.png)](b.mp4)", {"link:b.mp4", "image:thumb|a.png"}},
        {"`out/a.png` and `open out/b.png`", {"link:out/a.png", "link:open out/b.png"}},
        {"see https://example.com/a.png. Or file:///tmp/x.png", {"link:https://example.com/a.png.",
                                                                 "link:file:///tmp/x.png"}},
        {"see chart.png, then", {"link:chart.png"}},
        {"a.png-old x.png/y", {}},
        {"my chart.png", {"link:chart.png"}},
        {"PLOT.PNG", {"link:PLOT.PNG"}},
        {"out/.plot.png", {}},
        {"~/Pictures/a.jpeg ../up/song.aiff /abs/v.mp4", {"link:~/Pictures/a.jpeg", "link:../up/song.aiff",
                                                           "link:/abs/v.mp4"}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(describedCandidates(text), expected) << text.toStdString();

    // A link inside inline code is still a link; the code span left behind is
    // blank and resolves to nothing.
    EXPECT_EQ(describedCandidates("`[a](b.png)`"), (QStringList{"link:", "link:b.png"}));
}

// Texts that make a pattern read the same stretch again from each of many
// starts (link openings whose target never closes, fences never closed)
// end the scan with that pattern early instead of taking minutes; what was
// found before them stays.
TEST(ChatMediaExtractor, TextsReadAgainAndAgainEndTheScan) {
    const qsizetype n = 200000;
    // Each text ends in about 200000 characters of openings. With "[a](" that makes 50000 starts,
    // and reading from each to the end, 100000 characters on average, would take five billion
    // steps. The good candidate at the front shows that stopping early does not lose earlier
    // finds.
    const QList<std::pair<QString, QStringList>> cases = {
        {"![shot](a.png)\n" + QString("[a](").repeated(n / 4), {"image:shot|a.png"}},
        {"[r](report.html) " + QString("![").repeated(n / 2), {"link:report.html"}},
        {"```svg\n<svg/>\n```\n" + QString("```a\n").repeated(n / 5), {"svg:<svg/>"}},
        {"`a.png` " + QString("~").repeated(n), {"link:a.png"}},
    };
    // Only the first 40 characters are printed, as the whole text would bury the message.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(describedCandidates(text), expected) << text.left(40).toStdString();
}

// Texts that grow at their end, in pieces cut at random, read on from where
// the last scan of them settled: what was found before that point and what
// a scan of the rest finds are, every time, what a scan of the whole finds.
TEST(ChatMediaExtractor, AGrowingTextReadOnFindsWhatTheWholeHolds) {
    const QString prose = "Some prose with a.b and c/d in it, then more words.\n";
    const QStringList texts = {
        "See ![plot](out/a.png) and [the run](https://example.com/run.mp4) with out/b.png\n\n" + prose +
            "Also https://example.com/x.png, `chart.png` and ~/Pictures/a.jpeg.\n",
        // Links and images whose target or title stands on later lines.
        "[a](\n\n  out/a.png\n)\n" + prose + "![b](out/b.png\n  \"title\"\n  )\n" + prose +
            "[c](<my chart.png>\n)\n[d](\n[e](x.png)\n",
        // Fences: closed, closed by a shorter mark, never closed, inside one
        // another's marks, and fences of illustrations.
        "```svg\n<svg/>\n```\n" + prose + "````python\nsee a.png\n```\nthen b.png\n````\nafter c.png\n" +
            "~~~html\n<p>hi</p>\n~~~\n" + prose + "```\nopen d.png\n",
        "```svg\nsee a.png\n````\n" + prose + "x ``` y a.png\n```html\n<p>x</p>\n```\n",
        // Inline code and URLs up to the line's end; Windows line ends.
        "`a.png`\n`b\n.png` https://e.com/v.mp4\nhttps://e.com/w.png\r\n```svg\r\n<svg/>\r\n```\r\nand a.png\r\n",
    };
    // The seed is fixed, but how uniform_int_distribution uses it is left to the standard library,
    // so the cuts may differ between platforms.
    std::mt19937 random(7);
    for (const QString& whole : texts) {
        for (int round = 0; round < 40; ++round) {
            QString text;
            // `settled` counts from the start of the whole text, and `before` holds what was found
            // ahead of that point. Both are carried from one piece to the next, as a streaming
            // caller would do.
            qsizetype settled = 0;
            QStringList before;
            while (text.size() < whole.size()) {
                const qsizetype piece = std::uniform_int_distribution<qsizetype>(1, round % 2 ? 3 : 24)(random);
                // Odd rounds add 1 to 3 characters, which cuts through fence marks and brackets;
                // even rounds add up to 24. mid() gives what is left when the piece would reach
                // past the end.
                text += whole.mid(text.size(), piece);
                // Only the unsettled rest is scanned, so the positions it returns count from the
                // start of that rest.
                const mx::TextScan scanned = mx::scan(text.mid(settled), text.size());
                QStringList read = before;
                for (const auto& [at, candidate] : scanned.found) {
                    read << describeCandidate(candidate);
                    // A find ahead of the new settled point will not be scanned again and has to
                    // be kept. One after it is left out of `before`, since the next scan reads it
                    // anew and it would otherwise be listed twice.
                    if (at < scanned.settled)
                        before << describeCandidate(candidate);
                }
                // Compared after each piece and not just at the end, because a half-arrived link
                // or fence is where the two ways could part.
                ASSERT_EQ(read, describedCandidates(text)) << text.toStdString();
                // Added and not assigned, because the scan counts from the old settled point.
                settled += scanned.settled;
            }
        }
    }
}

// How far a text is settled: the last line start that nothing found spans,
// before any fence or link that a later line could still close.
TEST(ChatMediaExtractor, WhereATextIsSettled) {
    // The number is an offset into the text. In "one line\nand a half" the last line starts at 9.
    // A closed fence is passed: 6 + 7 + 7 + 4 = 24 is the start of "more". An open one holds the
    // point at its own line, 6, and so does a fence of four marks that has met only three, since
    // four may still follow. Marks in the middle of a line open nothing, so "x ``` y" lets the
    // point go on to 19. An unclosed link holds it even across a blank line.
    const QList<std::pair<QString, qsizetype>> cases = {
        {"no line end yet", 0},
        {"one line\nand a half", 9},
        {"see a.png\n", 10},
        {"[a](\n\nb.png\n", 0},
        {"[a](b.png)\n[c](\nd", 11},
        {"[a](b.png\n\n", 0},
        {"[a](b.png \"t\"\n", 0},
        {"intro\n```svg\n<svg/>\n```\nmore", 24},
        {"intro\n```svg\n<svg/>\n", 6},
        {"intro\n````svg\n<svg/>\n```\nmore\n", 6},
        {"intro\n  ~~~\nmore\n", 6},
        {"intro\nx ``` y\nmore\n", 19},
    };
    for (const auto& [text, settled] : cases)
        EXPECT_EQ(mx::scan(text).settled, settled) << text.toStdString();
}

// A text is searched with a pattern only when it holds the characters the
// pattern needs; the cases sit at the edge of each of those quick checks.
TEST(ChatMediaExtractor, QuickChecksPassEveryTextThePatternsCouldMatch) {
    // Several texts have part of what a pattern needs: "![a](b.png" lacks the closing bracket and
    // "[a] (b.png)" has a blank in the middle, so both fall back to the bare path. "~~~svg" is a
    // fence without a backtick. Capitals in "HTTPS" and "Shot.Png" must pass the checks too, and
    // "ends in a." has a dot with nothing after it.
    const QList<std::pair<QString, QStringList>> cases = {
        {"Looking at the parser and the tokens of row 12", {}},
        {"Done. The tests pass.\n\nNext, the docs.", {}},
        {"~~~svg\n<svg/>\n~~~", {"svg:<svg/>"}},
        {"x ``` y", {}},
        {"![a](b.png", {"link:b.png"}},
        {"[a] (b.png)", {"link:b.png"}},
        {"HTTPS://EXAMPLE.COM/x", {"link:HTTPS://EXAMPLE.COM/x"}},
        {"`x`", {"link:x"}},
        {"Shot.Png", {"link:Shot.Png"}},
        {"a.pngx b.svg", {"link:b.svg"}},
        {"ends in a.", {}},
        {"clip.webm.", {"link:clip.webm"}},
        {"index.HTML and track.ogg", {"link:index.HTML", "link:track.ogg"}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(describedCandidates(text), expected) << text.toStdString();
}

TEST_F(MediaFolder, MediaOfAMessageInReadingOrderWithoutRepeats) {
    // Puts each part in a text block of its own, with the ids t0, t1 and so on, and returns the
    // media of the whole message.
    const auto texts = [this](std::initializer_list<QString> parts) {
        QList<ChatBlock> blocks;
        int n = 0;
        for (const QString& part : parts)
            blocks << ChatBlock::text(QString("t%1").arg(n++), part);
        return mx::media(mediaMessage(blocks), folder);
    };
    EXPECT_TRUE(texts({}).isEmpty());
    EXPECT_TRUE(texts({"Saved missing.png and gone/b.png"}).isEmpty());

    const QList<ChatMedia> one = texts({"See out/a.png and ![chart](out/a.png)."});
    // Both mentions lead to the same file, and the first one is kept. It is a bare path, so the
    // caption is the file name and not "chart".
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].kind, ChatMedia::Kind::image);
    EXPECT_EQ(one[0].caption, "a.png");
    EXPECT_EQ(one[0].url, file("out/a.png"));
    // The id is built from the message id and the hash of the encoded URL, not from a position, so
    // it stays the same when more text arrives.
    EXPECT_EQ(one[0].id, "msg_1#" + mx::stableHash(file("out/a.png").toString(QUrl::FullyEncoded)));
    EXPECT_EQ(texts({"See out/a.png and ![chart](out/a.png)."}), one) << "the same on every scan";

    // A dropped candidate does not count as seen.
    const QList<ChatMedia> doc = texts({"[doc](notes.txt) then ![doc](notes.txt)"});
    // The link to notes.txt has no media kind and is dropped. The same target written as an image
    // counts as one whatever its extension, so it must not be taken for a repeat.
    ASSERT_EQ(doc.size(), 1);
    EXPECT_EQ(doc[0].kind, ChatMedia::Kind::image);
    EXPECT_EQ(doc[0].caption, "doc");

    const QList<ChatMedia> linked = texts({"[![thumb](a.png)](b.mp4)"});
    ASSERT_EQ(linked.size(), 2);
    EXPECT_EQ(linked[0].kind, ChatMedia::Kind::video);
    EXPECT_EQ(linked[0].caption, "b.mp4");
    EXPECT_EQ(linked[1].caption, "thumb");

    // The query is part of what makes two URLs different.
    EXPECT_EQ(texts({"https://example.com/a.png?s=1 https://example.com/a.png?s=2"}).size(), 2);
    const QList<ChatMedia> markup = texts({"```svg\n<svg/>\n```", "again\n```svg\n<svg/>\n```"});
    // Repeats are found across blocks, not only within one.
    ASSERT_EQ(markup.size(), 1);
    EXPECT_EQ(markup[0].markup, "<svg/>");
    EXPECT_FALSE(markup[0].url);
    EXPECT_FALSE(markup[0].caption);
    // Markup has no URL, so its text is hashed instead, with a prefix in front.
    EXPECT_EQ(markup[0].id, "msg_1#" + mx::stableHash("markup:<svg/>"));

    const QList<ChatMedia> sites = texts({"![](https://youtu.be/abc) ![Demo](https://vimeo.com/42) "
                                          "![](https://example.com/chart) [chart](https://example.com/chart2)"});
    // Four targets give three items: the last is a plain link with neither a known extension nor a
    // video site. Without an alt text the caption is the site's name or the last part of the path.
    ASSERT_EQ(sites.size(), 3);
    EXPECT_EQ(sites[0].kind, ChatMedia::Kind::video);
    EXPECT_EQ(sites[0].caption, "YouTube");
    EXPECT_EQ(sites[0].url, QUrl("https://youtu.be/abc")) << "the page, not the player";
    EXPECT_EQ(sites[1].caption, "Demo");
    EXPECT_EQ(sites[2].kind, ChatMedia::Kind::image);
    EXPECT_EQ(sites[2].caption, "chart");

    const QList<ChatMedia> page = texts({"[report](report.html) https://vimeo.com/channels/x/99"});
    ASSERT_EQ(page.size(), 2);
    EXPECT_EQ(page[0].kind, ChatMedia::Kind::html);
    EXPECT_EQ(page[0].caption, "report.html");
    EXPECT_EQ(page[1].caption, "Vimeo");
}

TEST_F(MediaFolder, FilesWrittenByTools) {
    const QString written = folder + "/out/a.png";
    // Only the first call, the one with a separate path and the closing text give items. The
    // notebook exists but is no media, and "not json" names no path. Tool names are matched
    // exactly: had "write" or "Edit" counted, b.png would stand ahead of clip.webm. It comes last
    // because the text is the first to bring it, while out/a.png in the same text is a repeat.
    const QList<ChatMedia> items = mx::media(
        mediaMessage({mediaTool("Write", "{\"file_path\":\"" + written + "\",\"content\":\"x\"}"),
                 mediaTool("NotebookEdit", "{\"notebook_path\":\"analysis.ipynb\"}"),
                 mediaTool("write", "{\"file_path\":\"b.png\"}"), mediaTool("Edit", "{\"file_path\":\"b.png\"}"),
                 mediaTool("Write", "not json"), mediaTool("Write", "{}", QString("clip.webm")),
                 ChatBlock::thinking("th", "b.png"), ChatBlock::text("t", "Wrote out/a.png and b.png.")}),
        folder);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].url, file("out/a.png"));
    EXPECT_EQ(items[1].url, file("clip.webm"));
    EXPECT_EQ(items[2].url, file("b.png"));

    // file_path goes ahead of notebook_path when both are there.
    EXPECT_EQ(mx::filePath("{\"file_path\":\"a\",\"notebook_path\":\"b\"}"), "a");
    EXPECT_EQ(mx::filePath("{\"notebook_path\":\"b\"}"), "b");
    // A file_path that is not a string ends the search; notebook_path is not tried in its place.
    EXPECT_FALSE(mx::filePath("{\"file_path\":3,\"notebook_path\":\"b\"}"));
    // Valid JSON that is not an object has no keys to look up, and gives nothing just like the
    // broken input below.
    EXPECT_FALSE(mx::filePath("[\"a\"]"));
    EXPECT_FALSE(mx::filePath("{"));
}
