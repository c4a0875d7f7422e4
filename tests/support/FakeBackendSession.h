#pragma once

#include "backend/auth/AuthSessionCoordinator.h"
#include "backend/auth/EphemeralSessionTokenStore.h"
#include "support/FakeBackend.h"

#include <memory>

namespace vorn::test {

// Header-only: for test executables that link vorn::backend.
// A session of its own over the fake back end, for tests of what authorised clients send: renewals go to the fake's
// POST /v1/auth/refresh, and nothing touches the process's session or the keyring.
struct FakeBackendSession {
  FakeBackend backend;
  APIEnvironment env = APIEnvironment::fixed(backend.url());
  std::shared_ptr<EphemeralSessionTokenStore> store = std::make_shared<EphemeralSessionTokenStore>();
  AuthSessionCoordinator session{env, store, AuthSessionCoordinator::liveRefreshExchange(env, URLSessionTransport::shared()),
                                 []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                                 URLSessionTransport::shared()};

  // Stores a pair the fake issued, as a sign-in would.
  void signIn() {
    const auto [access, refresh] = backend.issueTokenPair();
    session.storeTokens(access, refresh);
  }
};

}  // namespace vorn::test
