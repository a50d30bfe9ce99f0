#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QPushButton;

namespace kestro {

class RecentFolders;

// What the detail area shows when the window has no folder: the mark, an
// invitation to open a folder, the recently opened folders and a reminder
// that a folder can be dropped on the window. Return presses "Open Folder…".
class WelcomeView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> presentOpenPanel;
        // Opens a folder (with no files).
        std::function<void(const QString& folder)> openFolder;
    };
    explicit WelcomeView(Actions actions, QWidget* parent = nullptr);

    void setRecentFolders(const QStringList& folders);
    RecentFolders* recentFolders() const { return m_recent; }
    QPushButton* openButton() const { return m_open; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Actions m_actions;
    QPushButton* m_open;
    QWidget* m_recentBlock;
    RecentFolders* m_recent;
};

} // namespace kestro
