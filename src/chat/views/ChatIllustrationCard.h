#pragma once

#include "chat/ChatMedia.h"
#include "platform/LatestResult.h"

#include <QUrl>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace kestro {

class ChatWebView;
class SpringValue;

// An HTML or SVG item of a chat message: inline markup, an HTML page or an
// SVG file or web picture, shown in a chat web view under a header with its
// symbol, its title and the buttons "Reload" and "Open in Tab". The view
// grows and shrinks with the height the page reports, between 40 and 700
// pixels (a change of a pixel or less is ignored), along a spring unless
// Reduce Motion is on; below 700 the wheel over it scrolls the transcript.
//
// The page is prepared off the main thread each time the card is shown:
// markup and SVG files become documents of the illustration cache
// (ChatIllustrations); an SVG file is read only when it is a regular file
// of at most 16 MB. A picture on the web is not fetched until the user asks
// ("Load Image"), and a page file outside the chat's project is not shown
// until the user asks ("Show Page", over where the file is). When
// preparation fails the card says "Couldn’t show this illustration." Its
// menu opens the page in a browser tab, reveals the item's own file and
// copies inline markup.
class ChatIllustrationCard : public QWidget {
    Q_OBJECT
public:
    explicit ChatIllustrationCard(const ChatMedia& media, QWidget* parent = nullptr);
    ~ChatIllustrationCard() override;

    // Another item (by id) is prepared again.
    void setMedia(const ChatMedia& media);
    const ChatMedia& media() const { return m_media; }

    // The page shown once prepared; a later failure leaves it.
    const std::optional<QUrl>& page() const { return m_page; }
    // The message of a preparation that failed.
    const std::optional<QString>& problem() const { return m_problem; }
    // Fills `page` or `problem` when the work is done.
    void prepare();
    bool isPreparing() const { return m_preparing.isBusy(); }
    // A picture on the web, or a page file outside the project, waits for
    // the user before it is shown; loadWebImage is the user's click.
    bool isWaiting() const;
    bool isWaitingToShowPage() const;
    void loadWebImage();

    // The web view's height as the card holds it (the spring moves toward it).
    double webHeight() const { return m_height; }
    // The height the web view has now, on its way there.
    int shownHeight() const;
    // A height the page reported.
    void reportHeight(double height);
    // The height after a report: clamped, and none when it differs from
    // `current` by a pixel or less.
    static std::optional<double> heightAfter(double current, double reported);

    int reloadToken() const { return m_reloadToken; }
    // Loads the page again in place; the page is not prepared again.
    void reload();
    void openInTab();
    QMenu* makeMenu(QWidget* parent);

    // "SVG" or "Illustration" unless the item has a caption.
    QString title() const;
    QString symbol() const;
    QAbstractButton* reloadButton() const { return m_reload; }
    QAbstractButton* openButton() const { return m_open; }
    QPushButton* loadButton() const { return m_load; }
    ChatWebView* webView() const { return m_web; }
    QLabel* problemLabel() const { return m_problemLabel; }

    static constexpr double kStartHeight = 160;
    static constexpr double kMinHeight = 40;
    static constexpr double kMaxHeight = 700;
    // The largest SVG file read.
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
    static const QString kProblem;
    static const QString kLoadImage;
    static const QString kShowPage;

Q_SIGNALS:
    // A preparation ended, with a page or a problem.
    void prepared();

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void finish(std::optional<QUrl> page, bool failed);
    void showWeb();
    void refresh();
    void applyColors();
    void applyPageScheme();

    ChatMedia m_media;
    std::optional<QUrl> m_page;
    std::optional<QString> m_problem;
    double m_height = kStartHeight;
    int m_reloadToken = 0;
    // The user asked for the picture or the page.
    bool m_webAllowed = false;
    // The last preparation found a page file outside the project.
    bool m_outside = false;
    LatestResult m_preparing;
    SpringValue* m_spring;
    QVBoxLayout* m_layout;
    QWidget* m_header;
    QWidget* m_symbolBox;
    QWidget* m_titleBox;
    QAbstractButton* m_reload;
    QAbstractButton* m_open;
    QPushButton* m_load;
    QLabel* m_host;
    QLabel* m_problemLabel;
    ChatWebView* m_web = nullptr;
};

} // namespace kestro
