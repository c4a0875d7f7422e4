/*
 * Reads a notification's loose key-value map into a typed payload. The category alone decides
 * whether there is a payload at all; an unusable job identifier or link is left out and the rest
 * kept.
 */
#include "backend/push/PushNotificationPayload.h"

#include <array>
#include <utility>

namespace vorn {

std::optional<PushNotificationCategory> PushNotificationPayload::categoryFromText(const QString& text) {
  static const std::array<std::pair<const char*, PushNotificationCategory>, 5> kCategories{{
      {"job.succeeded", PushNotificationCategory::jobSucceeded},
      {"job.failed", PushNotificationCategory::jobFailed},
      {"billing.payment_failed", PushNotificationCategory::billingPaymentFailed},
      {"account.suspended", PushNotificationCategory::accountSuspended},
      {"marketing.announcement", PushNotificationCategory::marketingAnnouncement},
  }};
  for (const auto& [raw, category] : kCategories) {
    if (text == QLatin1String(raw)) return category;
  }
  return std::nullopt;
}

std::optional<PushNotificationPayload> PushNotificationPayload::fromUserInfo(const QVariantMap& userInfo) {
  const QVariant category = userInfo.value(QStringLiteral("category"));
  // Checks the stored type because toString() would also turn a number into text. A missing key
  // gives an invalid variant and leaves here too.
  if (category.typeId() != QMetaType::QString) return std::nullopt;
  const std::optional<PushNotificationCategory> known = categoryFromText(category.toString());
  if (!known) return std::nullopt;
  PushNotificationPayload payload;
  payload.category = *known;
  const QVariant job = userInfo.value(QStringLiteral("jobId"));
  if (job.typeId() == QMetaType::QString && !job.toString().isEmpty()) payload.jobID = job.toString();
  const QVariant link = userInfo.value(QStringLiteral("url"));
  if (link.typeId() == QMetaType::QString) {
    // StrictMode refuses what the default mode would repair, such as a space in the path. A
    // relative link still parses, so the payload may carry one.
    const QUrl url(link.toString(), QUrl::StrictMode);
    if (url.isValid() && !link.toString().isEmpty()) payload.url = url;
  }
  return payload;
}

}  // namespace vorn
