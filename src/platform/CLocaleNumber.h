#pragma once

#include <QString>
#include <QStringView>

#include <QtGlobal>

#include <optional>

namespace vorn {

// Numbers read and written as the C library does in the "C" locale, whatever locale the process runs in (Qt sets
// it from the environment, so a German desktop would otherwise read "2,5" and write "2,50").

// What a reading does with a number beyond the double range: strtod's infinity (or zero, for an underflow), or
// nothing at all.
enum class OutOfRangeNumbers { saturate, reject };

// Reads `text` the way strtod reads it in the "C" locale (sign, full-stop decimals, exponent, hexadecimal floats,
// "inf"/"infinity"/"nan" in any case). The whole text must be the number: empty text, leading white space and
// anything left over (trailing space, grouping, a decimal comma, a unit) give nothing. With `reject`, a number that
// overflows the double range or underflows to zero gives nothing too.
std::optional<double> parseCLocaleNumber(QStringView text, OutOfRangeNumbers outOfRange = OutOfRangeNumbers::saturate);

// printf "%.Nf": `decimals` digits after a full stop, correctly rounded; "inf", "-inf", "nan" for non-finite values.
QString formatFixed(double value, int decimals);

// printf "%g": six significant digits, trailing zeros dropped, the exponent form ("1e+300", "1e-05") for very large
// or small numbers; "inf", "-inf", "nan" for non-finite values.
QString formatGeneral(double value);

// `value` as a signed 64-bit integer when it is whole and one holds it exactly; nothing for a fraction, a NaN, an
// infinity or a number beyond the range (casting those would be undefined).
std::optional<qint64> exactInt64(double value);

// A whole number in decimal without separators ("15000000", "-3"); a value that no 64-bit integer holds (and any
// other value) with "%g" ("inf", "nan", "1e+300").
QString wholeNumberText(double value);

}  // namespace vorn
