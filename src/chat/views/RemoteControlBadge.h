#pragma once

#include "chat/engine/ChatRemoteControl.h"
#include "platform/Opener.h"

#include <QWidget>

namespace kestro {

class ChatLinkButton;

// The banner's line about remote control: the "/rc" hint while it is off
// and offered, "starting…", the failure with its message (whole in the
// tooltip), or, while on, "Remote Control" in the mark's colour with links
// that open and copy the session's web address. It only shows the state;
// while off and not offered it shows nothing and hides itself. "Open"
// hands the address to `opener` (the desktop's default handler) and is
// offered only for http and https addresses, since the desktop would hand
// any other scheme to whatever program claims it; "Copy Link" puts the
// address alone on the clipboard as plain text.
class RemoteControlBadge : public QWidget {
public:
    explicit RemoteControlBadge(Opener::Function opener, QWidget* parent = nullptr);

    void setRemote(const ChatRemoteControl& remote);
    const ChatRemoteControl& remote() const { return m_remote; }

    // The text of the line, empty when the badge shows nothing.
    QString text() const;
    ChatLinkButton* openButton() const { return m_open; }
    ChatLinkButton* copyButton() const { return m_copy; }

    // Whether "Open" is offered for `url`.
    static bool opens(const QUrl& url);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Symbol { none, antenna, warning };
    Symbol symbol() const;
    bool isOn() const;
    void applyScale();
    void placeLinks();
    // Where the symbol and the text go, left of the links.
    QRectF labelRect() const;
    double symbolSide() const;

    Opener::Function m_opener;
    ChatRemoteControl m_remote;
    ChatLinkButton* m_open = nullptr;
    ChatLinkButton* m_copy = nullptr;
};

} // namespace kestro
