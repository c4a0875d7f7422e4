#pragma once

#include "design/foundation/ControlConventions.h"
#include "model/TimelineTransition.h"
#include "timeline/transitions/TransitionEditorContext.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace vorn {

// Fields of a TransitionEditorOverlay, in order.
struct TransitionEditorOverlayOptions {
  VornFoundation::Binding<TimelineTransitionKind> kind;
  VornFoundation::Binding<double> duration;
  VornFoundation::Binding<TimelineTransitionAlignment> alignment;
  VornFoundation::Binding<double> hold;
  VornFoundation::Binding<TimelineTransitionCurve> curve;
  TransitionEditorContext context;
  std::optional<TransitionHandlePlan> warningPlan;
  std::function<void()> onMakeOverlap;
};

// The editing card of one transition: type tiles, timing (duration and alignment), the shape of the
// dips (hold and curve) and at most one footage notice, a warning with its remedies or the note that
// the clips cap the duration. It holds no state: the owner builds a new one whenever its inputs change.
class TransitionEditorOverlay final : public QWidget {
  Q_OBJECT

 public:
  explicit TransitionEditorOverlay(TransitionEditorOverlayOptions options, QWidget* parent = nullptr);

  const TransitionEditorOverlayOptions& options() const { return m_options; }
  double maximumDuration() const;
  std::optional<double> shortenTarget() const;
  bool showsWarningCard() const;
  bool showsCappedNote() const;
  // The duration row's binding: writes are floored, limited and rounded before they reach `duration`.
  VornFoundation::Binding<double> durationAdapter() const;
  VornFoundation::Binding<double> holdAdapter() const;

 private:
  QWidget* makeHeader(const QString& title, const std::optional<QString>& value);
  QWidget* makeTypeSection();
  QWidget* makeTimingSection();
  QWidget* makeShapeSection();
  QWidget* makeWarningCard();
  QWidget* makeCappedNote();

  TransitionEditorOverlayOptions m_options;
};

}  // namespace vorn
