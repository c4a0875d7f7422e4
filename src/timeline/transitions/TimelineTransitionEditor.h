#pragma once

#include "design/foundation/ControlConventions.h"
#include "editor/TimelineEditingRecords.h"
#include "model/TimelineTransition.h"
#include "timeline/transitions/TransitionEditorContext.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace vorn {

class TimelineState;
class TrackRowServices;
class TransitionEditorOverlay;

// Edits the transition at one junction. It keeps nothing of the timeline: every build looks the
// track, both clips and the transition up again, so a transition deleted or changed elsewhere shows
// as it now is (the defaults when it is gone; the first write then adds it again).
class TimelineTransitionEditor final : public QWidget {
  Q_OBJECT

 public:
  TimelineTransitionEditor(TimelineState& state, TrackRowServices& services, TimelineTransitionEditSelection selection,
                           QWidget* parent = nullptr);

  const TimelineTransitionEditSelection& selection() const { return m_selection; }
  std::optional<TimelineTransition> currentTransition() const;

  VornFoundation::Binding<TimelineTransitionKind> kindBinding() const;
  VornFoundation::Binding<double> durationBinding() const;
  VornFoundation::Binding<TimelineTransitionAlignment> alignmentBinding() const;
  VornFoundation::Binding<double> holdBinding() const;
  VornFoundation::Binding<TimelineTransitionCurve> curveBinding() const;

  TransitionEditorContext makeContext() const;
  std::optional<TransitionHandlePlan> warningPlan() const;
  // The repair that trims both clips to share frames at the cut; none when it would not apply.
  std::function<void()> makeOverlapAction() const;
  void performMakeOverlap() const;
  std::optional<double> assetDuration(const QUuid& assetID) const;

  TransitionEditorOverlay* overlay() const { return m_overlay; }
  // Builds the card anew from the live timeline.
  void rebuild();

 Q_SIGNALS:
  // A new card replaced the old one.
  void rebuilt();

 private:
  struct Fields {
    TimelineTransitionKind kind;
    double duration;
    TimelineTransitionAlignment alignment;
    double hold;
    TimelineTransitionCurve curve;
  };
  Fields currentFields() const;
  void write(const std::function<void(Fields&)>& change) const;

  TimelineState& m_state;
  TrackRowServices& m_services;
  TimelineTransitionEditSelection m_selection;
  QVBoxLayout* m_layout = nullptr;
  QPointer<TransitionEditorOverlay> m_overlay;
};

}  // namespace vorn
