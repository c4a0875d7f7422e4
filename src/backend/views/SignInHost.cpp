#include "backend/views/SignInHost.h"

namespace vorn {

SignInHost::~SignInHost() = default;

}  // namespace vorn
