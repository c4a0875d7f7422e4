#include "app/ApplicationAuthorizedClient.h"

#include "backend/auth/AuthSessionCoordinator.h"

namespace vorn {

// The session's client: its stored token, renewed once on a 401; nobody signed in reads as an expired session.
APIClient applicationAuthorizedClient() { return AuthSessionCoordinator::shared().authorizedClient(); }

}  // namespace vorn
