#pragma once

#include "projects/PresenceScanner.h"
#include "spaces/SpaceTheme.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>

namespace kestro {

class SpringValue;

// A live project in the home's grid: its icon and name, what runs in it,
// up to three of its local servers as buttons, and the button that opens
// it. The card itself takes no clicks; its context menu is the project menu.
class OnlineCard : public QWidget {
    Q_OBJECT
public:
    struct Values {
        SpaceTheme space;
        bool isRunning = false;
        ProjectPresence presence;
        bool operator==(const Values&) const = default;
    };
    using Opener = std::function<void(const QString& url)>;

    // `openUrl` opens a port's address with the desktop's browser.
    OnlineCard(const QString& folder, const Values& values, std::function<void()> action, Opener openUrl,
               QWidget* parent = nullptr);

    // New values from the library; the hover state stays.
    void setValues(const Values& values);
    const Values& values() const { return m_values; }
    QString folder() const { return m_folder; }
    QString displayName() const;

    // "1 Claude session · 1 local server · open in Kestro".
    static QString summary(const ProjectPresence& presence, bool isRunning);
    QString summary() const { return summary(m_values.presence, m_values.isRunning); }
    // "Switch to Project" or "Open in Kestro".
    static QString buttonTitle(bool isRunning);
    // What the strip after the port buttons says: "No local servers"
    // without ports, "+n" beyond three, else nothing.
    static QString stripText(const QList<qint64>& ports);

    QList<QAbstractButton*> portButtons() const { return m_ports; }
    QAbstractButton* mainButton() const { return m_button; }
    bool isHovering() const { return m_hovering; }

    static constexpr int kMaxPortButtons = 3;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void rebuildPorts();
    void layOut();
    double stripTop() const;
    void setHovering(bool hovering);

    QString m_folder;
    Values m_values;
    std::function<void()> m_action;
    Opener m_openUrl;
    QList<QAbstractButton*> m_ports;
    QAbstractButton* m_button;
    SpringValue* m_hover;
    bool m_hovering = false;
};

} // namespace kestro
