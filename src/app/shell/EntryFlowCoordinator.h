#pragma once

#include "app/AppRoute.h"
#include "storage/ProjectStub.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class DismissalCountdown;
class DismissalScheduler;

// The places of the main window's staged entry, in the order consumers compare them.
enum class EntryFlowStage {
  authCanvas,
  authDismissing,
  projectsCanvas,
  projectDismissing,
  darkeningCanvas,
  framingEditor,
  editorVisible,
};

// "authCanvas", "authDismissing", ... for logs, test names and the gallery.
QString entryFlowStageName(EntryFlowStage stage);

// The parts of the editor that the entry reveals one after another; the value is the reveal rank.
enum class EditorEntryItem { header = 0, timeline = 1, inspector = 2, toolbar = 3, canvas = 4 };

// The item of a rank, none outside 0 to 4.
std::optional<EditorEntryItem> editorEntryItemFromRank(int rank);
// Every item, in rank order.
QList<EditorEntryItem> allEditorEntryItems();
// The wait before an item changes, in seconds: rank × 0.065 when revealing, (4 − rank) × 0.065 when hiding,
// none with reduced motion.
double editorEntryItemDelay(EditorEntryItem item, bool revealing, bool reducesMotion);
// The length of an item's change: 0.26 s, or 0.01 s with reduced motion.
double editorEntryItemDuration(bool reducesMotion);

// Plays the feedback of an entry stage.
class EntryFlowHapticPerforming {
 public:
  virtual ~EntryFlowHapticPerforming() = default;
  virtual void performStageFeedback() = 0;
};

// The window's own performer: an alignment tap through the design system's haptic hook, which does
// nothing on a machine without a haptic device.
class LiveEntryFlowHaptics final : public EntryFlowHapticPerforming {
 public:
  void performStageFeedback() override;
};

// One running stage sequence. Cancelling it cuts its current pause and every later one to nothing, so
// its remaining stages follow at once unless a newer sequence has taken over; `onFinished` (given when
// the sequence starts) runs once, when the last stage is entered or the sequence stops early.
class EntryFlowTask {
 public:
  virtual ~EntryFlowTask() = default;
  virtual void cancel() = 0;
  virtual bool isCancelled() const = 0;
  virtual bool isFinished() const = 0;
};

// The stage machine of the main window's entry: sign-in, project list and editor, with a pause of
// `stepDelay` between the stages of a sequence. Sequences are owned by `activeSequenceID`: each one
// writes a fresh id when it starts and stops at its next step once the id has changed, so the most
// recent sequence, reset or jump always wins. Main thread only.
class EntryFlowCoordinator : public QObject {
  Q_OBJECT
 public:
  // Told whether the sequence's task was cancelled.
  using Finished = std::function<void(bool cancelled)>;

  // `scheduler` times the pauses and must outlive the coordinator.
  EntryFlowCoordinator(std::unique_ptr<EntryFlowHapticPerforming> haptics, double stepDelay,
                       DismissalScheduler* scheduler, QObject* parent = nullptr);
  ~EntryFlowCoordinator() override;

  static constexpr double kStepDelaySeconds = 0.22;

  EntryFlowStage stage() const { return m_stage; }
  const std::optional<ProjectStub>& selectedProject() const { return m_selectedProject; }
  void setSelectedProject(const std::optional<ProjectStub>& project);
  const std::optional<ProjectStub>& visibleEditorProject() const { return m_visibleEditorProject; }
  void setVisibleEditorProject(const std::optional<ProjectStub>& project);
  const QList<EntryFlowStage>& stageHistory() const { return m_stageHistory; }
  std::optional<EntryFlowStage> lastHapticStage() const { return m_lastHapticStage; }
  const QUuid& activeSequenceID() const { return m_activeSequenceID; }
  void setActiveSequenceID(const QUuid& id);
  double stepDelay() const { return m_stepDelay; }

  // Sign-in to the project list: straight to `projectsCanvas`, or through `authDismissing` after an
  // interactive sign-in.
  std::shared_ptr<EntryFlowTask> showProjects(EntryFlowAuthSource source, Finished onFinished = {});
  // Project list to the editor of `project`, which is framed in from `framingEditor`.
  std::shared_ptr<EntryFlowTask> openEditor(const ProjectStub& project, Finished onFinished = {});
  // Editor back to the project list; the editor stays on screen while it leaves.
  // `withoutPause`: the stages follow one another at once (nothing is animated between them, and a pause would only
  // show the bare page between the editor and the list).
  std::shared_ptr<EntryFlowTask> returnToProjects(Finished onFinished = {}, bool withoutPause = false);
  // Back to `authCanvas` with the history and the feedback memory cleared; running sequences stop.
  void resetToAuth();
  // Enters `stage`: records it and plays its feedback. The current stage is left alone.
  void setStage(EntryFlowStage stage);

  // Immediate jumps, without intermediate stages.
  void jumpToEditor(const ProjectStub& project);
  void jumpToProjects();

 Q_SIGNALS:
  void stageChanged();
  void selectedProjectChanged();
  void visibleEditorProjectChanged();
  void stageHistoryChanged();
  void activeSequenceIDChanged();

 private:
  class Sequence;
  using Step = std::function<void()>;

  std::shared_ptr<EntryFlowTask> run(QList<Step> steps, Finished onFinished, bool withoutPause = false);
  QUuid beginSequence();
  void assignStage(EntryFlowStage stage);
  void applyFeedback(EntryFlowStage stage);

  std::unique_ptr<EntryFlowHapticPerforming> m_haptics;
  double m_stepDelay;
  DismissalScheduler* m_scheduler;
  EntryFlowStage m_stage = EntryFlowStage::authCanvas;
  std::optional<ProjectStub> m_selectedProject;
  std::optional<ProjectStub> m_visibleEditorProject;
  QList<EntryFlowStage> m_stageHistory{EntryFlowStage::authCanvas};
  std::optional<EntryFlowStage> m_lastHapticStage;
  QUuid m_activeSequenceID = QUuid::createUuid();
  // Alive while the coordinator is; a sequence whose pause fires after it went stops there.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  QList<std::shared_ptr<Sequence>> m_running;
};

}  // namespace vorn
