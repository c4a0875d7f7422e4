#pragma once

#include "app/ActiveTimeline.h"
#include "editor/EditorSection.h"

#include <QFuture>
#include <QObject>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace vorn {

enum class CanvasPreviewSource { timeline, selection };
// The kinds of card a generation draft can be started for from the menu.
enum class GenerationDraftKind { video, image, text };

// The open project's editor as the application core sees it: the flags, history and operations the
// menu commands and the quit flow use. The editor of an open project is reached through
// `AppState::activeEditorState()`; it is owned by the editor view, never by the application core.
// Implementations emit `commandStateChanged` whenever anything read here changes, so menus follow.
class ActiveEditor : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  virtual EditorSection activeSection() const = 0;

  virtual bool showTimeline() const = 0;
  virtual void setShowTimeline(bool shown) = 0;
  virtual bool showLeftRail() const = 0;
  virtual void setShowLeftRail(bool shown) = 0;
  virtual bool showTimelineRulers() const = 0;
  virtual void setShowTimelineRulers(bool shown) = 0;
  virtual bool showInspector() const = 0;
  virtual void setShowInspector(bool shown) = 0;
  virtual bool showCanvasCompositionPreview() const = 0;
  virtual void setShowCanvasCompositionPreview(bool shown) = 0;
  virtual CanvasPreviewSource canvasPreviewSource() const = 0;
  virtual void setCanvasPreviewSource(CanvasPreviewSource source) = 0;
  virtual void setImporterPresented(bool presented) = 0;
  // Shows the project settings page in the inspector.
  virtual void presentProjectSettings() {}

  bool isCanvasTimelinePreviewShown() const {
    return showCanvasCompositionPreview() && canvasPreviewSource() == CanvasPreviewSource::timeline;
  }

  virtual bool canUndo() const = 0;
  virtual bool canRedo() const = 0;
  virtual void undo() = 0;
  virtual void redo() = 0;

  // Writes the project now; none while loading, after a load error or without a bundle location.
  virtual std::optional<QFuture<void>> saveNow() = 0;

  virtual void beginGenerationDraft(GenerationDraftKind kind) = 0;
  // Asks the editor to show its credits dialog (a billing link for a paying account).
  virtual void requestCreditsDialog() = 0;

  // False while another device holds the edit lease and the project is read-only.
  virtual bool isEditable() const = 0;
  // The undo label agent edits are recorded under; none restores the default.
  virtual void setAgentUndoLabel(const std::optional<QString>& label) = 0;

  virtual ActiveTimeline& timeline() = 0;

  // The id of the project being edited; none without one.
  virtual std::optional<QUuid> projectID() const { return std::nullopt; }
  // Detaches the editor from the cloud while its project's cloud copy is deleted (sync engine, event stream and
  // edit lease go; the editor stays open on its local copy).
  virtual void disconnectCloudSync() {}
  // Links it again when its bundle still carries a cloud linkage and it is still open; `done` runs afterwards.
  virtual void connectCloudSync(std::function<void()> done) {
    if (done) done();
  }

  // The open project's AI generations still in progress; work a lost connection interrupts.
  virtual int activeGenerationCount() const { return 0; }
  // The open project's name, and, while its changes are not on disk because their save failed, why.
  virtual QString projectName() const { return {}; }
  virtual std::optional<QString> unsavedChangesFailure() const { return std::nullopt; }
  // Whether changes made in the editor are not yet written to its bundle (their save waits, runs or failed).
  virtual bool hasUnsavedChanges() const { return false; }
  // Whether an export of the project is under way (being prepared or writing its file).
  virtual bool isExporting() const { return false; }
  // The file the export under way writes; none while none is.
  virtual std::optional<QUrl> runningExportDestination() const { return std::nullopt; }

 Q_SIGNALS:
  void commandStateChanged();
  // The export's state changed (it started, moved on or ended); may come with nothing changed that is read here.
  void exportingChanged();
  // May also be emitted when the count stayed the same.
  void activeGenerationCountChanged();
};

}  // namespace vorn
