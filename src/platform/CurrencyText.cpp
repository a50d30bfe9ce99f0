/*
 * Formats money with ICU's currency style for the locale, replacing the locale's own currency with
 * the one asked for. When ICU fails or the code is not three characters long, the result is the
 * code, a space and the number with two decimals, as in "USD 1.23".
 */
#include "platform/CurrencyText.h"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <memory>

namespace kestro::CurrencyText {

QString format(double amount, const QString& code, const QLocale& locale) {
    const QString name = locale.language() == QLocale::C ? QStringLiteral("en_US") : locale.name();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> formatter(
        icu::NumberFormat::createCurrencyInstance(icu::Locale(name.toUtf8().constData()), status));
    icu::UnicodeString currency(reinterpret_cast<const UChar*>(code.utf16()), int32_t(code.size()));
    if (U_SUCCESS(status) && formatter && code.size() == 3)
        formatter->setCurrency(currency.getTerminatedBuffer(), status);
    if (U_FAILURE(status) || !formatter || code.size() != 3)
        return code + QLatin1Char(' ') + locale.toString(amount, 'f', 2);
    icu::UnicodeString out;
    formatter->format(amount, out);
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

} // namespace kestro::CurrencyText
