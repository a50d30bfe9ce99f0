#pragma once

#include "attention/AttentionItem.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <set>

class QDBusMessage;
class QTimer;

namespace kestro {

class FolderEvents;

// The Claude agents that wait for the user, across all projects. Claude
// Code's hooks run our script, which drops one file per waiting pane into the
// attention folder; every instance looks at that folder once a second and
// publishes one item per file. A tick reads only the files that changed
// since the last (an inotify watch on the folder names them), so thousands
// of files left behind cost nothing while they stay as they are. The tracker also carries whether our hooks
// are in Claude Code's settings, and brings a waiting pane forward, in
// another running instance when the pane lives there. Main thread only.
class ClaudeAttention : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hooksEnabled READ hooksEnabled NOTIFY hooksEnabledChanged)

public:
    // One waiting agent.
    using Item = AttentionItem;

    // The tool call an agent waits on.
    struct ToolUse {
        QString name;
        QJsonObject input;
    };

    // What the tracker asks of the world outside; tests replace parts.
    struct Environment {
        QString directory; // the attention folder
        std::function<QDateTime()> now;
        // True while the poll should rest: a modal dialog or a popup menu is open.
        std::function<bool()> paused;
        std::function<bool()> demoActive;
        // This space app's project folder; none in the host.
        std::function<std::optional<QString>()> folder;
        // The hooks decision made at creation; its answer is `hooksEnabled`.
        std::function<bool()> installHooks;
        // Whether the first read of the folder runs off the main thread, so
        // that thousands of files do not hold up the first window; the items
        // follow as soon as it is done.
        bool firstReadInBackground = false;
        static Environment live();
    };

    // A modal alert: a message, an informative text and buttons, first one
    // the default. Answers the index of the pressed button, -1 for none.
    struct Alert {
        QString message;
        QString informative;
        QStringList buttons;
    };
    // The user interface the hooks decisions need; set by the application.
    // Without `show` nobody is asked and nothing is told.
    struct Interface {
        std::function<int(const Alert&)> show;
        // Whether the program runs from its application bundle.
        std::function<bool()> runsFromBundle;
    };
    static Interface& interface();

    // Where a reveal lands: the window's project and how to show a pane,
    // open a folder in its own app and bring this application forward.
    struct RevealHost {
        std::function<std::optional<QString>()> rootFolder;
        std::function<void(const QString& pane)> revealPane;
        std::function<void(const QString& folder)> openFolder;
        std::function<void()> activate;
    };

    // The process's tracker, made on first use; making it starts the poll.
    static ClaudeAttention& shared();
    // The tracker made last, if any; never creates one.
    static ClaudeAttention* existing();

    explicit ClaudeAttention(Environment environment, QObject* parent = nullptr);
    ~ClaudeAttention() override;

    // Oldest first.
    const QList<Item>& items() const { return m_items; }
    bool hooksEnabled() const { return m_hooksEnabled; }

    // Rescans the whole attention folder and publishes the result when it
    // changed.
    void refresh();
    // What the timer does each second, unless the poll rests: reads the
    // files that changed, retries those that could not be read, deletes
    // those that grew older than a day; a full refresh when the folder
    // cannot be watched.
    void poll();

    // The app menu's "Claude Notification Hooks" toggle.
    void setHooksEnabled(bool on);

    // Brings the item's pane forward: here when the window shows its
    // project, otherwise by asking the project's own instance over the
    // session bus and activating or launching it.
    void reveal(const Item& item, const RevealHost& host);
    // Answers reveals asked by other instances, for the life of the process.
    void listenForReveals(RevealHost host);
    // Who sent a bus message: the user id of a bus name. Tests replace it.
    void setSenderUser(std::function<std::optional<uint>(const QString& busName)> lookup);

    // The most an attention file is read at: a hook's input is a few
    // kilobytes, and a larger file is none of a hook's.
    static constexpr qint64 kLargestFile = 256 * 1024;

    // The support folder's "Attention" folder and the hook script beside it.
    static QString directory();
    static QString scriptFile();
    // The script's text for an attention folder.
    static QByteArray scriptText(const QString& attentionFolder);
    // Makes sure the folder exists and the script holds exactly its text
    // with mode 0755.
    static void writeScript();

    // Deletes a pane's attention file (the key must be a UUID) and refreshes
    // the tracker soon, when there is one.
    static void clear(const QString& pane);
    // Writes the script, takes the hooks decision and installs them when
    // allowed; answers whether the hooks count as active.
    static bool installHooks(bool asking);

    static std::optional<Item> parse(const QString& id, const QString& raw, const QDateTime& since);
    static Item describe(const QString& tool, const QJsonObject& input, const Item& base);
    static std::optional<ToolUse> pendingToolUse(const QString& transcriptPath);

    // The consent question is asked once per process; tests start again.
    static void forgetAskedForTesting();

Q_SIGNALS:
    void itemsChanged();
    void hooksEnabledChanged(bool enabled);

private Q_SLOTS:
    void handleReveal(const QDBusMessage& message);

private:
    struct Cached {
        QDateTime date;
        qint64 msecs = 0; // the date's, for the deletions by age
        std::optional<Item> item;
    };
    static void askOnce();
    void setHooksEnabledValue(bool on);
    // What one attention file holds now; on any thread. `known` is the date
    // the cache holds for it, if any: a file of that date is not read again.
    struct Reading {
        enum class State { Gone, Same, Unread, Read } state = State::Gone;
        QDateTime date;
        std::optional<Item> item;
    };
    static Reading read(const QString& directory, const QString& name, const QDateTime& now,
                        const std::optional<QDateTime>& known);
    // Brings one file's entry in line with the disk, a new item going to
    // `added`; answers whether the entry changed.
    bool look(const QString& name, const QDateTime& now, QList<Item>& added);
    bool settle(const QString& name, Reading reading, QList<Item>& added);
    void merge(QList<Item>& added);
    void readFirstInBackground();
    void forget(const QString& name);
    void update(const QSet<QString>& names, bool republish = false);
    void publish();

    Environment m_env;
    QList<Item> m_items;
    // Every file's item, oldest first and by name among equal dates: the
    // list before the demo narrows it.
    QList<Item> m_all;
    QHash<QString, Cached> m_cache;
    // Files that could not be read: tried again at the next tick.
    QSet<QString> m_unread;
    // While the first read runs in the background: the files looked at
    // here meanwhile, whose entries are newer than what it brings.
    std::optional<QSet<QString>> m_lookedMeanwhile;
    // The cached files' dates: the oldest is the next to be deleted by age.
    std::multiset<qint64> m_dates;
    FolderEvents* m_events = nullptr;
    bool m_hooksEnabled = false;
    QTimer* m_timer = nullptr;
    std::optional<RevealHost> m_revealHost;
    std::function<std::optional<uint>(const QString&)> m_senderUser;
};

} // namespace kestro
