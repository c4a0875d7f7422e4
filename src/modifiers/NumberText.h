#pragma once

#include "platform/CLocaleNumber.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace vorn {

// Number formatting and parsing for stored values, summaries and readouts. Independent of the
// process locale (which Qt sets from the environment), so a German desktop still writes "2.50".

// formatFixed ("%.Nf") comes from the platform layer with the other C-locale number texts.

// printf "%+.Nf": like formatFixed with a leading "+" for values that are not negative.
QString formatFixedSigned(double value, int decimals);

// Rounds to the nearest whole number with halves away from zero, as the summaries do.
double roundHalfAwayFromZero(double value);

// A plain decimal number ("0.25", "-3", "1e2"); the whole text must be the number. Nothing for
// anything else, including "custom" or blanks.
std::optional<double> parseDecimal(QStringView text);

}  // namespace vorn
