/*
 * Watches back-end answers for signs that entitlements have changed and tells a single handler why
 * to refresh. A changed version header is one sign, a rejected request the other, the latter
 * limited by a cooldown. Both paths decide under the same mutex, which guards the handler and what
 * was last seen, and call a copy of the handler after releasing it.
 */
#include "backend/EntitlementsChangeMonitor.h"

#include "platform/Logging.h"

#include <array>
#include <utility>

namespace vorn {
namespace {

// Both conversions search this table; a reason without a row would turn into an empty string.
constexpr std::array<std::pair<EntitlementsRefreshReason, const char*>, 4> kRefreshReasonTexts = {{
    {EntitlementsRefreshReason::versionChanged, "versionChanged"},
    {EntitlementsRefreshReason::serverRejection, "serverRejection"},
    {EntitlementsRefreshReason::foreground, "foreground"},
    {EntitlementsRefreshReason::streamedEvent, "streamedEvent"},
}};

}  // namespace

QString toString(EntitlementsRefreshReason reason) {
  for (const auto& [value, text] : kRefreshReasonTexts) {
    if (value == reason) return QString::fromLatin1(text);
  }
  return {};
}

std::optional<EntitlementsRefreshReason> entitlementsRefreshReasonFromString(const QString& text) {
  for (const auto& [value, stored] : kRefreshReasonTexts) {
    if (text == QLatin1String(stored)) return value;
  }
  return std::nullopt;
}

EntitlementsChangeMonitor::EntitlementsChangeMonitor(ContinuousClock::duration rejectionCooldown, Clock clock)
    : m_rejectionCooldown(rejectionCooldown), m_clock(std::move(clock)) {}

const std::shared_ptr<EntitlementsChangeMonitor>& EntitlementsChangeMonitor::shared() {
  static const std::shared_ptr<EntitlementsChangeMonitor> monitor = std::make_shared<EntitlementsChangeMonitor>();
  return monitor;
}

const QSet<QString>& EntitlementsChangeMonitor::rejectionCodes() {
  static const QSet<QString> codes{
      QStringLiteral("INSUFFICIENT_CREDITS"),       QStringLiteral("MODEL_NOT_AVAILABLE_FOR_TIER"),
      QStringLiteral("MODEL_NOT_ALLOWED_FOR_TIER"), QStringLiteral("MODEL_UNAVAILABLE"),
      QStringLiteral("BILLING_NO_SUBSCRIPTION"),    QStringLiteral("TIER_NOT_FOUND")};
  return codes;
}

// An empty handler switches notification off. A call that has already copied the old handler may
// still run it after this returns.
void EntitlementsChangeMonitor::setHandler(Handler handler) {
  const std::lock_guard lock(m_mutex);
  m_handler = std::move(handler);
}

void EntitlementsChangeMonitor::observeResponse(const URLResponse& response) {
  const std::optional<QByteArray> header = response.headers.value("x-vorn-entitlements");
  if (!header || header->isEmpty()) return;
  const QString version = QString::fromUtf8(*header);
  std::optional<QString> previous;
  Handler handler;
  {
    const std::lock_guard lock(m_mutex);
    // The first version seen is only a baseline, with nothing to compare it to, so it notifies no
    // one.
    if (!m_lastVersion) {
      m_lastVersion = version;
      return;
    }
    if (*m_lastVersion == version) return;
    // Comparing and replacing under one lock means that when two threads bring the same new
    // version, only the first reports it. Versions are compared for equality, not order, so a
    // return to an earlier one counts as a change.
    previous = std::exchange(m_lastVersion, version);
    handler = m_handler;
  }
  qCInfo(logNetwork).noquote() << QStringLiteral("Entitlements version changed: %1 -> %2").arg(*previous, version);
  // With the mutex released, the handler may itself call reset or setHandler without blocking on
  // this thread's own lock.
  if (handler) handler(EntitlementsRefreshReason::versionChanged);
}

void EntitlementsChangeMonitor::observeRejection(int statusCode, const std::optional<QString>& code,
                                                 ContinuousClock::time_point now) {
  // Status 402 counts with any code or none; other statuses need one of the listed codes.
  if (statusCode != 402 && !(code && rejectionCodes().contains(*code))) return;
  Handler handler;
  {
    const std::lock_guard lock(m_mutex);
    // A suppressed rejection does not extend the wait. With a cooldown of 10 s, rejections at 0, 4
    // and 11 s let the first and third through.
    if (m_lastRejectionAt && now - *m_lastRejectionAt < m_rejectionCooldown) return;
    // The time is noted even with no handler set, so one installed just afterwards still waits out
    // the cooldown.
    m_lastRejectionAt = now;
    handler = m_handler;
  }
  if (!handler) return;
  qCInfo(logNetwork).noquote() << QStringLiteral("Entitlement rejection %1 %2 — refreshing entitlements")
                                      .arg(statusCode)
                                      .arg(code.value_or(QStringLiteral("-")));
  handler(EntitlementsRefreshReason::serverRejection);
}

// The handler stays. The next version header becomes a new silent baseline, and the next rejection
// passes without a cooldown.
void EntitlementsChangeMonitor::reset() {
  const std::lock_guard lock(m_mutex);
  m_lastVersion.reset();
  m_lastRejectionAt.reset();
}

}  // namespace vorn
