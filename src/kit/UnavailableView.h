#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace kestro {

// What shows where content cannot: a large symbol over a title, and below
// it an optional description and one optional action button. Plain text
// throughout, centred in all the space offered.
class UnavailableView : public QWidget {
    Q_OBJECT
public:
    explicit UnavailableView(QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setTitle(const QString& title);
    void setDescription(const QString& description);
    // An empty title hides the button.
    void setAction(const QString& title, std::function<void()> action);
    // Draws the action as a glass capsule instead of a plain button.
    void useGlassAction();

    QString symbol() const { return m_symbol; }
    QString title() const;
    QString description() const;
    QPushButton* actionButton() const { return m_button; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_symbol;
    QWidget* m_icon;
    QLabel* m_title;
    QLabel* m_description;
    QPushButton* m_button;
    std::function<void()> m_action;
};

} // namespace kestro
