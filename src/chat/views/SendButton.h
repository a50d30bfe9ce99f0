#pragma once

#include "chat/views/ComposerControl.h"

#include <functional>

namespace kestro {

class SpringValue;

// The composer's filled circle that sends the draft or stops the agent.
// It stops while the agent works and there is nothing to send; otherwise it
// sends, and is disabled while there is nothing to send. The circle is
// filled with the tint unless the button is disabled (then the quaternary
// style); the white symbol cross-fades when the face changes.
class SendButton : public ComposerControl {
    Q_OBJECT
public:
    SendButton(bool isWorking, bool canSend, std::function<void()> action = {}, QWidget* parent = nullptr);
    ~SendButton() override;

    bool isWorking() const { return m_working; }
    bool canSend() const { return m_canSend; }
    void setState(bool isWorking, bool canSend);

    bool showsStop() const { return m_working && !m_canSend; }
    QString symbol() const;
    // Whether the circle is filled with the tint (else the quaternary style).
    bool isTinted() const { return showsStop() || m_canSend; }
    QString help() const;
    QString accessibleLabel() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void apply();

    bool m_working = false;
    bool m_canSend = false;
    // 1 shows the stop face, 0 the send face.
    SpringValue* m_face = nullptr;
};

} // namespace kestro
