#pragma once

#include "model/MediaTime.h"
#include "render/preview/AudioMix.h"
#include "render/preview/Composition.h"

#include <memory>

namespace vorn {

// What one composition build hands the player and the exports: immutable and shared between them.
struct CompositionResult {
  std::shared_ptr<const Composition> composition;
  std::shared_ptr<const AudioMix> audioMix;
  MediaTime timelineDuration = MediaTime::zero();
};

}  // namespace vorn
