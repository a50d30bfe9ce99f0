#pragma once

#include <QAbstractButton>

#include <functional>

namespace kestro {

// A button of the composer: a 28 × z square at the chat's scale that takes
// clicks as a whole, under a pointing hand, and never the focus, and runs
// `action` when clicked. What it draws is the subclass's.
class ComposerControl : public QAbstractButton {
    Q_OBJECT
public:
    explicit ComposerControl(std::function<void()> action = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The chat's scale, followed.
    double scale() const { return m_z; }

private:
    double m_z = 1.0;
};

} // namespace kestro
