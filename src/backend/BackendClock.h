#pragma once

#include "platform/network/URLRequest.h"

#include <QDateTime>

#include <atomic>
#include <chrono>
#include <limits>
#include <optional>

namespace vorn {

// The back end's clock as this computer last saw it: how far the "Date" header of its latest answer stood from this
// computer's clock when the answer arrived. A time the back end stamps (when a lease runs out, when a project last
// changed) is shown against this computer's clock through it, so a computer whose clock runs slow or fast still says
// how long ago that was. The API client tells it of every answer. Any thread.
class BackendClock {
 public:
  // The process's clock; it starts knowing nothing (no offset).
  static BackendClock& shared();

  // Notes the answer's "Date" header against `receivedAt` (this computer's clock at its arrival); an answer without
  // one, or with one that does not parse, changes nothing.
  void observe(const URLResponse& response, const QDateTime& receivedAt);
  // How far the back end's clock runs ahead of this computer's (behind when negative); none before any answer.
  std::optional<std::chrono::milliseconds> offset() const;
  // A moment of the back end's clock, on this computer's.
  QDateTime toLocal(const QDateTime& backendMoment) const;
  void forget();

  // An HTTP date (IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT"), in UTC; none for anything else.
  static std::optional<QDateTime> parseHTTPDate(const QByteArray& text);

 private:
  static constexpr qint64 kUnknown = std::numeric_limits<qint64>::min();
  std::atomic<qint64> m_offsetMilliseconds{kUnknown};
};

}  // namespace vorn
