#pragma once

#include <QAbstractButton>

namespace kestro {

// The small switch of a footer item ("Launch at Login").
class FooterSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit FooterSwitch(const QString& label, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {26, 15}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kestro
