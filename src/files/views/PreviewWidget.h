#pragma once

#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>

class QStackedLayout;

namespace kestro {

class UnavailableView;

// Shows a file that is not text: an image (animations play), the pages of
// a PDF, a movie or a sound with play, pause and seek, or a font as a
// sample. The file is read and decoded off the main thread; until then, and
// for anything that cannot be previewed (a file that cannot be read, or no
// regular file at all, such as a FIFO), it shows the file's name and the
// symbol of its kind, the latter with a line that says why.
class PreviewWidget : public QWidget {
    Q_OBJECT
public:
    enum class Content { placeholder, image, pdf, media, font };

    explicit PreviewWidget(const QString& path = {}, QWidget* parent = nullptr);
    ~PreviewWidget() override;

    // Previews another file; the same path again changes nothing.
    void setUrl(const QString& path);
    const QString& url() const { return m_url; }

    Content content() const { return m_content; }
    // The view of the current content (the placeholder included).
    QWidget* contentView() const { return m_view; }
    // How many times a file was read for previewing.
    int loadCount() const { return m_loads; }

Q_SIGNALS:
    // The content for the current path is in place (the placeholder, when
    // the file cannot be previewed).
    void loaded();
    // The first image of it is on screen: the picture, the first PDF page,
    // the sample; for media, the player.
    void shown();

private:
    // The name and symbol, and why the file cannot be shown once known.
    void showPlaceholder(const QString& problem = {});
    void setView(QWidget* view, Content content);

    QString m_url;
    quint64 m_generation = 0;
    // Set once the file being read is no longer wanted.
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
    int m_loads = 0;
    Content m_content = Content::placeholder;
    QWidget* m_view = nullptr;
    QStackedLayout* m_stack;
};

} // namespace kestro
