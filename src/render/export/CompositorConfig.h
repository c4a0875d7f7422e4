#pragma once

#include "platform/image/Image.h"
#include "render/export/TrackEntry.h"
#include "render/plan/RenderPlan.h"
#include "render/preview/CompositionStill.h"
#include "render/preview/TimelineTransitionRenderInterval.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSizeF>
#include <QUuid>

namespace vorn {

// Everything the multi-track compositor needs that is not media: made once per composition build,
// then an immutable value shared with the compositor's thread.
struct CompositorConfig {
  QList<TrackEntry> trackEntries;
  QSizeF renderSize{0, 0};
  RenderPlan plan;
  // The picture of every still-image and text clip, by clip id: a text's raster, a picture file's decode from the
  // shared still cache.
  QHash<QUuid, CompositionStill> stillImages;
  // The transitions ready to draw, by transition id.
  QHash<QUuid, TimelineTransitionRenderInterval> transitionResources;
  QSet<QUuid> renderableClipIDs;
  // By media clip id: the time on the timeline from which the clip's file holds no more of its movie
  // (PreviewEngine::mediaRunsOutAt). The clip draws nothing from there on, rather than its last frame.
  QHash<QUuid, double> mediaEnds;
};

}  // namespace vorn
