#pragma once

#include "backend/APIClient.h"

namespace vorn {

// The authorised back-end client the application's services ask with: the production back end (VORN_API_BASE_URL
// at launch points it elsewhere) over the application's URL session, with the session's stored token, renewed once
// on a 401. With nobody signed in it throws VornError::notAuthenticated: the feedback dialog says the session has
// expired and the model catalog records the failure, instead of sending without credentials. Main thread.
APIClient applicationAuthorizedClient();

}  // namespace vorn
