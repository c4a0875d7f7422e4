/*
 * Shows a card for the transition between two clips and replaces that card whenever the timeline
 * changes. Bindings read each field from the live timeline; a write collects the current fields,
 * alters one and submits them all to the timeline state. The resulting change notice arrives
 * through the event queue and builds a new card with fresh bindings, context, warning and repair
 * action. Track, clips and transition are looked up by ID each time, so no pointer into the
 * timeline outlives a call.
 */
#include "timeline/transitions/TimelineTransitionEditor.h"

#include "editor/TimelineState.h"
#include "platform/MainThread.h"
#include "render/preview/PreviewEngine.h"
#include "timeline/tracks/TrackRowServices.h"
#include "timeline/transitions/TransitionEditorOverlay.h"
#include "timeline/transitions/TransitionJunctions.h"
#include "timeline/transitions/TransitionOverlapCheck.h"

#include <QApplication>
#include <QVBoxLayout>

namespace vorn {
namespace {

// The pointer refers into the live timeline, so use it within the current call and don't keep it
// across an edit.
const Track* editedTrack(const TimelineState& state, const QUuid& id) {
  for (const Track& track : state.timeline().tracks) {
    if (track.id == id) return &track;
  }
  return nullptr;
}

// Accepts a null track, so callers can pass the result of editedTrack straight in.
const Clip* editedClip(const Track* track, const QUuid& id) {
  if (!track) return nullptr;
  for (const Clip& clip : track->clips) {
    if (clip.id == id) return &clip;
  }
  return nullptr;
}

}  // namespace

TimelineTransitionEditor::TimelineTransitionEditor(TimelineState& state, TrackRowServices& services,
                                                   TimelineTransitionEditSelection selection, QWidget* parent)
    : QWidget(parent), m_state(state), m_services(services), m_selection(std::move(selection)) {
  assertMainThread();
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  // Queued: a control of the card that wrote the change is still on the stack when the timeline
  // announces it, so the card is replaced only once that control has returned.
  connect(&m_state, &TimelineState::timelineChanged, this, &TimelineTransitionEditor::rebuild, Qt::QueuedConnection);
  // The first card is built directly, after the layout exists because rebuild adds the card to it.
  // The rebuilt signal from this call comes before a caller can connect to it.
  rebuild();
}

std::optional<TimelineTransition> TimelineTransitionEditor::currentTransition() const {
  const Track* track = editedTrack(m_state, m_selection.trackID);
  if (!track) return std::nullopt;
  for (const TimelineTransition& transition : track->transitions) {
    // Both clip IDs must match, in order: a transition from A to B is not found when the selection
    // runs from B to A.
    if (transition.fromClipID == m_selection.fromClipID && transition.toClipID == m_selection.toClipID) {
      return transition;
    }
  }
  return std::nullopt;
}

TimelineTransitionEditor::Fields TimelineTransitionEditor::currentFields() const {
  if (const auto transition = currentTransition()) {
    // The values follow the declaration order of Fields. Duration and hold are both doubles, so
    // swapping them would still compile.
    return {transition->kind, transition->duration, transition->alignment, transition->hold, transition->curve};
  }
  return {TimelineTransitionKind::crossDissolve, 0.5, TimelineTransitionAlignment::centered, 0,
          TimelineTransitionCurve::linear};
}

// The state takes the whole transition, so the other four fields are read afresh and sent along
// unchanged. If the transition is gone, the defaults fill them: setting the duration to 1.2 then
// submits a centered, linear cross dissolve of 1.2 with no hold.
void TimelineTransitionEditor::write(const std::function<void(Fields&)>& change) const {
  assertMainThread();
  Fields fields = currentFields();
  change(fields);
  m_state.addOrEditTransition(m_selection.trackID, m_selection.fromClipID, m_selection.toClipID, fields.kind,
                              fields.alignment, fields.curve, fields.duration, fields.hold);
}

// The card is a child of the editor and the selection never changes, so the bindings may refer to
// the editor itself.
VornFoundation::Binding<TimelineTransitionKind> TimelineTransitionEditor::kindBinding() const {
  return VornFoundation::Binding<TimelineTransitionKind>(
      [this] { return currentFields().kind; },
      [this](const TimelineTransitionKind& value) { write([&](Fields& f) { f.kind = value; }); });
}

VornFoundation::Binding<double> TimelineTransitionEditor::durationBinding() const {
  return VornFoundation::Binding<double>(
      [this] { return currentFields().duration; },
      [this](const double& value) { write([&](Fields& f) { f.duration = value; }); });
}

VornFoundation::Binding<TimelineTransitionAlignment> TimelineTransitionEditor::alignmentBinding() const {
  return VornFoundation::Binding<TimelineTransitionAlignment>(
      [this] { return currentFields().alignment; },
      [this](const TimelineTransitionAlignment& value) { write([&](Fields& f) { f.alignment = value; }); });
}

VornFoundation::Binding<double> TimelineTransitionEditor::holdBinding() const {
  return VornFoundation::Binding<double>([this] { return currentFields().hold; },
                                         [this](const double& value) { write([&](Fields& f) { f.hold = value; }); });
}

VornFoundation::Binding<TimelineTransitionCurve> TimelineTransitionEditor::curveBinding() const {
  return VornFoundation::Binding<TimelineTransitionCurve>(
      [this] { return currentFields().curve; },
      [this](const TimelineTransitionCurve& value) { write([&](Fields& f) { f.curve = value; }); });
}

std::optional<double> TimelineTransitionEditor::assetDuration(const QUuid& assetID) const {
  return m_services.assetDuration(assetID);
}

// A missing track or clip doesn't stop the card from being built: generic names and handle lengths
// of 2 stand in. An existing clip with an empty name gets the generic name too, but keeps its own
// duration.
TransitionEditorContext TimelineTransitionEditor::makeContext() const {
  const Track* track = editedTrack(m_state, m_selection.trackID);
  const Clip* left = editedClip(track, m_selection.fromClipID);
  const Clip* right = editedClip(track, m_selection.toClipID);
  TransitionEditorContext context;
  context.trackName = track ? track->name : QStringLiteral("Timeline");
  context.leftClipName = left && !left->name.isEmpty() ? left->name : QStringLiteral("Outgoing clip");
  context.rightClipName = right && !right->name.isEmpty() ? right->name : QStringLiteral("Incoming clip");
  context.time = m_selection.time;
  context.leftHandle = left ? left->duration : 2;
  context.rightHandle = right ? right->duration : 2;
  if (left) {
    if (const Asset* asset = m_services.asset(left->assetID)) context.leftAsset = *asset;
  }
  if (right) {
    if (const Asset* asset = m_services.asset(right->assetID)) context.rightAsset = *asset;
  }
  if (left && right) {
    // Without a known asset duration, the end of the used source range serves as the end of the
    // material: a start of 3 and a source duration of 5 give 8.
    const double outgoingEnd = assetDuration(left->assetID).value_or(left->sourceStartTime + left->sourceDuration);
    context.handleAvailability = PreviewEngine::handleAvailability(*left, *right, outgoingEnd);
  }
  return context;
}

// Returns a plan only for an existing transition on a video track. The two dip kinds are left out,
// as is a junction that merely shows the default fields.
std::optional<TransitionHandlePlan> TimelineTransitionEditor::warningPlan() const {
  const Track* track = editedTrack(m_state, m_selection.trackID);
  if (!track || track->type != Track::TrackType::video) return std::nullopt;
  const std::optional<TimelineTransition> transition = currentTransition();
  if (!transition || transition->kind == TimelineTransitionKind::dipToBlack ||
      transition->kind == TimelineTransitionKind::dipToWhite) {
    return std::nullopt;
  }
  return TransitionJunctions::handlePlan(*track, *transition, [this](const QUuid& id) { return assetDuration(id); });
}

// An empty function means that no repair is offered. That happens when the plan has no starved
// segment, the track is gone, or the overlap check refuses the two clips.
std::function<void()> TimelineTransitionEditor::makeOverlapAction() const {
  if (!TransitionEditorRules::hasStarvedSegment(warningPlan())) return {};
  const Track* track = editedTrack(m_state, m_selection.trackID);
  if (!track) return {};
  const auto lookup = [this](const QUuid& id) { return assetDuration(id); };
  if (!canMakeTransitionOverlap(m_selection.fromClipID, m_selection.toClipID, *track, lookup)) return {};
  // The action captures the state, the services and a copy of the selection, not the editor, so it
  // can still run after the editor is destroyed. The state and services must outlive it.
  TimelineState* state = &m_state;
  TrackRowServices* services = &m_services;
  const TimelineTransitionEditSelection selection = m_selection;
  return [state, services, selection] {
    assertMainThread();
    state->createTransitionOverlap(selection.fromClipID, selection.toClipID, selection.trackID,
                                   [services](const QUuid& id) { return services->assetDuration(id); });
  };
}

// Runs the same edit at once, without the checks that decide whether makeOverlapAction offers it.
void TimelineTransitionEditor::performMakeOverlap() const {
  assertMainThread();
  m_state.createTransitionOverlap(m_selection.fromClipID, m_selection.toClipID, m_selection.trackID,
                                  [this](const QUuid& id) { return assetDuration(id); });
}

void TimelineTransitionEditor::rebuild() {
  assertMainThread();
  // The keyboard stays on the control it was on (the duration it just moved, say): the new card's control of the
  // same name takes the focus back.
  QString focusedName;
  // Must be read before the old card is hidden, because hiding a widget that holds the focus moves
  // the focus elsewhere. Focus outside the card leaves the name empty, so a rebuild doesn't steal
  // it.
  if (QWidget* focus = QApplication::focusWidget(); focus && m_overlay && m_overlay->isAncestorOf(focus)) {
    focusedName = focus->objectName();
  }
  if (m_overlay) {
    // Hidden at once so that the layout ignores it, but deleted only from the event loop, since a
    // direct call to rebuild may come from one of its own controls.
    m_overlay->hide();
    m_overlay->deleteLater();
  }
  m_overlay = new TransitionEditorOverlay({kindBinding(), durationBinding(), alignmentBinding(), holdBinding(),
                                           curveBinding(), makeContext(), warningPlan(), makeOverlapAction()},
                                          this);
  m_layout->addWidget(m_overlay);
  if (!focusedName.isEmpty() && isVisible()) {
    // A child added to a visible parent is not yet visible itself; showing it now lets the control
    // take the focus immediately.
    m_overlay->show();
    if (auto* same = m_overlay->findChild<QWidget*>(focusedName)) same->setFocus(Qt::OtherFocusReason);
  }
  // Sent after the swap, so a listener that calls overlay() gets the new card.
  Q_EMIT rebuilt();
}

}  // namespace vorn
