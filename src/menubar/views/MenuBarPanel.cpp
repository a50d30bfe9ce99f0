/*
 * Builds the menu-bar panel's content: a search field, a scrolling list of waiting agents and
 * projects, and a footer with usage, commands and the login switch. Typing goes to the model,
 * whose signals come back as refresh(), applySelection() or updateLogin(). refresh() keeps m_ids,
 * m_rows and m_waitingCount in step, updating rows in place when the ids are unchanged and
 * rebuilding the list otherwise. measure() then settles the height and reports a new one through
 * m_onHeight. Choices that change while the panel is hidden only mark it stale, and showEvent()
 * catches up.
 */
#include "menubar/views/MenuBarPanel.h"

#include "attention/ClaudeUsage.h"
#include "kit/ContinuousCorners.h"
#include "kit/PlainLabel.h"
#include "kit/PlainToolTip.h"
#include "kit/Theme.h"
#include "menubar/MenuBarList.h"
#include "menubar/MenuBarModel.h"
#include "menubar/views/FooterItem.h"
#include "menubar/views/FooterSwitch.h"
#include "menubar/views/MenuBarStyle.h"
#include "menubar/views/ProjectItem.h"
#include "menubar/views/WaitingItem.h"
#include "platform/Symbols.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace kestro {

namespace {

constexpr int kSearchHeight = 44;
constexpr double kPanelRadius = 16;

// A hairline separator: white at 10 %, drawn at 60 %.
QWidget* panelDivider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    // A plain child widget paints no background of its own, so without this the line would not be
    // seen.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, MenuBarStyle::divider());
    line->setPalette(palette);
    return line;
}

QPixmap panelSymbolPixmap(const QString& name, double size, const QColor& color, double ratio) {
    // Rounded up to whole pixels, so 13 at ratio 1.5 takes 20 rather than 19.5. With the ratio
    // set, the symbol is still painted in units of `size`.
    QPixmap pixmap(int(std::ceil(size * ratio)), int(std::ceil(size * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(p, QRectF(0, 0, size, size), name, color);
    return pixmap;
}


// The panel's edge: a 1-pixel line inside its rounded outline, over the
// content.
class PanelBorder : public QWidget {
public:
    explicit PanelBorder(QWidget* parent) : QWidget(parent) {
        // The border lies over the whole panel and would otherwise take the clicks and hovers
        // meant for the rows.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 26), 1));
        p.setBrush(Qt::NoBrush);
        // A 1-pixel pen is centred on its path, so the half-pixel inset keeps the line inside the
        // widget. The radius shrinks by the same half, to 15.5, so that the curve follows the
        // outer one.
        p.drawPath(ContinuousCorners::path(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kPanelRadius - 0.5));
    }
};

// The height a layout takes at `width`.
int panelLayoutHeight(const QLayout& layout, int width) {
    // Wrapped text has no height until its width is known; a layout without such items answers
    // with its size hint.
    const int height = layout.hasHeightForWidth() ? layout.totalHeightForWidth(width) : layout.totalSizeHint().height();
    return std::max(0, height);
}

} // namespace

MenuBarPanel::MenuBarPanel(MenuBarModel& model, std::function<void(int)> onHeight, QWidget* parent)
    : MenuBarPanel(model, Services{}, std::move(onHeight), parent) {}

MenuBarPanel::MenuBarPanel(MenuBarModel& model, Services services, std::function<void(int)> onHeight,
                           QWidget* parent)
    : QWidget(parent), m_model(model), m_services(std::move(services)), m_onHeight(std::move(onHeight)) {
    // From here on the pointer is taken as set; updateUsage() and the connections below use it
    // unchecked.
    if (!m_services.usage)
        m_services.usage = &ClaudeUsage::shared();
    setObjectName(QStringLiteral("menuBarPanel"));
    setFixedWidth(kWidth);
    // The dark scheme, tinted with the mark's colour.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, MenuBarStyle::primary());
    palette.setColor(QPalette::Text, MenuBarStyle::primary());
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, MenuBarStyle::background());
    palette.setColor(QPalette::PlaceholderText, MenuBarStyle::tertiary());
    palette.setColor(QPalette::Highlight, Theme::mark());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, MenuBarStyle::background());
    palette.setColor(QPalette::ToolTipText, MenuBarStyle::primary());
    setPalette(palette);
    // Comes after setPalette(), because build() copies the panel's palette to the search field.
    build();

    // A closed panel leaves its rows alone: with thousands of agents waiting
    // every change would rebuild them all for nobody. Opening refreshes it.
    connect(&m_model, &MenuBarModel::choicesChanged, this, [this] {
        if (isVisible())
            refresh();
        else
            m_stale = true;
    });
    connect(&m_model, &MenuBarModel::queryChanged, this, [this](const QString& query) {
        // setText() does not send textEdited, so a query written back here does not return to the
        // model. The comparison keeps the cursor in place while the user types, when the field
        // already holds the text.
        if (m_search->text() != query)
            m_search->setText(query);
        // A search selects its first result and a blank query selects nothing. applySelection()
        // may run from here while the rows are still the old ones, which is why it checks its
        // indexes; refresh() then brings rows and selection together.
        m_model.setSelection(MenuBarModel::isBlank(query) ? std::nullopt : std::optional<int>(0));
        refresh();
    });
    connect(&m_model, &MenuBarModel::selectionChanged, this, &MenuBarPanel::applySelection);
    connect(&m_model, &MenuBarModel::openCountChanged, this, [this] {
        // Refreshes even while the panel is hidden, unlike a change of choices, since an opening
        // may be announced before the panel is on screen.
        refresh();
        m_search->setFocus(Qt::OtherFocusReason);
    });
    connect(&m_model, &MenuBarModel::loginItemChanged, this, &MenuBarPanel::updateLogin);
    for (auto signal : {&ClaudeUsage::sessionChanged, &ClaudeUsage::weekChanged})
        connect(m_services.usage, signal, this, &MenuBarPanel::updateUsage);
    // The signals tell of changes only, so the first state is read here, once build() has made the
    // widgets it goes into.
    refresh();
    updateUsage();
    updateLogin();
}

void MenuBarPanel::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* searchRow = new QWidget(this);
    searchRow->setFixedHeight(kSearchHeight);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(16, 0, 16, 0);
    searchLayout->setSpacing(8);
    auto* glass = new QLabel(searchRow);
    glass->setPixmap(panelSymbolPixmap(QStringLiteral("magnifyingglass"), 13, MenuBarStyle::secondary(), devicePixelRatioF()));
    glass->setFixedSize(13, 13);
    glass->setAccessibleName(QString());
    m_search = new QLineEdit(searchRow);
    m_search->setObjectName(QStringLiteral("menuBarSearch"));
    m_search->setFrame(false);
    m_search->setPlaceholderText(QStringLiteral("Search projects"));
    m_search->setAccessibleName(QStringLiteral("Search projects"));
    m_search->setFont(MenuBarStyle::font(14));
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    // A widget with a style sheet of its own takes the application's
    // palette, not the panel's: a light desktop's black text on the dark
    // panel. It is given the panel's inks itself.
    m_search->setPalette(palette());
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setQuery(text); });
    searchLayout->addWidget(glass);
    searchLayout->addWidget(m_search, 1);
    column->addWidget(searchRow);
    column->addWidget(panelDivider(this));

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("menuBarList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // measure() sizes the content itself; a resizable area would fit it to the viewport instead.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_content);
    m_listLayout->setContentsMargins(6, 6, 6, 6);
    m_listLayout->setSpacing(1);
    // Keeps the layout from putting a minimum size on m_content, which could stop measure() from
    // making it smaller.
    m_listLayout->setSizeConstraint(QLayout::SetNoConstraint);
    m_waitingHeader = header(QStringLiteral("Waiting"));
    m_projectsHeader = header(QStringLiteral("Active"));
    m_empty = plainLabel(QString(), MenuBarStyle::font(12), MenuBarStyle::secondary(), m_content);
    m_empty->setWordWrap(true);
    m_empty->setContentsMargins(8, 8, 8, 8);
    // The order is fixed: waiting header, waiting rows, projects header, empty note, project rows,
    // stretch. rebuildRows() finds its places from the waiting header and the note, so moving
    // either moves the rows. The stretch has to stay last to take up spare height.
    m_listLayout->addWidget(m_waitingHeader);
    m_listLayout->addWidget(m_projectsHeader);
    m_listLayout->addWidget(m_empty);
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_content);
    column->addWidget(m_scroll);
    column->addWidget(panelDivider(this));
    column->addWidget(buildFooter());

    // Made last and raised, so that it is drawn over the content; it belongs to no layout and gets
    // its size in resizeEvent().
    m_border = new PanelBorder(this);
    m_border->raise();
}

QLabel* MenuBarPanel::header(const QString& title) {
    QLabel* label = plainLabel(QString(), MenuBarStyle::font(11, QFont::DemiBold), MenuBarStyle::secondary(), m_content);
    label->setText(title);
    label->setContentsMargins(8, 8, 8, 2);
    return label;
}

QWidget* MenuBarPanel::buildFooter() {
    auto* footer = new QWidget(this);
    auto* layout = new QVBoxLayout(footer);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(1);

    m_usageRow = new QWidget(footer);
    m_usageRow->setToolTip(QStringLiteral("Claude usage: the 5-hour session and the week"));
    auto* usageLayout = new QHBoxLayout(m_usageRow);
    usageLayout->setContentsMargins(8, 4, 8, 4);
    usageLayout->setSpacing(6);
    auto* gauge = new QLabel(m_usageRow);
    gauge->setPixmap(panelSymbolPixmap(QStringLiteral("gauge.with.dots.needle.33percent"), 11, MenuBarStyle::secondary(),
                                  devicePixelRatioF()));
    gauge->setFixedSize(11, 11);
    m_usageLabel = plainLabel(QString(), MenuBarStyle::font(11), MenuBarStyle::secondary(), m_usageRow);
    m_usageLabel->setAccessibleDescription(m_usageRow->toolTip());
    usageLayout->addWidget(gauge);
    usageLayout->addWidget(m_usageLabel, 1);
    layout->addWidget(m_usageRow);

    m_newProject = new FooterItem(QStringLiteral("New Project…"), QStringLiteral("plus"), std::nullopt, std::nullopt,
                                  [this] { m_model.newProject(); }, nullptr, footer);
    m_openHome = new FooterItem(QStringLiteral("Open Kestro"), QStringLiteral("macwindow"), std::nullopt, std::nullopt,
                                [this] {
                                    m_model.close();
                                    m_model.showHome();
                                },
                                nullptr, footer);
    m_loginSwitch = new FooterSwitch(QStringLiteral("Launch at Login"));
    connect(m_loginSwitch, &QAbstractButton::clicked, this, [this](bool on) {
        // clicked is not sent by setChecked(), so updateLogin() can set the switch without coming
        // back here.
        m_model.setLaunchAtLogin(on);
        updateLogin(); // the status may have stayed as it was
    });
    m_login = new FooterItem(QStringLiteral("Launch at Login"), QStringLiteral("power"), std::nullopt, std::nullopt,
                             [this] {
                                 const LoginItemStatus status = m_model.loginItem();
                                 // The row switches on from NotRegistered or NotFound and off from
                                 // any other status. RequiresApproval therefore switches off, in
                                 // keeping with updateLogin(), which shows it as on.
                                 m_model.setLaunchAtLogin(status == LoginItemStatus::NotRegistered
                                                          || status == LoginItemStatus::NotFound);
                                 updateLogin();
                             },
                             m_loginSwitch, footer);
    m_quit = new FooterItem(QStringLiteral("Quit Kestro"), QStringLiteral("power.circle"), std::nullopt,
                            QStringLiteral("Ctrl+Q"), [this] { m_model.quit(); }, nullptr, footer);
    layout->addWidget(m_newProject);
    layout->addWidget(m_openHome);
    layout->addWidget(m_login);
    auto* spacer = new QWidget(footer);
    auto* spacerLayout = new QVBoxLayout(spacer);
    spacerLayout->setContentsMargins(8, 4, 8, 4);
    spacerLayout->addWidget(panelDivider(spacer));
    layout->addWidget(spacer);
    layout->addWidget(m_quit);
    return footer;
}

void MenuBarPanel::refresh() {
    m_stale = false;
    const QList<MenuBarModel::Choice> choices = m_model.choices();
    QStringList ids;
    ids.reserve(choices.size());
    int waiting = 0;
    for (const MenuBarModel::Choice& choice : choices) {
        ids << choice.id();
        if (choice.waiting())
            ++waiting;
    }
    const std::optional<int> selected = m_model.selection();
    // The same ids in the same order mean that every row is already in its place and only its
    // content may differ. An id that is new, gone or moved needs rebuildRows().
    if (ids != m_ids) {
        m_waitingCount = waiting;
        // std::exchange stores the new ids before the call begins and hands over the old ones, so
        // inside rebuildRows() m_ids matches `choices` while `oldIds` still matches m_rows.
        rebuildRows(choices, std::exchange(m_ids, ids));
    } else {
        updateRows(choices);
    }
    // Both paths above have given each row its selected state, so the applySelection() at the end
    // finds no difference and only scrolls.
    m_shownSelection = selected;


    const bool searching = !MenuBarModel::isBlank(m_model.query());
    m_waitingHeader->setVisible(m_waitingCount > 0);
    m_projectsHeader->setText(searching ? QStringLiteral("Projects") : QStringLiteral("Active"));
    // Choices that are not waiting are projects: 3 choices with 3 waiting leave none, and the note
    // is shown although the list has rows.
    const bool noProjects = choices.size() == m_waitingCount;
    m_empty->setVisible(noProjects);
    if (noProjects)
        m_empty->setText(searching ? QStringLiteral("No projects match “%1”").arg(m_model.query())
                                   : QStringLiteral("No projects yet"));
    // Measured before applySelection(), which needs the rows in their final places to scroll to
    // one.
    measure();
    applySelection();
}

void MenuBarPanel::updateRows(const QList<MenuBarModel::Choice>& choices) {
    const std::optional<int> selected = m_model.selection();
    // Relies on m_rows holding one row per choice, in the same order and of the matching kind; the
    // casts check nothing. refresh() comes here only when the ids are unchanged.
    for (qsizetype i = 0; i < choices.size(); ++i) {
        const bool isSelected = selected && *selected == i;
        if (const AttentionItem* item = choices[i].waiting())
            static_cast<WaitingItem*>(m_rows[i])->set(*item, isSelected);
        else
            static_cast<ProjectItem*>(m_rows[i])->set(*choices[i].project(), isSelected);
    }
}

void MenuBarPanel::rebuildRows(const QList<MenuBarModel::Choice>& choices, const QStringList& oldIds) {
    // Rows are kept by their choice's id: one agent more or less among
    // thousands makes or drops one row, not thousands.
    QHash<QString, QWidget*> old;
    for (qsizetype i = 0; i < oldIds.size() && i < m_rows.size(); ++i)
        old.insert(oldIds[i], m_rows[i]);
    const std::optional<int> selected = m_model.selection();
    QList<QWidget*> rows;
    rows.reserve(choices.size());
    for (qsizetype i = 0; i < choices.size(); ++i) {
        const bool isSelected = selected && *selected == i;
        // take() gives null for a new id and removes a row that is used again, so what remains in
        // `old` after the loop belongs to no choice. An id must stay with one kind of choice,
        // since the casts below go by the choice and not by the row.
        QWidget* row = old.take(m_ids[i]);
        if (const AttentionItem* item = choices[i].waiting()) {
            if (auto* kept = static_cast<WaitingItem*>(row)) {
                // Its project's name is read again at the next opening.
                if (kept->item() != *item)
                    kept->set(*item, isSelected);
                else
                    kept->setSelected(isSelected);
            } else {
                auto* waiting = new WaitingItem(*item, isSelected, m_content);
                // The row is captured rather than its index, which changes as other rows come and
                // go; hover() looks the index up when it is needed.
                connect(waiting, &WaitingItem::hovered, this, [this, waiting] { hover(waiting); });
                connect(waiting, &QAbstractButton::clicked, this, [this, waiting] {
                    // A copy, because reveal() may lead to a refresh that gives this row another
                    // item while the call is still running.
                    const AttentionItem picked = waiting->item();
                    m_model.reveal(picked);
                });
                row = waiting;
            }
        } else if (row) {
            static_cast<ProjectItem*>(row)->set(*choices[i].project(), isSelected);
        } else {
            auto* project = new ProjectItem(*choices[i].project(), isSelected, m_model,
                                            ProjectItem::Services{m_services.reveal, m_services.now}, m_content);
            connect(project, &ProjectItem::hovered, this, [this, project] { hover(project); });
            row = project;
        }
        rows << row;
    }
    // A row may be the one whose click led here: it goes once that is over.
    for (QWidget* row : std::as_const(old)) {
        m_listLayout->removeWidget(row);
        // Deletion waits for the event loop; until then the row, no longer in the layout, would
        // stay visible where it was.
        row->hide();
        row->deleteLater();
    }
    // Into the layout in order, moving only the rows that are not in place:
    // every row before `at` is where it belongs, a kept row not yet placed
    // lies after it.
    int at = m_listLayout->indexOf(m_waitingHeader) + 1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // With 2 waiting rows, i = 2 is the first project and the place jumps to just after the
        // note; with none waiting the jump comes at i = 0. The note's index is looked up only now
        // because the rows inserted above it have moved it.
        if (i == m_waitingCount)
            at = m_listLayout->indexOf(m_empty) + 1;
        QWidget* row = rows[i];
        const QLayoutItem* there = m_listLayout->itemAt(at);
        // When X joins in front of A, B and C, only X is inserted: the others have shifted along
        // with it and are found in place.
        if (!there || there->widget() != row) {
            m_listLayout->removeWidget(row);
            m_listLayout->insertWidget(at, row);
        }
        ++at;
        row->show(); // counted by the measure below, not only once the layout shows it
    }
    m_rows = std::move(rows);
}

void MenuBarPanel::hover(QWidget* row) {
    // A row waiting for its deletion is no longer in m_rows; its index is -1 and its hover is
    // ignored.
    const qsizetype index = m_rows.indexOf(row);
    if (index >= 0)
        m_model.setSelection(int(index));
}

void MenuBarPanel::applySelection() {
    const std::optional<int> selected = m_model.selection();
    if (selected != m_shownSelection) {
        // Only two rows are touched: going from 2 to 5 switches row 2 off and row 5 on. An index
        // outside the rows is skipped, since the selection can change before the rows do.
        for (const std::optional<int>& index : {m_shownSelection, selected}) {
            if (!index || *index < 0 || *index >= m_rows.size())
                continue;
            const bool on = selected && *selected == *index;
            if (auto* waiting = qobject_cast<WaitingItem*>(m_rows[*index]))
                waiting->setSelected(on);
            else if (auto* project = qobject_cast<ProjectItem*>(m_rows[*index]))
                project->setSelected(on);
        }
        m_shownSelection = selected;
    }
    // Done even when the selection is unchanged, because a refresh may have moved the selected row
    // out of view.
    if (selected && *selected >= 0 && *selected < m_rows.size())
        m_scroll->ensureWidgetVisible(m_rows[*selected], 0, 0);
}

void MenuBarPanel::measure() {
    // The order matters: the content's height sets the height of the scroll area, which in turn
    // counts in the panel's own layout below.
    const int contentHeight = panelLayoutHeight(*m_listLayout, kWidth);
    m_content->resize(kWidth, contentHeight);
    // Applied at once instead of on a later turn, so that a scroll to a row right after this sees
    // where the row really is.
    m_listLayout->activate();
    // A short list takes just the height it needs; from kMaxListHeight on it scrolls.
    m_scroll->setFixedHeight(std::min(contentHeight, kMaxListHeight));
    layout()->activate();
    const int height = panelLayoutHeight(*layout(), kWidth);
    // Calls that find the same height stop here, so measure() can be called freely without
    // resizing the window around the panel each time.
    if (height != m_height) {
        m_height = height;
        setFixedHeight(height);
        if (m_onHeight)
            m_onHeight(height);
    }
}

int MenuBarPanel::listHeight() const { return m_scroll->height(); }

void MenuBarPanel::updateUsage() {
    // Without a usage line the row is hidden and takes no height, hence the new measure at the
    // end.
    const auto line = MenuBarList::usageLine(m_services.usage->session(), m_services.usage->week());
    m_usageRow->setVisible(line.has_value());
    m_usageLabel->setText(line.value_or(QString()));
    measure();
}

void MenuBarPanel::updateLogin() {
    const LoginItemStatus status = m_model.loginItem();
    // RequiresApproval shows as on, with a note on the row saying what is left to do.
    m_loginSwitch->setChecked(status == LoginItemStatus::Enabled || status == LoginItemStatus::RequiresApproval);
    m_login->setDetail(status == LoginItemStatus::RequiresApproval ? std::optional<QString>(QStringLiteral("Allow in Settings"))
                                                                   : std::nullopt);
}

QStringList MenuBarPanel::listTexts() const {
    QStringList out;
    // isHidden() looks at the label's own flag, so the texts are right even while the panel is
    // closed, when isVisible() would be false for all three.
    for (QLabel* label : {m_waitingHeader, m_projectsHeader, m_empty})
        if (!label->isHidden())
            out << label->text();
    return out;
}

QString MenuBarPanel::usageText() const { return m_usageRow->isHidden() ? QString() : m_usageLabel->text(); }

QList<FooterItem*> MenuBarPanel::footerItems() const { return {m_newProject, m_openHome, m_login, m_quit}; }

QSize MenuBarPanel::sizeHint() const { return {kWidth, m_height}; }

void MenuBarPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Covers changes of the choices that came while the panel was hidden.
    if (m_stale)
        refresh();
    // Rows made while the panel was out of sight are measured again now
    // that they are polished: until then their sizes are estimates.
    measure();
    m_search->setFocus(Qt::OtherFocusReason);
}

void MenuBarPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout holds the border, so it follows the panel's size here.
    m_border->setGeometry(rect());
    m_border->raise();
}

} // namespace kestro
