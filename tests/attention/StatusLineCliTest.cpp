// The status-line tap under the real agent CLI in its interactive mode, in a
// terminal Claude pane, run offline against the mock Messages API with a
// temporary home: the user's own line still shows, and a subscription's
// rate limits reach "usage.json" and the usage reader.
#include "attention/ClaudePaneSupport.h"
#include "attention/StatusLineTap.h"
#include "attention/UsageReader.h"
#include "chat/ChatCliFixture.h"
#include "support/OfflineClaude.h"
#include "platform/Paths.h"

#include <QScopeGuard>

namespace kestro {
namespace {

class StatusLineCli : public ChatCliFixture {
protected:
    // Starts a Claude pane in a fresh project under the mock, signed in with
    // a subscription's token or an API key, with a user status line that
    // keeps every input it gets in "status-inputs.txt" and prints a marker.
    std::unique_ptr<TerminalSession> startPane(const QJsonObject& headers) {
        serve({reply({text("Hello there.")}), reply({text("Again.")})}, headers);
        home.write(".claude/settings.json",
                   R"json({"statusLine":{"type":"command","command":"{ cat; echo; } >> \"$HOME/status-inputs.txt\"; echo kestro-line-$((6*7))"}})json");

        test::writeOfflineClaude(home, cli, port, subscription);

        const QString project = test::onboardedProject(home);

        EXPECT_FALSE(StatusLineTap::flag(QStringLiteral("claude")).isEmpty());
        qputenv("SHELL", "/bin/bash");
        auto session = std::make_unique<TerminalSession>(PaneKind::claude, project);
        EXPECT_TRUE(session->claudeSessionID());
        return session;
    }

    // Sends a prompt once the input box shows, and waits for the reply.
    static void converse(TerminalSession& session) {
        ASSERT_TRUE(test::waitFor([&] { return test::screenText(session).contains(QStringLiteral("\u276F")); }, 90000))
            << test::screenText(session).toStdString();
        session.terminal().send(QByteArray("Say hello."));
        session.terminal().send(QByteArray("\r"));
        ASSERT_TRUE(test::waitFor([&] { return test::screenText(session).contains(QStringLiteral("Hello there.")); },
                                  90000))
            << test::screenText(session).toStdString();
    }

    // Ends the shell and the agent, so that nothing writes into the home
    // folder while it is removed.
    static void end(TerminalSession& session) {
        const QString pane = session.paneKey();
        session.terminal().terminate();
        EXPECT_TRUE(test::waitFor([&] { return session.terminal().processId() <= 0 && !test::agentRuns(pane); }, 30000));
    }

    QStringList statusInputs() const {
        QFile file(home.file("status-inputs.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    const QByteArray savedShell = qgetenv("SHELL");
    const qint64 reset = QDateTime::currentSecsSinceEpoch() + 3600;
};

// The unified rate-limit headers of a subscription: 82 % of the five-hour
// window and 17 % of the week used.
QJsonObject limitHeaders(qint64 reset) {
    return {{"anthropic-ratelimit-unified-status", "allowed_warning"},
            {"anthropic-ratelimit-unified-representative-claim", "five_hour"},
            {"anthropic-ratelimit-unified-reset", QString::number(reset)},
            {"anthropic-ratelimit-unified-5h-status", "allowed_warning"},
            {"anthropic-ratelimit-unified-5h-utilization", "0.82"},
            {"anthropic-ratelimit-unified-5h-reset", QString::number(reset)},
            {"anthropic-ratelimit-unified-5h-surpassed-threshold", "0.8"},
            {"anthropic-ratelimit-unified-7d-status", "allowed"},
            {"anthropic-ratelimit-unified-7d-utilization", "0.17"},
            {"anthropic-ratelimit-unified-7d-reset", QString::number(reset + 400000)}};
}

TEST_F(StatusLineCli, ASubscriptionsLimitsReachTheUsageReaderAndTheLineStaysTheUsers) {
    const auto restoreShell = qScopeGuard([&] { qputenv("SHELL", savedShell); });
    subscription = true;
    auto session = startPane(limitHeaders(reset));
    ASSERT_TRUE(session);
    // The line under the input box is the user's own command's output.
    ASSERT_TRUE(test::waitFor([&] { return test::screenText(*session).contains(QStringLiteral("kestro-line-42")); }, 90000))
        << test::screenText(*session).toStdString();
    converse(*session);
    const QString usage = StatusLineTap::support() + QStringLiteral("/usage.json");
    ASSERT_TRUE(test::waitFor([&] { return QFile::exists(usage); }, 60000)) << statusInputs().join('\n').toStdString();
    EXPECT_TRUE(test::screenText(*session).contains(QStringLiteral("kestro-line-42")));
    end(*session);

    // The status line gives whole percentages; the reader reads them as the
    // same shares as the stream's rate-limit events (0.82 and 0.17).
    const UsageReader::Snapshot read = UsageReader::read(QDateTime::currentDateTimeUtc(), {});
    ASSERT_TRUE(read.session && read.week);
    EXPECT_DOUBLE_EQ(read.session->used, 0.82);
    EXPECT_EQ(read.session->resetsAt, QDateTime::fromSecsSinceEpoch(reset, Qt::UTC));
    EXPECT_DOUBLE_EQ(read.week->used, 0.17);
    EXPECT_EQ(read.week->resetsAt, QDateTime::fromSecsSinceEpoch(reset + 400000, Qt::UTC));
}

TEST_F(StatusLineCli, AnApiKeyGivesNoLimitsAndNoUsageFile) {
    const auto restoreShell = qScopeGuard([&] { qputenv("SHELL", savedShell); });
    auto session = startPane(limitHeaders(reset));
    ASSERT_TRUE(session);
    // The line is drawn once before the prompt, and again after the reply.
    ASSERT_TRUE(test::waitFor([&] { return test::screenText(*session).contains(QStringLiteral("kestro-line-42")); }, 90000))
        << test::screenText(*session).toStdString();
    converse(*session);
    ASSERT_TRUE(test::waitFor([&] { return statusInputs().size() >= 2; }, 60000)) << statusInputs().size();
    end(*session);
    for (const QString& input : statusInputs()) {
        EXPECT_TRUE(input.contains(QStringLiteral("\"session_id\""))) << input.toStdString();
        EXPECT_FALSE(input.contains(QStringLiteral("\"rate_limits\""))) << input.toStdString();
    }
    EXPECT_FALSE(QFile::exists(StatusLineTap::support() + QStringLiteral("/usage.json")));
}

} // namespace
} // namespace kestro
