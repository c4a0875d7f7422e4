#pragma once

#include "platform/ContinuousClock.h"
#include "platform/network/URLRequest.h"

#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vorn {

// Why the account's tier and credits are refreshed. The texts are the case names.
enum class EntitlementsRefreshReason { versionChanged, serverRejection, foreground, streamedEvent };

QString toString(EntitlementsRefreshReason reason);
std::optional<EntitlementsRefreshReason> entitlementsRefreshReasonFromString(const QString& text);

// Watches every back-end answer for the two signs that the account's entitlements changed on the server: the
// "x-vorn-entitlements" version header taking a new value (the first value seen is only a baseline), and a request
// refused for an entitlement reason (status 402, or one of rejectionCodes() at any status), at most one refresh
// per cooldown however many refusals arrive. Each sign calls the one refresh handler the application installs.
//
// One instance serves the process (shared()); every API client carries it. Safe from any thread: the state is
// behind a mutex held only to compare and update, and the handler is called outside it, on the caller's thread, so
// a handler may call back into the monitor. The monotonic clock is injectable for tests.
class EntitlementsChangeMonitor {
 public:
  using Clock = std::function<ContinuousClock::time_point()>;
  using Handler = std::function<void(EntitlementsRefreshReason)>;

  static constexpr std::chrono::seconds kRejectionCooldown{5};

  explicit EntitlementsChangeMonitor(ContinuousClock::duration rejectionCooldown = kRejectionCooldown,
                                     Clock clock = &ContinuousClock::now);

  // The process-wide monitor, made on first use with a 5-second cooldown.
  static const std::shared_ptr<EntitlementsChangeMonitor>& shared();
  // "INSUFFICIENT_CREDITS", "MODEL_NOT_AVAILABLE_FOR_TIER", "MODEL_NOT_ALLOWED_FOR_TIER", "MODEL_UNAVAILABLE",
  // "BILLING_NO_SUBSCRIPTION", "TIER_NOT_FOUND".
  static const QSet<QString>& rejectionCodes();

  // Installs or replaces the refresh handler.
  void setHandler(Handler handler);
  // Reads the version header of any HTTP answer, whatever its status.
  void observeResponse(const URLResponse& response);
  // Given the status of a refused answer and the back end's code when its error body could be read.
  void observeRejection(int statusCode, const std::optional<QString>& code, ContinuousClock::time_point now);
  // Forgets the last version and the last refusal; keeps the handler. At sign-in and sign-out.
  void reset();

  // The current instant of the monitor's clock, for callers that report refusals.
  ContinuousClock::time_point now() const { return m_clock(); }
  ContinuousClock::duration rejectionCooldown() const { return m_rejectionCooldown; }

 private:
  const ContinuousClock::duration m_rejectionCooldown;
  const Clock m_clock;
  std::mutex m_mutex;
  std::optional<QString> m_lastVersion;
  std::optional<ContinuousClock::time_point> m_lastRejectionAt;
  Handler m_handler;
};

}  // namespace vorn
