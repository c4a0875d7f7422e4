#pragma once

#include "generation/records/GenerationEstimateRecords.h"
#include "generation/views/GenerationReadiness.h"
#include "platform/CancellationToken.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace vorn {

class SaveScheduler;

// Prices the generation panel's draft: waits for the draft to settle, posts its estimate body, and moves the
// estimate state through idle, loading, quoted, failed and authentication required. Transient failures (server
// errors, rate limiting, time-outs, the network) are retried every 2 s, and every 30 s once they have lasted
// 30 s. The panel starts a run whenever its estimate key changes and cancels it when it hides; a cancelled run
// aborts its request and writes nothing more. Main thread.
class GenerationEstimateTask : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kSettleDelay{320};
  static constexpr std::chrono::milliseconds kRetryWait{2000};
  static constexpr std::chrono::milliseconds kLongRetryWait{30000};
  // How long failures last before the retries slow down, in seconds.
  static constexpr double kLongRetryAfter = 30;

  using Fetch = std::function<QCoro::Task<JobEstimateResponse>(GenerationJobEstimateBody, CancellationToken)>;
  struct Environment {
    // The scheduler the waits run on; none ends a run before its first wait.
    std::function<SaveScheduler*()> scheduler;
    // Seconds on a clock that does not go back.
    std::function<double()> clock;
    // Posts the body; throws a VornError (or OperationCancelled once the token is cancelled).
    Fetch fetch;
  };
  // What decides whether an estimate is wanted, read at the start of a run.
  struct Wanted {
    bool hasPaidPlan = false;
    bool hasPromptInput = false;
    bool exceedsReferenceLimit = false;
  };

  GenerationEstimateTask(Environment environment, std::function<Wanted()> wanted,
                         std::function<std::optional<GenerationEstimateSnapshot>()> snapshot,
                         QObject* parent = nullptr);
  ~GenerationEstimateTask() override;

  const GenerationDraftEstimateState& state() const { return m_state; }
  // Whether a run is waiting or has a request out.
  bool isRunning() const { return m_timer != 0 || m_request.has_value(); }
  // Whether the run waits (to settle, or before a retry).
  bool isWaiting() const { return m_timer != 0; }

  // A fetch that ends as cancelled, for an environment whose owner has gone.
  static QCoro::Task<JobEstimateResponse> cancelledFetch();

  // Cancels any run, then starts a new one.
  void start();
  // Ends the current run quietly: its wait or request stops and the state stays as it is.
  void cancel();

 Q_SIGNALS:
  void stateChanged();

 private:
  void setState(const GenerationDraftEstimateState& state);
  void wait(std::chrono::milliseconds delay);
  void send();
  void answered(qint64 credits);
  void failed(const std::exception_ptr& error);
  static QCoro::Task<void> awaitAnswer(QPointer<GenerationEstimateTask> self, std::uint64_t run,
                                       QCoro::Task<JobEstimateResponse> fetching);

  Environment m_env;
  std::function<Wanted()> m_wanted;
  std::function<std::optional<GenerationEstimateSnapshot>()> m_snapshot;
  GenerationDraftEstimateState m_state;
  // Counts starts and cancels: a continuation of an older run finds a newer number and stops.
  std::uint64_t m_run = 0;
  std::uint64_t m_timer = 0;
  std::optional<CancellationToken> m_request;
  std::optional<GenerationEstimateSnapshot> m_priced;
  std::optional<double> m_firstFailure;
};

}  // namespace vorn
