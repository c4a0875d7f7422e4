/*
 * Drives the monitor that decides when entitlements should be fetched again and counts how often
 * it calls its handler. Two kinds of signal go in: answers, whose version header is compared with
 * the last one seen, and refusals, which are judged by status and code and then held to a
 * cooldown. Both end in the same handler with a different reason, and reset() clears what either
 * has remembered. Times are passed in as values, so no test waits.
 */
#include "backend/EntitlementsChangeMonitor.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace vorn {
namespace {

using namespace std::chrono_literals;
using Reason = EntitlementsRefreshReason;

// No version means no header at all, while an empty one sends the header with an empty value; the
// monitor has to ignore both.
URLResponse withVersion(std::optional<QByteArray> version) {
  URLResponse response;
  response.statusCode = 200;
  if (version) response.headers.set("X-Vorn-Entitlements", *version);
  return response;
}

// A monitor on a clock the test moves, with its handler's calls counted.
struct MonitorFixture {
  ContinuousClock::time_point now{};
  QList<Reason> calls;
  // The clock and the handler capture this, so a fixture must stay where it was built and not be
  // copied or moved. Being declared last, the monitor is destroyed before the members they use.
  EntitlementsChangeMonitor monitor{5s, [this] { return now; }};
  MonitorFixture() {
    monitor.setHandler([this](Reason reason) { calls.append(reason); });
  }
};

TEST(EntitlementsChangeMonitor, TheVersionHeaderRefreshesOnlyWhenItChanges) {
  const struct {
    const char* name;
    QList<std::optional<QByteArray>> versions;  // a "reset" between them is written as "<reset>"
    int refreshes;
  } cases[] = {
      {"the first value is a baseline", {"v1"}, 0},
      {"a different value", {"v1", "v2"}, 1},
      {"the same value", {"v1", "v1"}, 0},
      {"an empty value or none changes nothing", {"v1", "", std::nullopt, "v1"}, 0},
      {"after a reset the next value is a baseline again", {"v1", "<reset>", "v2"}, 0},
      {"values compare exactly", {"v1", "V1", "v1"}, 2},
  };
  for (const auto& c : cases) {
    MonitorFixture fixture;
    for (const std::optional<QByteArray>& version : c.versions) {
      // An empty optional is unequal to the marker, so a missing header goes on to
      // observeResponse() and is not taken for a reset.
      if (version == QByteArray("<reset>")) {
        fixture.monitor.reset();
      } else {
        fixture.monitor.observeResponse(withVersion(version));
      }
    }
    // Compares the number of calls and their reason at once. For v1, V1, v1 the first is the
    // baseline and each change of case counts, which makes two.
    EXPECT_EQ(fixture.calls, QList<Reason>(c.refreshes, Reason::versionChanged)) << c.name;
  }
  // Must exist before the responses are observed, since the message is written while the second
  // one is handled. The baseline itself logs nothing here.
  test::LogCapture log;
  MonitorFixture fixture;
  fixture.monitor.observeResponse(withVersion("a"));
  fixture.monitor.observeResponse(withVersion("b"));
  EXPECT_EQ(log.texts(QStringLiteral("studio.vorn.editor.network")),
            QStringList{QStringLiteral("Entitlements version changed: a -> b")});
}

// A refusal acts on status 402 or on a known code in its exact case, whatever the status. The
// cooldown is over at exactly 5 s: a second refusal at 4.9 s is absorbed, one at 5 s acts. Ignored
// refusals leave it untouched.
TEST(EntitlementsChangeMonitor, RefusalsRefreshAtMostOncePerCooldown) {
  struct Refusal {
    ContinuousClock::duration at;
    int status;
    std::optional<QString> code;
  };
  const struct {
    const char* name;
    QList<Refusal> refusals;
    int refreshes;
  } cases[] = {
      {"402 without a code", {{0s, 402, std::nullopt}}, 1},
      {"403 INSUFFICIENT_CREDITS", {{0s, 403, QStringLiteral("INSUFFICIENT_CREDITS")}}, 1},
      {"any status with TIER_NOT_FOUND", {{0s, 500, QStringLiteral("TIER_NOT_FOUND")}}, 1},
      {"400 PROJECT_HEAD_CONFLICT", {{0s, 400, QStringLiteral("PROJECT_HEAD_CONFLICT")}}, 0},
      {"a code in lower case", {{0s, 403, QStringLiteral("insufficient_credits")}}, 0},
      {"4.9 s apart", {{0s, 402, std::nullopt}, {4900ms, 402, std::nullopt}}, 1},
      {"exactly 5 s apart", {{0s, 402, std::nullopt}, {5s, 402, std::nullopt}}, 2},
      {"an ignored answer does not start the cooldown",
       {{0s, 400, QStringLiteral("OTHER")}, {1s, 402, std::nullopt}},
       1},
  };
  for (const auto& c : cases) {
    MonitorFixture fixture;
    for (const Refusal& refusal : c.refusals)
      fixture.monitor.observeRejection(refusal.status, refusal.code, ContinuousClock::time_point(refusal.at));
    EXPECT_EQ(fixture.calls, QList<Reason>(c.refreshes, Reason::serverRejection)) << c.name;
  }
}

TEST(EntitlementsChangeMonitor, ARefusalWithoutAHandlerStillStartsTheCooldown) {
  EntitlementsChangeMonitor monitor(5s);
  monitor.observeRejection(402, std::nullopt, ContinuousClock::time_point(0s));
  int calls = 0;
  monitor.setHandler([&calls](Reason) { ++calls; });
  // One second after the refusal that found no handler, this one falls into its cooldown, so the
  // new handler hears nothing.
  monitor.observeRejection(402, std::nullopt, ContinuousClock::time_point(1s));
  EXPECT_EQ(calls, 0);
  monitor.reset();
  monitor.observeRejection(402, std::nullopt, ContinuousClock::time_point(2s));
  EXPECT_EQ(calls, 1) << "a reset forgets the last refusal";
}

TEST(EntitlementsChangeMonitor, AHandlerMayCallBackIntoTheMonitorAndManyThreadsMayReport) {
  EntitlementsChangeMonitor monitor(5s);
  std::atomic<int> calls = 0;
  monitor.setHandler([&](Reason) {
    ++calls;
    monitor.reset();  // would deadlock if the lock were held
  });
  monitor.observeResponse(withVersion("a"));
  monitor.observeResponse(withVersion("b"));
  EXPECT_EQ(calls, 1);

  calls = 0;
  // This handler must not reset the monitor, because a reset forgets the last refusal and would
  // let further ones through. The reset by the earlier handler matters too: it left no baseline,
  // so the first "x" below becomes one and does not count as a change from "b".
  monitor.setHandler([&](Reason) { ++calls; });
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&monitor] {
      for (int i = 0; i < 200; ++i) {
        monitor.observeResponse(withVersion("x"));
        monitor.observeRejection(402, std::nullopt, ContinuousClock::time_point(0s));
      }
    });
  }
  // Joined before the count is read, and before the monitor the threads refer to goes away.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(calls, 1) << "all refusals at one instant: the first acts, the rest are absorbed";
}

TEST(EntitlementsChangeMonitor, ReasonsAreTheirCaseNames) {
  for (const Reason reason :
       {Reason::versionChanged, Reason::serverRejection, Reason::foreground, Reason::streamedEvent})
    EXPECT_EQ(entitlementsRefreshReasonFromString(toString(reason)), reason);
  EXPECT_EQ(toString(Reason::streamedEvent), QStringLiteral("streamedEvent"));
  // Names are matched in exact case, and an unknown one gives an empty optional instead of some
  // default reason.
  EXPECT_EQ(entitlementsRefreshReasonFromString(QStringLiteral("Foreground")), std::nullopt);
  EXPECT_EQ(EntitlementsChangeMonitor::shared(), EntitlementsChangeMonitor::shared());
  EXPECT_EQ(EntitlementsChangeMonitor::shared()->rejectionCooldown(), ContinuousClock::duration(5s));
  EXPECT_EQ(EntitlementsChangeMonitor::rejectionCodes().size(), 6);
}

}  // namespace
}  // namespace vorn
