#pragma once

#include <QAbstractButton>

namespace kestro {

class ScaleEffect;
class SpringValue;

// The round button that floats over a transcript's bottom edge while the
// newest output is out of view: a downward arrow on a glass circle, 30 × 30
// whatever the chat's scale. It comes and goes by growing from 0.9 of its
// size while it fades in (shrinking while it fades out), on a 0.2 s spring;
// at once under Reduce Motion.
class JumpToBottom : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSide = 30;

    explicit JumpToBottom(QWidget* parent = nullptr);

    // Whether it is meant to show; it may still be on its way.
    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    // How far it has come in, 0 to 1.
    double appearance() const;

    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void step(double appearance);

    bool m_shown = false;
    ScaleEffect* m_effect;
    SpringValue* m_appearance;
};

} // namespace kestro
