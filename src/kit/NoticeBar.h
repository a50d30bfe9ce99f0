#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace kestro {

// A bar across a view that tells of something beside what the view shows:
// a text the reader can select, buttons for what may be done about it, and
// a button that dismisses it (dismissed(); the bar hides itself).
class NoticeBar : public QWidget {
    Q_OBJECT
public:
    explicit NoticeBar(QWidget* parent = nullptr);

    QLabel* label() const { return m_text; }
    void setText(const QString& text);
    // A button before the dismiss button that runs `action`.
    QPushButton* addAction(const QString& title, std::function<void()> action);

Q_SIGNALS:
    void dismissed();

private:
    QLabel* m_text;
    int m_actions = 0;
};

} // namespace kestro
