#pragma once

#include "model/Modifier.h"

#include <QList>

namespace vorn {

// The reach of one audio-adjustment clip over the lanes below it: the stretch of the timeline it
// covers, the position of its track in the timeline's track list, and its modifiers.
struct AudioAdjustmentInterval {
  double start = 0;
  double end = 0;
  int trackIndex = 0;
  QList<Modifier> modifiers;

  friend bool operator==(const AudioAdjustmentInterval&, const AudioAdjustmentInterval&) = default;
};

}  // namespace vorn
