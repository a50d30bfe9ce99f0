#include "kit/ResizeHold.h"

#include "kit/Motion.h"

namespace kestro {

void ResizeHold::begin(const QString& label) {
    if (!m_token)
        m_token = Motion::begin(label);
}

void ResizeHold::end() {
    if (!m_token)
        return;
    const int token = *m_token;
    m_token.reset();
    Motion::end(token);
}

} // namespace kestro
