/*
 * Turns the signed distance between two times into an English phrase by taking its size in whole
 * seconds, picking a unit from a table and adding the direction last.
 */
#include "platform/RelativeTimePhrase.h"

#include <array>
#include <cstdint>
#include <cstdlib>

namespace vorn {

QString relativeTimePhrase(const QDateTime& moment, const QDateTime& now) {
  const std::int64_t milliseconds = now.msecsTo(moment);
  // Cut toward zero: 999 ms either way gives 0. An invalid date also gives 0, as msecsTo() does.
  const std::int64_t seconds = std::llabs(milliseconds) / 1000;
  struct Unit {
    const char* name;
    std::int64_t seconds;
  };
  // Months and years as their calendar averages.
  static constexpr std::array<Unit, 7> kUnits{{{"year", 31556952},
                                               {"month", 2629746},
                                               {"week", 604800},
                                               {"day", 86400},
                                               {"hour", 3600},
                                               {"minute", 60},
                                               {"second", 1}}};
  Unit unit = kUnits.back();
  // Runs from largest to smallest, so the first fit wins: 90 seconds ago skips "hour", takes
  // "minute" and gives "1 minute ago".
  for (const Unit& candidate : kUnits) {
    if (seconds >= candidate.seconds) {
      unit = candidate;
      break;
    }
  }
  const std::int64_t count = seconds / unit.seconds;
  const QString amount = QString::number(count) + QLatin1Char(' ') + QLatin1String(unit.name) +
                         (count == 1 ? QString() : QStringLiteral("s"));
  if (seconds == 0) return QStringLiteral("in 0 seconds");
  return milliseconds > 0 ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
}

}  // namespace vorn
