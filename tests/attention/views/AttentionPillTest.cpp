/*
 * Checks the pill that counts waiting agents, and the menu it builds, against a real
 * ClaudeAttention that reads a temporary folder. Each test writes one file per pane there, which
 * also refreshes the tracker, and then looks at the pill's visibility and texts or at the menu's
 * titles. The callbacks handed to the pill record their calls as strings, in order.
 */
#include "attention/views/AttentionPill.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace kestro;

namespace {

const QDateTime kSince = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
const QString kOlder = "aaaaaaaa-0000-4000-8000-000000000001";
const QString kNewer = "bbbbbbbb-0000-4000-8000-000000000002";

struct Waiting {
    QTemporaryDir dir;
    std::unique_ptr<ClaudeAttention> tracker;
    std::optional<QString> windowFolder = QStringLiteral("/work/R&D");
    QStringList calls;

    Waiting() {
        ClaudeAttention::Environment env;
        env.directory = dir.path();
        // The clock stands still 100 seconds after kSince, so files dated 0 or 5 seconds after
        // kSince lie in the past.
        env.now = [] { return kSince.addSecs(100); };
        tracker = std::make_unique<ClaudeAttention>(env);
    }
    // The message goes into the JSON unescaped, so it must hold no quotes or backslashes.
    void put(const QString& pane, const QString& project, int secondsLater, const QString& message) {
        QFile f(dir.filePath(pane));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((project + "\n{\"message\":\"" + message + "\"}").toUtf8());
        f.flush(); // the date set below is the last change
        f.setFileTime(kSince.addSecs(secondsLater), QFileDevice::FileModificationTime);
        f.close();
        tracker->refresh();
    }
    // The callbacks capture this, so the Waiting must outlive the pill that holds them.
    ClaudeAttention::RevealHost host() {
        ClaudeAttention::RevealHost h;
        h.rootFolder = [this] { return windowFolder; };
        h.revealPane = [this](const QString& pane) { calls << "reveal " + pane; };
        h.openFolder = [this](const QString& folder) { calls << "open " + folder; };
        h.activate = [this] { calls << "activate"; };
        return h;
    }
};

QStringList titles(QMenu* menu) {
    QStringList out;
    for (QAction* action : menu->actions())
        out << action->text();
    return out;
}

} // namespace

TEST(AttentionPill, CountsTheWaitingAgentsAndTakesNoRoomWithoutThem) {
    Waiting w;
    QWidget row;
    auto* pill = new AttentionPill(*w.tracker, w.host(), &row);
    // A child widget counts as visible only while its parent is shown.
    row.show();
    EXPECT_FALSE(pill->isVisible());

    w.put(kNewer, "/work/other", 5, "Run the tests?");
    EXPECT_TRUE(pill->isVisible());
    EXPECT_EQ(pill->text(), QStringLiteral("1 agent waiting"));
    EXPECT_EQ(pill->toolTip(), QStringLiteral("other: Run the tests?"));
    w.put(kOlder, "/work/R&D", 0, "Which branch?");
    EXPECT_EQ(pill->text(), QStringLiteral("2 agents waiting"));
    EXPECT_EQ(pill->accessibleName(), pill->text());
    EXPECT_GT(pill->sizeHint().width(), pill->fontMetrics().horizontalAdvance(pill->text()));

    QFile::remove(w.dir.filePath(kOlder));
    QFile::remove(w.dir.filePath(kNewer));
    w.tracker->refresh();
    EXPECT_FALSE(pill->isVisible());
}

TEST(AttentionPill, TheListRevealsTheChosenAgent) {
    Waiting w;
    AttentionPill pill(*w.tracker, w.host());
    w.put(kNewer, "/work/other", 5, "Run the tests?");
    // The older agent is written second, so the menu cannot simply follow the order of the writes.
    w.put(kOlder, "/work/R&D", 0, "Which branch?");

    std::unique_ptr<QMenu> list(pill.makeList());
    // Oldest first, each line as it stands (the "&" is not a mnemonic).
    EXPECT_EQ(titles(list.get()), (QStringList{"R&&D: Which branch?", "other: Run the tests?"}));
    // This entry's project equals windowFolder, so a reveal alone is expected, with no open or
    // activate call.
    list->actions().at(0)->trigger();
    EXPECT_EQ(w.calls, QStringList{"reveal " + kOlder});
}
