/*
 * Mirrors the signed-in account into the process-wide crash reporter, on the main thread, as a
 * user id and three tags that are set or removed on each call.
 */
#include "app/CrashReporterUser.h"

#include "platform/CrashReporter.h"
#include "platform/MainThread.h"

namespace vorn {
namespace {

// An unknown value removes the tag, because one left from an earlier call would describe the wrong
// account; a known false is still sent, as "false".
void setOrRemove(CrashReporter& reporter, const QString& key, const std::optional<bool>& value) {
  if (value) {
    reporter.setTag(key, *value ? QStringLiteral("true") : QStringLiteral("false"));
  } else {
    reporter.removeTag(key);
  }
}

}  // namespace

void updateCrashReporterUser(const std::optional<UserDTO>& user) {
  assertMainThread();
  CrashReporter& reporter = CrashReporter::shared();
  const QString tierKey = QStringLiteral("tier_key");
  const QString emailVerified = QStringLiteral("email_verified");
  const QString mfaEnabled = QStringLiteral("mfa_enabled");
  if (!user) {
    reporter.setUserID(std::nullopt);
    reporter.removeTag(tierKey);
    reporter.removeTag(emailVerified);
    reporter.removeTag(mfaEnabled);
    return;
  }
  reporter.setUserID(user->id);
  if (user->tier) {
    reporter.setTag(tierKey, user->tier->key);
  } else {
    reporter.removeTag(tierKey);
  }
  setOrRemove(reporter, emailVerified, user->emailVerified);
  setOrRemove(reporter, mfaEnabled, user->mfaEnabled);
}

}  // namespace vorn
