#pragma once

#include "billing/CreditRecords.h"
#include "platform/CancellationToken.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace vorn {

// The process's one store of the account's credits: the last balance read and the loaded part of the credit ledger,
// with the flags and the error text the credit views show while they load. The application makes it at launch and
// hands the same object to the toolbar's pill, the credits history and the generation gate; any of them asks
// refresh() when it needs a current balance, and the credits history pages the ledger. It reaches the back end only
// through the injected fetchers, so its retry and paging run without a network in tests.
//
// Every operation is single-flight on its own flag (a second call while one runs returns at once) and never throws:
// failures are logged to the "network" category, reported as "credits_refresh_failed", and shown through
// `ledgerErrorMessage`; an authentication failure calls `onAuthenticationExpired` instead of setting a text. Signing
// out keeps the values; bindAccount() drops them when another account signs in. Main thread.
class CreditBalanceService : public QObject {
  Q_OBJECT

 public:
  using BalanceFetcher = std::function<QCoro::Task<CreditBalance>()>;
  // No cursor asks for the first page.
  using LedgerFetcher = std::function<QCoro::Task<CreditLedgerResponse>(std::optional<QString> cursor)>;
  // Throws OperationCancelled when the token is cancelled before or during the wait.
  using Sleep = std::function<QCoro::Task<void>(std::chrono::milliseconds duration, CancellationToken cancel)>;
  using Clock = std::function<QDateTime()>;
  using ClientFactory = std::function<APIClient()>;

  struct Dependencies {
    BalanceFetcher fetcher;
    LedgerFetcher ledgerFetcher;
    Sleep sleep;
    Clock now;

    // The back end through a client made afresh for every call (the signed-in session's; it throws
    // VornError::notAuthenticated with nobody signed in), a main-thread timer and the system clock.
    static Dependencies live(ClientFactory makeClient);
  };

  // Attempts of one balance refresh, the pauses after the first and second failure, and the time after which no
  // further attempt starts.
  static constexpr int kMaxBalanceAttempts = 3;
  static constexpr std::chrono::milliseconds kBalanceRetryBudget{30'000};

  // An operation whose fetcher is missing does nothing (the stand-in below, and test doubles that replace refresh()).
  explicit CreditBalanceService(Dependencies dependencies = {}, QObject* parent = nullptr);
  ~CreditBalanceService() override;

  // The whole credits of the last balance read; none until one arrived.
  std::optional<qint64> balance() const { return m_balance ? std::optional<qint64>(m_balance->balance) : std::nullopt; }
  // The last balance read with when the back end worked it out.
  const std::optional<CreditBalance>& balanceRecord() const { return m_balance; }
  // The loaded ledger, first page first.
  const QList<CreditLedgerEntry>& ledgerEntries() const { return m_ledgerEntries; }
  // The page after the loaded ones; none when no further page is known. An empty text still counts as one.
  const std::optional<QString>& nextLedgerCursor() const { return m_nextLedgerCursor; }
  bool isLoading() const { return m_isLoading; }
  bool isLoadingLedger() const { return m_isLoadingLedger; }
  bool isLoadingMoreLedger() const { return m_isLoadingMoreLedger; }
  // What the user reads about the last failed ledger load.
  const std::optional<QString>& ledgerErrorMessage() const { return m_ledgerErrorMessage; }
  // A cursor is held and no ledger load runs.
  bool canLoadMoreLedger() const;

  // Reads the balance: up to three attempts, 1 s after the first failure and 2 s after the second, none once 30 s
  // have passed since the start; an authentication failure ends it at once. The balance stays as it was on every
  // path but success.
  virtual QCoro::Task<void> refresh();
  // refresh() that ends quietly, without a further attempt, once `cancel` is cancelled (before a fetch or during a
  // pause). The first call's token governs a refresh that others joined.
  QCoro::Task<void> refresh(CancellationToken cancel);
  // Replaces the ledger with its first page. A running loadMoreLedger() does not hold it back.
  QCoro::Task<void> refreshLedger();
  // Appends the next page, skipping entries already listed (by id). Does nothing without a cursor or while a ledger
  // load runs.
  QCoro::Task<void> loadMoreLedger();

  // Ties the values to the signed-in account: when another account than the last one bound signs in, its
  // predecessor's balance, ledger, cursor and error are dropped, and loads still running for the predecessor land
  // nowhere.
  void bindAccount(const QString& accountID);

  // Whether a failure means the session is no longer valid: a 401, a second factor required, an invalidated or
  // missing session, or an expired sign-in.
  static bool isAuthenticationFailure(const std::exception_ptr& error);

  // Told of every authentication failure; the application signs the user out.
  std::function<void()> onAuthenticationExpired;

 Q_SIGNALS:
  void balanceChanged();
  void isLoadingChanged();
  // Every page appended notifies, also one that added nothing.
  void ledgerEntriesChanged();
  void nextLedgerCursorChanged();
  // isLoadingLedger or isLoadingMoreLedger.
  void ledgerLoadingChanged();
  void ledgerErrorMessageChanged();

 protected:
  void setBalance(std::optional<qint64> balance);
  void setBalanceRecord(const std::optional<CreditBalance>& balance);

 private:
  template <typename T, typename Signal>
  void assign(T& field, const T& value, Signal signal);
  void setLoading(bool value);
  void setLoadingLedger(bool value);
  void setLoadingMoreLedger(bool value);
  void setNextLedgerCursor(const std::optional<QString>& cursor);
  void setLedgerErrorMessage(const std::optional<QString>& text);
  void authenticationExpired();
  // A failed ledger load: logged as "Credit ledger <operation> failed…", reported under `surface`, then the
  // authentication hook or the error text (only while the account is the one the load began with).
  void ledgerLoadFailed(const std::exception_ptr& failure, const QString& operation, const QString& surface,
                        bool sameAccount);

  Dependencies m_dependencies;
  std::optional<CreditBalance> m_balance;
  QList<CreditLedgerEntry> m_ledgerEntries;
  std::optional<QString> m_nextLedgerCursor;
  bool m_isLoading = false;
  bool m_isLoadingLedger = false;
  bool m_isLoadingMoreLedger = false;
  std::optional<QString> m_ledgerErrorMessage;
  std::optional<QString> m_boundAccountID;
  // Raised when the account changes; a load writes its result only while the value it began with holds.
  quint64 m_accountGeneration = 0;
  // Cancelled as the service goes: what refresh() without a token of its own stops on.
  CancellationToken m_ending;
};

// The credit balance of a state made without a back end (tests of other flows): no balance, no ledger, and
// operations that do nothing.
class UnavailableCreditBalanceService final : public CreditBalanceService {
  Q_OBJECT

 public:
  explicit UnavailableCreditBalanceService(QObject* parent = nullptr) : CreditBalanceService({}, parent) {}
};

}  // namespace vorn
