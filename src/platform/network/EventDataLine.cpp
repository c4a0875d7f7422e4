/*
 * Matches the lower-case prefix at the very start of the line. The result is a view into the
 * caller's text, and a bare "data:" gives an empty payload, not none.
 */
#include "platform/network/EventDataLine.h"

#include <QLatin1String>

namespace vorn {

std::optional<QStringView> eventDataPayload(QStringView line) {
  if (!line.startsWith(QLatin1String("data:"))) return std::nullopt;
  QStringView payload = line.sliced(5);
  auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  while (!payload.isEmpty() && isBlank(payload.front())) payload = payload.sliced(1);
  while (!payload.isEmpty() && isBlank(payload.back())) payload.chop(1);
  return payload;
}

}  // namespace vorn
