/*
 * Shows the placeholder for a folder with no file open, offering a new file and a set of window
 * commands. Each command is tied by object name to an action of the window, which may appear
 * later, so the view watches the window for added and removed actions. findActions makes that tie
 * and follow copies the action's state to the button and its keys line; a click triggers the
 * action.
 */
#include "projects/views/FolderOverview.h"

#include "kit/FontSize.h"
#include "kit/GlassButton.h"
#include "kit/Shades.h"
#include "platform/PathText.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

namespace kestro {

namespace {

// A button over the line of its keys (if it has one), both centred.
QWidget* column(QPushButton* button, QLabel* keys, QWidget* parent) {
    auto* made = new QWidget(parent);
    auto* stack = new QVBoxLayout(made);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    stack->addWidget(button, 0, Qt::AlignHCenter);
    if (keys)
        stack->addWidget(keys, 0, Qt::AlignHCenter);
    // Takes up the spare height below, so buttons line up at the top whether or not a keys line
    // follows.
    stack->addStretch(1);
    return made;
}

} // namespace

FolderOverview::FolderOverview(std::function<void()> createFile, QList<Command> commands, QWidget* parent)
    : UnavailableView(parent) {
    setObjectName(QStringLiteral("folderOverview"));
    setSymbol(QStringLiteral("folder"));
    setDescription(QStringLiteral("Choose a file from the sidebar, or start a new one."));
    setAction(QStringLiteral("New File\u2026"), std::move(createFile));
    useGlassAction();
    if (commands.isEmpty())
        return;

    // The buttons side by side where the one button stood.
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    // replaceWidget hands back the old layout item, which the caller must delete; the button
    // itself survives and moves into the first column.
    delete layout()->replaceWidget(actionButton(), row);
    line->addWidget(column(actionButton(), nullptr, row));
    for (Command& command : commands) {
        auto* button = new GlassButton(command.title, row);
        button->setAccessibleName(command.title);
        auto* keys = new QLabel(row);
        keys->setTextFormat(Qt::PlainText);
        keys->setFont(FontSize::sized(keys->font(), 11));
        line->addWidget(column(button, keys, row));
        // The command is moved from here, so its title has to be read before this line.
        m_offers.append({std::move(command), button, keys, {}});
        Offer& offer = m_offers.last();
        // Looks the offer up by its button at click time: a reference into m_offers could dangle
        // once a later append moves the list's storage.
        connect(button, &QPushButton::clicked, this, [this, button] {
            for (const Offer& o : m_offers)
                if (o.button == button && o.action && o.action->isEnabled())
                    o.action->trigger();
        });
        // No action is known yet, so this hides the button and its keys until findActions finds
        // one.
        follow(offer);
    }
}

void FolderOverview::setFolder(const QString& folder) { setTitle(folder.isEmpty() ? QString() : PathText::displayName(folder)); }

QPushButton* FolderOverview::commandButton(const QString& title) const {
    for (const Offer& offer : m_offers)
        if (offer.command.title == title)
            return offer.button;
    return nullptr;
}

QLabel* FolderOverview::keysLine(const QString& title) const {
    for (const Offer& offer : m_offers)
        if (offer.command.title == title)
            return offer.keys;
    return nullptr;
}

void FolderOverview::showEvent(QShowEvent* event) {
    UnavailableView::showEvent(event);
    // The window's menus may come after this view: their actions are taken
    // as the window gets them.
    if (QWidget* top = window(); top != m_watched) {
        // The view may have moved to another window since it was last shown; the old one must no
        // longer drive its buttons.
        if (m_watched)
            m_watched->removeEventFilter(this);
        m_watched = top;
        if (!m_offers.isEmpty())
            top->installEventFilter(this);
    }
    // Catches actions added before the filter was installed, for which no event will come.
    findActions();
    // The keys as strong as the description, which holds 4.5:1.
    QColor keys = Shades::primary(this);
    keys.setAlphaF(0.62f);
    for (Offer& offer : m_offers) {
        QPalette palette = offer.keys->palette();
        palette.setColor(QPalette::WindowText, keys);
        offer.keys->setPalette(palette);
    }
}

// Only observes: the event is passed on to the base class and not consumed here.
bool FolderOverview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watched && (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionRemoved))
        findActions();
    return UnavailableView::eventFilter(watched, event);
}

void FolderOverview::findActions() {
    const QList<QAction*> actions = m_watched ? m_watched->actions() : QList<QAction*>();
    for (Offer& offer : m_offers) {
        // An action the window still has is kept as it is; its changed signal already keeps the
        // button up to date.
        if (offer.action && actions.contains(offer.action))
            continue;
        QAction* found = nullptr;
        // The loop does not stop at a match, so the last action with the name wins.
        for (QAction* action : actions)
            if (action->objectName() == offer.command.action)
                found = action;
        if (found != offer.action) {
            // Without this, an action that has left the window but still exists would keep calling
            // back into the view.
            if (offer.action)
                disconnect(offer.action, nullptr, this, nullptr);
            offer.action = found;
            if (found)
                connect(found, &QAction::changed, this, [this, found] {
                    for (Offer& o : m_offers)
                        if (o.action == found)
                            follow(o);
                });
        }
        // Also runs when nothing was found, which hides the button of an action that has gone.
        follow(offer);
    }
}

// Button and keys line are set together from the action. A command "Find" with Ctrl+F gets the
// tooltip "Find (Ctrl+F)"; without a shortcut it is "Find" and the keys line is hidden.
void FolderOverview::follow(Offer& offer) {
    QAction* action = offer.action;
    offer.button->setVisible(action != nullptr);
    offer.button->setEnabled(action && action->isEnabled());
    const QString keys = action ? action->shortcut().toString(QKeySequence::NativeText) : QString();
    offer.keys->setText(keys);
    offer.keys->setVisible(!keys.isEmpty());
    offer.button->setToolTip(keys.isEmpty() ? offer.command.title : offer.command.title + QStringLiteral(" (") + keys + u')');
    offer.button->setAccessibleDescription(keys.isEmpty() ? QString() : QStringLiteral("Keyboard shortcut ") + keys);
}

void FolderOverview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Covers the whole view first; the child labels and buttons paint over it afterwards.
    p.fillRect(rect(), Shades::textBackground(this));
}

} // namespace kestro
