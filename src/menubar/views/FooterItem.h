#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>
#include <optional>

namespace kestro {

// A command at the foot of the menu-bar panel, 28 pixels high: a symbol,
// the title, an optional note, an optional shortcut label and an optional
// control at the trailing end. The whole row is the click area and lights
// up under the pointer; it takes no part in the panel's selection.
class FooterItem : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 28;

    FooterItem(const QString& title, const QString& systemImage, std::optional<QString> detail,
               std::optional<QString> shortcut, std::function<void()> action, QWidget* accessory = nullptr,
               QWidget* parent = nullptr);

    void setDetail(std::optional<QString> detail);
    const std::optional<QString>& detail() const { return m_detail; }
    const std::optional<QString>& shortcut() const { return m_shortcut; }
    QWidget* accessory() const { return m_accessory; }
    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void describe();

    QString m_symbol;
    std::optional<QString> m_detail;
    std::optional<QString> m_shortcut;
    QWidget* m_accessory;
    bool m_hovering = false;
};

} // namespace kestro
