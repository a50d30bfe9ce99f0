#pragma once

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace kestro {

class SpringValue;

// The part of a card that opens below its header: made by `make` each time
// it opens, unfolding from the top on a spring (at once under Reduce
// Motion), and dropped once it has folded away, so that what it held starts
// afresh the next time.
class FoldingArea : public QWidget {
    Q_OBJECT
public:
    using Make = std::function<QWidget*(QWidget* parent)>;

    explicit FoldingArea(Make make, QWidget* parent = nullptr);

    void setOpen(bool open);
    bool isOpen() const { return m_open; }
    // What it shows; none while closed and folded away.
    QWidget* content() const { return m_content; }
    QVBoxLayout* box() const { return m_box; }

private:
    void step(double value);

    Make m_make;
    QVBoxLayout* m_box;
    QWidget* m_content = nullptr;
    SpringValue* m_fold;
    bool m_open = false;
};

} // namespace kestro
