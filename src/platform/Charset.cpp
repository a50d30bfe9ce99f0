#include "platform/Charset.h"

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <memory>

namespace kestro::Charset {

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A converter that stops at the first invalid or unmappable unit.
Converter strictConverter(const QByteArray& encoding) {
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(encoding.constData(), &status));
    if (U_FAILURE(status))
        return nullptr;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return nullptr;
    return converter;
}

// Runs an ICU conversion into `buffer`, growing it once when ICU asks for
// more room.
template <typename Buffer, typename Convert>
std::optional<Buffer> convertInto(Buffer buffer, Convert convert) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = convert(buffer, status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            buffer.resize(length + 1);
            continue;
        }
        if (U_FAILURE(status))
            return std::nullopt;
        buffer.truncate(length);
        return buffer;
    }
    return std::nullopt;
}

} // namespace

QList<Guess> detect(const QByteArray& bytes) {
    QList<Guess> names;
    UErrorCode status = U_ZERO_ERROR;
    UCharsetDetector* detector = ucsdet_open(&status);
    if (U_FAILURE(status))
        return names;
    ucsdet_setText(detector, bytes.constData(), static_cast<int32_t>(bytes.size()), &status);
    int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector, &count, &status);
    for (int32_t i = 0; U_SUCCESS(status) && i < count; ++i) {
        UErrorCode nameStatus = U_ZERO_ERROR;
        const char* name = ucsdet_getName(matches[i], &nameStatus);
        const int32_t confidence = ucsdet_getConfidence(matches[i], &nameStatus);
        if (U_SUCCESS(nameStatus) && name)
            names.append(Guess{QByteArray(name), int(confidence)});
    }
    ucsdet_close(detector);
    return names;
}

std::optional<QString> decode(const QByteArray& bytes, const QByteArray& encoding) {
    Converter converter = strictConverter(encoding);
    if (!converter)
        return std::nullopt;
    return convertInto(QString(bytes.size() + 16, Qt::Uninitialized), [&](QString& text, UErrorCode& status) {
        return ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()), static_cast<int32_t>(text.size()),
                             bytes.constData(), static_cast<int32_t>(bytes.size()), &status);
    });
}

std::optional<QByteArray> encode(const QString& text, const QByteArray& encoding) {
    Converter converter = strictConverter(encoding);
    if (!converter)
        return std::nullopt;
    return convertInto(QByteArray(text.size() * 4 + 16, Qt::Uninitialized), [&](QByteArray& bytes, UErrorCode& status) {
        return ucnv_fromUChars(converter.get(), bytes.data(), static_cast<int32_t>(bytes.size()),
                               reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()),
                               &status);
    });
}

} // namespace kestro::Charset
