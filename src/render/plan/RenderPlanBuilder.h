#pragma once

#include "model/Timeline.h"
#include "render/plan/RenderPlan.h"

#include <QSet>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace vorn {

// What a build made of each track, kept for the next build by whoever builds plan after plan of one timeline as
// it is edited: a track equal to the one of the build before (as every track but the edited one is) gives its
// layers and times again instead of making them anew, and the plan shares them. The plan is the same either way.
// Confined to one thread at a time.
class RenderPlanTrackMemo {
 public:
  RenderPlanTrackMemo();
  ~RenderPlanTrackMemo();
  RenderPlanTrackMemo(const RenderPlanTrackMemo&) = delete;
  RenderPlanTrackMemo& operator=(const RenderPlanTrackMemo&) = delete;

  // How many tracks the last build took from the memo, and how many it made; for tests.
  int reusedTracks() const { return m_reused; }
  int builtTracks() const { return m_built; }

  struct Part;

 private:
  friend struct RenderPlanBuilderAccess;
  std::optional<QSet<QUuid>> m_transitionIDs;
  std::optional<QSet<QUuid>> m_clipIDs;
  std::vector<std::shared_ptr<const Part>> m_parts;
  int m_reused = 0;
  int m_built = 0;
};

// Turns a timeline into its render plan: frame rate, length and size from the settings, segments cut
// at every frame where what is visible can change, and for each segment the visible layers bottom to
// top (the first track of the timeline on top). A frame shows a layer exactly when the frame's start
// lies inside the layer's span (framesShowing in platform/FrameTime.h), and the plan holds every frame
// that starts before the timeline's end. Pure: equal inputs give equal plans.
namespace RenderPlanBuilder {

// renderableTransitionIDs, when given, admits only those transitions (an empty set admits none);
// renderableClipIDs, when given, admits only those media clips of the non-image kinds (an empty set
// admits none; adjustment, image, text and caption clips are never filtered). Runs on the main
// thread; the result is a plain value for any thread. With a memo, the tracks unchanged since the
// memo's last build are taken from it, and the memo then holds this build's.
RenderPlan build(const Timeline& timeline, const std::optional<QSet<QUuid>>& renderableTransitionIDs = std::nullopt,
                 const std::optional<QSet<QUuid>>& renderableClipIDs = std::nullopt,
                 RenderPlanTrackMemo* memo = nullptr);

}  // namespace RenderPlanBuilder

}  // namespace vorn
