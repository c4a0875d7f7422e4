/*
 * Answers an update check with fixed text, whatever the state.
 */
#include "platform/SoftwareUpdater.h"

namespace vorn {

QString SoftwareUpdater::checkForUpdates() const {
  return QStringLiteral("Vorn Studio is updated through your system's package manager.");
}

}  // namespace vorn
