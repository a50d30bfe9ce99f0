#pragma once

#include <QWidget>

namespace kestro {

// The home's ground: a dark gradient from top to bottom under a film grain.
class HomeBackdrop : public QWidget {
    Q_OBJECT
public:
    explicit HomeBackdrop(QWidget* parent = nullptr);

    static constexpr double kGrainAmount = 0.18;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_grain;
};

} // namespace kestro
