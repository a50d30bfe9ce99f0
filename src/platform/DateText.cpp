/*
 * Writes dates and elapsed times through ICU, with Qt types at the edges. Both functions turn the
 * `QLocale` into an ICU locale, format into an ICU string and copy that back. When ICU fails, a
 * date falls back to Qt's short format, while a relative time comes back as a null string.
 */
#include "platform/DateText.h"

#include <QTimeZone>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace kestro::DateText {

namespace {

icu::Locale icuLocale(const QLocale& locale) {
    // The C locale writes dates as English does.
    const QString name = locale.language() == QLocale::C ? QStringLiteral("en_US") : locale.name();
    return icu::Locale(name.toUtf8().constData());
}

icu::UnicodeString icuText(const QString& text) {
    // Both libraries hold UTF-16, so the units are copied without conversion.
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString qtText(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace

QString withSkeleton(const QDateTime& date, const QString& skeleton, const QLocale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where = icuLocale(locale);
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(where, status));
    if (U_FAILURE(status))
        return locale.toString(date.toLocalTime(), QLocale::ShortFormat);
    const icu::UnicodeString pattern = generator->getBestPattern(icuText(skeleton), status);
    icu::SimpleDateFormat format(pattern, where, status);
    if (U_FAILURE(status))
        return locale.toString(date.toLocalTime(), QLocale::ShortFormat);
    // ICU is given the zone id that Qt uses, so that both agree on local time. The formatter takes
    // ownership of the new zone object.
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.constData())));
    icu::UnicodeString out;
    format.format(UDate(date.toMSecsSinceEpoch()), out);
    return qtText(out);
}

QString relative(qint64 seconds, const QLocale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icuLocale(locale), nullptr, UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return {};
    // The largest unit of which at least one has passed.
    const qint64 magnitude = std::llabs(seconds);
    struct Step {
        qint64 seconds;
        URelativeDateTimeUnit unit;
    };
    // Ordered from largest to smallest, as the loop stops at the first unit that fits. Months
    // count as 30 days and years as 365, so 364 days gives 12 months and 365 days gives 1 year.
    static constexpr Step steps[] = {
        {365 * 86400, UDAT_REL_UNIT_YEAR}, {30 * 86400, UDAT_REL_UNIT_MONTH}, {7 * 86400, UDAT_REL_UNIT_WEEK},
        {86400, UDAT_REL_UNIT_DAY},         {3600, UDAT_REL_UNIT_HOUR},        {60, UDAT_REL_UNIT_MINUTE},
    };
    double amount = double(magnitude);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const Step& s : steps)
        if (magnitude >= s.seconds) {
            // Rounded down to whole units: 90 seconds is 1 minute and 10 days is 1 week. Below 60
            // seconds the amount stays in seconds.
            amount = std::floor(double(magnitude) / double(s.seconds));
            unit = s.unit;
            break;
        }
    icu::UnicodeString out;
    // ICU counts the past as negative, the reverse of `seconds`: 300 goes in as -5 minutes.
    formatter.format(seconds > 0 ? -amount : amount, unit, out, status);
    return U_FAILURE(status) ? QString() : qtText(out);
}

} // namespace kestro::DateText
