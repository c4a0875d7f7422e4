#pragma once

// Header-only: compiled only by the test executables that link the back-end library.

#include "backend/APIClient.h"
#include "backend/APIClientTransport.h"
#include "platform/network/NetworkFailure.h"

#include <QList>

#include <deque>
#include <exception>
#include <memory>
#include <optional>

namespace vorn::test {

// An API client transport that answers from a script, one outcome per exchange in order, and records every request.
// For tests of codes, retries and waits without a socket; the fake back end (FakeBackend) is for the wire.
class FakeAPITransport final : public APIClientTransport {
 public:
  struct Outcome {
    std::optional<URLDataResult> result;
    std::exception_ptr error;
  };

  static Outcome answer(int status, QByteArray body = {}, HTTPHeaderFields headers = {}) {
    URLDataResult result;
    result.data = std::move(body);
    result.response.statusCode = status;
    result.response.headers = std::move(headers);
    return {result, {}};
  }
  static Outcome failure(URLErrorCode code) {
    return {std::nullopt, std::make_exception_ptr(NetworkFailure(code, QNetworkReply::UnknownNetworkError))};
  }
  static Outcome thrown(std::exception_ptr error) { return {std::nullopt, std::move(error)}; }
  static Outcome notHTTP() { return {URLDataResult{}, {}}; }

  void enqueue(Outcome outcome, int count = 1) {
    for (int i = 0; i < count; ++i) m_script.push_back(outcome);
  }

  QCoro::Task<URLDataResult> data(URLRequest request, CancellationToken) override {
    requests.append(request);
    if (m_script.empty()) throw NetworkFailure(URLErrorCode::unknown, QNetworkReply::UnknownNetworkError, "unscripted");
    const Outcome next = m_script.front();
    m_script.pop_front();
    if (next.error) std::rethrow_exception(next.error);
    co_return *next.result;
  }

  QList<URLRequest> requests;

 private:
  std::deque<Outcome> m_script;
};

// The URL-loading code a `network` error carries; none for another error or another failure inside it.
inline std::optional<URLErrorCode> networkCodeOf(const std::optional<VornError>& error) {
  if (!error || error->kind() != VornError::Kind::network || !error->underlying()) return std::nullopt;
  try {
    std::rethrow_exception(error->underlying());
  } catch (const NetworkFailure& failure) {
    return failure.code;
  } catch (...) {
  }
  return std::nullopt;
}

// A sleeper that records each wait and returns at once, or throws OperationCancelled when the client's token was
// cancelled (as the real one does).
struct RecordedWaits {
  std::shared_ptr<QList<double>> seconds = std::make_shared<QList<double>>();

  APIClient::RetrySleeper sleeper() const {
    return [waits = seconds](double wait, CancellationToken cancel) -> QCoro::Task<void> {
      cancel.throwIfCancelled();
      waits->append(wait);
      co_return;
    };
  }
};

}  // namespace vorn::test
