#pragma once

#include "app/ActiveEditor.h"
#include "editor/EditorState.h"

#include <QPointer>

namespace vorn {

// The open editor as the application core sees it: menu commands, the quit flow and the agent reach the
// editor view's EditorState through it. The editor view's activation makes one per editor state and the
// application state holds it while it is the active editor; it does nothing once the state has gone.
class EditorStateActiveEditor final : public ActiveEditor, private ActiveTimeline {
  Q_OBJECT
 public:
  explicit EditorStateActiveEditor(EditorState* state, QObject* parent = nullptr);

  EditorState* editorState() const { return m_state.data(); }

  EditorSection activeSection() const override;
  bool showTimeline() const override;
  void setShowTimeline(bool shown) override;
  bool showLeftRail() const override;
  void setShowLeftRail(bool shown) override;
  bool showTimelineRulers() const override;
  void setShowTimelineRulers(bool shown) override;
  bool showInspector() const override;
  void setShowInspector(bool shown) override;
  bool showCanvasCompositionPreview() const override;
  void setShowCanvasCompositionPreview(bool shown) override;
  CanvasPreviewSource canvasPreviewSource() const override;
  void setCanvasPreviewSource(CanvasPreviewSource source) override;
  void setImporterPresented(bool presented) override;
  void presentProjectSettings() override;
  bool canUndo() const override;
  bool canRedo() const override;
  void undo() override;
  void redo() override;
  std::optional<QFuture<void>> saveNow() override;
  void beginGenerationDraft(GenerationDraftKind kind) override;
  void requestCreditsDialog() override;
  bool isEditable() const override;
  void setAgentUndoLabel(const std::optional<QString>& label) override;
  ActiveTimeline& timeline() override { return *this; }
  std::optional<QUuid> projectID() const override;
  void disconnectCloudSync() override;
  void connectCloudSync(std::function<void()> done) override;
  int activeGenerationCount() const override;
  QString projectName() const override;
  std::optional<QString> unsavedChangesFailure() const override;
  bool hasUnsavedChanges() const override;
  bool isExporting() const override;
  std::optional<QUrl> runningExportDestination() const override;

 private:
  bool isPlaying() const override;
  void play() override;
  void pause() override;
  void seek(double seconds, bool snapping) override;
  void stepPlayhead(int frames) override;
  void splitSelectedClipsAtPlayhead() override;
  void trimSelectedClip(const TrackTrimKeys::Trim& trim) override;
  void addTransitionAtPlayhead() override;
  double duration() const override;
  void zoomToFit(std::optional<double> viewportWidth) override;
  void zoomToActualSize() override;
  double pixelsPerSecond() const override;
  double scrollOffset() const override;
  double cachedViewportContentWidth() const override;
  void zoom(double factor, double anchorX) override;
  void clampScrollOffset(double viewportWidth, double contentDuration) override;

  QPointer<EditorState> m_state;
};

}  // namespace vorn
