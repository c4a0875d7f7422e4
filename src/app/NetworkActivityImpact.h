#pragma once

#include <QString>

namespace vorn {

// The network work a loss of connection interrupts, and the texts of the offline and recovery
// notices that name it. The root view builds it from the open project's generations and the starter
// asset pack's download.
struct NetworkActivityImpact {
  // AI generations of the open project in flight; 0 with no project open. Below 1 counts as none.
  int activeGenerationCount = 0;
  bool isAssetPackDownloading = false;

  QString offlineMessage() const;
  QString recoveryMessage() const;

  friend bool operator==(const NetworkActivityImpact&, const NetworkActivityImpact&) = default;
};

}  // namespace vorn
