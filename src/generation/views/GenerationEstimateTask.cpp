/*
 * Prices one snapshot at a time in a chain of steps: start() takes the snapshot and waits, the
 * timer calls send(), and awaitAnswer() passes the outcome to answered() or failed(), which may
 * wait and send again. The steps are tied together by m_run: start() and cancel() both raise it,
 * and a timer or coroutine that holds an older number returns without touching the state. m_priced
 * keeps the snapshot the run began with, so its retries post the same body under the same
 * fingerprint.
 */
#include "generation/views/GenerationEstimateTask.h"

#include "backend/UserFacingErrorMessage.h"
#include "backend/VornError.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "storage/SaveScheduler.h"

namespace vorn {
namespace {

// The back end refused to price the draft: retrying the same body would be refused again.
bool isRejection(const std::exception_ptr& error) {
  const std::optional<VornError> vornError = vornErrorIn(error);
  if (!vornError) return false;
  if (vornError->kind() == VornError::Kind::legalAcceptanceRequired) return true;
  if (vornError->kind() != VornError::Kind::http) return false;
  const int status = vornError->statusCode();
  // 408 and 429 can pass with time and 401 concerns the sign-in, so none of them counts as a
  // refusal of the body. A 422 therefore ends the run, while a 429 or a 503 goes on to the retry.
  return status >= 400 && status <= 499 && status != 401 && status != 408 && status != 429;
}

}  // namespace

GenerationEstimateTask::GenerationEstimateTask(Environment environment, std::function<Wanted()> wanted,
                                               std::function<std::optional<GenerationEstimateSnapshot>()> snapshot,
                                               QObject* parent)
    : QObject(parent), m_env(std::move(environment)), m_wanted(std::move(wanted)), m_snapshot(std::move(snapshot)) {
  assertMainThread();
}

GenerationEstimateTask::~GenerationEstimateTask() { cancel(); }

void GenerationEstimateTask::start() {
  assertMainThread();
  // Comes first because it raises m_run: the waits and requests below then belong to the new
  // number.
  cancel();
  const Wanted wanted = m_wanted ? m_wanted() : Wanted{};
  if (!wanted.hasPaidPlan || !wanted.hasPromptInput || wanted.exceedsReferenceLimit) {
    setState(GenerationDraftEstimateState::idle());
    return;
  }
  std::optional<GenerationEstimateSnapshot> snapshot = m_snapshot ? m_snapshot() : std::nullopt;
  if (!snapshot) {
    setState(GenerationDraftEstimateState::idle());
    return;
  }
  m_priced = std::move(snapshot);
  setState(GenerationDraftEstimateState::loading(m_priced->fingerprint));
  // The slow-down of the retries is counted afresh in each run.
  m_firstFailure.reset();
  wait(kSettleDelay);
}

void GenerationEstimateTask::cancel() {
  // Raised before the token is cancelled, so a continuation that resumes during that call already
  // finds itself outdated.
  ++m_run;
  if (m_timer) {
    if (SaveScheduler* scheduler = m_env.scheduler ? m_env.scheduler() : nullptr) scheduler->cancelTimer(m_timer);
    m_timer = 0;
  }
  // Aborts the request on the wire; its continuation sees the newer run number and stops.
  if (std::optional<CancellationToken> request = std::exchange(m_request, std::nullopt)) request->cancel();
}

QCoro::Task<JobEstimateResponse> GenerationEstimateTask::cancelledFetch() {
  throw OperationCancelled();
  // Never reached, but its presence makes this a coroutine: the exception is kept in the task and
  // surfaces at the co_await instead of at the call.
  co_return JobEstimateResponse{};
}

void GenerationEstimateTask::wait(std::chrono::milliseconds delay) {
  SaveScheduler* scheduler = m_env.scheduler ? m_env.scheduler() : nullptr;
  if (!scheduler) return;
  QPointer<GenerationEstimateTask> self(this);
  const std::uint64_t run = m_run;
  m_timer = scheduler->startTimer(delay, [self, run] {
    if (!self || self->m_run != run) return;
    // The timer has fired, so its id is dropped before sending; isWaiting() turns false and
    // cancel() has no timer left to stop.
    self->m_timer = 0;
    self->send();
  });
}

void GenerationEstimateTask::send() {
  if (!m_priced || !m_env.fetch) return;
  CancellationToken token;
  m_request = token;
  QCoro::Task<JobEstimateResponse> fetching = m_env.fetch(m_priced->body, token);
  awaitAnswer(QPointer<GenerationEstimateTask>(this), m_run, std::move(fetching));
}

// Static, with the object behind a QPointer, because the coroutine can outlive the task while the
// request is out.
QCoro::Task<void> GenerationEstimateTask::awaitAnswer(QPointer<GenerationEstimateTask> self, std::uint64_t run,
                                                      QCoro::Task<JobEstimateResponse> fetching) {
  std::exception_ptr error;
  qint64 credits = 0;
  try {
    const JobEstimateResponse answer = co_await std::move(fetching);
    credits = answer.credits;
  } catch (...) {
    error = std::current_exception();
  }
  // The panel went away, or a newer run (or a cancel) took over: nothing of this run may change the state.
  if (!self || self->m_run != run) co_return;
  self->m_request.reset();
  if (error)
    self->failed(error);
  else
    self->answered(credits);
}

void GenerationEstimateTask::answered(qint64 credits) {
  const std::optional<GenerationEstimateSnapshot> current = m_snapshot ? m_snapshot() : std::nullopt;
  // A quote for a draft that has changed meanwhile prices nothing on screen.
  if (!current || current->fingerprint != m_priced->fingerprint) return;
  setState(GenerationDraftEstimateState::quoted(m_priced->fingerprint, credits));
}

void GenerationEstimateTask::failed(const std::exception_ptr& error) {
  if (isOperationCancelled(error)) return;
  if (isAuthenticationFailure(error)) {
    setState(GenerationDraftEstimateState::authenticationRequired());
    return;
  }
  if (isRejection(error)) {
    const QString message = userFacingMessage(error, ErrorMessageContext::generation);
    qCCritical(logGeneration).noquote() << QStringLiteral("Estimate rejected \u2014 model: %1").arg(m_priced->body.modelId);
    setState(GenerationDraftEstimateState::failed(m_priced->fingerprint, message));
    return;
  }
  const double now = m_env.clock ? m_env.clock() : 0;
  if (!m_firstFailure) m_firstFailure = now;
  setState(GenerationDraftEstimateState::loading(m_priced->fingerprint));
  // With a first failure at 100 s, one at 129 s waits 2 s more and one at 131 s waits 30 s.
  wait(now - *m_firstFailure < kLongRetryAfter ? kRetryWait : kLongRetryWait);
}

void GenerationEstimateTask::setState(const GenerationDraftEstimateState& state) {
  if (state == m_state) return;
  m_state = state;
  Q_EMIT stateChanged();
}

}  // namespace vorn
