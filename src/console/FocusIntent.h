#pragma once

#include <QObject>

namespace kestro {

// The console's wish that a pane's view take the keyboard focus. The
// console states it (and withdraws it from the pane that had it); the
// pane's view carries it out as soon as it is shown in a window, at once
// when it already is, and clears it then.
class FocusIntent : public QObject {
    Q_OBJECT
public:
    bool isPending() const { return m_pending; }
    void request() {
        m_pending = true;
        Q_EMIT requested();
    }
    void clear() { m_pending = false; }

Q_SIGNALS:
    void requested();

private:
    bool m_pending = false;
};

} // namespace kestro
