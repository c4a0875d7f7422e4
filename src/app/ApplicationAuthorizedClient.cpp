#include "app/ApplicationAuthorizedClient.h"

#include "app/AppState.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "platform/CancellationToken.h"
#include "platform/MainThread.h"

namespace vorn {

// The session's client, taken at each call: its stored token, renewed once on a 401; nobody signed in reads as an
// expired session.
namespace {

// The token the signed-in session's requests observe. It follows the process-wide one its clients were made with,
// so the application's end still ends them; once cancelled (by either) it is replaced before it is handed out again.
struct SessionRequests {
  CancellationToken token;
  CancellationToken::Registration following;
  bool made = false;
};

SessionRequests& sessionRequests() {
  static SessionRequests requests;
  return requests;
}

CancellationToken sessionToken(const CancellationToken& processWide) {
  SessionRequests& requests = sessionRequests();
  if (!requests.made || requests.token.isCancelled()) {
    requests.token = CancellationToken();
    requests.made = true;
    requests.following = processWide.onCancel([token = requests.token] { token.cancel(); });
  }
  return requests.token;
}

}  // namespace

void endSessionRequests() {
  assertMainThread();
  SessionRequests& requests = sessionRequests();
  if (!requests.made) return;
  requests.made = false;
  requests.following = {};
  requests.token.cancel();
}

std::function<APIClient()> applicationAuthorizedClient(AuthSessionCoordinator& session) {
  return [session = &session] {
    APIClient client = session->authorizedClient();
    client.cancellation = sessionToken(client.cancellation);
    return client;
  };
}

std::function<APIClient()> applicationAuthorizedClient(const AppState* appState) {
  if (appState) return applicationAuthorizedClient(appState->authSession());
  return [] { return AuthSessionCoordinator::shared().authorizedClient(); };
}

}  // namespace vorn
