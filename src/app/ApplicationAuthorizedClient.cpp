#include "app/ApplicationAuthorizedClient.h"

#include "app/AppState.h"
#include "backend/auth/AuthSessionCoordinator.h"

namespace vorn {

// The session's client, taken at each call: its stored token, renewed once on a 401; nobody signed in reads as an
// expired session.
std::function<APIClient()> applicationAuthorizedClient(AuthSessionCoordinator& session) {
  return [session = &session] { return session->authorizedClient(); };
}

std::function<APIClient()> applicationAuthorizedClient(const AppState* appState) {
  if (appState) return applicationAuthorizedClient(appState->authSession());
  return [] { return AuthSessionCoordinator::shared().authorizedClient(); };
}

}  // namespace vorn
