#include "attention/ClaudeAttention.h"

#include "attention/Demo.h"
#include "platform/Background.h"
#include "platform/FolderEvents.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/Uuid.h"
#include "spaces/SpaceApps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimeZone>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestro {

namespace {

ClaudeAttention* g_instance = nullptr;

constexpr qint64 kMaxAgeMs = 86400LL * 1000;
constexpr qint64 kTranscriptTail = 262144;
constexpr qsizetype kDetailLimit = 600;

// An attention file's name: a pane key, a lower-case UUID string.
bool isPaneKey(const QString& name) {
    const std::optional<QUuid> uuid = Uuid::parse(name);
    return uuid && Uuid::lowercase(*uuid) == name;
}

// The published order: oldest first, and among equal dates by name, the
// order of the folder's listing.
bool listedBefore(const AttentionItem& a, const AttentionItem& b) {
    return a.since != b.since ? a.since < b.since : a.id < b.id;
}

// A modal dialog or a popup menu is open: the poll rests meanwhile.
bool interfaceIsBusy() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    if (QGuiApplication::modalWindow())
        return true;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWindow* w) {
        return w->isVisible() && w->type() == Qt::Popup;
    });
}

QString firstNonEmptyLine(const QString& text) {
    const QStringList lines = text.split(u'\n');
    for (const QString& line : lines) {
        if (!line.isEmpty())
            return line;
    }
    return text;
}

// The first `limit` UTF-16 units, not splitting a surrogate pair.
QString cut(const QString& text, qsizetype limit) {
    if (text.size() <= limit)
        return text;
    qsizetype n = limit;
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

// The bytes of a regular file from `offset` to the end, read without ever
// blocking: a FIFO or a device opens and reports nothing.
std::optional<QByteArray> readTail(const QString& path, qint64 tail) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    const qint64 size = st.st_size;
    const qint64 start = size >= tail ? size - tail : 0;
    QByteArray bytes(size - start, Qt::Uninitialized);
    qint64 got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(bytes.size() - got), off_t(start + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    bytes.truncate(got);
    return bytes;
}

} // namespace

ClaudeAttention::Environment ClaudeAttention::Environment::live() {
    Environment env;
    env.directory = ClaudeAttention::directory();
    env.now = [] { return QDateTime::currentDateTime(); };
    env.paused = &interfaceIsBusy;
    env.demoActive = &Demo::isActive;
    env.folder = [] { return SpaceApps::folder(); };
    env.installHooks = [] { return ClaudeAttention::installHooks(false); };
    env.firstReadInBackground = true;
    return env;
}

ClaudeAttention& ClaudeAttention::shared() {
    static ClaudeAttention* tracker = new ClaudeAttention(Environment::live());
    return *tracker;
}

ClaudeAttention* ClaudeAttention::existing() { return g_instance; }

ClaudeAttention::ClaudeAttention(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)) {
    if (m_env.installHooks)
        m_hooksEnabled = m_env.installHooks();
    g_instance = this;
    m_events = new FolderEvents(m_env.directory, this);
    if (m_env.firstReadInBackground)
        readFirstInBackground();
    else
        refresh();
    // A change is taken up at once; the timer retries, deletes by age and
    // stands in for the watch when there is none.
    connect(m_events, &FolderEvents::changed, this, &ClaudeAttention::poll);
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &ClaudeAttention::poll);
    m_timer->start();
}

ClaudeAttention::~ClaudeAttention() {
    if (g_instance == this)
        g_instance = nullptr;
}

void ClaudeAttention::poll() {
    if (m_env.paused && m_env.paused())
        return;
    m_events->watch();
    const std::optional<QSet<QString>> changed = m_events->take();
    if (!changed) {
        refresh();
        return;
    }
    QSet<QString> names = *changed + std::exchange(m_unread, {});
    const qint64 now = (m_env.now ? m_env.now() : QDateTime::currentDateTime()).toMSecsSinceEpoch();
    if (!m_dates.empty() && now - *m_dates.begin() > kMaxAgeMs) {
        for (auto it = m_cache.cbegin(); it != m_cache.cend(); ++it)
            if (now - it->msecs > kMaxAgeMs)
                names.insert(it.key());
    }
    if (!names.isEmpty())
        update(names);
}

void ClaudeAttention::refresh() {
    // Everything that changed until now is read below.
    m_events->watch();
    m_events->take();
    const QDir dir(m_env.directory);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    QSet<QString> all(names.cbegin(), names.cend());
    // Only the files there now stay cached: one that went is read afresh if
    // it comes back, and the cache does not grow with every pane there was.
    for (auto it = m_cache.cbegin(); it != m_cache.cend(); ++it)
        all.insert(it.key());
    m_unread.clear();
    update(all, true);
}

void ClaudeAttention::update(const QSet<QString>& names, bool republish) {
    const QDateTime now = m_env.now ? m_env.now() : QDateTime::currentDateTime();
    bool changed = false;
    QList<Item> added;
    for (const QString& name : names)
        changed = look(name, now, added) || changed;
    merge(added);
    if (changed || republish)
        publish();
}

void ClaudeAttention::merge(QList<Item>& added) {
    if (added.isEmpty())
        return;
    // Merged in one pass: the first read brings thousands at once.
    std::sort(added.begin(), added.end(), listedBefore);
    QList<Item> all;
    all.reserve(m_all.size() + added.size());
    std::merge(std::make_move_iterator(m_all.begin()), std::make_move_iterator(m_all.end()),
               std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()),
               std::back_inserter(all), listedBefore);
    m_all = std::move(all);
}

ClaudeAttention::Reading ClaudeAttention::read(const QString& directory, const QString& name, const QDateTime& now,
                                               const std::optional<QDateTime>& known) {
    // Temporary files, dotfiles and anything that is not a pane key are
    // none of ours.
    if (!isPaneKey(name))
        return {};
    const QString path = directory + u'/' + name;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return {};
    Reading reading;
    reading.date = info.lastModified();
    if (!reading.date.isValid())
        reading.date = now;
    if (reading.date.msecsTo(now) > kMaxAgeMs) {
        QFile::remove(path);
        return {};
    }
    if (known && *known == reading.date) {
        reading.state = Reading::State::Same;
        return reading;
    }
    const std::optional<QByteArray> bytes = RegularFile::readAtMost(path, kLargestFile);
    if (!bytes) {
        reading.state = Reading::State::Unread;
        return reading;
    }
    reading.state = Reading::State::Read;
    reading.item = parse(name, QString::fromUtf8(*bytes), reading.date);
    return reading;
}

bool ClaudeAttention::look(const QString& name, const QDateTime& now, QList<Item>& added) {
    if (m_lookedMeanwhile)
        m_lookedMeanwhile->insert(name);
    const auto cached = m_cache.constFind(name);
    const std::optional<QDateTime> known = cached != m_cache.cend() ? std::optional(cached->date) : std::nullopt;
    return settle(name, read(m_env.directory, name, now, known), added);
}

bool ClaudeAttention::settle(const QString& name, Reading reading, QList<Item>& added) {
    const bool known = m_cache.contains(name);
    switch (reading.state) {
    case Reading::State::Same:
        return false;
    case Reading::State::Unread:
        m_unread.insert(name);
        [[fallthrough]];
    case Reading::State::Gone:
        forget(name);
        return known;
    case Reading::State::Read:
        break;
    }
    forget(name);
    Cached entry{reading.date, reading.date.toMSecsSinceEpoch(), std::move(reading.item)};
    if (entry.item)
        added.append(*entry.item);
    m_dates.insert(entry.msecs);
    m_cache.insert(name, std::move(entry));
    return true;
}

void ClaudeAttention::readFirstInBackground() {
    m_events->watch();
    m_events->take();
    m_lookedMeanwhile.emplace();
    const QString directory = m_env.directory;
    const QDateTime now = m_env.now ? m_env.now() : QDateTime::currentDateTime();
    Background::run(
        this,
        [directory, now] {
            QList<std::pair<QString, Reading>> readings;
            const QStringList names = QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System);
            for (const QString& name : names) {
                Reading reading = read(directory, name, now, std::nullopt);
                if (reading.state != Reading::State::Gone)
                    readings.append({name, std::move(reading)});
            }
            return readings;
        },
        [this](QList<std::pair<QString, Reading>> readings) {
            const QSet<QString> looked = *std::exchange(m_lookedMeanwhile, std::nullopt);
            QList<Item> added;
            for (auto& [name, reading] : readings)
                if (!looked.contains(name))
                    settle(name, std::move(reading), added);
            merge(added);
            publish();
        });
}

void ClaudeAttention::forget(const QString& name) {
    const auto cached = m_cache.constFind(name);
    if (cached == m_cache.cend())
        return;
    if (cached->item) {
        const auto at = std::lower_bound(m_all.cbegin(), m_all.cend(), *cached->item, listedBefore);
        if (at != m_all.cend() && at->id == name)
            m_all.erase(at);
    }
    m_dates.erase(m_dates.find(cached->msecs));
    m_cache.erase(cached);
}

void ClaudeAttention::publish() {
    QList<Item> found = m_all;
    if (m_env.demoActive && m_env.demoActive())
        found = Demo::visibleAttention(found, m_env.folder ? m_env.folder() : std::nullopt);
    if (found == m_items)
        return;
    m_items = std::move(found);
    Q_EMIT itemsChanged();
}

void ClaudeAttention::clear(const QString& pane) {
    // The key becomes a file name: only a UUID may name one.
    if (!Uuid::parse(pane))
        return;
    QFile::remove(directory() + u'/' + pane);
    if (ClaudeAttention* tracker = g_instance)
        QMetaObject::invokeMethod(
            tracker, [tracker, pane] { tracker->update({pane}); }, Qt::QueuedConnection);
}

std::optional<ClaudeAttention::Item> ClaudeAttention::parse(const QString& id, const QString& raw,
                                                             const QDateTime& since) {
    const qsizetype newline = raw.indexOf(u'\n');
    if (newline < 0)
        return std::nullopt;
    // The hook writes the pane's project as an absolute path; a relative
    // one would name a folder under wherever this instance runs.
    const QString projectPath = raw.left(newline);
    if (!projectPath.startsWith(u'/'))
        return std::nullopt;
    const QJsonObject input = QJsonDocument::fromJson(raw.mid(newline + 1).toUtf8()).object();

    Item base;
    base.id = id;
    base.project = Paths::standardized(projectPath);
    base.message = QStringLiteral("Claude needs your input");
    base.since = since;
    base.kind = QStringLiteral("Question");

    if (input.value(QStringLiteral("hook_event_name")).toString() == u"PreToolUse") {
        const QJsonValue tool = input.value(QStringLiteral("tool_name"));
        return describe(tool.isString() ? tool.toString() : QStringLiteral("AskUserQuestion"),
                        input.value(QStringLiteral("tool_input")).toObject(), base);
    }

    const QString type = input.value(QStringLiteral("notification_type")).toString();
    if (type == u"idle_prompt" || type == u"auth_success")
        return std::nullopt;
    const bool permission = type == u"permission_prompt";

    const QJsonValue transcript = input.value(QStringLiteral("transcript_path"));
    if (transcript.isString()) {
        if (const std::optional<ToolUse> use = pendingToolUse(transcript.toString()))
            return describe(use->name, use->input, base);
    }
    const QJsonValue message = input.value(QStringLiteral("message"));
    if (message.isString() && !message.toString().isEmpty())
        base.message = message.toString();
    if (permission)
        base.kind = QStringLiteral("Permission");
    return base;
}

ClaudeAttention::Item ClaudeAttention::describe(const QString& tool, const QJsonObject& input, const Item& base) {
    Item item = base;
    if (tool == u"AskUserQuestion") {
        const QJsonArray questions = input.value(QStringLiteral("questions")).toArray();
        const bool allObjects = std::all_of(questions.begin(), questions.end(),
                                            [](const QJsonValueConstRef& q) { return q.isObject(); });
        if (questions.isEmpty() || !allObjects)
            return base;
        const QJsonObject first = questions.first().toObject();
        const QJsonValue question = first.value(QStringLiteral("question"));
        if (question.isString())
            item.message = question.toString();
        const QString header = first.value(QStringLiteral("header")).toString();
        item.kind = header.isEmpty() ? QStringLiteral("Question") : header;
        item.options.clear();
        const QJsonArray options = first.value(QStringLiteral("options")).toArray();
        for (const QJsonValue& option : options) {
            const QJsonValue label = option.toObject().value(QStringLiteral("label"));
            if (label.isString())
                item.options.append(label.toString());
        }
        item.detail = questions.size() > 1 ? std::optional(QStringLiteral("%1 questions").arg(questions.size()))
                                           : std::nullopt;
        return item;
    }

    static const char* const kArgumentMembers[] = {"command", "file_path", "url", "path", "pattern", "prompt"};
    QJsonValue argument;
    for (const char* member : kArgumentMembers) {
        const auto it = input.constFind(QLatin1String(member));
        if (it != input.constEnd()) {
            argument = *it;
            break;
        }
    }
    const QString value = argument.isString() ? argument.toString() : QString();
    item.message = argument.isString() ? tool + QStringLiteral(": ") + firstNonEmptyLine(value)
                                       : QStringLiteral("Wants to use ") + tool;
    QString detail = value;
    const QString description = input.value(QStringLiteral("description")).toString();
    if (!description.isEmpty())
        detail = value.isEmpty() ? description : description + QStringLiteral("\n\n") + value;
    item.detail = detail.isEmpty() ? std::nullopt : std::optional(cut(detail, kDetailLimit));
    item.options.clear();
    item.kind = QStringLiteral("Permission");
    return item;
}

std::optional<ClaudeAttention::ToolUse> ClaudeAttention::pendingToolUse(const QString& transcriptPath) {
    const std::optional<QByteArray> bytes = readTail(transcriptPath, kTranscriptTail);
    if (!bytes)
        return std::nullopt;
    qsizetype end = bytes->size();
    while (end > 0) {
        const qsizetype newline = bytes->lastIndexOf('\n', end - 1);
        const qsizetype start = newline + 1;
        const QByteArrayView line(bytes->constData() + start, end - start);
        end = newline < 0 ? 0 : newline;
        // Only assistant lines count; the others are not worth parsing.
        if (line.isEmpty() || !line.contains("\"assistant\""))
            continue;
        const QJsonObject entry = QJsonDocument::fromJson(QString::fromUtf8(line).toUtf8()).object();
        if (entry.value(QStringLiteral("type")).toString() != u"assistant")
            continue;
        const QJsonValue content = entry.value(QStringLiteral("message")).toObject().value(QStringLiteral("content"));
        if (!content.isArray())
            continue;
        const QJsonArray blocks = content.toArray();
        if (!std::all_of(blocks.begin(), blocks.end(), [](const QJsonValueConstRef& b) { return b.isObject(); }))
            continue;
        for (qsizetype i = blocks.size() - 1; i >= 0; --i) {
            const QJsonObject block = blocks.at(i).toObject();
            if (block.value(QStringLiteral("type")).toString() != u"tool_use")
                continue;
            const QJsonValue name = block.value(QStringLiteral("name"));
            if (name.isString())
                return ToolUse{name.toString(), block.value(QStringLiteral("input")).toObject()};
            break;
        }
        const bool hasText = std::any_of(blocks.begin(), blocks.end(), [](const QJsonValueConstRef& b) {
            return b.toObject().value(QStringLiteral("type")).toString() == u"text";
        });
        if (hasText)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace kestro
