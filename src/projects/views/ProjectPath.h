#pragma once

#include <QWidget>

class QPainter;

namespace kestro {

// A project's path on one line, the home folder written "~", cut in the
// middle when it does not fit.
class ProjectPath : public QWidget {
    Q_OBJECT
public:
    explicit ProjectPath(const QString& folder, QWidget* parent = nullptr);

    // The path as shown: "~" for the home folder and what lies below it.
    static QString text(const QString& folder);
    static QFont font();
    // Draws the shown path into `rect`, leading-aligned and vertically
    // centred.
    static void paint(QPainter& painter, const QRectF& rect, const QString& folder);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_folder;
};

} // namespace kestro
