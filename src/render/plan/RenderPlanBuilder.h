#pragma once

#include "model/Timeline.h"
#include "render/plan/RenderPlan.h"

#include <QSet>
#include <QUuid>

#include <optional>

namespace vorn {

// Turns a timeline into its render plan: frame rate, length and size from the settings, segments cut
// at every frame where what is visible can change, and for each segment the visible layers bottom to
// top (the first track of the timeline on top). Pure: equal inputs give equal plans.
namespace RenderPlanBuilder {

// renderableTransitionIDs, when given, admits only those transitions (an empty set admits none);
// renderableClipIDs, when given, admits only those media clips of the non-image kinds (an empty set
// admits none; adjustment, image, text and caption clips are never filtered). Runs on the main
// thread; the result is a plain value for any thread.
RenderPlan build(const Timeline& timeline, const std::optional<QSet<QUuid>>& renderableTransitionIDs = std::nullopt,
                 const std::optional<QSet<QUuid>>& renderableClipIDs = std::nullopt);

}  // namespace RenderPlanBuilder

}  // namespace vorn
