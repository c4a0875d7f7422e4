/*
 * Works out how each junction between two clips looks in a track lane, paints it, and decides
 * whether its transition has enough footage. button() turns a junction and the lane's facts into a
 * Button, which the painting and text functions then read without going back to the model. On the
 * footage side, handlePlan() builds the plan, isStarved() judges each side of it and warningText()
 * puts the result into words. activate() passes a chosen junction on to the editor.
 */
#include "timeline/transitions/TransitionJunctions.h"

#include "design/foundation/ControlConventions.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/TimelineState.h"
#include "model/TransitionHandles.h"
#include "platform/MainThread.h"
#include "platform/PlatformText.h"
#include "render/preview/TransitionFrameRenderer.h"
#include "timeline/TimelineJunctionInteraction.h"
#include "timeline/tracks/TrackRowServices.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorn::TransitionJunctions {
namespace {

// Replaces the colour's alpha, clamped to 0 to 1 so the result is a valid alpha whatever the
// caller computes.
QColor withAlphaF(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
  return color;
}

// The pointer refers into track.clips and is valid only while that list is unchanged. It is null
// when no clip has the id, and the first match wins if an id occurs twice.
const Clip* firstClip(const Track& track, const QUuid& id) {
  for (const Clip& clip : track.clips) {
    if (clip.id == id) return &clip;
  }
  return nullptr;
}

// In seconds. A shortage of a microsecond or less is treated as rounding noise and not as missing
// footage.
constexpr double kStarvedEpsilon = 0.000001;

}  // namespace

QString kindDescription(TimelineTransitionKind kind) {
  switch (kind) {
    case TimelineTransitionKind::crossDissolve:
      return QStringLiteral("Neutral blend");
    case TimelineTransitionKind::filmDissolve:
      return QStringLiteral("Softer exposure");
    case TimelineTransitionKind::additiveDissolve:
      return QStringLiteral("Brighter mix");
    case TimelineTransitionKind::dipToBlack:
      return QStringLiteral("Fade through black");
    case TimelineTransitionKind::dipToWhite:
      return QStringLiteral("Fade through white");
    case TimelineTransitionKind::wipe:
      return QStringLiteral("Directional reveal");
  }
  return {};
}

// hitFrame is in lane coordinates, while visualFrame is measured from hitFrame's top left corner.
// paintButton() and pillRect() depend on this difference.
Button button(const TimelineTransitionJunction& junction, double junctionX, const LaneFacts& lane) {
  Button result;
  result.stableID = TimelineJunctionInteraction::transitionKey(junction.fromClipID, junction.toClipID);
  result.isSet = junction.transition.has_value();
  result.hitFrame =
      TimelineJunctionInteraction::junctionFrame(junction, junctionX, lane.laneHeight, lane.pixelsPerSecond);
  if (junction.transition) {
    const QRectF band =
        TimelineJunctionInteraction::bandFrame(*junction.transition, junctionX, lane.laneHeight, lane.pixelsPerSecond);
    // Moves the band from lane coordinates into the hit frame: a band at x 130 in a hit frame at x
    // 120 ends up at x 10.
    result.visualFrame = band.translated(-result.hitFrame.topLeft());
    result.label = transitionKindTitle(junction.transition->kind);
  } else {
    result.visualFrame = TimelineJunctionInteraction::placeholderFrame(lane.laneHeight);
  }
  result.isSelected = lane.editingKey && *lane.editingKey == result.stableID;
  // Keyboard focus counts as being near, so a junction reached by key appears and lights up just
  // as it does under the pointer.
  const bool near = std::abs(lane.hoverX - junctionX) <= kNearDistance ||
                    (lane.keyboardKey && *lane.keyboardKey == result.stableID);
  // A junction with a transition is always visible. An empty one shows only while it is recently
  // attached, selected or near, which keeps the lane free of plus signs at every cut.
  result.isVisible = result.isSet || lane.recentlyAttachedKeys.contains(result.stableID) || result.isSelected || near;
  result.isHovering = result.isVisible && near;
  return result;
}

// Gives the placeholder at least 24 in each direction, but the hit frame has the last word. With a
// hit width of 28 and a visual width of 16, the wanted 24 is cut to 20. The result is relative to
// the hit frame, like visualFrame.
QRectF pillRect(const Button& button) {
  const QSizeF hit = button.hitFrame.size();
  const double width = std::min(hit.width() - 8, std::max(button.visualFrame.width() + 8, 24.0));
  const double height = std::min(hit.height() - 6, std::max(button.visualFrame.height() * 0.72, 24.0));
  const QPointF centre = button.visualFrame.center();
  return {centre.x() - width / 2, centre.y() - height / 2, width, height};
}

QString helpText(const Button& button) {
  const QString what = button.isSet ? QStringLiteral("Edit %1 transition").arg(button.label)
                                    : QStringLiteral("Add transition at edit point");
  // The modifier is filled into this literal before the two parts are joined, so a percent
  // sequence inside the label is not touched by the second arg().
  return what + QStringLiteral(" — drag to trim, %1+drag to roll the cut").arg(PlatformText::modifier(Qt::AltModifier));
}

QString accessibleName(const Button& button) {
  return button.isSet ? QStringLiteral("Edit %1 transition").arg(button.label) : QStringLiteral("Add transition");
}

// `appearance` drives the fade and the growth together: at 0.5 the button is drawn at 0.91 scale
// and half opacity, at 1 in full. At 0 or below nothing is drawn.
void paintButton(QPainter& painter, const Button& button, double appearance) {
  if (appearance <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF centre = button.hitFrame.center();
  const double scale = 0.82 + 0.18 * appearance;
  painter.translate(centre);
  painter.scale(scale, scale);
  // Undoes the shift to the centre, so scaling happens around the middle of the hit frame, and
  // then moves the origin to the frame's top left corner. From here on, coordinates are those of
  // visualFrame.
  painter.translate(-centre + button.hitFrame.topLeft());
  // Multiplies the painter's current opacity, so a fade already applied by the caller is kept.
  painter.setOpacity(painter.opacity() * appearance);
  const bool lit = button.isHovering || button.isSelected;
  const QPointF mid = button.visualFrame.center();
  // An empty junction gets a filled pill with a plus. A set one gets just the symbol and, where
  // there is room, its name; the band behind it is not drawn here.
  if (!button.isSet) {
    const QRectF pill = pillRect(button);
    const double line = button.isSelected ? 1.0 : 0.75;
    QPainterPath path;
    path.addRoundedRect(pill, 5, 5);
    painter.fillPath(path, withAlphaF(Palette::surfaceHighlight(), lit ? 0.94 : 0.82));
    QPainterPath inner;
    // Inset by half the line width so the border stays inside the pill, with the corner radius
    // reduced to match.
    inner.addRoundedRect(pill.adjusted(line / 2, line / 2, -line / 2, -line / 2), 5 - line / 2, 5 - line / 2);
    const double borderAlpha = button.isSelected ? 0.96 : (button.isHovering ? 0.88 : 0.62);
    painter.strokePath(
        inner, QPen(withAlphaF(Palette::warmGrey(), borderAlpha), line, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    VornIcon(QStringLiteral("plus"), 11, withAlphaF(Palette::textPrimary(), lit ? 0.96 : 0.86)).paint(painter, mid);
  } else {
    VornIcon(QStringLiteral("arrow.left.and.right"), 11, withAlphaF(Palette::textPrimary(), lit ? 0.92 : 0.76))
        .paint(painter, mid);
    const QRectF visual = button.visualFrame;
    // The name needs a band of at least 96 by 44; smaller ones show the symbol alone.
    if (visual.width() >= 96 && visual.height() >= 44) {
      const double width = std::min(std::max(visual.width() - 28, 64.0), 140.0);
      // The text sits below the symbol by 0.22 of the band's height, kept between 11 and 16. A
      // height of 44 would give 9.68, so 11 is used.
      const double y = mid.y() + std::min(std::max(visual.height() * 0.22, 11.0), 16.0);
      const QRectF box(mid.x() - width / 2, y - 7, width, 14);
      const QFont font =
          VornTypography::Role{VornTypography::Family::system,      10,    VornTypography::Weight::semibold,
                               VornTypography::TextStyle::caption2, false, false}
              .font();
      painter.setFont(font);
      painter.setPen(withAlphaF(Palette::textPrimary(), 0.78));
      const QString text = QFontMetricsF(font).elidedText(button.label, Qt::ElideRight, width);
      painter.drawText(box, Qt::AlignCenter, text);
    }
  }
  painter.restore();
}

// Returns nothing when either clip is no longer on the track.
std::optional<TransitionHandlePlan> handlePlan(const Track& track, const TimelineTransition& transition,
                                               const AssetDurationLookup& assetDuration) {
  const Clip* outgoing = firstClip(track, transition.fromClipID);
  const Clip* incoming = firstClip(track, transition.toClipID);
  if (!outgoing || !incoming) return std::nullopt;
  // Both an empty lookup and a lookup without an answer lead to the fallback below, which takes
  // the end of the clip's own source range as the end of its media: a start of 3 and a duration of
  // 5 give 8.
  const std::optional<double> known = assetDuration ? assetDuration(outgoing->assetID) : std::nullopt;
  const double outgoingMediaEnd = known.value_or(outgoing->sourceStartTime + outgoing->sourceDuration);
  TransitionHandlePlan plan = TransitionHandlePlan::make(transition, *outgoing, *incoming, outgoingMediaEnd);
  // The rule the badge and the lane's own warning follow: a still's side never runs short.
  if (plan.incoming && EditOperations::holdsStill(*incoming)) plan.incoming->starvedCompositionRange.reset();
  if (plan.outgoing && EditOperations::holdsStill(*outgoing)) plan.outgoing->starvedCompositionRange.reset();
  return plan;
}

// An absent segment or an absent starved range means that side has enough footage.
bool isStarved(const std::optional<TransitionHandleSegment>& segment) {
  return segment && segment->starvedCompositionRange &&
         segment->starvedCompositionRange->duration.seconds() > kStarvedEpsilon;
}

// The outgoing text is also the fallback for a missing plan or one with no starved side, so this
// does not tell whether a warning is due.
QString warningText(const std::optional<TransitionHandlePlan>& plan) {
  if (plan) {
    const bool incoming = isStarved(plan->incoming);
    const bool outgoing = isStarved(plan->outgoing);
    if (incoming && outgoing) return QStringLiteral("Warning: both clips lack spare frames for transition");
    if (incoming) return QStringLiteral("Warning: incoming clip lacks spare frames for transition");
  }
  return QStringLiteral("Warning: outgoing clip lacks spare frames for transition");
}

// Ten units in from the top right corner, in the same coordinates as the given frame.
QPointF badgeCentre(const QRectF& hitFrame) { return {hitFrame.right() - 10, hitFrame.top() + 10}; }

void paintBadge(QPainter& painter, const QPointF& centre) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  VornIcon(QStringLiteral("exclamationmark.triangle.fill"), 11, Palette::warning()).paint(painter, centre);
  painter.restore();
}

// Must run on the main thread, which is asserted on entry. The inspector is shown before the state
// is told which junction to edit.
void activate(TimelineState& state, TrackRowServices& services, const QUuid& trackID,
              const TimelineTransitionJunction& junction) {
  assertMainThread();
  services.showInspector();
  state.editTransitionAt(trackID, junction);
}

}  // namespace vorn::TransitionJunctions
