#pragma once

#include <QStringView>
#include <QtGlobal>

#include <cstdint>
#include <limits>
#include <optional>

namespace tt {

// Every number the program reads from text (options, environment, query values, stored values)
// goes through these. They read the same in every locale: digits are ASCII, the decimal point is
// "." (Qt puts the C library in the environment's locale, where strtod may want a ",").

// Decimal digits only, no sign and no white space, whose value is at most `maximum`.
std::optional<quint64> parseUnsigned(QStringView text, quint64 maximum = std::numeric_limits<quint64>::max());

// Decimal digits, optionally led by "+", whose value fits in 16 bits; leading zeros are fine.
std::optional<std::uint16_t> parsePort(QStringView text);

// A size in bytes: decimal digits, optionally followed by K, M, G or T (powers of 1024); none
// for anything else or for a value beyond 2^62.
std::optional<qint64> parseByteSize(QStringView text);

// A number in ordinary decimal notation (sign, fraction and exponent allowed) filling the whole
// text; none for anything else, white space, "nan", "inf" and values a double cannot hold
// (1e400, 1e-400) included.
std::optional<double> parseDecimal(QStringView text);

} // namespace tt
