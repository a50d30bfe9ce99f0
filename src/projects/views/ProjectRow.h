#pragma once

#include "spaces/SpaceTheme.h"

#include <QAbstractButton>
#include <QDateTime>

#include <functional>

namespace kestro {

class SpringValue;

// One project in the home's list, a single button: icon, name and path,
// the "Open" badge while its app runs, how long ago it was active, and a
// chevron while the pointer is over it. Its context menu is the project
// menu.
class ProjectRow : public QAbstractButton {
    Q_OBJECT
public:
    struct Values {
        SpaceTheme space;
        bool isRunning = false;
        // The distant past (or invalid) when unknown.
        QDateTime lastActivity;
        bool operator==(const Values&) const = default;
    };
    using Clock = std::function<QDateTime()>;

    ProjectRow(const QString& folder, const Values& values, std::function<void()> action, QWidget* parent = nullptr,
               Clock now = {});

    void setValues(const Values& values);
    const Values& values() const { return m_values; }
    QString folder() const { return m_folder; }
    QString displayName() const;
    // "2 hours ago", or empty when the last activity is unknown.
    QString dateText() const;
    bool hasBadge() const { return m_values.isRunning; }
    bool isHovering() const { return m_hovering; }
    // How visible the chevron is now, 0 to 1.
    double chevronOpacity() const;
    // What a screen reader hears: the row's visible texts.
    QString spokenText() const;

    // The "Open" badge's ink for an accent: the accent, lightened as far as
    // it must be to read at 4.5:1 on the badge's ground.
    static QColor badgeInk(const QColor& accent);
    static QColor badgeGround(const QColor& accent);

    static constexpr int kHeight = 60;
    static constexpr double kDateColumn = 110;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void setHovering(bool hovering);

    QString m_folder;
    Values m_values;
    std::function<void()> m_action;
    Clock m_now;
    SpringValue* m_hover;
    bool m_hovering = false;
};

} // namespace kestro
