#pragma once

#include <QWidget>

namespace kestro {

class ClaudeMark;

// A row that says the agent is busy: the Claude mark, pulsing, beside a
// short label in the secondary style. One element for screen readers, named
// by its label.
class WorkingRow : public QWidget {
    Q_OBJECT
public:
    explicit WorkingRow(const QString& label, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString& label);
    ClaudeMark* mark() const { return m_mark; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyScale();
    void placeMark();

    QString m_label;
    ClaudeMark* m_mark;
};

} // namespace kestro
