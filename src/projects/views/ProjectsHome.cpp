/*
 * Builds the home page of projects and keeps it in step with the library. Library signals go
 * through scheduleRefresh, which marks the rows stale and gathers a burst into one refresh on a
 * later turn of the event loop; typing and sorting call refresh directly and reuse the rows.
 * refresh syncs rows and cards where needed, then shows the setup card, the empty text or the
 * list. Themes, creation dates and folder names are cached per folder, so that a keystroke stays
 * cheap.
 */
#include "projects/views/ProjectsHome.h"

#include "kit/GlassButton.h"
#include "kit/KestroMark.h"
#include "kit/PlainLabel.h"
#include "kit/PlainToolTip.h"
#include "kit/ShownChildrenAccessible.h"
#include "kit/SymbolButton.h"
#include "kit/Theme.h"
#include "kit/WindowAppearance.h"
#include "platform/Appearance.h"
#include "platform/Opener.h"
#include "platform/Paths.h"
#include "platform/Reveal.h"
#include "platform/Symbols.h"
#include "projects/ProjectSort.h"
#include "projects/views/HomeBackdrop.h"
#include "projects/views/HomeLists.h"
#include "projects/views/HomeStyle.h"
#include "projects/views/OnlineCard.h"
#include "projects/views/ProjectRow.h"
#include "projects/views/ProjectSortMenu.h"
#include "projects/views/SetupCard.h"
#include "spaces/SpaceApps.h"
#include "spaces/SpaceStore.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace kestro {

namespace {

constexpr int kHomeHeaderHeight = 52;
constexpr int kHomeContentWidth = 920;
constexpr int kHomeWindowMenuRoom = 14 + 28;

// The search field's capsule: a faint fill, and an edge that brightens
// while the field inside has the keyboard focus.
class HomeSearchCapsule : public QWidget {
public:
    explicit HomeSearchCapsule(QWidget* parent) : QWidget(parent) {
        setFixedSize(260, 30);
        auto* row = new QHBoxLayout(this);
        // The left margin of 34 is 12 of padding, the 14 pixel magnifier and a gap of 8.
        // paintEvent draws the magnifier at those same numbers, so the two must change together.
        row->setContentsMargins(12 + 14 + 8, 0, 12, 0);
        m_field = new QLineEdit(this);
        m_field->setFrame(false);
        m_field->setPlaceholderText(QStringLiteral("Search projects"));
        m_field->setAccessibleName(QStringLiteral("Search projects"));
        m_field->setFont(HomeStyle::font(13));
        m_field->setClearButtonEnabled(false);
        QPalette palette = m_field->palette();
        // A transparent base lets the capsule's painted fill show through the field.
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, HomeStyle::primaryText());
        palette.setColor(QPalette::PlaceholderText, HomeStyle::secondaryText());
        m_field->setPalette(palette);
        m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
        // Focus goes to the field and not to the capsule, so the capsule watches the field's
        // events to know when to redraw its edge.
        m_field->installEventFilter(this);
        row->addWidget(m_field);
    }
    QLineEdit* field() const { return m_field; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
            update();
        // The event is only watched: returning true would keep the field from handling its own
        // focus change.
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRectF r(rect());
        HomeStyle::panel(p, r, r.height() / 2, HomeStyle::white(0.06),
                         HomeStyle::white(m_field->hasFocus() ? 0.22 : 0.08));
        p.setRenderHint(QPainter::Antialiasing);
        Symbols::paint(p, QRectF(12, (r.height() - 14) / 2, 14, 14), QStringLiteral("magnifyingglass"),
                       HomeStyle::secondaryText());
    }

private:
    QLineEdit* m_field;
};

// A titled section: the title, an optional detail and an accessory on one
// line, the content below.
QWidget* homeSection(QLabel* title, QLabel* detail, QWidget* accessory, QWidget* content, QWidget* parent) {
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    // The layouts make the title, detail, accessory and content children of the section, so hiding
    // the section, as refresh does with the online one, hides them all.
    titleRow->addWidget(title, 0, Qt::AlignBottom);
    if (detail)
        titleRow->addWidget(detail, 0, Qt::AlignBottom);
    titleRow->addStretch(1);
    if (accessory)
        titleRow->addWidget(accessory, 0, Qt::AlignBottom);
    column->addLayout(titleRow);
    column->addWidget(content);
    return section;
}

} // namespace

ProjectsHome::ProjectsHome(ProjectsLibrary& library, Defaults& domain, Actions actions, QWidget* parent)
    : QWidget(parent), m_library(library), m_domain(domain), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("projectsHome"));
    // With defaults for these three, later code calls reveal and space without a check. Actions
    // such as openFolder and createProject may stay empty and are tested where they are called.
    if (!m_actions.reveal)
        m_actions.reveal = &Reveal::inFileManager;
    if (!m_actions.openUrl)
        m_actions.openUrl = [](const QString& url) { Opener::open(url); };
    if (!m_actions.space)
        m_actions.space = [](const QString& folder) { return SpaceStore::load(folder); };
    // Dark whatever the desktop says, tinted with the mark's colour.
    WindowAppearance::setScheme(this, true);
    QPalette tinted = palette();
    tinted.setColor(QPalette::Highlight, Theme::mark());
    tinted.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(tinted);

    m_backdrop = new HomeBackdrop(this);
    m_column = new QWidget(this);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // makeHeader creates m_search and makeContent creates m_sort and the list, so both must run
    // before the connections below and the first refresh.
    column->addWidget(makeHeader());
    column->addWidget(makeContent(), 1);

    const auto later = [this] { scheduleRefresh(); };
    connect(&m_library, &ProjectsLibrary::projectsChanged, this, later);
    connect(&m_library, &ProjectsLibrary::activityChanged, this, later);
    connect(&m_library, &ProjectsLibrary::presenceChanged, this, later);
    connect(&m_library, &ProjectsLibrary::runningBundleIDsChanged, this, later);
    connect(&m_library, &ProjectsLibrary::statusChanged, this, later);
    connect(&m_library, &ProjectsLibrary::rootChanged, this, later);
    // A reload may follow a change of a space's name or icon.
    connect(&m_library, &ProjectsLibrary::reloaded, this, [this] {
        // Both caches fill again on the next use. m_names can stay: a folder's name is part of the
        // path it is keyed by, so it does not go stale.
        m_spaces.clear();
        m_created.clear();
        scheduleRefresh();
    });
    // Folders may have changed through other programs while this one was in the background, so
    // coming to the front reads them again.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            m_library.reload();
    });
    // Goes straight to refresh: scheduleRefresh would mark the rows stale and sync every one of
    // them on each keystroke.
    connect(m_search, &QLineEdit::textChanged, this, &ProjectsHome::refresh);
    // A new order moves the rows on screen to their places, at once under
    // Reduce Motion.
    connect(m_sort, &ProjectSortMenu::stateChanged, this, [this] {
        // Set before refresh, which hands the flag to the list and clears it, so only the change
        // of order is animated and not the updates that follow.
        m_animateRows = !Appearance::shared().reduceMotion();
        refresh();
    });
    refresh();
}

QWidget* ProjectsHome::makeHeader() {
    auto* header = new QWidget(m_column);
    header->setFixedHeight(kHomeHeaderHeight);
    auto* row = new QHBoxLayout(header);
    // The window's main-menu button stands at the trailing end of the band.
    row->setContentsMargins(16, 0, 16 + kHomeWindowMenuRoom, 0);
    row->setSpacing(12);
    // Room for the window's own controls at the leading edge (a spacer
    // takes no spacing of the row beside it).
    row->addSpacing(62 + 12);
    auto* mark = new KestroMark(Theme::mark(), header);
    mark->setFixedSize(26, 26);
    row->addWidget(mark);
    row->addWidget(plainLabel(QStringLiteral("Kestro"), HomeStyle::font(20, QFont::Bold), HomeStyle::primaryText(), header));
    row->addStretch(1);
    row->addSpacing(16 - 12);
    auto* capsule = new HomeSearchCapsule(header);
    m_search = capsule->field();
    // The field now has two filters: the capsule's for focus and this one for Escape and Return.
    // Qt asks the one installed last first, so a key consumed here does not reach the capsule.
    m_search->installEventFilter(this);
    row->addWidget(capsule);

    m_newProject = new GlassButton(QStringLiteral("New Project"), header);
    m_newProject->setProminent(Theme::mark());
    m_newProject->setSymbol(QStringLiteral("plus"));
    m_newProject->setFont(HomeStyle::font(13, QFont::Medium));
    connect(m_newProject, &QPushButton::clicked, this, &ProjectsHome::newProject);
    row->addWidget(m_newProject);

    m_more = new SymbolButton(QStringLiteral("ellipsis"), QStringLiteral("More"), QSize(22, 22), 16, header);
    auto* menu = new QMenu(m_more);
    m_moreMenu = menu;
    // Opened by hand rather than as the button's menu, which would draw an
    // indicator arrow.
    connect(m_more, &QAbstractButton::clicked, this,
            [this, menu] { menu->popup(m_more->mapToGlobal(QPoint(0, m_more->height()))); });
    menu->addAction(QStringLiteral("Open Folder\u2026"), this, [this] {
        if (m_actions.presentOpenPanel)
            m_actions.presentOpenPanel();
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Choose Projects Folder\u2026"), this, [this] { m_library.chooseRoot(); });
    // The root is read when the entry is chosen, so it follows a later change of the projects
    // folder.
    menu->addAction(QStringLiteral("Reveal Projects Folder"), this, [this] { m_actions.reveal(m_library.root()); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Clear Recents"), this, [this] {
        if (m_actions.clearRecents)
            m_actions.clearRecents();
    });
    row->addWidget(m_more);
    return header;
}

QWidget* ProjectsHome::makeContent() {
    m_scroll = new QScrollArea(m_column);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is hidden but still works: its value moves with the scrolling, and the list listens
    // to it below to place its rows.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);

    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* centred = new QHBoxLayout(page);
    centred->setContentsMargins(40, 32, 40, 40);
    auto* content = new QWidget(page);
    // The 80 are the two side margins of 40, so the content is at most 840 wide and the page
    // around it 920.
    content->setMaximumWidth(kHomeContentWidth - 80);
    // The outer stretches have factor 0 and get width only once the content has reached its
    // maximum; they then share the rest evenly, which centres it.
    centred->addStretch(0);
    centred->addWidget(content, 1);
    centred->addStretch(0);
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(56);

    m_grid = new OnlineGrid(content);
    m_onlineSection = homeSection(
        plainLabel(QStringLiteral("Online"), HomeStyle::font(22, QFont::Bold), HomeStyle::primaryText(), content),
        plainLabel(QStringLiteral("Open in Kestro, or with Claude or a local server running"), HomeStyle::font(12.5),
                  HomeStyle::secondaryText(), content),
        nullptr, m_grid, content);
    sections->addWidget(m_onlineSection);

    m_projectsTitle = plainLabel(QString(), HomeStyle::font(22, QFont::Bold), HomeStyle::primaryText(), content);
    m_projectsDetail = plainLabel(QString(), HomeStyle::font(12.5), HomeStyle::secondaryText(), content);
    m_sort = new ProjectSortMenu(m_domain, content);
    m_body = new QWidget(content);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // The setup card, the empty state and the list share one column, and refresh leaves exactly
    // one of them showing.
    m_setup = new SetupCard(m_body);
    connect(m_setup, &SetupCard::createDefaultRoot, this, [this] { m_library.createDefaultRoot(); });
    connect(m_setup, &SetupCard::chooseRoot, this, [this] { m_library.chooseRoot(); });
    m_empty = new QWidget(m_body);
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(0, 16, 0, 16);
    empty->setSpacing(8);
    m_emptyText = plainLabel(QString(), HomeStyle::font(13), HomeStyle::secondaryText(), m_empty);
    m_emptyText->setWordWrap(true);
    empty->addWidget(m_emptyText);
    m_emptyChoose = new GlassButton(QStringLiteral("Choose Projects Folder\u2026"), m_empty);
    connect(m_emptyChoose, &QPushButton::clicked, this, [this] { m_library.chooseRoot(); });
    empty->addWidget(m_emptyChoose, 0, Qt::AlignLeft);
    empty->addStretch(1);
    m_list = new ProjectList(m_body);
    body->addWidget(m_setup);
    body->addWidget(m_empty);
    body->addWidget(m_list);
    sections->addWidget(homeSection(m_projectsTitle, m_projectsDetail, m_sort, m_body, content));
    // Takes the spare height, so in a tall window the sections stay at the top.
    sections->addStretch(1);
    // The set-up card, the empty state and the online section come and go:
    // out of sight, they are out of the screen reader's tree too.
    for (QWidget* container : {content, m_body, m_empty})
        ShownChildrenAccessible::apply(container);

    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, m_list, &ProjectList::placeRows);
    // A row reached with the keyboard scrolls into sight, and the rows
    // beyond it come near.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Focus changes from the whole application arrive here, and the new widget is null when
        // focus leaves it. Only a direct child of the list scrolls the page; the margin of one row
        // height, 60, brings its neighbour into sight too.
        if (now && now->parentWidget() == m_list)
            m_scroll->ensureWidgetVisible(now, 0, ProjectRow::kHeight);
    });
    m_scroll->setWidget(page);
    m_list->setViewport(m_scroll->viewport());
    // The backdrop shows through (setWidget turned the fill on).
    page->setAutoFillBackground(false);
    return m_scroll;
}

void ProjectsHome::resizeEvent(QResizeEvent*) {
    // No layout manages these two. Both cover the whole page, and the backdrop stays beneath
    // because it was created first.
    m_backdrop->setGeometry(rect());
    m_column->setGeometry(rect());
}

void ProjectsHome::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The page may sit inside a larger window, which is looked up at show time because a widget
    // can be moved to another parent after construction.
    if (QWidget* w = window(); w && w != this)
        WindowAppearance::setWindowAppearance(w, true);
    // Each time the page is shown the keyboard goes to the search, so typing filters at once and
    // Return opens the first match.
    m_search->setFocus(Qt::OtherFocusReason);
    if (m_actions.shown)
        m_actions.shown();
}

bool ProjectsHome::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // Clearing a field that holds text emits textChanged, which runs refresh. Escape is
            // consumed even when the field is already empty.
            m_search->clear();
            return true;
        }
        // The keypad's Enter carries KeypadModifier, so that bit is masked out and both keys work.
        // With Ctrl, Shift or Alt held the key passes on to the field.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            openFirst();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

SpaceTheme ProjectsHome::spaceOf(const QString& folder) const {
    // The theme is loaded on first use and kept until the library reloads, since each keystroke
    // asks for the display name of folders. It is returned by value, so a later insert that
    // rearranges the cache cannot touch what a caller holds.
    auto found = m_spaces.constFind(folder);
    if (found == m_spaces.cend())
        found = m_spaces.insert(folder, m_actions.space(folder));
    return *found;
}

QString ProjectsHome::displayName(const QString& folder) const { return spaceOf(folder).displayName(folder); }

bool ProjectsHome::isRunning(const QString& folder) const {
    // A project counts as running when the identifier derived from its folder is among those the
    // library reports.
    return m_library.runningBundleIDs().contains(SpaceApps::bundleIdentifier(folder));
}

QStringList ProjectsHome::matching(const QStringList& folders) const {
    // Spaces and tabs only: a pasted line break is part of the query.
    QString q = m_search->text();
    qsizetype start = 0, end = q.size();
    while (start < end && (q[start] == u' ' || q[start] == u'\t'))
        ++start;
    while (end > start && (q[end - 1] == u' ' || q[end - 1] == u'\t'))
        --end;
    // Two blanks, "web" and one blank give start 2 and end 5, so mid(2, 3) is "web". A query of
    // blanks alone ends with start equal to end, and the empty result keeps every folder.
    q = q.mid(start, end - start);
    if (q.isEmpty())
        return folders;
    QStringList kept;
    // Either name is enough, so a project whose space goes by another name is still found by its
    // folder's name.
    for (const QString& folder : folders)
        if (folderName(folder).contains(q, Qt::CaseInsensitive) ||
            displayName(folder).contains(q, Qt::CaseInsensitive))
            kept.append(folder);
    return kept;
}

QStringList ProjectsHome::sorted(const QStringList& folders) const {
    // Creation dates are kept until the library reloads, so typing in the
    // search does not read a thousand folders per keystroke.
    return ProjectSorting::sorted(
        folders, m_sort->state(), [this](const QString& folder) { return m_library.lastActivity(folder); },
        [this](const QString& folder) {
            auto found = m_created.constFind(folder);
            if (found == m_created.cend())
                found = m_created.insert(folder, ProjectSorting::creationDate(folder));
            return *found;
        });
}

// Filters and sorts anew on each call. A refresh pays for it twice: once for the rows and once in
// detailText for the count.
QStringList ProjectsHome::projectList() const { return sorted(matching(m_library.projects())); }

// Starts from m_online, so it is only as fresh as the last syncRows.
QStringList ProjectsHome::onlineList() const { return sorted(matching(m_online)); }

QString ProjectsHome::abbreviated(const QString& path) { return Paths::withTilde(path); }

QString ProjectsHome::detailText() const {
    // Counts what the search leaves: with two matches among ten folders the line says 2 projects.
    const qsizetype count = projectList().size();
    return QString::number(count) + (count == 1 ? QStringLiteral(" project \u00B7 ") : QStringLiteral(" projects \u00B7 ")) +
           abbreviated(m_library.root());
}

QString ProjectsHome::emptyText() const {
    if (m_empty->isHidden())
        return {};
    return m_emptyText->text();
}

// isHidden reports what refresh decided for the section itself; isVisible would also be false
// while the window is not on screen.
bool ProjectsHome::isOnlineShown() const { return !m_onlineSection->isHidden(); }
bool ProjectsHome::isSetupShown() const { return !m_setup->isHidden(); }
const QList<ProjectRow*>& ProjectsHome::shownRows() const { return m_list->rows(); }
bool ProjectsHome::isReordering() const { return m_list->isMoving(); }
const QList<OnlineCard*>& ProjectsHome::shownCards() const { return m_grid->cards(); }

void ProjectsHome::open(const QString& folder) {
    if (m_actions.openFolder)
        m_actions.openFolder(folder);
}

void ProjectsHome::openFirst() {
    // The same filter and order as the rows, so the first entry is the top row. With no match,
    // Return does nothing.
    const QStringList list = projectList();
    if (!list.isEmpty())
        open(list.first());
}

void ProjectsHome::newProject() {
    if (!m_actions.createProject)
        return;
    // The callback gets the parent folder, and its result decides: only true reloads the library,
    // which brings the new folder into the list.
    if (m_actions.createProject(m_library.root()))
        m_library.reload();
}

void ProjectsHome::scheduleRefresh() {
    m_rowsStale = true;
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    // The zero timer fires once control is back in the event loop, so five signals in a row cost
    // one refresh.
    QTimer::singleShot(0, this, [this] {
        // A direct refresh in the meantime, from typing for example, has cleared the flag and done
        // the work, so the timer has nothing left to do.
        if (m_refreshScheduled)
            refresh();
    });
}

void ProjectsHome::syncRows() {
    // A row for every project, kept while the project stays, so that its
    // hover lives through updates and a search only hides rows.
    QHash<QString, ProjectRow*> old = std::exchange(m_rows, {});
    // m_rows starts empty here and is filled from old: a folder that stays takes its row along,
    // and whatever is left in old has no project any more.
    for (const QString& folder : m_library.projects()) {
        ProjectRow::Values values{spaceOf(folder), isRunning(folder), m_library.lastActivity(folder)};
        if (ProjectRow* row = old.take(folder)) {
            // Equal values are skipped, which spares an unchanged row its repaint and new
            // accessible name.
            if (!(row->values() == values))
                row->setValues(values);
            m_rows.insert(folder, row);
        } else {
            auto* made = new ProjectRow(folder, values, [this, folder] { open(folder); }, m_list, m_actions.now);
            // New rows wait out of sight until refresh hands the list those that match.
            made->hide();
            m_rows.insert(folder, made);
        }
    }
    // A row on screen is one the list still holds.
    for (ProjectRow* row : std::as_const(old))
        m_list->forget(row);
    // Deleting has to follow forget: the list would otherwise be left with pointers to freed rows.
    qDeleteAll(old);
    // Whether a folder is online changes only with the library.
    m_online.clear();
    for (const QString& folder : m_library.projects())
        if (m_library.isOnline(folder))
            m_online.append(folder);
}

QString ProjectsHome::folderName(const QString& folder) const {
    auto found = m_names.constFind(folder);
    if (found == m_names.cend())
        found = m_names.insert(folder, QFileInfo(folder).fileName());
    return *found;
}

void ProjectsHome::syncCards() {
    // Cards in the order of the list; a card stays with its folder.
    QHash<QString, OnlineCard*> oldCards = std::exchange(m_cards, {});
    QList<OnlineCard*> cards;
    for (const QString& folder : onlineList()) {
        // A folder without an entry gets an empty presence.
        const ProjectPresence presence = m_library.presence().value(folder);
        OnlineCard::Values values{spaceOf(folder), isRunning(folder), presence};
        OnlineCard* card = oldCards.take(folder);
        if (card) {
            if (!(card->values() == values))
                card->setValues(values);
        } else {
            card = new OnlineCard(folder, values, [this, folder] { open(folder); }, m_actions.openUrl, m_grid);
        }
        m_cards.insert(folder, card);
        cards.append(card);
    }
    qDeleteAll(oldCards);
    m_grid->setCards(cards);
}

void ProjectsHome::refresh() {
    // Cleared first, so a timer still pending finds nothing to do and a signal raised during this
    // refresh can schedule a new one.
    m_refreshScheduled = false;
    const QString rootName = QFileInfo(m_library.root()).fileName();
    const bool searching = !m_search->text().isEmpty();
    const QString newProjectHelp =
        QStringLiteral("Create a folder in ") + rootName + QStringLiteral(" and open it (Ctrl+N)");
    setPlainToolTip(m_newProject, newProjectHelp);
    m_newProject->setAccessibleDescription(newProjectHelp);

    // What comes from the library changes only with the library; a
    // keystroke changes only which rows show and in what order.
    if (m_rowsStale || m_rows.size() != m_library.projects().size()) {
        // The flag covers changes already signalled. The count also catches a project list that
        // grew or shrank before its signal arrived, where looking up a row below would give a null
        // pointer.
        m_rowsStale = false;
        syncRows();
    }
    // The online cards are hidden while searching, and brought up to date
    // when the search is cleared.
    m_onlineSection->setVisible(!m_online.isEmpty() && !searching);
    if (!searching)
        syncCards();

    const QStringList list = projectList();
    m_projectsTitle->setText(rootName);
    m_projectsDetail->setText(detailText());
    // A search takes precedence over the setup card: even when the root is not ready, typing leads
    // to the list or to the text that nothing matches.
    if (m_library.status() != ProjectsLibrary::RootStatus::Ready && !searching) {
        m_setup->setState(m_library.status(), rootName);
        // Only the list lets go of the rows; the widgets stay in m_rows and come back with their
        // state.
        m_list->setRows({});
    } else if (list.isEmpty()) {
        m_emptyText->setText(searching ? QStringLiteral("Nothing matches \u201C") + m_search->text() +
                                             QStringLiteral("\u201D.")
                                       : QStringLiteral("No projects in this folder yet."));
        m_emptyChoose->setVisible(!searching);
        m_list->setRows({});
    } else {
        QList<ProjectRow*> rows;
        rows.reserve(list.size());
        for (const QString& folder : list)
            rows.append(m_rows.value(folder));
        m_list->setRows(rows, m_animateRows);
    }
    m_animateRows = false;
    // The same test as the first branch above, and the two must agree, or a part would show
    // without having been filled. With a ready root, no query and no folders, setup is false and
    // the list is empty, so only m_empty shows.
    const bool setup = m_library.status() != ProjectsLibrary::RootStatus::Ready && !searching;
    m_setup->setVisible(setup);
    m_empty->setVisible(!setup && list.isEmpty());
    m_list->setVisible(!setup && !list.isEmpty());
}

} // namespace kestro
