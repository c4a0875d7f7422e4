#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vorn {

// The account's credit balance as the application's flows use it. The root state awaits refresh() after anything
// that changes the balance and relies only on the balance being current afterwards; a refresh refused for the
// session calls onAuthenticationExpired (the launch makes that sign the user out). Main thread.
class CreditBalanceService : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~CreditBalanceService() override;

  // None until a refresh has read one.
  std::optional<qint64> balance() const { return m_balance; }

  // Never throws; failures stay inside the service.
  virtual QCoro::Task<void> refresh() = 0;

  std::function<void()> onAuthenticationExpired;

 Q_SIGNALS:
  void balanceChanged();

 protected:
  void setBalance(std::optional<qint64> balance);

 private:
  std::optional<qint64> m_balance;
};

// The credit balance of a build without the credits subsystem: no balance, and a refresh that does nothing.
class UnavailableCreditBalanceService final : public CreditBalanceService {
  Q_OBJECT

 public:
  using CreditBalanceService::CreditBalanceService;
  QCoro::Task<void> refresh() override;
};

}  // namespace vorn
