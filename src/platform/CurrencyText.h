#pragma once

#include <QLocale>
#include <QString>

namespace kestro::CurrencyText {

// `amount` of the currency `code` (ISO 4217, "USD") as the locale writes
// money: "$1.23" in US English, "1,23 $" in German. The C locale writes as
// US English does.
QString format(double amount, const QString& code, const QLocale& locale = QLocale());

} // namespace kestro::CurrencyText
