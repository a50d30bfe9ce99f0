#pragma once

#include "kit/UnavailableView.h"

#include <QList>
#include <QPointer>

#include <functional>

class QAction;
class QLabel;
class QPushButton;

namespace kestro {

// What the detail area shows for an open folder while no tab is active:
// the folder's name, a button to start a new file in it and, beside it,
// buttons for the window's commands that start a chat or a terminal, each
// with the keys that trigger the same command.
class FolderOverview : public UnavailableView {
    Q_OBJECT
public:
    // A button for one of the window's commands: titled `title`, it
    // triggers the window's action whose object name is `action` (the
    // menus' own, named by their command), shows that action's keys and
    // follows its enabled state. Until the window has the action the button
    // is hidden.
    struct Command {
        QString title;
        QString action;
    };

    // `createFile` starts a new file in the window's folder.
    explicit FolderOverview(std::function<void()> createFile, QList<Command> commands = {},
                            QWidget* parent = nullptr);

    void setFolder(const QString& folder);

    // The button of the command titled `title`, and the line of its keys.
    QPushButton* commandButton(const QString& title) const;
    QLabel* keysLine(const QString& title) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Offer {
        Command command;
        QPushButton* button;
        QLabel* keys;
        QPointer<QAction> action;
    };
    // Finds the actions of the window not found yet.
    void findActions();
    void follow(Offer& offer);

    QList<Offer> m_offers;
    QPointer<QWidget> m_watched;
};

} // namespace kestro
