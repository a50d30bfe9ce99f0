#pragma once

#include "files/views/PreviewLoad.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QList>

#include <atomic>
#include <memory>

namespace kestro {

// The pages of a PDF one under the other, each rendered off the main thread
// at the width shown once it comes into view.
class PdfPreview : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit PdfPreview(std::shared_ptr<PdfFile> pdf, QWidget* parent = nullptr);
    ~PdfPreview() override;
    int renderedPages() const { return int(m_pages.size()); }
    // A rendered page laid on white paper, opaque.
    static QImage paper(const QImage& page);

Q_SIGNALS:
    // The first page's image is in place.
    void firstPageShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Page {
        QImage image;
        int width = 0; // device pixels it was rendered for
    };
    QRect pageRect(int page) const;
    void layOut();
    void requestVisible();

    std::shared_ptr<PdfFile> m_pdf;
    QHash<int, Page> m_pages;
    QHash<int, int> m_pending; // page -> width asked for
    // The pages worth rendering, read by queued jobs to skip stale ones.
    std::shared_ptr<std::atomic<int>> m_firstWanted = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> m_lastWanted = std::make_shared<std::atomic<int>>(0);
    QList<int> m_tops;
    QList<int> m_heights;
    int m_pageWidth = 0;
    bool m_firstShown = false;
};

} // namespace kestro
