/*
 * Decodes the account, its subscription tier, its consents and its session list from JSON objects.
 * Each record pulls its members by key through the reader it is handed, and UserDTO and
 * AuthSessionsResponse name other records as the type to read, so nested objects are decoded by
 * the same rules. No state is shared between calls.
 */
#include "backend/records/AccountRecords.h"

#include "backend/BackendDecoder.h"

namespace vorn {

UserTierDTO UserTierDTO::fromJson(const JsonObjectReader& reader) {
  UserTierDTO tier;
  tier.key = reader.get<QString>("key");
  tier.displayName = reader.getOptional<QString>("displayName");
  tier.maxConcurrentJobs = reader.getOptional<qint64>("maxConcurrentJobs");
  tier.monthlyCreditGrant = reader.getOptional<qint64>("monthlyCreditGrant");
  tier.storageBytes = reader.getOptional<qint64>("storageBytes");
  return tier;
}

// The values fill the struct by position, and both are bool: swapping the reads, or the members in
// the header, would still compile and exchange the two consents.
NotificationConsentDTO NotificationConsentDTO::fromJson(const JsonObjectReader& reader) {
  return {reader.get<bool>("transactional"), reader.get<bool>("marketing")};
}

QString UserDTO::effectiveDisplayName() const {
  if (displayName && !displayName->isEmpty()) return *displayName;
  const auto pieces = QStringView(email).tokenize(u'@', Qt::SkipEmptyParts);
  const auto first = pieces.begin();
  return first != pieces.end() ? (*first).toString() : email;
}

// Only "id" and "email" are required. Members are assigned by name because the reading order
// differs from the declaration order.
UserDTO UserDTO::fromJson(const JsonObjectReader& reader) {
  UserDTO user;
  user.id = reader.get<QString>("id");
  user.email = reader.get<QString>("email");
  user.displayName = reader.getOptional<QString>("displayName");
  user.avatarURL = reader.getOptional<QUrl>("avatarUrl");
  user.emailVerified = reader.getOptional<bool>("emailVerified");
  user.flags = reader.getOptional<QStringList>("flags");
  user.mfaEnabled = reader.getOptional<bool>("mfaEnabled");
  user.canSubmitFeedback = reader.getOptional<bool>("canSubmitFeedback");
  user.tier = reader.getOptional<UserTierDTO>("tier");
  user.notifications = reader.getOptional<NotificationConsentDTO>("notifications");
  user.nextGrantAt = reader.getOptional<QDateTime>("nextGrantAt");
  user.createdAt = reader.getOptional<QDateTime>("createdAt");
  return user;
}

AuthSessionDTO AuthSessionDTO::fromJson(const JsonObjectReader& reader) {
  AuthSessionDTO session;
  session.id = reader.get<QString>("id");
  session.deviceLabel = reader.getOptional<QString>("deviceLabel");
  session.ip = reader.getOptional<QString>("ip");
  session.createdAt = reader.get<QString>("createdAt");
  session.lastUsedAt = reader.getOptional<QString>("lastUsedAt");
  return session;
}

AuthSessionsResponse AuthSessionsResponse::fromJson(const JsonObjectReader& reader) {
  return {reader.getList<AuthSessionDTO>("sessions")};
}

}  // namespace vorn
