/*
 * Creates one process-wide transport on first use and returns it again afterwards.
 */
#include "backend/APIClientTransport.h"

#include "platform/MainThread.h"

namespace vorn {

const std::shared_ptr<APIClientTransport>& URLSessionTransport::shared() {
  assertMainThread();
  // Static, so the returned reference stays valid after the call.
  static const std::shared_ptr<APIClientTransport> transport =
      std::make_shared<URLSessionTransport>(URLSession::shared());
  return transport;
}

}  // namespace vorn
