/*
 * Answers billing requests locally, keeping its results in the status, error message and deep link
 * destination held by the base class. Refusals reach the caller in two ways: the checkout and
 * portal session calls throw, while a plan change, a cancellation or a return from the portal
 * stores the message instead. Loads and confirmations finish without touching that state.
 */
#include "billing/UnavailableBillingService.h"

#include "backend/VornError.h"

namespace vorn {
namespace {

VornError unavailable() {
  return VornError::configuration(QString::fromLatin1(UnavailableBillingService::kUnavailableMessage));
}

}  // namespace

void UnavailableBillingService::bindAccount(const QString& id) {
  // Only a switch between two accounts resets: with "a" bound, binding "a" again keeps the current
  // error, binding "b" clears it. A first bind keeps whatever was set before it.
  if (boundAccountID() && *boundAccountID() != id) resetAccountState();
  setBoundAccountID(id);
}

// Leaves the bound account ID alone; bindAccount() replaces it afterwards.
void UnavailableBillingService::resetAccountState() {
  setStatus(BillingStatus::idle);
  setErrorMessage(std::nullopt);
  setRequestedDeepLinkDestination(std::nullopt);
  setLastPaymentSessionID(std::nullopt);
}

void UnavailableBillingService::clearErrorMessage() { setErrorMessage(std::nullopt); }

QCoro::Task<bool> UnavailableBillingService::loadTiers() { co_return false; }

QCoro::Task<void> UnavailableBillingService::loadPacks() { co_return; }

QCoro::Task<void> UnavailableBillingService::loadSubscription() { co_return; }

QCoro::Task<std::optional<BillingCheckoutSessionResponse>> UnavailableBillingService::startSubscriptionCheckout(
    QString, std::optional<QString>, std::optional<QString>) {
  throw unavailable();
  // Never reached, but it makes this function a coroutine: the exception is held in the task and
  // rethrown when the caller awaits it, not thrown at the call itself.
  co_return std::nullopt;
}

QCoro::Task<std::optional<BillingCheckoutSessionResponse>> UnavailableBillingService::startPackCheckout(
    QString, std::optional<QString>, std::optional<QString>) {
  throw unavailable();
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> UnavailableBillingService::createPortalSession(std::optional<QString>,
                                                                                  BillingDeepLinkDestination) {
  throw unavailable();
  co_return std::nullopt;
}

QCoro::Task<void> UnavailableBillingService::confirmCheckout(std::optional<QString>,
                                                            std::optional<BillingAccountSnapshot>,
                                                            std::optional<BillingCheckoutKind>) {
  co_return;
}

QCoro::Task<std::optional<BillingSubscriptionChangeOutcome>>
UnavailableBillingService::refreshPendingSubscriptionChange() {
  co_return std::nullopt;
}

void UnavailableBillingService::markCheckoutCancelled() {
  setErrorMessage(std::nullopt);
  setStatus(BillingStatus::cancelled);
  // A destination requested earlier wins; pricing is only the fallback.
  if (!requestedDeepLinkDestination()) setRequestedDeepLinkDestination(BillingDeepLinkDestination::pricing);
}

QCoro::Task<void> UnavailableBillingService::refreshAfterPortalReturn() {
  if (!requestedDeepLinkDestination()) setRequestedDeepLinkDestination(BillingDeepLinkDestination::billing);
  setErrorMessage(QString::fromLatin1(kUnavailableMessage));
  setStatus(BillingStatus::failed);
  co_return;
}

QCoro::Task<void> UnavailableBillingService::cancelSubscription(bool) {
  setErrorMessage(QString::fromLatin1(kUnavailableMessage));
  setStatus(BillingStatus::failed);
  co_return;
}

// Reports through the error message and an empty outcome; unlike cancelSubscription(), it leaves
// the status as it was.
QCoro::Task<std::optional<BillingSubscriptionChangeOutcome>> UnavailableBillingService::changeSubscription(QString) {
  setErrorMessage(QString::fromLatin1(kUnavailableMessage));
  co_return std::nullopt;
}

}  // namespace vorn
