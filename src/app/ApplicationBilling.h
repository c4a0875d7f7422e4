#pragma once

#include <memory>

class QSettings;

namespace vorn {

class AuthSessionCoordinator;
class BillingService;

// The application's one billing service: the back end through the signed-in session's client, a main-thread timer
// between polls, and the pending intents kept in `defaults` (which must outlive it). The session is the root's;
// none: the process's.
std::unique_ptr<BillingService> makeApplicationBillingService(std::shared_ptr<QSettings> defaults,
                                                              AuthSessionCoordinator* session = nullptr);

}  // namespace vorn
