#include "menubar/MenuBarModel.h"

#include "menubar/MenuBarList.h"
#include "platform/Opener.h"
#include "projects/ProjectsLibrary.h"
#include "spaces/SpaceApps.h"
#include "spaces/SpaceStore.h"

#include <QKeyEvent>

namespace kestro {

namespace {

// The most project rows a blank query lists, unless more projects run.
constexpr int kRecentLimit = 8;

MenuBarModel::Environment withDefaults(MenuBarModel::Environment env) {
    if (!env.space)
        env.space = [](const QString& folder) { return SpaceStore::load(folder); };
    if (!env.launch)
        env.launch = [](const QString& folder, const QStringList& urls) { SpaceApps::launch(folder, urls); };
    if (!env.openUrl)
        env.openUrl = [](const QString& url) { Opener::open(url); };
    if (!env.projectsRoot)
        env.projectsRoot = [] { return ProjectsLibrary::currentRoot(); };
    if (env.loginEntry.isEmpty())
        env.loginEntry = LoginItem::entryPath();
    if (!env.executable)
        env.executable = [] { return SpaceApps::hostExecutable(); };
    return env;
}

} // namespace

QString MenuBarModel::Choice::id() const {
    if (const AttentionItem* item = waiting())
        return QStringLiteral("waiting:") + item->id;
    return QStringLiteral("project:") + project()->folder;
}

MenuBarModel::MenuBarModel(ProjectsLibrary& library, ClaudeAttention& attention, QObject* parent)
    : MenuBarModel(library, attention, Environment{}, parent) {}

MenuBarModel::MenuBarModel(ProjectsLibrary& library, ClaudeAttention& attention, Environment environment,
                           QObject* parent)
    : QObject(parent), m_library(library), m_attention(attention), m_env(withDefaults(std::move(environment))) {
    for (auto signal : {&ProjectsLibrary::projectsChanged, &ProjectsLibrary::runningBundleIDsChanged,
                        &ProjectsLibrary::activityChanged, &ProjectsLibrary::presenceChanged})
        connect(&m_library, signal, this, &MenuBarModel::choicesChanged);
    connect(&m_attention, &ClaudeAttention::itemsChanged, this, &MenuBarModel::choicesChanged);
}

void MenuBarModel::setQuery(const QString& query) {
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged(m_query);
}

void MenuBarModel::setSelection(std::optional<int> selection) {
    if (selection == m_selection)
        return;
    m_selection = selection;
    Q_EMIT selectionChanged(m_selection);
}

void MenuBarModel::setLoginItem(LoginItemStatus status) {
    if (status == m_loginItem)
        return;
    m_loginItem = status;
    Q_EMIT loginItemChanged(m_loginItem);
}

bool MenuBarModel::isBlank(const QString& query) {
    for (const QChar c : query)
        if (c != u'\t' && c.category() != QChar::Separator_Space)
            return false;
    return true;
}

QList<MenuBarEntry> MenuBarModel::entries() const {
    QList<MenuBarEntry> out;
    out.reserve(m_library.projects().size());
    for (const QString& folder : m_library.projects()) {
        MenuBarEntry entry;
        entry.folder = folder;
        entry.name = m_env.space(folder).displayName(folder);
        entry.isRunning = m_library.runningBundleIDs().contains(SpaceApps::bundleIdentifier(folder));
        entry.lastActivity = m_library.lastActivity(folder);
        entry.presence = m_library.presence().value(folder);
        out.append(std::move(entry));
    }
    return out;
}

QList<MenuBarModel::Choice> MenuBarModel::choices() const {
    QList<Choice> out;
    if (isBlank(m_query))
        for (const AttentionItem& item : m_attention.items())
            out.append(Choice{item});
    for (MenuBarEntry& entry : MenuBarList::rows(entries(), m_query, kRecentLimit))
        out.append(Choice{std::move(entry)});
    return out;
}

void MenuBarModel::prepareForOpen() {
    setQuery(QString());
    setSelection(std::nullopt);
    setLoginItem(LoginItem::status(m_env.loginEntry));
    ++m_openCount;
    Q_EMIT openCountChanged(m_openCount);
}

bool MenuBarModel::handleKey(const QKeyEvent& event) {
    const Qt::KeyboardModifiers mods = event.modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    const bool meta = mods & Qt::MetaModifier;
    if (ctrl && !alt && !meta && event.key() == Qt::Key_Q) {
        quit();
        return true;
    }
    if (ctrl || alt || meta)
        return false;
    switch (event.key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        setSelection(MenuBarList::moved(m_selection, event.key() == Qt::Key_Down ? 1 : -1, int(choices().size())));
        return true;
    case Qt::Key_Escape:
        if (m_query.isEmpty())
            close();
        else
            setQuery(QString());
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (!m_selection)
            return true;
        const QList<Choice> all = choices();
        if (*m_selection < 0 || *m_selection >= all.size())
            return true;
        const Choice& picked = all[*m_selection];
        if (const AttentionItem* item = picked.waiting())
            reveal(*item);
        else
            openProject(*picked.project());
        return true;
    }
    default:
        return false;
    }
}

void MenuBarModel::reveal(const AttentionItem& item) {
    close();
    const bool wasRunning = m_library.runningBundleIDs().contains(SpaceApps::bundleIdentifier(item.project));
    if (m_env.reveal)
        m_env.reveal(item);
    if (wasRunning && m_env.openFolder)
        m_env.openFolder(item.project);
}

void MenuBarModel::openProject(const MenuBarEntry& entry) {
    close();
    if (m_env.openFolder)
        m_env.openFolder(entry.folder);
}

void MenuBarModel::openPort(qint64 port, const MenuBarEntry& entry) {
    close();
    const QString address = QStringLiteral("http://localhost:") + QString::number(port);
    if (entry.isRunning)
        m_env.launch(entry.folder, {address});
    else
        m_env.openUrl(address);
}

void MenuBarModel::newProject() {
    close();
    if (m_env.activate)
        m_env.activate();
    if (!m_env.createProject)
        return;
    if (m_env.createProject(m_env.projectsRoot()))
        m_library.reload();
}

void MenuBarModel::setLaunchAtLogin(bool on) {
    Status done;
    if (on) {
        const auto executable = m_env.executable();
        done = executable ? LoginItem::enable(*executable, m_env.loginEntry)
                          : Status::failure(QStringLiteral("The application’s executable was not found."));
    } else {
        done = LoginItem::disable(m_env.loginEntry);
    }
    if (!done) {
        close();
        if (m_env.alert)
            m_env.alert(on ? QStringLiteral("Couldn’t add Kestro to Login Items")
                           : QStringLiteral("Couldn’t remove Kestro from Login Items"),
                        done.error());
    }
    setLoginItem(LoginItem::status(m_env.loginEntry));
}

void MenuBarModel::quit() {
    close();
    if (m_env.quit)
        m_env.quit();
}

} // namespace kestro
