#pragma once

#include "model/Asset.h"
#include "render/preview/TransitionHandlePlan.h"

#include <QString>

#include <optional>

namespace vorn {

// What the transition editor knows about the junction it edits: names for its clips, how long each
// clip is (the most a transition may borrow from it) and how much spare footage lies past the cut.
struct TransitionEditorContext {
  QString trackName;
  QString leftClipName;
  QString rightClipName;
  double time = 0;
  double leftHandle = 2;
  double rightHandle = 2;
  std::optional<Asset> leftAsset;
  std::optional<Asset> rightAsset;
  TransitionHandleAvailability handleAvailability;
};

// The card's rules, kept apart from its widgets so they read as plain arithmetic.
namespace TransitionEditorRules {

// The longest duration the card offers: the shorter clip, floored at 0.1 and capped at 2 s.
double maximumDuration(const TransitionEditorContext& context);
double holdMaximum(double duration);
// How long a transition of this alignment can be before it runs out of spare footage.
double footageFit(TimelineTransitionAlignment alignment, const TransitionHandleAvailability& availability);
// The longest whole-tenth duration the footage supports, when shortening to it helps.
std::optional<double> shortenTarget(TimelineTransitionAlignment alignment, const TransitionEditorContext& context,
                                    double duration);
bool hasStarvedSegment(const std::optional<TransitionHandlePlan>& plan);
QString warningTitle(const TransitionHandlePlan& plan);
QString warningMessage(bool hasShortenTarget, bool canMakeOverlap);
bool showsCappedNote(const TransitionEditorContext& context, double duration);
// What the duration row's write becomes: floored at 0.1, limited to the maximum, then rounded to a
// tenth (so a maximum off the grid can round up past it).
double durationToWrite(double value, double maximum);
double holdToWrite(double value, double duration);
QString formatSeconds(double seconds);

}  // namespace TransitionEditorRules
}  // namespace vorn
