#pragma once

#include <QAbstractButton>

#include <functional>

namespace kestro {

class SpringValue;

// One recently opened folder: its name over its location, an arrow while
// the pointer is over it. A click runs its action.
class RecentRow : public QAbstractButton {
    Q_OBJECT
public:
    RecentRow(const QString& folder, std::function<void()> action, QWidget* parent = nullptr);

    QString folder() const { return m_folder; }
    // The folder's parent with the home folder written "~".
    QString location() const;
    bool isHovering() const { return m_hovering; }
    double arrowOpacity() const;

    // The path with the home folder written "~".
    static QString abbreviated(const QString& path);

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void setHovering(bool hovering);

    QString m_folder;
    SpringValue* m_hover;
    bool m_hovering = false;
};

} // namespace kestro
