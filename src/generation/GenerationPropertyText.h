#pragma once

#include "generation/GenerationPropertyShape.h"
#include "model/CanonicalField.h"
#include "model/GenerationPropertyValue.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace vorn {

// The texts with which generation parameter values are shown on tiles and in editors, and the strict reading of
// typed numbers. Pure; any thread. Numbers are written and read in the C locale whatever the process locale is.
namespace GenerationPropertyText {

// The thin space that groups digits ("10 000").
inline constexpr char16_t kThinSpace = u'\u2009';

// Reads a typed number the way strtod reads it in the C locale: the whole text must be the number (optional sign,
// digits with an optional point and exponent, the hexadecimal form, inf and nan). An empty text, a leading or
// trailing space, anything left over, or a number that overflows the double range or underflows to zero gives
// nothing.
std::optional<double> parseNumber(QStringView text);

// The text of a value on its tile: "Auto" when absent; otherwise by shape: a fixed parameter shows a string value
// as it is and anything else as its one option; option, ratio and text shapes show a non-empty string ("Auto"
// otherwise); number shapes show an int or a double through numberText ("Auto" for a string or a bool); a toggle
// shows "On" for true and "Off" for everything else; a seed shows a non-empty string as it is and a number cut
// toward zero and grouped ("Auto" otherwise).
QString displayText(const std::optional<GenerationPropertyValue>& value, const CanonicalField& field,
                    const GenerationPropertyShape& shape);

// Whether numbers of this field are minutes and seconds: the unit is exactly "seconds" and max is above 90.
bool usesClock(const CanonicalField& field);

// A number as the field shows it: "m:ss" when the field uses the clock (rounded to whole seconds, halves away from
// zero: 125 shows 2:05); a fraction with "%g" (2.5, 1234.57, 1e-05, nan); a whole number plainly below 10000 in
// magnitude and grouped from there on (9999, 10 000). A number that no 64-bit integer holds (an infinity, 1e300) is
// written with "%g" in every form.
QString numberText(double number, const CanonicalField& field);

// Whole seconds as minutes, ":" and two-digit seconds ("2:05", "60:00"); the remainder keeps the sign of `seconds`.
QString clockText(qint64 seconds);

// The digits of `number` grouped by three from the right with thin spaces, "-" in front when negative ("1 234",
// "-20 000", "999").
QString groupedIntegerText(qint64 number);

// The text of a seed number: cut toward zero and grouped ("1 234" for 1234.9); "%g" when no 64-bit integer holds it.
QString seedText(double seed);

// The short label of a unit: nothing for an absent or empty unit, "s" for "seconds", any other unit as it is.
std::optional<QString> unitSuffix(const std::optional<QString>& unit);

}  // namespace GenerationPropertyText
}  // namespace vorn
