#pragma once

#include <QObject>

namespace kestro {

// A model's wish that the view showing it take the keyboard focus: a
// console pane, an editor document, a browser tab. The model states it
// (the console also withdraws it from the pane that had it); the view
// carries it out as soon as it is shown in a window, at once when it
// already is, and clears it then.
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
