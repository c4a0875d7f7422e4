/*
 * Holds the arithmetic and wording of the transition card as free functions that depend on their
 * arguments alone. maximumDuration() and footageFit() give the two upper limits on length, one
 * from the clips and one from the spare footage, and shortenTarget() combines them. The write
 * functions turn raw control values into stored ones.
 */
#include "timeline/transitions/TransitionEditorContext.h"

#include "timeline/transitions/TransitionJunctions.h"

#include <algorithm>
#include <cmath>

namespace vorn::TransitionEditorRules {

// Handles of 1.2 and 3 give 1.2, and 5 and 4 give 2. A handle of 0.04 still gives 0.1, so the
// result is never zero or negative.
double maximumDuration(const TransitionEditorContext& context) {
  const double cap = std::min(context.leftHandle, context.rightHandle);
  return cap > 2.0 ? 2.0 : std::max(cap, 0.1);
}

// The 1.5 s ceiling takes over from a duration of 1.875 s; a negative duration gives 0.
double holdMaximum(double duration) { return std::min(1.5, std::max(0.8 * duration, 0.0)); }

double footageFit(TimelineTransitionAlignment alignment, const TransitionHandleAvailability& availability) {
  switch (alignment) {
    case TimelineTransitionAlignment::endsOnCut:
      return std::max(availability.incoming, 0.0);
    case TimelineTransitionAlignment::centered:
      // A centred transition takes half its length from each side, so the scarcer side decides:
      // 0.4 incoming and 1.0 outgoing allow 0.8.
      return 2 * std::max(0.0, std::min(availability.incoming, availability.outgoing));
    case TimelineTransitionAlignment::startsOnCut:
      return std::max(availability.outgoing, 0.0);
  }
  return 0;
}

std::optional<double> shortenTarget(TimelineTransitionAlignment alignment, const TransitionEditorContext& context,
                                    double duration) {
  const double limit = std::min(footageFit(alignment, context.handleAvailability), maximumDuration(context));
  // The small addend keeps a fit the arithmetic delivers as 0.2999… at 0.3.
  const double target = std::floor(limit * 10 + 1e-9) / 10;
  // A fit of 0.87 with a duration of 1.2 gives 0.8. Nothing is returned when the duration is
  // already 0.8 or less, or when the fit is below a tenth.
  if (target >= 0.1 - 1e-9 && target + 1e-9 < duration) return target;
  return std::nullopt;
}

bool hasStarvedSegment(const std::optional<TransitionHandlePlan>& plan) {
  return plan && (TransitionJunctions::isStarved(plan->incoming) || TransitionJunctions::isStarved(plan->outgoing));
}

// Falls through to the outgoing wording when neither side is starved, so check hasStarvedSegment()
// first.
QString warningTitle(const TransitionHandlePlan& plan) {
  const bool incoming = TransitionJunctions::isStarved(plan.incoming);
  const bool outgoing = TransitionJunctions::isStarved(plan.outgoing);
  if (incoming && outgoing) return QStringLiteral("Both clips run short of frames");
  if (incoming) return QStringLiteral("Incoming clip runs short of frames");
  return QStringLiteral("Outgoing clip runs short of frames");
}

QString warningMessage(bool hasShortenTarget, bool canMakeOverlap) {
  QString message = QStringLiteral(
      "The transition reaches past the clip's footage, so the shot freezes on a still through the blend.");
  if (!hasShortenTarget && canMakeOverlap) {
    message += QStringLiteral(
        " No shorter blend fits the frames that are left, so make overlap trims both clips to share frames instead.");
  } else if (!hasShortenTarget) {
    message += QStringLiteral(" Neither clip has frames to spare at any length. Trim them shorter to free up frames.");
  } else if (canMakeOverlap) {
    message += QStringLiteral(" Make overlap trims both clips to share frames, or shorten the transition.");
  } else {
    message += QStringLiteral(" The clips are too short to overlap — shorten the transition instead.");
  }
  return message;
}

// The small tolerance lets a duration that equals the maximum apart from rounding count as capped.
bool showsCappedNote(const TransitionEditorContext& context, double duration) {
  return duration >= maximumDuration(context) - 0.0001;
}

double durationToWrite(double value, double maximum) {
  double v = value <= 0.1 ? 0.1 : value;
  v = std::min(v, maximum);
  return std::round(v * 10) / 10;
}

// At a duration of 1.0, a value of 0.95 is limited to 0.8. A negative duration stores 0.
double holdToWrite(double value, double duration) {
  const double v = value <= 0 ? 0 : value;
  const double limit = 0.8 * duration;
  const double result = limit < 0 ? 0 : std::min({v, limit, 1.5});
  return std::round(result * 10) / 10;
}

QString formatSeconds(double seconds) { return QString::asprintf("%.1fs", seconds); }

}  // namespace vorn::TransitionEditorRules
