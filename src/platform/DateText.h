#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace kestro::DateText {

// A date in the local time zone, written with the fields of an ICU skeleton
// ("EEEjmm": abbreviated weekday, hour with the locale's day period, minute)
// in the order and form the locale uses.
QString withSkeleton(const QDateTime& date, const QString& skeleton, const QLocale& locale = QLocale());

// How long ago `seconds` is, in the locale's named relative style with wide
// units: "now", "5 minutes ago", "yesterday". Negative values lie ahead.
QString relative(qint64 seconds, const QLocale& locale = QLocale());

} // namespace kestro::DateText
