/*
 * Loads the credit balance and the ledger pages in coroutines on the main thread and publishes
 * what arrives through change signals. A load raises its loading flag, copies what it needs out of
 * the object, waits for an injected fetcher, then checks that the service still exists and that
 * the account generation is the one it began with before it writes a value. bindAccount() raises
 * that generation, which is how results for an earlier account are dropped. The scalar setters
 * share assign(), which stays silent when nothing changed. Failures are logged and reported
 * whichever account they belong to, but reach the user only for the current one.
 */
#include "billing/CreditBalanceService.h"

#include "backend/UserFacingErrorMessage.h"
#include "backend/VornError.h"
#include "media/VornObservability.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace vorn {

namespace {

void reportCreditFailure(const QString& surface, qint64 attempts, bool authExpired, const std::exception_ptr& error) {
  VornObservability::capture(observability::CreditsRefreshFailed{surface, attempts, authExpired}, error);
}

// Without noquote() QDebug would put the QString in quotes and escape its special characters.
void logCreditFailure(const QString& text) { qCCritical(logNetwork).noquote() << text; }

}  // namespace

CreditBalanceService::Dependencies CreditBalanceService::Dependencies::live(ClientFactory makeClient) {
  Dependencies live;
  live.fetcher = [makeClient]() -> QCoro::Task<CreditBalance> {
    // Made inside the coroutine, so an exception from the factory reaches the awaiting load like a
    // failed request, and the client lives in this frame until the request ends.
    const APIClient client = makeClient();
    QCoro::Task<CreditBalance> request = client.get<CreditBalance>(kCreditBalancePath);
    co_return co_await request;
  };
  live.ledgerFetcher = [makeClient](std::optional<QString> cursor) -> QCoro::Task<CreditLedgerResponse> {
    QCoro::Task<CreditLedgerResponse> request = creditLedger(makeClient(), std::move(cursor));
    co_return co_await request;
  };
  live.sleep = [](std::chrono::milliseconds duration, CancellationToken cancel) -> QCoro::Task<void> {
    // Cast before the division so that parts of a second survive: 600 ms becomes 0.6, not 0.
    return APIClient::retrySleep(static_cast<double>(duration.count()) / 1000.0, std::move(cancel));
  };
  live.now = [] { return QDateTime::currentDateTimeUtc(); };
  return live;
}

CreditBalanceService::CreditBalanceService(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_dependencies(std::move(dependencies)) {}

CreditBalanceService::~CreditBalanceService() {
  assertMainThread();
  // A refresh pausing between attempts wakes and ends on the next turn of the event loop, rather than waiting on a
  // timer that will never fire once the application has gone.
  m_ending.cancel();
}

template <typename T, typename Signal>
void CreditBalanceService::assign(T& field, const T& value, Signal signal) {
  assertMainThread();
  // An equal value sends no signal. The field is written before the signal, so a directly
  // connected slot already reads the new value.
  if (field == value) return;
  field = value;
  Q_EMIT(this->*signal)();
}

void CreditBalanceService::setBalance(std::optional<qint64> balance) {
  std::optional<CreditBalance> record;
  // A missing number stays a missing record, which is not the same as a balance of 0. A bare
  // number carries no update time.
  if (balance) record = CreditBalance{*balance, std::nullopt};
  setBalanceRecord(record);
}

void CreditBalanceService::setBalanceRecord(const std::optional<CreditBalance>& balance) {
  assign(m_balance, balance, &CreditBalanceService::balanceChanged);
}

void CreditBalanceService::setLoading(bool value) {
  assign(m_isLoading, value, &CreditBalanceService::isLoadingChanged);
}

void CreditBalanceService::setLoadingLedger(bool value) {
  assign(m_isLoadingLedger, value, &CreditBalanceService::ledgerLoadingChanged);
}

void CreditBalanceService::setLoadingMoreLedger(bool value) {
  assign(m_isLoadingMoreLedger, value, &CreditBalanceService::ledgerLoadingChanged);
}

void CreditBalanceService::setNextLedgerCursor(const std::optional<QString>& cursor) {
  assign(m_nextLedgerCursor, cursor, &CreditBalanceService::nextLedgerCursorChanged);
}

void CreditBalanceService::setLedgerErrorMessage(const std::optional<QString>& text) {
  assign(m_ledgerErrorMessage, text, &CreditBalanceService::ledgerErrorMessageChanged);
}

// Has no signal of its own: the answer can change with nextLedgerCursorChanged and with
// ledgerLoadingChanged.
bool CreditBalanceService::canLoadMoreLedger() const {
  return m_nextLedgerCursor.has_value() && !m_isLoadingMoreLedger && !m_isLoadingLedger;
}

bool CreditBalanceService::isAuthenticationFailure(const std::exception_ptr& error) {
  // The qualifier picks the free function; without it the name would find this member and recurse.
  return vorn::isAuthenticationFailure(error);
}

void CreditBalanceService::authenticationExpired() {
  // Copied first: the sign-out it runs may replace the callback.
  const std::function<void()> hook = onAuthenticationExpired;
  if (hook) hook();
}

void CreditBalanceService::bindAccount(const QString& accountID) {
  assertMainThread();
  // The first account bound drops nothing, and the same one signing in again keeps its values: A
  // then A leaves the generation at 0, A then B raises it to 1.
  if (m_boundAccountID && *m_boundAccountID != accountID) {
    // Raised before the signals below, so a load that a slot starts in answer to them already
    // belongs to the new account.
    ++m_accountGeneration;
    setBalanceRecord(std::nullopt);
    if (!m_ledgerEntries.isEmpty()) {
      m_ledgerEntries.clear();
      Q_EMIT ledgerEntriesChanged();
    }
    setNextLedgerCursor(std::nullopt);
    setLedgerErrorMessage(std::nullopt);
  }
  m_boundAccountID = accountID;
}

void CreditBalanceService::ledgerLoadFailed(const std::exception_ptr& failure, const QString& operation,
                                            const QString& surface, bool sameAccount) {
  if (isAuthenticationFailure(failure)) {
    logCreditFailure(
        QStringLiteral("Credit ledger %1 failed authentication: %2").arg(operation, describeError(failure)));
    // Ledger loads are not retried, so the attempt count is 1 here and below.
    reportCreditFailure(surface, 1, true, failure);
    if (sameAccount) authenticationExpired();
    return;
  }
  logCreditFailure(QStringLiteral("Credit ledger %1 failed: %2").arg(operation, describeError(failure)));
  reportCreditFailure(surface, 1, false, failure);
  if (sameAccount) setLedgerErrorMessage(userFacingMessage(failure, ErrorMessageContext::creditHistory));
}

QCoro::Task<void> CreditBalanceService::refresh() { return refresh(m_ending); }

// The token is a by-value parameter and so lives in the coroutine's frame, where it can still be
// read after the service has gone.
QCoro::Task<void> CreditBalanceService::refresh(CancellationToken cancel) {
  assertMainThread();
  if (m_isLoading || !m_dependencies.fetcher) co_return;
  setLoading(true);
  QPointer<CreditBalanceService> self(this);
  // Later attempts and pauses use this copy, not the member, which may be gone after a wait. It
  // also keeps the fetcher's closure alive, through which a lambda coroutine reaches its captures.
  const Dependencies dependencies = m_dependencies;
  const quint64 generation = m_accountGeneration;
  const QDateTime start = dependencies.now ? dependencies.now() : QDateTime::currentDateTimeUtc();
  qint64 failedAttempts = 0;
  while (!cancel.isCancelled()) {
    // The failure is carried out of the handler because co_await is not allowed inside a catch
    // block, and the pause before a retry has to wait.
    std::exception_ptr failure;
    CreditBalance fetched;
    try {
      QCoro::Task<CreditBalance> fetch = dependencies.fetcher();
      fetched = co_await fetch;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self) co_return;
    const bool sameAccount = generation == self->m_accountGeneration;
    if (!failure) {
      if (sameAccount) self->setBalanceRecord(fetched);
      break;
    }
    if (isAuthenticationFailure(failure)) {
      logCreditFailure(QStringLiteral("Credit balance refresh failed authentication: %1").arg(describeError(failure)));
      // The counter has not been raised for this attempt yet: an expired session after one
      // ordinary failure is reported as attempt 2.
      reportCreditFailure(QStringLiteral("balance"), failedAttempts + 1, true, failure);
      // A previous account's session is no reason to sign out the one signed in now.
      if (sameAccount) self->authenticationExpired();
      break;
    }
    ++failedAttempts;
    logCreditFailure(QStringLiteral("Credit balance refresh failed (attempt %1): %2")
                         .arg(failedAttempts)
                         .arg(describeError(failure)));
    if (failedAttempts >= kMaxBalanceAttempts) {
      reportCreditFailure(QStringLiteral("balance"), failedAttempts, false, failure);
      break;
    }
    const QDateTime now = dependencies.now ? dependencies.now() : QDateTime::currentDateTimeUtc();
    // With the first failure at 29.4 s, 600 ms remain and the pause is cut to that; at 31 s the
    // result is negative and the refresh gives up.
    const std::chrono::milliseconds remaining = kBalanceRetryBudget - std::chrono::milliseconds(start.msecsTo(now));
    if (remaining <= std::chrono::milliseconds::zero()) {
      reportCreditFailure(QStringLiteral("balance"), failedAttempts, false, failure);
      break;
    }
    const std::chrono::milliseconds delay(failedAttempts == 1 ? 1000 : 2000);
    bool slept = true;
    try {
      QCoro::Task<void> pause = dependencies.sleep(std::min(remaining, delay), cancel);
      co_await pause;
    } catch (...) {
      slept = false;
    }
    if (!self) co_return;
    // A pause that ends early is a cancellation: the refresh stops without a word.
    if (!slept) break;
  }
  self->setLoading(false);
}

QCoro::Task<void> CreditBalanceService::refreshLedger() {
  assertMainThread();
  if (m_isLoadingLedger || !m_dependencies.ledgerFetcher) co_return;
  setLoadingLedger(true);
  // Cleared at the start, so an earlier error does not stay on show while the new load runs.
  setLedgerErrorMessage(std::nullopt);
  QPointer<CreditBalanceService> self(this);
  const LedgerFetcher fetcher = m_dependencies.ledgerFetcher;
  const quint64 generation = m_accountGeneration;
  std::exception_ptr failure;
  CreditLedgerResponse page;
  try {
    QCoro::Task<CreditLedgerResponse> fetch = fetcher(std::nullopt);
    page = co_await fetch;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  const bool sameAccount = generation == self->m_accountGeneration;
  if (!failure) {
    if (sameAccount) {
      // An unchanged first page sends no signal. After further pages were loaded the list shrinks
      // back to the first one, and the cursor below goes back with it.
      if (self->m_ledgerEntries != page.entries) {
        self->m_ledgerEntries = page.entries;
        Q_EMIT self->ledgerEntriesChanged();
      }
      self->setNextLedgerCursor(page.nextCursor);
    }
  } else {
    self->ledgerLoadFailed(failure, QStringLiteral("refresh"), QStringLiteral("ledger"), sameAccount);
  }
  // Checked again because the sign-out hook and the slots run above are outside code that may have
  // deleted the service.
  if (self) self->setLoadingLedger(false);
}

QCoro::Task<void> CreditBalanceService::loadMoreLedger() {
  assertMainThread();
  if (!m_nextLedgerCursor || m_isLoadingLedger || m_isLoadingMoreLedger || !m_dependencies.ledgerFetcher) co_return;
  // Copied because the member may be replaced or cleared during the wait.
  const QString cursor = *m_nextLedgerCursor;
  setLoadingMoreLedger(true);
  QPointer<CreditBalanceService> self(this);
  const LedgerFetcher fetcher = m_dependencies.ledgerFetcher;
  const quint64 generation = m_accountGeneration;
  std::exception_ptr failure;
  CreditLedgerResponse page;
  try {
    QCoro::Task<CreditLedgerResponse> fetch = fetcher(cursor);
    page = co_await fetch;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  const bool sameAccount = generation == self->m_accountGeneration;
  if (!failure) {
    if (sameAccount) {
      // The ids listed now, after the wait: whatever another load added meanwhile counts as listed.
      QSet<QString> listed;
      listed.reserve(self->m_ledgerEntries.size());
      for (const CreditLedgerEntry& entry : self->m_ledgerEntries) listed.insert(entry.id);
      // With a, b and c listed and a page of c and d, only d is appended, at the end and in page
      // order.
      for (const CreditLedgerEntry& entry : page.entries) {
        if (!listed.contains(entry.id)) self->m_ledgerEntries.append(entry);
      }
      Q_EMIT self->ledgerEntriesChanged();
      // Taken over even when the page added nothing, so the next call moves on; an absent cursor
      // ends the paging.
      self->setNextLedgerCursor(page.nextCursor);
    }
  } else {
    self->ledgerLoadFailed(failure, QStringLiteral("load-more"), QStringLiteral("ledger_load_more"), sameAccount);
  }
  if (self) self->setLoadingMoreLedger(false);
}

}  // namespace vorn
