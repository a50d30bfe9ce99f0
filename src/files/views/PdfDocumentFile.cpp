/*
 * Loads a PDF, records its page sizes and renders single pages to images.
 */
#include "files/views/PdfDocumentFile.h"

#include <QPdfDocument>

namespace kestro {

PdfDocumentFile::~PdfDocumentFile() = default;

std::shared_ptr<PdfFile> PdfDocumentFile::open(const QString& path, QString* problem) {
    // The constructor is private, which std::make_shared could not call.
    std::shared_ptr<PdfDocumentFile> file(new PdfDocumentFile);
    file->m_document = std::make_unique<QPdfDocument>();
    const QPdfDocument::Error error = file->m_document->load(path);
    // A file that loads but has no pages is refused too, so an opened file has at least one.
    if (error != QPdfDocument::Error::None || file->m_document->pageCount() <= 0) {
        if (problem)
            *problem = error == QPdfDocument::Error::IncorrectPassword
                           ? QStringLiteral("This PDF is protected by a password.")
                           : QStringLiteral("This PDF is damaged or in a form that can’t be read.");
        return nullptr;
    }
    for (int i = 0; i < file->m_document->pageCount(); ++i)
        file->m_pageSizes << file->m_document->pagePointSize(i);
    return file;
}

QImage PdfDocumentFile::render(int page, const QSize& pixels) {
    // Renders take turns on the one QPdfDocument. A page out of range or an empty size yields a
    // null image.
    QMutexLocker lock(&m_mutex);
    if (page < 0 || page >= pageCount() || pixels.isEmpty())
        return {};
    return m_document->render(page, pixels);
}

} // namespace kestro
