#pragma once

#include "menubar/MenuBarEntry.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QImage>
#include <QList>

#include <functional>

namespace kestro {

class MenuBarModel;

// One project in the menu-bar panel, 40 pixels high: its space icon (faded
// while its app is stopped), its name and a line of status; at the trailing
// end a green dot while it runs, or, while the row is selected, buttons for
// its first two local servers and one that reveals its folder. A click
// opens the project; a button does only its own action.
class ProjectItem : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;

    // What the row asks of the desktop; tests replace it.
    struct Services {
        // Shows the folder in the file manager; Reveal::inFileManager by default.
        std::function<void(const QString& folder)> reveal;
        // The moment relative dates count from.
        std::function<QDateTime()> now;
    };

    ProjectItem(const MenuBarEntry& entry, bool isSelected, MenuBarModel& model, Services services = {},
                QWidget* parent = nullptr);

    void set(const MenuBarEntry& entry, bool isSelected);
    void setSelected(bool selected);

    const MenuBarEntry& entry() const { return m_entry; }
    bool isSelected() const { return m_selected; }
    // The second line: the presence, "Open in Kestro", the last activity or
    // a blank.
    QString subtitle() const;
    // The buttons shown while selected: ports first, then the folder.
    QList<QAbstractButton*> actions() const;
    QWidget* runningDot() const { return m_dot; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void hovered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    void rebuildActions();
    void placeChildren();
    void open();
    QImage fadedIcon(double ratio) const;

    MenuBarEntry m_entry;
    bool m_selected = false;
    MenuBarModel& m_model;
    Services m_services;
    QList<QAbstractButton*> m_actions;
    QWidget* m_dot;
};

} // namespace kestro
