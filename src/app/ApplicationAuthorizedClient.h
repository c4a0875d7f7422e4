#pragma once

#include "backend/APIClient.h"

#include <functional>

namespace vorn {

class AppState;
class AuthSessionCoordinator;

// The authorised back-end client the application's services ask with, over the root's `session` (which outlives
// them): the production back end (VORN_API_BASE_URL at launch points it elsewhere) over the application's URL
// session, with the session's stored token, renewed once on a 401. With nobody signed in a call throws
// VornError::notAuthenticated: the feedback dialog says the session has expired and the model catalog records the
// failure, instead of sending without credentials. Main thread.
std::function<APIClient()> applicationAuthorizedClient(AuthSessionCoordinator& session);
// The same over the root state's session; without a root state (the gallery builds the views without one) over the
// process's, looked up at each call.
std::function<APIClient()> applicationAuthorizedClient(const AppState* appState);
// Ends every request the clients above made while the session that ends now was signed in: the exchange under way,
// its retries and its repeat after a renewal. Nothing goes out with that session's tokens afterwards; clients made
// afterwards (the session's last lease releases, the next session's) are not touched. The application's end
// (APIClient::endRequestsInFlight) ends them too. Main thread.
void endSessionRequests();

}  // namespace vorn
