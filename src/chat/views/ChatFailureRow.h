#pragma once

#include <QWidget>

class QLabel;

namespace kestro {

// The row at the end of a failed chat's transcript: the warning symbol and
// the failure's own text in red at 12.5 × z, inset 28 × z. The text wraps
// and can be selected and copied.
class ChatFailureRow : public QWidget {
    Q_OBJECT
public:
    explicit ChatFailureRow(const QString& text, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLabel* label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyScale();
    void applyColor();
    QRectF symbolRect() const;

    QLabel* m_label;
};

} // namespace kestro
