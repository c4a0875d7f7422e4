#pragma once

#include "model/MediaTime.h"
#include "render/export/CompositorConfig.h"
#include "render/preview/AudioMix.h"
#include "render/preview/Composition.h"
#include "render/preview/VideoComposition.h"

#include <QList>
#include <QUuid>

#include <memory>
#include <optional>

namespace vorn {

// What one composition build hands the player and the exports: immutable and shared between them.
struct CompositionResult {
  std::shared_ptr<const Composition> composition;
  std::shared_ptr<const AudioMix> audioMix;
  MediaTime timelineDuration = MediaTime::zero();
  // The end, in the timeline's own seconds, of the last clip the build laid (drawn or heard). The composition
  // keeps its times in ticks, which may fall either side of a frame's start: the frames that play and export
  // are those that start before this end.
  double contentEnd = 0;
  // Present when some timeline track received a composition video track; then the compositor's
  // configuration is present too.
  std::shared_ptr<const VideoComposition> videoComposition;
  QList<QUuid> videoTrackIDs;
  std::optional<CompositorConfig> compositorConfig;
  // Stills or texts to draw, but no media clip with video and no audio-track clip with sound.
  bool hasOnlyStillImages = false;
};

}  // namespace vorn
