#pragma once

#include "model/JsonCoding.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace vorn {

// The account's records as the back end reports them (GET "/v1/me", the session list, the consent update). Only
// ever decoded, by the back-end decoder: a missing, null or mistyped required member fails the whole record, an
// optional one that is present must have its type, members not named here are ignored.

// The account's subscription tier.
struct UserTierDTO {
  QString key;
  std::optional<QString> displayName;
  std::optional<qint64> maxConcurrentJobs;
  std::optional<qint64> monthlyCreditGrant;
  // The tier's cloud storage allowance.
  std::optional<std::int64_t> storageBytes;

  static UserTierDTO fromJson(const JsonObjectReader& reader);
  friend bool operator==(const UserTierDTO&, const UserTierDTO&) = default;
};

// The account's e-mail consents; also the answer of PATCH "/v1/me/notifications".
struct NotificationConsentDTO {
  bool transactional = false;
  bool marketing = false;

  static NotificationConsentDTO fromJson(const JsonObjectReader& reader);
  friend bool operator==(const NotificationConsentDTO&, const NotificationConsentDTO&) = default;
};

// The signed-in account: the application state keeps the current one; the toolbar's avatar, the account popover,
// the account and billing screens and crash reporting read it.
struct UserDTO {
  QString id{};
  std::optional<UserTierDTO> tier{};
  std::optional<bool> emailVerified{};
  std::optional<bool> mfaEnabled{};
  std::optional<bool> canSubmitFeedback{};
  QString email{};
  std::optional<QString> displayName{};
  // Read from "avatarUrl"; an address the URL parser rejects fails the record.
  std::optional<QUrl> avatarURL{};
  std::optional<QStringList> flags{};
  std::optional<NotificationConsentDTO> notifications{};
  // When the next monthly credit grant falls due.
  std::optional<QDateTime> nextGrantAt{};
  std::optional<QDateTime> createdAt{};

  // The display name when it is present and not empty (untrimmed), else the first non-empty piece of the e-mail
  // address between "@"s, else the address as it is.
  QString effectiveDisplayName() const;

  static UserDTO fromJson(const JsonObjectReader& reader);
  friend bool operator==(const UserDTO&, const UserDTO&) = default;
};

// One signed-in session (one device) of the account. The times stay the text the back end wrote: the session list
// shows them, nothing computes with them.
struct AuthSessionDTO {
  QString id;
  std::optional<QString> deviceLabel;
  std::optional<QString> ip;
  QString createdAt;
  std::optional<QString> lastUsedAt;

  static AuthSessionDTO fromJson(const JsonObjectReader& reader);
  friend bool operator==(const AuthSessionDTO&, const AuthSessionDTO&) = default;
};

// The account's sessions; one session that does not decode fails the list.
struct AuthSessionsResponse {
  QList<AuthSessionDTO> sessions;

  static AuthSessionsResponse fromJson(const JsonObjectReader& reader);
  friend bool operator==(const AuthSessionsResponse&, const AuthSessionsResponse&) = default;
};

}  // namespace vorn
