#pragma once

#include "backend/APIClient.h"
#include "backend/records/ModelCatalogRecords.h"
#include "model/GenerationRequest.h"
#include "platform/CancellationToken.h"
#include "platform/ContinuousClock.h"
#include "platform/network/URLSession.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace vorn {

class GenerationService;
struct JobStatusResponse;

// The Text Studio's rewrite of a text card: one awaited operation that uploads the request's inputs, submits a job
// under a fresh idempotency key, polls the job until it ends and downloads its text. It makes no card and follows
// no event stream; it keeps nothing between runs and never cancels the back-end job when abandoned.
// Main thread.
class TextRewriteJob {
 public:
  // Why a rewrite ended without text.
  class Failure : public std::exception {
   public:
    enum class Kind {
      // The input upload or the submission failed.
      submit,
      // The job failed or was cancelled, or five polls in a row failed.
      job,
      // The job succeeded without an output, or its text could not be downloaded in three attempts.
      noOutput,
      // The job had not ended 180 s after polling began.
      timedOut,
    };
    static Failure submit(QString message) { return Failure(Kind::submit, std::move(message), {}, {}); }
    static Failure job(QString message, std::optional<QString> code, std::optional<qint64> settledCredits) {
      return Failure(Kind::job, std::move(message), std::move(code), settledCredits);
    }
    static Failure noOutput() { return Failure(Kind::noOutput, {}, {}, {}); }
    static Failure timedOut() { return Failure(Kind::timedOut, {}, {}, {}); }

    Kind kind() const { return m_kind; }
    // The user-facing text of submit and job; empty otherwise.
    const QString& message() const { return m_message; }
    const std::optional<QString>& code() const { return m_code; }
    const std::optional<qint64>& settledCredits() const { return m_settledCredits; }
    const char* what() const noexcept override { return "The text rewrite failed"; }

   private:
    Failure(Kind kind, QString message, std::optional<QString> code, std::optional<qint64> settledCredits)
        : m_kind(kind), m_message(std::move(message)), m_code(std::move(code)), m_settledCredits(settledCredits) {}
    Kind m_kind;
    QString m_message;
    std::optional<QString> m_code;
    std::optional<qint64> m_settledCredits;
  };

  struct Result {
    // The first output decoded as UTF-8; may be empty.
    QString text;
    QString jobId;
    std::optional<qint64> settledCredits;
    friend bool operator==(const Result&, const Result&) = default;
  };

  static constexpr std::chrono::milliseconds kPollInterval{1200};
  static constexpr std::chrono::seconds kPollDeadline{180};
  // Poll errors in a row that are retried; the next one ends the wait.
  static constexpr int kToleratedPollErrors = 4;
  static constexpr int kDownloadAttempts = 3;

  struct Dependencies {
    // The signed-in account's client; throws VornError::notAuthenticated with nobody signed in.
    std::function<APIClient()> authorizedClient;
    // The pause before each poll; throws OperationCancelled when `cancel` fires.
    APIClient::RetrySleeper sleep = &APIClient::retrySleep;
    std::function<ContinuousClock::time_point()> clock = &ContinuousClock::now;
    // Fetches the signed output address (no authorisation goes with it).
    std::function<URLSession()> downloadSession;
    // The application's: the shared session coordinator and URL session.
    static Dependencies live();
  };

  TextRewriteJob();
  explicit TextRewriteJob(Dependencies dependencies);

  // Throws VornError::notAuthenticated without a session, Failure for every failure of the job, and
  // OperationCancelled when `cancel` fires while it waits. `service` uploads the inputs.
  QCoro::Task<Result> run(GenerationRequest request, std::optional<ModelDescriptor> descriptor,
                          GenerationService* service, CancellationToken cancel = {}) const;
  // Polls the job every 1.2 s until it is succeeded, failed or cancelled.
  QCoro::Task<JobStatusResponse> waitForTerminalStatus(QString jobID, APIClient client, CancellationToken cancel) const;
  // Three attempts, each with a fresh signed address; none after the third failure.
  QCoro::Task<std::optional<QString>> downloadText(QString fileID, APIClient client) const;

 private:
  Dependencies m_dependencies;
};

}  // namespace vorn
