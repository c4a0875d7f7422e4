#pragma once

#include <QString>

namespace vorn {

// Software updates on Linux come from the system's package manager, not from the application.
// The menu still offers "Check for Updates…"; a check only tells the user where updates come from.
class SoftwareUpdater {
 public:
  // A check can always be answered, since it never goes to the network.
  bool canCheckForUpdates() const { return true; }

  // The answer to a user-initiated check, to be shown to the user.
  QString checkForUpdates() const;
};

}  // namespace vorn
