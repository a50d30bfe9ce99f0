/*
 * Declares a PdfFile that is obtained, already loaded, from a factory function.
 */
#pragma once

#include "files/views/PreviewLoad.h"

#include <QMutex>

#include <memory>

class QPdfDocument;

namespace kestro {

// A PDF read by Qt's PDF library.
class PdfDocumentFile final : public PdfFile {
public:
    // Defined where QPdfDocument is complete, which the unique_ptr needs to delete it.
    ~PdfDocumentFile() override;
    static std::shared_ptr<PdfFile> open(const QString& path, QString* problem = nullptr);
    QImage render(int page, const QSize& pixels) override;

private:
    PdfDocumentFile() = default;
    QMutex m_mutex;
    std::unique_ptr<QPdfDocument> m_document;
};

} // namespace kestro
