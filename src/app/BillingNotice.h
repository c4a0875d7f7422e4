#pragma once

#include "app/AppNotification.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vorn {

// The billing banner: how the last purchase, plan change or cancellation ended. Equal when the case and every
// payload value are equal.
struct BillingNotice {
  enum class Kind {
    // A checkout payment was confirmed; `sessionID` when known.
    confirmed,
    // The paid plan ends on `effectiveDate` (none: at the end of the current period).
    cancellationScheduled,
    // The account is now on `displayName`.
    planChanged,
    // A change to `displayName` takes effect on `effectiveDate` (none: at the end of the current period).
    planChangeScheduled,
    subscriptionResumed,
    // A change to `displayName` waits for confirmation.
    planChangeProcessing,
    processing,
    cancelled,
    planChangeReverted,
    failed,
  };

  Kind kind = Kind::failed;
  std::optional<QString> sessionID;
  std::optional<QDateTime> effectiveDate;
  QString displayName;

  static BillingNotice of(Kind kind) { return {kind, std::nullopt, std::nullopt, {}}; }
  static BillingNotice confirmed(std::optional<QString> sessionID) {
    return {Kind::confirmed, std::move(sessionID), std::nullopt, {}};
  }
  static BillingNotice cancellationScheduled(std::optional<QDateTime> date) {
    return {Kind::cancellationScheduled, std::nullopt, std::move(date), {}};
  }
  static BillingNotice named(Kind kind, QString displayName) {
    return {kind, std::nullopt, std::nullopt, std::move(displayName)};
  }
  static BillingNotice planChangeScheduled(QString displayName, std::optional<QDateTime> date) {
    return {Kind::planChangeScheduled, std::nullopt, std::move(date), std::move(displayName)};
  }

  // The sentence a person reads; dates in it are English ("Mar 5, 2026") whatever the user's locale.
  QString message() const;
  // The tone of the notice as an in-app notification.
  AppNotification::Kind notificationKind() const;

  friend bool operator==(const BillingNotice&, const BillingNotice&) = default;
};

}  // namespace vorn
