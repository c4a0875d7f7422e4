/*
 * Gives the host interface its destructor and a do-nothing edit hook.
 */
#include "backend/views/SignInHost.h"

namespace vorn {

SignInHost::~SignInHost() = default;

void SignInHost::noteFormEdited() {}

}  // namespace vorn
