#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace vorn {

// What a push notification is about, by its "category" text; the lookup is exact and case-sensitive.
enum class PushNotificationCategory { jobSucceeded, jobFailed, billingPaymentFailed, accountSuspended, marketingAnnouncement };

// A clicked notification as the application's tap handler routes it.
struct PushNotificationPayload {
  PushNotificationCategory category = PushNotificationCategory::jobSucceeded;
  // A non-empty "jobId" text.
  std::optional<QString> jobID;
  // A "url" text that parses as a URL.
  std::optional<QUrl> url;

  // From the notification's user information: none when "category" is missing, not a text, or none of the five.
  static std::optional<PushNotificationPayload> fromUserInfo(const QVariantMap& userInfo);
  static std::optional<PushNotificationCategory> categoryFromText(const QString& text);

  friend bool operator==(const PushNotificationPayload&, const PushNotificationPayload&) = default;
};

}  // namespace vorn
