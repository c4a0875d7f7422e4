/*
 * Turns the outcome of a billing step into the sentence shown and the tone it is shown in. Both
 * methods choose by `kind` alone; the other fields only fill in the text or pick between two
 * wordings of the same case.
 */
#include "app/BillingNotice.h"

#include "billing/PlansTexts.h"

namespace vorn {

QString BillingNotice::message() const {
  // The plans dialog's formatter: one date text across billing.
  auto date = [this] { return billingDateFormatter().string(*effectiveDate); };
  switch (kind) {
    case Kind::confirmed:
      // Only the presence of the id picks the wording; the id itself never enters the text.
      return sessionID ? QStringLiteral("Payment received.") : QStringLiteral("Billing status confirmed.");
    case Kind::cancellationScheduled:
      if (effectiveDate) {
        return QStringLiteral("Plan cancellation scheduled. Generation access stays available until ") + date() +
               QStringLiteral(".");
      }
      return QStringLiteral(
          "Plan cancellation scheduled. Generation access stays available through the current billing period.");
    case Kind::planChanged:
      return QStringLiteral("You're now on ") + displayName +
             QStringLiteral(". Your previous credits were kept and the new plan credits are being added.");
    case Kind::planChangeScheduled:
      if (effectiveDate) return displayName + QStringLiteral(" is scheduled for ") + date() + QStringLiteral(".");
      return displayName + QStringLiteral(" is scheduled for the end of the current billing period.");
    case Kind::subscriptionResumed:
      return QStringLiteral("Your ") + displayName +
             QStringLiteral(" plan is back on. It keeps renewing \u2014 no new charge, since the current period is "
                            "already paid.");
    case Kind::planChangeProcessing:
      return QStringLiteral("Your change to ") + displayName +
             QStringLiteral(" is processing. We'll keep checking for confirmation.");
    case Kind::processing:
      return QStringLiteral("Payment is still processing. We'll refresh billing shortly.");
    case Kind::cancelled:
      return QStringLiteral("Billing checkout cancelled.");
    case Kind::planChangeReverted:
      return QStringLiteral("Scheduled plan change removed. Your current plan will continue.");
    case Kind::failed:
      return QStringLiteral("Billing status could not be refreshed.");
  }
  // Reached only when `kind` holds a value outside the enumerators, since each case above returns.
  return {};
}

AppNotification::Kind BillingNotice::notificationKind() const {
  switch (kind) {
    case Kind::planChangeProcessing:
    case Kind::processing:
    case Kind::cancelled:
      return AppNotification::Kind::info;
    case Kind::failed:
      return AppNotification::Kind::error;
    // Confirmed, scheduled, changed, resumed and reverted outcomes land here, and so does a newly
    // added kind until it is given a case of its own.
    default:
      return AppNotification::Kind::success;
  }
}

}  // namespace vorn
