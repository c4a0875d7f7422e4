#pragma once

#include "platform/CancellationToken.h"
#include "platform/network/URLRequest.h"
#include "platform/network/URLSession.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace vorn {

// What performs the HTTP exchanges of an API client: one request in, the body bytes and the response out, or the
// transport's own error thrown (the URL-session layer's `NetworkFailure`). The application's clients use the shared
// URL session; tests put a double in its place to script answers, failures and timing.
class APIClientTransport {
 public:
  virtual ~APIClientTransport() = default;
  // One exchange, resumed on the main thread. Cancelling the token ends it early with the transport's cancellation.
  virtual QCoro::Task<URLDataResult> data(URLRequest request, CancellationToken cancel) = 0;
};

// The URL session as an API client transport.
class URLSessionTransport final : public APIClientTransport {
 public:
  explicit URLSessionTransport(URLSession session) : m_session(std::move(session)) {}

  // Over URLSession::shared(); main thread.
  static const std::shared_ptr<APIClientTransport>& shared();

  QCoro::Task<URLDataResult> data(URLRequest request, CancellationToken cancel) override {
    return m_session.data(std::move(request), std::move(cancel));
  }

 private:
  URLSession m_session;
};

}  // namespace vorn
