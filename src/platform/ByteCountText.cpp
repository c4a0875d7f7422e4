/*
 * Writes a byte count as short text in decimal units, where each unit is 1000 of the one before.
 */
#include "platform/ByteCountText.h"

#include <cmath>

namespace vorn {

QString byteCountText(std::int64_t bytes) {
  if (bytes < 1) return QStringLiteral("0 KB");
  if (bytes == 1) return QStringLiteral("1 byte");
  if (bytes < 1000) return QStringLiteral("%1 bytes").arg(bytes);
  struct Unit {
    const char* name;
    int decimals;
  };
  static const Unit units[] = {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}};
  double scaled = static_cast<double>(bytes);
  double rounded = 0;
  const Unit* unit = nullptr;
  for (const Unit& candidate : units) {
    // Scaling continues from the unrounded value: 999600 bytes round to 1000 KB, so the loop goes
    // on to 0.9996 MB, which gives "1 MB".
    scaled /= 1000.0;
    const double step = std::pow(10.0, candidate.decimals);
    rounded = std::round(scaled * step) / step;
    unit = &candidate;
    // A value that rounds up to 1000 reads better in the next unit ("1 MB", not "1000 KB").
    if (rounded < 1000.0) break;
  }
  QString number = QString::number(rounded, 'f', unit->decimals);
  // Only zeros after a decimal point may go: "1.50" becomes "1.5", but "120" must stay whole.
  if (number.contains(QLatin1Char('.'))) {
    while (number.endsWith(QLatin1Char('0'))) number.chop(1);
    if (number.endsWith(QLatin1Char('.'))) number.chop(1);
  }
  return number + QLatin1Char(' ') + QLatin1String(unit->name);
}

}  // namespace vorn
