/*
 * Shows the preview of one file at a time by swapping a single child view in a stacked layout.
 * setUrl puts up a placeholder, has PreviewLoad::load read the file through Background::run, and
 * then sets the view that fits the kind returned. A generation number drops results for a path
 * that is no longer current, while a shared flag stops image decoding early. loaded is emitted
 * once the result is in place, and shown follows at once except for a PDF, which waits for its
 * first page.
 */
#include "files/views/PreviewWidget.h"

#include "files/FileKind.h"
#include "files/views/FontPreview.h"
#include "files/views/ImagePreview.h"
#include "files/views/PdfPreview.h"
#include "files/views/PreviewLoad.h"
#include "kit/UnavailableView.h"
#include "platform/MediaParts.h"
#include "platform/Background.h"

#include <QFileInfo>
#include <QStackedLayout>
#include <QTimer>

namespace kestro {

PreviewWidget::PreviewWidget(const QString& path, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("preview"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    showPlaceholder();
    if (!path.isEmpty())
        setUrl(path);
}

// The job shares ownership of the flag, so it can still read it after the widget is gone.
PreviewWidget::~PreviewWidget() {
    // A decode still under way for this view stops.
    *m_cancel = true;
}

void PreviewWidget::setUrl(const QString& path) {
    if (path == m_url)
        return;
    m_url = path;
    // Raised even for an empty path, so clearing the preview also drops a result still on its way.
    const quint64 generation = ++m_generation;
    // Only the newest file is shown: the decode of the one before stops.
    *m_cancel = true;
    // A new flag rather than a reset one: the earlier job keeps its own, which has to stay true.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    // The name and symbol show at once; the preview replaces them once read.
    showPlaceholder();
    if (path.isEmpty())
        return;
    ++m_loads;
    const FileKind::Kind kind = FileKind::of(path, false).kind();
    // Each file is read as soon as it is asked for; only the last one asked
    // for is shown, and images asked for before it stop decoding.
    Background::run(
        this, [path, kind, cancel = m_cancel] { return PreviewLoad::load(path, kind, cancel.get()); },
        [this, generation](const PreviewSource& source) {
            if (generation != m_generation)
                return;
            switch (source.kind) {
            case PreviewSource::Kind::none:
                showPlaceholder(source.problem);
                break;
            case PreviewSource::Kind::image:
                setView(new ImagePreview(source.frames, source.delays), Content::image);
                break;
            case PreviewSource::Kind::pdf: {
                auto* view = new PdfPreview(source.pdf);
                // Connected before setView, so that no signal sent while the view is being placed
                // is missed.
                connect(view, &PdfPreview::firstPageShown, this, &PreviewWidget::shown);
                setView(view, Content::pdf);
                break;
            }
            case PreviewSource::Kind::media: {
                const bool video = FileKind::of(source.path, false).kind() == FileKind::movie;
                setView(MediaParts::get().mediaPreview(source.path, video, nullptr), Content::media);
                break;
            }
            case PreviewSource::Kind::font: {
                auto* view = new FontPreview(source.fontData);
                // failed may arrive while setView is still placing this view, so the swap waits
                // for the event loop. The generation is checked again there, as another path may
                // have been set in between.
                connect(view, &FontPreview::failed, this, [this, generation] {
                    if (generation == m_generation)
                        QTimer::singleShot(0, this, [this, generation] {
                            if (generation == m_generation)
                                showPlaceholder(FontPreview::unreadable());
                        });
                });
                setView(view, Content::font);
                break;
            }
            }
            Q_EMIT loaded();
            if (m_content != Content::pdf)
                Q_EMIT shown();
        });
}

void PreviewWidget::showPlaceholder(const QString& problem) {
    auto* view = new UnavailableView;
    const QString name = m_url.isEmpty() ? QString() : QFileInfo(m_url).fileName();
    view->setSymbol(FileKind::of(m_url, false).symbol());
    view->setTitle(name);
    view->setDescription(problem);
    setView(view, Content::placeholder);
}

// Takes over the new view and makes it current before the old one goes. The old one is deleted
// later, since this call may come from one of its own signals.
void PreviewWidget::setView(QWidget* view, Content content) {
    QWidget* old = m_view;
    m_view = view;
    m_content = content;
    m_stack->addWidget(view);
    m_stack->setCurrentWidget(view);
    if (old) {
        m_stack->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
}

} // namespace kestro
