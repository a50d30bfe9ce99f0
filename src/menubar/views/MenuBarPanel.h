#pragma once

#include "menubar/MenuBarModel.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace kestro {

class ClaudeUsage;
class FooterItem;
class FooterSwitch;

// The content of the menu-bar panel, 320 pixels wide: the search field, the
// list (waiting agents, then projects; at most 430 pixels high, scrolling
// beyond that to follow the selection) and the footer with the plan usage
// and the panel's commands. It draws no background: the panel's window lays
// the dark plate under it. Every change of its height goes to `onHeight`.
// It handles no keys; the window offers them to the model first.
class MenuBarPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kMaxListHeight = 430;

    // What the panel asks of the rest of the application; tests replace it.
    struct Services {
        // The plan usage of the footer; ClaudeUsage::shared() when none.
        ClaudeUsage* usage = nullptr;
        // Shows a folder in the file manager; Reveal::inFileManager by default.
        std::function<void(const QString& folder)> reveal;
        // The moment relative dates count from.
        std::function<QDateTime()> now;
    };

    MenuBarPanel(MenuBarModel& model, std::function<void(int height)> onHeight, QWidget* parent = nullptr);
    MenuBarPanel(MenuBarModel& model, Services services, std::function<void(int height)> onHeight,
                 QWidget* parent = nullptr);

    // The height the content wants, as last reported.
    int panelHeight() const { return m_height; }
    int listHeight() const;

    QLineEdit* searchField() const { return m_search; }
    QScrollArea* list() const { return m_scroll; }
    // The rows in the order of the model's choices.
    const QList<QWidget*>& rows() const { return m_rows; }
    // The texts of the list's headers and empty-state line as shown now.
    QStringList listTexts() const;
    // The footer's usage line, none while hidden.
    QString usageText() const;
    QList<FooterItem*> footerItems() const;
    FooterSwitch* loginSwitch() const { return m_loginSwitch; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    QWidget* buildFooter();
    void refresh();
    // Brings the rows in line with `choices`, whose ids are in m_ids; the
    // rows there are those of `oldIds`.
    void rebuildRows(const QList<MenuBarModel::Choice>& choices, const QStringList& oldIds);
    void hover(QWidget* row);
    void updateRows(const QList<MenuBarModel::Choice>& choices);
    void applySelection();
    void updateUsage();
    void updateLogin();
    void measure();
    QLabel* header(const QString& title);

    MenuBarModel& m_model;
    Services m_services;
    std::function<void(int)> m_onHeight;
    int m_height = 0;

    QLineEdit* m_search = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QLabel* m_waitingHeader = nullptr;
    QLabel* m_projectsHeader = nullptr;
    QLabel* m_empty = nullptr;
    QList<QWidget*> m_rows;
    QStringList m_ids;
    int m_waitingCount = 0;
    // The choices changed while the panel was closed.
    bool m_stale = false;
    std::optional<int> m_shownSelection;

    QWidget* m_usageRow = nullptr;
    QLabel* m_usageLabel = nullptr;
    FooterItem* m_newProject = nullptr;
    FooterItem* m_openHome = nullptr;
    FooterItem* m_login = nullptr;
    FooterSwitch* m_loginSwitch = nullptr;
    FooterItem* m_quit = nullptr;
    QWidget* m_border = nullptr;
};

} // namespace kestro
