#pragma once

#include "platform/UserFacingMessage.h"

#include <QString>

#include <exception>

namespace vorn {

// The one sentence a user is shown for a caught error, by the operation that failed: the back end's
// own errors (`VornError`) through backendErrorMessage, network failures as a connection problem, and
// any other error by its own text only when that is fit to show. Pure; callable from any thread.
QString userFacingMessage(const std::exception_ptr& error, ErrorMessageContext context);

}  // namespace vorn
