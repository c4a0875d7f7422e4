/*
 * Learns how far the back end's clock stands from this computer's and shifts back-end times by
 * that amount. Observing an answer overwrites a signed millisecond offset, conversions read it,
 * and forgetting stores a sentinel that reads as no offset. That one atomic is the whole state, so
 * no lock is needed.
 */
#include "backend/BackendClock.h"

#include "platform/ProcessKeeps.h"

#include <QLocale>

namespace vorn {

BackendClock& BackendClock::shared() {
  static BackendClock clock;
  static const processkeeps::Registration forgettable([] { clock.forget(); });
  return clock;
}

// Received at 12:00:10.200 with a header of 12:00:15, the difference is 4800 ms and the stored
// offset 5300 ms.
void BackendClock::observe(const URLResponse& response, const QDateTime& receivedAt) {
  const std::optional<QByteArray> header = response.headers.value("Date");
  if (!header || !receivedAt.isValid()) return;
  const std::optional<QDateTime> stamped = parseHTTPDate(*header);
  if (!stamped) return;
  // The header is cut to whole seconds: the half second it lost on average is given back.
  m_offsetMilliseconds.store(receivedAt.msecsTo(*stamped) + 500);
}

std::optional<std::chrono::milliseconds> BackendClock::offset() const {
  const qint64 offset = m_offsetMilliseconds.load();
  if (offset == kUnknown) return std::nullopt;
  return std::chrono::milliseconds(offset);
}

QDateTime BackendClock::toLocal(const QDateTime& backendMoment) const {
  const std::optional<std::chrono::milliseconds> ahead = offset();
  if (!ahead || !backendMoment.isValid()) return backendMoment;
  // The offset counts how far the back end is ahead, so it is subtracted: with 5300 ms,
  // 12:00:15.500 becomes 12:00:10.200.
  return backendMoment.addMSecs(-ahead->count());
}

void BackendClock::forget() { m_offsetMilliseconds.store(kUnknown); }

std::optional<QDateTime> BackendClock::parseHTTPDate(const QByteArray& text) {
  const QString trimmed = QString::fromLatin1(text.trimmed());
  if (!trimmed.endsWith(QLatin1String(" GMT"))) return std::nullopt;
  // Day and month names are English whatever the process's locale.
  QDateTime parsed = QLocale::c().toDateTime(trimmed.chopped(4), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"));
  if (!parsed.isValid()) return std::nullopt;
  // The parsed value is in local time. This keeps its digits and only relabels the zone, where
  // toUTC would shift the hour.
  parsed.setTimeSpec(Qt::UTC);
  return parsed;
}

}  // namespace vorn
