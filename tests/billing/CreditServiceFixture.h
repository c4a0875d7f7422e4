/*
 * Runs a real balance service without network, waiting or wall-clock time, by handing it fetchers,
 * a sleep and a clock that the test controls. A fetch is recorded first, then waits at its hold,
 * then takes the next scripted answer, so a test can look at the service while a request is in
 * flight. The callbacks capture the fixture and read its scripts and clock when they run, so the
 * service must be gone before the fixture's members are.
 */
#pragma once

#include "backend/VornError.h"
#include "billing/CreditBalanceService.h"
#include "platform/CrashReporter.h"
#include "platform/SharedFlight.h"
#include "support/AwaitTask.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <variant>

namespace vorn::test {

// Holds a scripted answer until the test opens it.
class CreditHold {
 public:
  // Each call makes a new flight, and open() finishes the newest one, so open the hold before
  // closing it again or earlier waiters stay behind.
  void close() { m_flight = std::make_shared<SharedFlight>(); }
  void open() {
    // Does nothing when the hold was never closed or is already open, which lets the destructor
    // open both holds in any case.
    if (m_flight && !m_flight->finished) m_flight->finish();
  }
  QCoro::Task<void> pass() {
    // The local copy keeps this flight alive while the coroutine waits, even if close() replaces
    // the member meanwhile.
    const std::shared_ptr<SharedFlight> flight = m_flight;
    if (!flight || flight->finished) co_return;
    SharedFlightAwaiter waiting{flight};
    co_await waiting;
  }

 private:
  std::shared_ptr<SharedFlight> m_flight;
};

// One "credits_refresh_failed" as the reporter received it.
struct CreditFailureEvent {
  QString surface;
  QString attempts;
  QString authExpired;
  friend bool operator==(const CreditFailureEvent&, const CreditFailureEvent&) = default;
  friend void PrintTo(const CreditFailureEvent& e, std::ostream* os) {
    *os << e.surface.toStdString() << "/" << e.attempts.toStdString() << "/" << e.authExpired.toStdString();
  }
};

// A credit balance service over scripted fetchers: each fetch takes the next answer of its script (a value or an
// error), optionally after a hold, and moves the clock on by `fetchTakes`; a pause records its length and moves the
// clock on by it. Events are read from the crash reporter.
class CreditServiceFixture : public ::testing::Test {
 protected:
  using BalanceAnswer = std::variant<CreditBalance, std::exception_ptr>;
  using PageAnswer = std::variant<CreditLedgerResponse, std::exception_ptr>;

  CreditServiceFixture() {
    CrashReporter::shared().start({QStringLiteral("https://key@reports.invalid/1"), QStringLiteral("test"), false});
    service = std::make_unique<CreditBalanceService>(dependencies());
    service->onAuthenticationExpired = [this] { ++expirations; };
  }
  ~CreditServiceFixture() override {
    // Order matters: the holds open first so that waiting fetches can go on, then the service
    // goes, then queued work runs while the members it may touch still exist. The reporter is
    // reset last, so events from this test don't reach the next.
    balanceHold.open();
    ledgerHold.open();
    service.reset();
    QCoreApplication::processEvents();
    CrashReporter::shared().resetForTesting();
  }

  CreditBalanceService::Dependencies dependencies() {
    CreditBalanceService::Dependencies deps;
    deps.fetcher = [this]() -> QCoro::Task<CreditBalance> {
      // Counted before the hold, so a fetch that is still waiting already shows in the count.
      ++balanceFetches;
      QCoro::Task<void> held = balanceHold.pass();
      co_await held;
      clock = clock.addMSecs(fetchTakes.count());
      if (balanceScript.isEmpty()) co_return CreditBalance{0, {}};
      // The answer is taken after the hold opens, so a script set while the fetch waits still
      // applies. It leaves the script before an error is thrown, so a retry gets the following
      // answer.
      const BalanceAnswer answer = balanceScript.takeFirst();
      if (const auto* error = std::get_if<std::exception_ptr>(&answer)) std::rethrow_exception(*error);
      co_return std::get<CreditBalance>(answer);
    };
    deps.ledgerFetcher = [this](std::optional<QString> cursor) -> QCoro::Task<CreditLedgerResponse> {
      // A nullopt entry stands for a request for the first page. Unlike the balance fetcher, this
      // one leaves the clock alone.
      ledgerCursors.append(cursor);
      QCoro::Task<void> held = ledgerHold.pass();
      co_await held;
      if (ledgerScript.isEmpty()) co_return CreditLedgerResponse{};
      const PageAnswer answer = ledgerScript.takeFirst();
      if (const auto* error = std::get_if<std::exception_ptr>(&answer)) std::rethrow_exception(*error);
      co_return std::get<CreditLedgerResponse>(answer);
    };
    deps.sleep = [this](std::chrono::milliseconds duration, CancellationToken cancel) -> QCoro::Task<void> {
      pauses.append(duration);
      // Runs before the cancellation check, so a test can cancel from inside the pause; the sleep
      // then throws and the clock stays where it was.
      if (onPause) onPause();
      cancel.throwIfCancelled();
      clock = clock.addMSecs(duration.count());
      co_return;
    };
    deps.now = [this] { return clock; };
    return deps;
  }

  static std::exception_ptr error(VornError error) { return std::make_exception_ptr(std::move(error)); }
  static std::exception_ptr networkFailure() {
    return error(VornError::network(std::make_exception_ptr(std::runtime_error("offline"))));
  }
  static CreditLedgerEntry entry(const char* id, qint64 delta = -1) {
    CreditLedgerEntry made;
    made.id = QString::fromLatin1(id);
    // Zero counts as a grant; a negative delta alone makes a settle entry.
    made.type = delta < 0 ? CreditLedgerType::settle : CreditLedgerType::grant;
    made.delta = delta;
    made.reason = QStringLiteral("generation");
    made.createdAt = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    return made;
  }
  static CreditLedgerResponse ledgerPage(std::initializer_list<const char*> ids,
                                         std::optional<QString> cursor = std::nullopt) {
    CreditLedgerResponse made;
    for (const char* id : ids) made.entries.append(entry(id));
    made.nextCursor = std::move(cursor);
    return made;
  }
  QStringList entryIDs() const {
    QStringList ids;
    for (const CreditLedgerEntry& listed : service->ledgerEntries()) ids.append(listed.id);
    return ids;
  }

  static QList<CreditFailureEvent> creditEvents() {
    QList<CreditFailureEvent> found;
    for (const CrashReporter::Event& event : CrashReporter::shared().events()) {
      if (event.message != QLatin1String("credits_refresh_failed")) continue;
      found.append({event.tags.value(QStringLiteral("surface")),
                    event.contexts.value(QStringLiteral("vorn")).value(QStringLiteral("attempts")),
                    event.tags.value(QStringLiteral("auth_expired"))});
    }
    return found;
  }

  QList<BalanceAnswer> balanceScript;
  QList<PageAnswer> ledgerScript;
  CreditHold balanceHold;
  CreditHold ledgerHold;
  int balanceFetches = 0;
  QList<std::optional<QString>> ledgerCursors;
  QList<std::chrono::milliseconds> pauses;
  std::function<void()> onPause;
  std::chrono::milliseconds fetchTakes{0};
  QDateTime clock = QDateTime(QDate(2026, 5, 4), QTime(12, 0), Qt::UTC);
  int expirations = 0;
  std::unique_ptr<CreditBalanceService> service;
};

}  // namespace vorn::test
