/*
 * Carries commands and queries from the application core to one open EditorState, and sends that
 * state's change signals back as the few signals the core listens to. Calls go through a guarded
 * pointer that turns null when the state is destroyed, so each method tests it and then either
 * does nothing or returns a fixed fallback. Nothing is cached here: a query reads the live state
 * each time, and a change signal only tells listeners to ask again. Timeline calls arrive through
 * the privately inherited ActiveTimeline interface, which callers reach by way of timeline().
 */
#include "app/EditorStateActiveEditor.h"

#include "editor/EditorCloudLink.h"
#include "editor/EditorExport.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "generation/service/GenerationService.h"
#include "model/TrimRules.h"
#include "storage/Autosaver.h"

namespace vorn {

// A null state is allowed: nothing is connected, and the methods give the same fallbacks as after
// the state has gone. With `this` as the receiver, Qt drops the connections when either end is
// destroyed, so no disconnecting is needed.
EditorStateActiveEditor::EditorStateActiveEditor(EditorState* state, QObject* parent)
    : ActiveEditor(parent), m_state(state) {
  if (!state) return;
  // Menus follow every change they read.
  for (auto signal :
       {&EditorState::activeSectionChanged, &EditorState::editingModeChanged, &EditorState::fullProjectChanged}) {
    connect(state, signal, this, &ActiveEditor::commandStateChanged);
  }
  connect(&state->interfaceFlags(), &EditorInterfaceFlags::interfaceFlagsChanged, this,
          &ActiveEditor::commandStateChanged);
  // canUndo and canRedo read the history store, so its stack changes have to refresh the commands
  // as well.
  connect(&state->historyStore(), &HistoryStore::stacksChanged, this, &ActiveEditor::commandStateChanged);
  connect(&state->timelineState(), &TimelineState::isPlayingChanged, this, &ActiveEditor::commandStateChanged);
  // Exporting has a signal of its own, so listeners to commandStateChanged are not woken from here
  // when an export starts or ends.
  connect(&state->exports(), &EditorExport::exportStateChanged, this, &ActiveEditor::exportingChanged);
  // The count is read off the cards' generation phases.
  connect(&state->canvasState(), &CanvasState::cardsChanged, this, &ActiveEditor::activeGenerationCountChanged);
}

int EditorStateActiveEditor::activeGenerationCount() const {
  return m_state ? static_cast<int>(m_state->generation().generationService().activeGenerationCount()) : 0;
}

EditorSection EditorStateActiveEditor::activeSection() const {
  return m_state ? m_state->activeSection() : EditorSection::canvas;
}
bool EditorStateActiveEditor::showTimeline() const { return m_state && m_state->interfaceFlags().showTimeline(); }
void EditorStateActiveEditor::setShowTimeline(bool shown) {
  if (m_state) m_state->interfaceFlags().setShowTimeline(shown);
}
bool EditorStateActiveEditor::showLeftRail() const { return m_state && m_state->interfaceFlags().showLeftRail(); }
void EditorStateActiveEditor::setShowLeftRail(bool shown) {
  if (m_state) m_state->interfaceFlags().setShowLeftRail(shown);
}
bool EditorStateActiveEditor::showTimelineRulers() const {
  return m_state && m_state->interfaceFlags().showTimelineRulers();
}
void EditorStateActiveEditor::setShowTimelineRulers(bool shown) {
  if (m_state) m_state->interfaceFlags().setShowTimelineRulers(shown);
}
bool EditorStateActiveEditor::showInspector() const { return m_state && m_state->interfaceFlags().showInspector(); }
void EditorStateActiveEditor::setShowInspector(bool shown) {
  if (m_state) m_state->interfaceFlags().setShowInspector(shown);
}
bool EditorStateActiveEditor::showCanvasCompositionPreview() const {
  return m_state && m_state->interfaceFlags().showCanvasCompositionPreview();
}
void EditorStateActiveEditor::setShowCanvasCompositionPreview(bool shown) {
  if (m_state) m_state->interfaceFlags().setShowCanvasCompositionPreview(shown);
}
// The interface flags have their own enum for the source, so the value is translated in both
// directions. Anything other than `selection` reads as `timeline`, which is also the answer
// without a state. A new source needs a case here and in the setter, or it silently becomes
// `timeline`.
CanvasPreviewSource EditorStateActiveEditor::canvasPreviewSource() const {
  if (m_state &&
      m_state->interfaceFlags().canvasPreviewSource() == EditorInterfaceFlags::CanvasPreviewSource::selection)
    return CanvasPreviewSource::selection;
  return CanvasPreviewSource::timeline;
}
void EditorStateActiveEditor::setCanvasPreviewSource(CanvasPreviewSource source) {
  if (!m_state) return;
  m_state->interfaceFlags().setCanvasPreviewSource(source == CanvasPreviewSource::selection
                                                       ? EditorInterfaceFlags::CanvasPreviewSource::selection
                                                       : EditorInterfaceFlags::CanvasPreviewSource::timeline);
}
void EditorStateActiveEditor::setImporterPresented(bool presented) {
  if (m_state) m_state->interfaceFlags().setImporterPresented(presented);
}
void EditorStateActiveEditor::presentProjectSettings() {
  if (m_state) m_state->presentProjectSettings();
}
bool EditorStateActiveEditor::canUndo() const { return m_state && m_state->historyStore().canUndo(); }
bool EditorStateActiveEditor::canRedo() const { return m_state && m_state->historyStore().canRedo(); }
void EditorStateActiveEditor::undo() {
  if (m_state) m_state->undo();
}
void EditorStateActiveEditor::redo() {
  if (m_state) m_state->redo();
}
// No value means there is no save to wait for, either because the state has gone or because the
// state itself returned none. Callers have to check before they wait on the future.
std::optional<QFuture<void>> EditorStateActiveEditor::saveNow() { return m_state ? m_state->saveNow() : std::nullopt; }
QString EditorStateActiveEditor::projectName() const { return m_state ? m_state->fullProject().name : QString(); }
std::optional<QString> EditorStateActiveEditor::unsavedChangesFailure() const {
  return m_state ? m_state->unsavedChangesFailure() : std::nullopt;
}
bool EditorStateActiveEditor::hasUnsavedChanges() const { return m_state && m_state->autosaver().hasUnsavedChanges(); }

bool EditorStateActiveEditor::isExporting() const { return m_state && m_state->exports().exportState().isRunning(); }
std::optional<QUrl> EditorStateActiveEditor::runningExportDestination() const {
  return m_state ? m_state->exports().runningExportDestination() : std::nullopt;
}
// Raises a flag instead of opening a dialog itself; nothing in this class lowers it again.
void EditorStateActiveEditor::requestCreditsDialog() {
  if (m_state) m_state->interfaceFlags().setCreditsDialogRequested(true);
}

void EditorStateActiveEditor::beginGenerationDraft(GenerationDraftKind kind) {
  if (!m_state) return;
  // The draft is worked on in the Storyboard's generation panel: from Montage, which has no place for it, the
  // command goes there first, so that what it opens is on screen and takes the keyboard there.
  m_state->setActiveSection(EditorSection::canvas);
  // There is no default case: a kind added without one would switch to the canvas section and then
  // open no draft.
  switch (kind) {
    case GenerationDraftKind::video:
      return m_state->generation().openGenerationDraft(CardKind::video);
    case GenerationDraftKind::image:
      return m_state->generation().openGenerationDraft(CardKind::image);
    case GenerationDraftKind::text:
      return m_state->generation().openGenerationDraft(CardKind::text);
  }
}
// Answers true without a state, unlike the other yes-or-no queries here, which answer false. Only
// a live state in read-only mode makes this false.
bool EditorStateActiveEditor::isEditable() const { return !m_state || !m_state->editingMode().readOnly; }
void EditorStateActiveEditor::setAgentUndoLabel(const std::optional<QString>& label) {
  if (m_state) m_state->setAgentUndoLabel(label);
}

// No value tells the caller that the state has gone. projectName cannot tell that apart from a
// project with an empty name, since both give an empty string.
std::optional<QUuid> EditorStateActiveEditor::projectID() const {
  if (!m_state) return std::nullopt;
  return m_state->fullProject().id;
}
void EditorStateActiveEditor::disconnectCloudSync() {
  if (m_state) m_state->cloudLink().disconnectCloudSync();
}
// Without a state, `done` is called at once, before this returns, so a caller that continues from
// it is not left waiting. The callback may be empty, which is why it is tested before that direct
// call.
void EditorStateActiveEditor::connectCloudSync(std::function<void()> done) {
  if (m_state) {
    m_state->cloudLink().connectCloudSync(std::move(done));
  } else if (done) {
    done();
  }
}

bool EditorStateActiveEditor::isPlaying() const { return m_state && m_state->timelineState().isPlaying(); }
void EditorStateActiveEditor::play() {
  if (m_state) m_state->timelineState().play();
}
void EditorStateActiveEditor::pause() {
  if (m_state) m_state->timelineState().pause();
}
void EditorStateActiveEditor::seek(double seconds, bool snapping) {
  if (m_state) m_state->timelineState().seek(seconds, snapping);
}
void EditorStateActiveEditor::stepPlayhead(int frames) {
  if (m_state) m_state->timelineState().stepPlayhead(frames);
}
void EditorStateActiveEditor::splitSelectedClipsAtPlayhead() {
  if (m_state) m_state->timelineState().splitSelectedClipsAtPlayhead();
}
// Trims by whole frames, turning the key's trim into a frame count at the timeline's own frame
// rate. The clip names its asset only by id, so the asset is looked up in the full project to give
// the trim its source.
void EditorStateActiveEditor::trimSelectedClip(const TrackTrimKeys::Trim& trim) {
  if (!m_state) return;
  TimelineState& timeline = m_state->timelineState();
  // Exactly one clip must be selected: with none or two, the trim does nothing. This check also
  // makes reading the first element below valid.
  if (timeline.selectedClipIDs().size() != 1) return;
  const QUuid clipID = *timeline.selectedClipIDs().begin();
  const std::optional<TimelineState::FoundClip> found = timeline.findClip(clipID);
  // The selection holds ids, not clips, so an id that finds no clip ends the trim here, before its
  // asset is read.
  if (!found) return;
  timeline.trimClipByFrames(clipID, trim.edge, TrackTrimKeys::frames(trim, timeline.timeline().settings.frameRate),
                            EditOperations::trimSourceOf(m_state->fullProject().asset(found->clip.assetID)));
}
// The selected clips are passed to the junction search along with the playhead's surroundings.
// When no junction is found the method returns before touching the inspector, so a command without
// effect does not open a panel.
void EditorStateActiveEditor::addTransitionAtPlayhead() {
  if (!m_state) return;
  TimelineState& timeline = m_state->timelineState();
  const std::optional<TimelineState::JunctionOnTrack> join =
      timeline.transitionJunctionNearPlayhead(timeline.selectedClipIDs());
  if (!join) return;
  // The inspector is shown before the transition is opened for editing, and the flag is set only
  // when it is hidden.
  if (!m_state->interfaceFlags().showInspector()) m_state->interfaceFlags().setShowInspector(true);
  timeline.editTransitionAt(join->trackID, join->junction);
}
double EditorStateActiveEditor::duration() const {
  return m_state ? m_state->timelineState().timeline().duration() : 0;
}
void EditorStateActiveEditor::zoomToFit(std::optional<double> viewportWidth) {
  if (m_state) m_state->timelineState().zoomToFit(viewportWidth);
}
void EditorStateActiveEditor::zoomToActualSize() {
  if (m_state) m_state->timelineState().zoomToActualSize();
}
// The fallback is 100 rather than 0 so that a caller may divide by the scale: a width of 250 gives
// 2.5 seconds instead of a division by zero.
double EditorStateActiveEditor::pixelsPerSecond() const {
  return m_state ? m_state->timelineState().layout().pixelsPerSecond() : 100;
}
double EditorStateActiveEditor::scrollOffset() const {
  return m_state ? m_state->timelineState().layout().scrollOffset() : 0;
}
double EditorStateActiveEditor::cachedViewportContentWidth() const {
  return m_state ? m_state->timelineState().layout().cachedViewportContentWidth() : 0;
}
void EditorStateActiveEditor::zoom(double factor, double anchorX) {
  if (m_state) m_state->timelineState().layout().zoom(factor, anchorX);
}
// The caller supplies both the width and the content duration; neither is read from the timeline
// here.
void EditorStateActiveEditor::clampScrollOffset(double viewportWidth, double contentDuration) {
  if (m_state) m_state->timelineState().layout().clampScrollOffset(viewportWidth, contentDuration);
}

}  // namespace vorn
