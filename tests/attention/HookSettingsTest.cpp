#include "attention/ClaudeAttention.h"
#include "attention/HookConsent.h"
#include "attention/HookSettings.h"
#include "spaces/Shared.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace kestro;
using Kind = HookSettings::UninstallResult::Kind;

namespace {

QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }
QJsonObject jsonFile(const QString& path) { return QJsonDocument::fromJson(test::readAll(path)).object(); }

const QString kScript = QStringLiteral("/home/me/.local/share/kestro/claude-attention.sh");

// The commands of an event's entries, in order, and their matchers.
QStringList commands(const QJsonObject& settings, const QString& event) {
    QStringList out;
    for (const QJsonValue& group : settings["hooks"].toObject()[event].toArray()) {
        const QString matcher = group.toObject().contains("matcher") ? group["matcher"].toString() : "-";
        for (const QJsonValue& hook : group["hooks"].toArray())
            out << matcher + " " + hook["command"].toString();
    }
    return out;
}

} // namespace

TEST(HookSettings, AddingAppendsSixEntriesAfterForeignOnesAndReplacesMembersOfOtherTypes) {
    const QJsonObject added = HookSettings::adding(
        json(R"({"model":"x","hooks":{"Stop":[{"hooks":[{"type":"command","command":"other-tool"}]}],
                 "PreToolUse":"oops","Custom":[1]}})"),
        kScript);
    const QString q = "'" + kScript + "'";
    EXPECT_EQ(commands(added, "Notification"), QStringList{"- " + q + " set"});
    EXPECT_EQ(commands(added, "PreToolUse"), QStringList{"AskUserQuestion " + q + " set"});
    EXPECT_EQ(commands(added, "PostToolUse"), QStringList{"* " + q + " clear"});
    EXPECT_EQ(commands(added, "UserPromptSubmit"), QStringList{"- " + q + " clear"});
    EXPECT_EQ(commands(added, "Stop"), (QStringList{"- other-tool", "- " + q + " clear"}));
    EXPECT_EQ(commands(added, "SessionEnd"), QStringList{"- " + q + " clear"});
    EXPECT_EQ(added["hooks"]["Custom"].toArray(), QJsonArray{1});
    EXPECT_EQ(added["model"].toString(), "x");
    const QJsonObject hook = added["hooks"]["Stop"][1]["hooks"][0].toObject();
    EXPECT_EQ(hook, (QJsonObject{{"type", "command"}, {"command", q + " clear"}, {"timeout", 5}}));
    EXPECT_TRUE(HookSettings::serialize(added).contains("\"timeout\": 5"));
    EXPECT_TRUE(HookSettings::serialize(added).contains("/home/me/.local"));

    EXPECT_EQ(HookSettings::command("/a/it's/claude-attention.sh", "set"), R"('/a/it'\''s/claude-attention.sh' set)");
}

TEST(HookSettings, RemovingTakesOutOnlyOurHooks) {
    struct Case {
        const char* name;
        const char* before;
        const char* after;
    } cases[] = {
        {"foreign hooks stay in order",
         R"({"hooks":{"Stop":[{"hooks":[{"command":"a"}]},{"hooks":[{"command":"'/x/claude-attention.sh' clear"}]},
            {"hooks":[{"command":"b"}]}]}})",
         R"({"hooks":{"Stop":[{"hooks":[{"command":"a"}]},{"hooks":[{"command":"b"}]}]}})"},
        {"a mixed group keeps the others, a group of ours goes with its matcher",
         R"({"hooks":{"PostToolUse":[{"matcher":"*","hooks":[{"command":"x claude-attention.sh"},{"command":"y"}]},
            {"matcher":"Bash","hooks":[{"command":"claude-attention.sh"}]}]}})",
         R"({"hooks":{"PostToolUse":[{"matcher":"*","hooks":[{"command":"y"}]}]}})"},
        {"empty events and an empty hooks object are dropped",
         R"({"a":1,"hooks":{"Stop":[{"hooks":[{"command":"claude-attention.sh clear"}]}]}})", R"({"a":1})"},
        {"odd members stay as they are",
         R"({"hooks":{"X":"text","Y":[1,{"nohooks":true},{"hooks":"no"},{"hooks":[{"command":5},{"type":"x"}]}]}})",
         R"({"hooks":{"X":"text","Y":[1,{"nohooks":true},{"hooks":"no"},{"hooks":[{"command":5},{"type":"x"}]}]}})"},
        {"no hooks member", R"({"hooks":[1]})", R"({"hooks":[1]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HookSettings::removing(json(c.before)), json(c.after));
    }
}

TEST(HookSettings, InstallThenUninstallRestoresTheFileByteForByte) {
    test::TempHome home;
    const QByteArray original = "{ \"model\": \"opus\",\n  \"env\": {\"KEY\": \"secret\"} }\n";
    const QString path = home.write(".claude/settings.json", original);
    const QString backup = HookSettings::backupFile(path);

    ASSERT_TRUE(HookSettings::install(path, kScript));
    EXPECT_TRUE(HookSettings::isInstalled(path));
    EXPECT_EQ(test::readAll(backup), original);
    EXPECT_EQ(jsonFile(path)["model"].toString(), "opus");
    // Written again: the marker is there already, nothing changes.
    const QByteArray installed = test::readAll(path);
    EXPECT_FALSE(HookSettings::install(path, kScript));
    EXPECT_EQ(test::readAll(path), installed);

    EXPECT_EQ(HookSettings::uninstall(path), (HookSettings::UninstallResult{Kind::restored, {}}));
    EXPECT_EQ(test::readAll(path), original);
    EXPECT_FALSE(QFile::exists(backup));
    EXPECT_EQ(HookSettings::uninstall(path).kind, Kind::notInstalled);
}

TEST(HookSettings, AChangeAfterInstallIsKeptAndTheBackupStays) {
    test::TempHome home;
    const QString path = home.write(".claude/settings.json", R"({"hooks":{}})");
    ASSERT_TRUE(HookSettings::install(path, kScript));
    QJsonObject changed = jsonFile(path);
    changed["theme"] = "dark";
    home.write(".claude/settings.json", QJsonDocument(changed).toJson());

    EXPECT_EQ(HookSettings::uninstall(path).kind, Kind::removed);
    EXPECT_EQ(jsonFile(path), json(R"({"theme":"dark"})"));
    EXPECT_TRUE(QFile::exists(HookSettings::backupFile(path)));
    // The empty "hooks" of before is gone too, so the file differs from the
    // backup even without the change: removed, not restored.
    home.write(".claude/settings.json", R"({"hooks":{}})");
    QFile::remove(HookSettings::backupFile(path));
    ASSERT_TRUE(HookSettings::install(path, kScript));
    EXPECT_EQ(HookSettings::uninstall(path).kind, Kind::removed);
    EXPECT_EQ(jsonFile(path), QJsonObject());
}

TEST(HookSettings, TheMarkerAnywhereInvalidJsonAndAMissingFile) {
    test::TempHome home;
    const QByteArray mentions = R"({"note":"see claude-attention.sh"})";
    const QString path = home.write(".claude/settings.json", mentions);
    EXPECT_TRUE(HookSettings::isInstalled(path));
    EXPECT_FALSE(HookSettings::install(path, kScript));
    EXPECT_EQ(test::readAll(path), mentions);

    const QByteArray broken = "{\"hooks\": claude-attention.sh";
    home.write(".claude/settings.json", broken);
    EXPECT_EQ(HookSettings::uninstall(path),
              (HookSettings::UninstallResult{Kind::failed, path + " isn’t valid JSON, so Kestro left it alone."}));
    home.write(".claude/settings.json", "[1]");
    EXPECT_FALSE(HookSettings::install(path, kScript));
    EXPECT_EQ(test::readAll(path), "[1]");

    QFile::remove(path);
    EXPECT_FALSE(HookSettings::isInstalled(path));
    ASSERT_TRUE(HookSettings::install(path, kScript));
    EXPECT_FALSE(QFile::exists(HookSettings::backupFile(path)));
    EXPECT_EQ(HookSettings::uninstall(path).kind, Kind::removed);
    EXPECT_EQ(jsonFile(path), QJsonObject());
}

TEST(HookSettings, APrivateFileBehindALinkStaysALinkToAPrivateFile) {
    test::TempHome home;
    const QByteArray original = R"({"env":{"ANTHROPIC_API_KEY":"k"}})";
    const QString target = home.write("dotfiles/claude-settings.json", original);
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QDir().mkpath(home.file(".claude"));
    const QString path = home.file(".claude/settings.json");
    ASSERT_TRUE(QFile::link(target, path));

    ASSERT_TRUE(HookSettings::install(path, kScript));
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(test::modeOf(target), 0600u);
    EXPECT_TRUE(HookSettings::isInstalled(target));
    EXPECT_EQ(test::modeOf(HookSettings::backupFile(path)), 0600u);

    EXPECT_EQ(HookSettings::uninstall(path).kind, Kind::restored);
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(test::readAll(target), original);
    EXPECT_EQ(test::modeOf(target), 0600u);
}

TEST(HookSettings, AChangeWrittenBetweenOurReadAndOurReplaceSurvives) {
    test::TempHome home;
    const QString path = home.write(".claude/settings.json", R"({"a":1})");
    int calls = 0;
    HookSettings::setBeforeReplace([&] {
        if (calls++ == 0)
            home.write(".claude/settings.json", R"({"a":1,"b":2})");
    });
    ASSERT_TRUE(HookSettings::install(path, kScript));
    EXPECT_EQ(jsonFile(path)["b"].toInt(), 2);
    EXPECT_TRUE(HookSettings::isInstalled(path));
    // The backup holds what the successful attempt read.
    EXPECT_EQ(test::readAll(HookSettings::backupFile(path)), R"({"a":1,"b":2})");

    calls = 0;
    HookSettings::setBeforeReplace([&] {
        if (calls++ == 0) {
            QJsonObject now = jsonFile(path);
            now["c"] = 3;
            home.write(".claude/settings.json", QJsonDocument(now).toJson());
        }
    });
    EXPECT_EQ(HookSettings::uninstall(path).kind, Kind::removed);
    EXPECT_EQ(jsonFile(path), json(R"({"a":1,"b":2,"c":3})"));

    // A file that never stops changing is left alone, and says so.
    home.write(".claude/settings.json", R"({"a":1})");
    HookSettings::setBeforeReplace([&] { home.write(".claude/settings.json", QByteArray::number(++calls).prepend("{\"n\":").append("}")); });
    EXPECT_FALSE(HookSettings::install(path, kScript));
    HookSettings::setBeforeReplace({});
    EXPECT_FALSE(HookSettings::isInstalled(path));
}

TEST(HookConsent, DecideFollowsTheTable) {
    using D = HookConsent::Decision;
    struct Case {
        QString stored;
        bool already;
        bool newUser;
        D expected;
    } cases[] = {
        {"granted", false, true, D::install}, {"granted", true, false, D::install},
        {"declined", true, true, D::leave},   {"declined", false, false, D::leave},
        {QString(), true, true, D::install},  {"maybe", true, false, D::install},
        {QString(), false, false, D::install}, {"maybe", false, false, D::install},
        {QString(), false, true, D::ask},     {"maybe", false, true, D::ask},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.stored + (c.already ? " already" : "") + (c.newUser ? " new" : "")).toStdString());
        EXPECT_EQ(HookConsent::decide(c.stored, c.already, c.newUser), c.expected);
    }
}

namespace {

// A tracker over the temporary home whose alerts are recorded and answered
// with `answer`.
struct HooksFixture {
    test::TempHome home;
    QList<ClaudeAttention::Alert> shown;
    int answer = 0;
    bool inBundle = true;
    ClaudeAttention::Interface saved = ClaudeAttention::interface();

    HooksFixture() {
        ClaudeAttention::forgetAskedForTesting();
        ClaudeAttention::interface() = {[this](const ClaudeAttention::Alert& a) {
                                            shown << a;
                                            return answer;
                                        },
                                        [this] { return inBundle; }};
    }
    ~HooksFixture() { ClaudeAttention::interface() = saved; }

    void makeNewUser() { Shared::adoptNewUserDefaults({}); }
    void makeKnownUser() { Shared::adoptNewUserDefaults({{"spaces", QVariantList{}}}); }
    QString consent() const { return Shared::defaults().string("claudeHooks.consent"); }
    QString settings() const { return HookSettings::settingsFile(); }
};

ClaudeAttention::Environment quietEnvironment(const QString& directory) {
    ClaudeAttention::Environment env;
    env.directory = directory;
    env.installHooks = [] { return ClaudeAttention::installHooks(false); };
    return env;
}

} // namespace

TEST(HookConsent, AKnownUserGetsTheHooksUnaskedAndANewOneIsAskedOnceFromABundle) {
    {
        HooksFixture f;
        f.makeKnownUser();
        EXPECT_TRUE(ClaudeAttention::installHooks(true));
        EXPECT_TRUE(f.shown.isEmpty());
        EXPECT_EQ(f.consent(), "granted");
        EXPECT_TRUE(HookSettings::isInstalled(f.settings()));
        EXPECT_TRUE(QFileInfo(ClaudeAttention::scriptFile()).isExecutable());
    }
    {
        HooksFixture f;
        f.makeNewUser();
        f.inBundle = false;
        EXPECT_FALSE(ClaudeAttention::installHooks(true));
        QCoreApplication::processEvents();
        EXPECT_TRUE(f.shown.isEmpty());

        f.inBundle = true;
        f.answer = 0; // "Add Hooks"
        EXPECT_FALSE(ClaudeAttention::installHooks(true));
        EXPECT_FALSE(ClaudeAttention::installHooks(true));
        ASSERT_TRUE(test::waitFor([&] { return HookSettings::isInstalled(f.settings()); }));
        ASSERT_EQ(f.shown.size(), 1);
        EXPECT_EQ(f.shown[0].message, "Let Kestro add notification hooks to Claude?");
        EXPECT_TRUE(f.shown[0].informative.contains("Claude’s settings (~/.claude/settings.json)"));
        EXPECT_TRUE(f.shown[0].informative.contains("inside Kestro’s terminals.\n\nYou can undo this any time: "
                                                    "choose Claude Notification Hooks in the app menu."));
        EXPECT_EQ(f.shown[0].buttons, (QStringList{"Add Hooks", "Not Now"}));
        EXPECT_EQ(f.consent(), "granted");
    }
    {
        HooksFixture f;
        f.makeNewUser();
        f.answer = 1; // "Not Now"
        EXPECT_FALSE(ClaudeAttention::installHooks(true));
        ASSERT_TRUE(test::waitFor([&] { return f.consent() == "declined"; }));
        EXPECT_EQ(f.shown.size(), 1);
        EXPECT_FALSE(QFile::exists(f.settings()));
        // Asked once per process: a later launch does not ask again.
        EXPECT_TRUE(Shared::defaults().remove("claudeHooks.consent").ok());
        EXPECT_FALSE(ClaudeAttention::installHooks(true));
        QCoreApplication::processEvents();
        EXPECT_EQ(f.shown.size(), 1);
    }
}

TEST(HookConsent, TheToggleStoresTheAnswerAndTellsWhatItDid) {
    HooksFixture f;
    f.makeNewUser();
    f.home.write(".claude/settings.json", "{}\n");
    ClaudeAttention tracker(quietEnvironment(f.home.file("attention")));
    EXPECT_FALSE(tracker.hooksEnabled());
    QSignalSpy changed(&tracker, &ClaudeAttention::hooksEnabledChanged);

    // Turning off while nothing is installed: no alert.
    tracker.setHooksEnabled(false);
    EXPECT_EQ(f.consent(), "declined");
    EXPECT_TRUE(f.shown.isEmpty());
    EXPECT_EQ(changed.count(), 0);

    tracker.setHooksEnabled(true);
    EXPECT_TRUE(tracker.hooksEnabled());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(f.consent(), "granted");
    tracker.setHooksEnabled(false);
    EXPECT_FALSE(tracker.hooksEnabled());
    ASSERT_EQ(f.shown.size(), 1);
    EXPECT_EQ(f.shown[0].message, "Kestro’s hooks are gone");
    EXPECT_EQ(f.shown[0].informative,
              "Claude’s settings are back to exactly how they were before Kestro added its hooks.");
    EXPECT_EQ(f.shown[0].buttons, QStringList{"OK"});

    EXPECT_EQ(test::readAll(f.settings()), "{}\n");
    f.home.write(".claude/settings.json", R"({"x":1})");
    tracker.setHooksEnabled(true);
    f.home.write(".claude/settings.json", test::readAll(f.settings()).replace("\"x\": 1", "\"x\": 2"));
    tracker.setHooksEnabled(false);
    ASSERT_EQ(f.shown.size(), 2);
    EXPECT_EQ(f.shown[1].informative,
              "Kestro took out only its own hooks. Everything else in Claude’s settings stays as it is.");

    tracker.setHooksEnabled(true);
    f.home.write(".claude/settings.json", "not json claude-attention.sh");
    tracker.setHooksEnabled(false);
    ASSERT_EQ(f.shown.size(), 3);
    EXPECT_EQ(f.shown[2].message, "Couldn’t update Claude’s settings");
    EXPECT_EQ(f.shown[2].informative, f.settings() + " isn’t valid JSON, so Kestro left it alone.");
    EXPECT_TRUE(tracker.hooksEnabled());
}

TEST(HookConsent, AnUnwritableSettingsFileLeavesTheHooksInactive) {
    HooksFixture f;
    f.makeKnownUser();
    // ~/.claude is a file, so nothing can be written below it.
    f.home.write(".claude", "not a folder");
    ClaudeAttention tracker(quietEnvironment(f.home.file("attention")));
    EXPECT_FALSE(tracker.hooksEnabled());
    EXPECT_FALSE(ClaudeAttention::installHooks(true));
    EXPECT_EQ(f.consent(), "granted");
}
