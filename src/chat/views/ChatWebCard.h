#pragma once

#include "chat/views/ChatWebContent.h"

#include <QWidget>

#include <optional>

class QAbstractButton;

namespace kestro {

class ChatWebView;

// A media card that shows its content in a chat web view: at most 520
// pixels wide, 16:9 and black, or a strip of a fixed height; with the card
// look of the other media cards. Content on the web is not loaded until the
// user asks: until then the card is a black poster with a play button and
// the name of where it comes from, and no web view exists. Local content
// loads at once. The same address again never reloads the page.
class ChatWebCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 520;

    // `name` names the card and its poster (a service or a file name).
    ChatWebCard(const ChatWebContent& content, std::optional<int> height, const QString& name,
                QWidget* parent = nullptr);

    // The web view, once the content is loaded; none before.
    ChatWebView* webView() const { return m_view; }
    // The poster's play button while it shows; none after.
    QAbstractButton* playButton() const { return m_play; }
    const ChatWebContent& content() const { return m_content; }
    const std::optional<int>& fixedHeight() const { return m_height; }

    // Makes the web view and loads the content (the poster's click).
    void load();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void setContent(const ChatWebContent& content, const QString& name);
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void start();
    void layoutChildren();

    ChatWebContent m_content;
    std::optional<int> m_height;
    QString m_name;
    ChatWebView* m_view = nullptr;
    QAbstractButton* m_play = nullptr;
};

// A YouTube or Vimeo video through the service's own player: a 16:9 black
// card. `url` is the player's address, never the page the message linked.
class ChatEmbedCard : public ChatWebCard {
    Q_OBJECT
public:
    explicit ChatEmbedCard(const QUrl& url, QWidget* parent = nullptr);
    void setUrl(const QUrl& url);

    // "YouTube", "Vimeo", else the player's host.
    static QString serviceName(const QUrl& playerUrl);
};

// A media file only the web engine plays (webm, ogg), shown as the page
// itself with the engine's controls: 16:9 and black without a height, a
// strip of `height` pixels (audio) with one.
class ChatWebPlayerCard : public ChatWebCard {
    Q_OBJECT
public:
    ChatWebPlayerCard(const QUrl& url, std::optional<int> height, QWidget* parent = nullptr);
    void setUrl(const QUrl& url);
};

} // namespace kestro
