#include "chat/ChatMediaScans.h"
#include "chat/ChatMediaExtractor.h"
#include "platform/LatestResult.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <random>

using namespace kestro;

namespace {

ChatMessage reply(const QString& text, std::optional<ChatToolCall> write = std::nullopt) {
    ChatMessage m;
    m.id = QStringLiteral("m1");
    m.blocks.append(ChatBlock::text(QStringLiteral("t1"), text));
    if (write)
        m.blocks.append(ChatBlock::tool(*write));
    return m;
}

ChatToolCall writeOf(const QString& path, ChatToolCall::Status status) {
    ChatToolCall call;
    call.id = QStringLiteral("w1");
    call.name = QStringLiteral("Write");
    call.inputJSON = QStringLiteral("{\"file_path\":\"%1\"}").arg(path);
    call.status = status;
    return call;
}

struct CountingScans {
    CountingScans()
        : scans(
              [this](const ChatMessage& message, const QString&) {
                  offMain = QThread::currentThread() != QCoreApplication::instance()->thread();
                  ++runs;
                  return QList<ChatMedia>{ChatMedia{message.id + "#1", ChatMedia::Kind::svg, std::nullopt,
                                                    QStringLiteral("<svg/>"), std::nullopt}};
              },
              [this] { return now; }, 5000) {}

    // Runs the scan as a row does and waits for its answer.
    QList<ChatMedia> ask(const ChatMessage& message, const QString& folder) {
        std::optional<QList<ChatMedia>> answer;
        LatestResult latest;
        latest.start(scans.job(message, folder, [&](const QList<ChatMedia>& media) { answer = media; }));
        EXPECT_TRUE(test::waitFor([&] { return answer.has_value(); }, 30000));
        return answer.value_or(QList<ChatMedia>{});
    }

    std::atomic<int> runs = 0;
    std::atomic<bool> offMain = false;
    qint64 now = 1000;
    ChatMediaScans scans;
};

TEST(ChatMediaScans, KeepsEachAnswerAFewSecondsForTheSameContent) {
    CountingScans c;
    const ChatMessage first = reply(QStringLiteral("see chart.svg"), writeOf("/p/out/chart.svg", ChatToolCall::Status::running));
    EXPECT_FALSE(c.scans.cached(first, "/p"));
    ASSERT_EQ(c.ask(first, "/p").size(), 1);
    EXPECT_TRUE(c.offMain);
    EXPECT_EQ(c.runs, 1);

    c.now += 4999;
    ASSERT_TRUE(c.scans.cached(first, "/p"));
    EXPECT_EQ(c.scans.cached(first, "/p")->first().id, "m1#1");

    // Anything the scan reads makes it a new question: the text, another
    // folder, a writing call that ended.
    EXPECT_FALSE(c.scans.cached(reply(QStringLiteral("see chart.svg!"), writeOf("/p/out/chart.svg", ChatToolCall::Status::running)), "/p"));
    EXPECT_FALSE(c.scans.cached(first, "/q"));
    EXPECT_FALSE(c.scans.cached(reply(QStringLiteral("see chart.svg"), writeOf("/p/out/chart.svg", ChatToolCall::Status::done)), "/p"));
    EXPECT_FALSE(c.scans.cached(reply(QStringLiteral("see chart.svg")), "/p"));

    // Later the same message is scanned again, and stale answers go.
    c.now += 1;
    EXPECT_FALSE(c.scans.cached(first, "/p"));
    ChatMessage other = first;
    other.id = QStringLiteral("m2");
    c.ask(other, "/p");
    EXPECT_EQ(c.runs, 2);
    EXPECT_EQ(c.scans.keptCount(), 1);
}

// A streaming reply is read on from where its last scan settled; at every
// step, whatever the pieces and however its texts change, it shows what a
// scan of the whole message shows.
TEST(ChatMediaScans, AStreamingReplyShowsWhatAWholeScanShows) {
    test::TempHome home;
    for (const char* name : {"out/a.png", "b.png", "my chart.png", "page.html", "song.mp3", "written.png"})
        home.write(QStringLiteral("chat/") + QString::fromUtf8(name), "x");
    const QString folder = home.file("chat");
    const QString first = "Here ![plot](out/a.png) and [the run](https://example.com/run.mp4), then b.png.\n\n"
                          "```svg\n<svg/>\n```\nA link whose target is on the next line: [page](\n  page.html\n)\n"
                          "```python\nsave('b.png')\n```\n`song.mp3` and ![x](<my chart.png>)\n"
                          "https://example.com/c.png and out/a.png again\n```\nnever closed b.png\n";
    const QString second = "And [a picture](https://example.com/p.png \"title\") ~~~html\n<p>not a fence</p>\n~~~\n";

    ChatMediaScans scans([](const ChatMessage& message, const QString& where) {
        return ChatMediaExtractor::media(message, where);
    });
    ChatMessage message;
    message.id = QStringLiteral("m1");
    message.isStreaming = true;
    const auto expectWhole = [&](const char* step) {
        QList<ChatMedia> shown;
        Background::Job job = scans.job(message, folder, [&shown](const QList<ChatMedia>& media) { shown = media; });
        job.work();
        job.apply();
        ASSERT_EQ(shown, ChatMediaExtractor::media(message, folder)) << step;
        EXPECT_EQ(scans.cached(message, folder), shown) << step;
    };
    const auto textOf = [&message](int block) { return message.blocks[block].as<ChatBlock::Text>()->text; };
    std::mt19937 random(11);
    const auto stream = [&](int block, const QString& text) {
        while (textOf(block).size() < text.size()) {
            const qsizetype piece = std::uniform_int_distribution<qsizetype>(1, 12)(random);
            message.blocks[block].append(text.mid(textOf(block).size(), piece));
            expectWhole("streaming");
        }
    };

    message.blocks << ChatBlock::text(QStringLiteral("t1"), QString());
    stream(0, first);
    // A file written, then a second text.
    ChatToolCall write;
    write.id = QStringLiteral("w1");
    write.name = QStringLiteral("Write");
    write.inputJSON = QStringLiteral("{\"file_path\":\"written.png\"}");
    message.blocks << ChatBlock::tool(write) << ChatBlock::text(QStringLiteral("t2"), QString());
    stream(2, second);

    // Texts that change other than at their end are read whole again: one
    // that starts over shorter, one that starts over and outgrows the old,
    // one whose settled part changed.
    message.blocks[0] = ChatBlock::text(QStringLiteral("t1"), QStringLiteral("Only b.png"));
    expectWhole("shorter");
    message.blocks[0] = ChatBlock::text(QStringLiteral("t1"), QString());
    stream(0, QString(first).replace(QStringLiteral("out/a.png"), QStringLiteral("song.mp3")) + "more\n");
    message.blocks[0] = ChatBlock::text(QStringLiteral("t1"), "Also ![plot](out/a.png)" + textOf(0).mid(22) + "x");
    expectWhole("changed in its settled part");

    // The finished message is scanned whole, by the scan it was given.
    message.isStreaming = false;
    EXPECT_FALSE(scans.cached(message, folder));
    expectWhole("finished");
}

TEST(ChatMediaScans, TextsDoNotRunTogether) {
    ChatMessage ab = reply(QStringLiteral("ab"));
    ab.blocks.append(ChatBlock::text(QStringLiteral("t2"), QStringLiteral("c")));
    ChatMessage abc = reply(QStringLiteral("a"));
    abc.blocks.append(ChatBlock::text(QStringLiteral("t2"), QStringLiteral("bc")));
    EXPECT_NE(ChatMediaScans::fingerprint(ab), ChatMediaScans::fingerprint(abc));
}

// A finished reply of megabytes is told apart by all of its text without
// being copied into what tells it apart.
TEST(ChatMediaScans, LongFinishedTextsAreToldApartByADigest) {
    const QString text(4'000'000, QLatin1Char('a'));
    QString changed = text;
    changed[2'000'000] = QLatin1Char('b');
    const ChatMessage one = reply(text), other = reply(changed);
    EXPECT_LT(ChatMediaScans::fingerprint(one).size(), 200);
    EXPECT_NE(ChatMediaScans::fingerprint(one), ChatMediaScans::fingerprint(other));
    EXPECT_EQ(ChatMediaScans::fingerprint(one), ChatMediaScans::fingerprint(reply(QString(text))));
}

} // namespace
