#pragma once

namespace vorn {

// Whether this machine can reach the network: `checking` until the first path update has been
// handled, then `online` or `offline`.
enum class NetworkConnectivityStatus { checking, online, offline };

}  // namespace vorn
