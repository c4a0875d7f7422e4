/*
 * Moves the entry screens from sign-in to the project list and the editor and back, as sequences
 * of stage changes with pauses between them. Each move first takes a new sequence ID, then sets
 * the projects and either runs a list of steps or sets the stage directly. A running sequence
 * compares its own ID with the active one before each later step, so a newer move makes an older
 * one end without further steps. Entering a stage through setStage records it, may play a haptic
 * tap, and then tells observers.
 */
#include "app/shell/EntryFlowCoordinator.h"

#include "app/DismissalScheduler.h"
#include "design/foundation/ControlConventions.h"
#include "platform/MainThread.h"

#include <utility>

namespace vorn {

QString entryFlowStageName(EntryFlowStage stage) {
  switch (stage) {
    case EntryFlowStage::authCanvas:
      return QStringLiteral("authCanvas");
    case EntryFlowStage::authDismissing:
      return QStringLiteral("authDismissing");
    case EntryFlowStage::projectsCanvas:
      return QStringLiteral("projectsCanvas");
    case EntryFlowStage::projectDismissing:
      return QStringLiteral("projectDismissing");
    case EntryFlowStage::darkeningCanvas:
      return QStringLiteral("darkeningCanvas");
    case EntryFlowStage::framingEditor:
      return QStringLiteral("framingEditor");
    case EntryFlowStage::editorVisible:
      return QStringLiteral("editorVisible");
  }
  return {};
}

// Accepts 0 to 4, the same range editorEntryItemDelay counts back from; a further item needs both
// places changed.
std::optional<EditorEntryItem> editorEntryItemFromRank(int rank) {
  if (rank < 0 || rank > 4) return std::nullopt;
  return static_cast<EditorEntryItem>(rank);
}

QList<EditorEntryItem> allEditorEntryItems() {
  return {EditorEntryItem::header, EditorEntryItem::timeline, EditorEntryItem::inspector, EditorEntryItem::toolbar,
          EditorEntryItem::canvas};
}

double editorEntryItemDelay(EditorEntryItem item, bool revealing, bool reducesMotion) {
  if (reducesMotion) return 0;
  constexpr double kRankStep = 0.065;
  const int rank = static_cast<int>(item);
  // Leaving runs in the reverse order of revealing: rank 1 waits 0.065 when revealed and 3 × 0.065
  // = 0.195 when leaving.
  return (revealing ? rank : 4 - rank) * kRankStep;
}

double editorEntryItemDuration(bool reducesMotion) { return reducesMotion ? 0.01 : 0.26; }

void LiveEntryFlowHaptics::performStageFeedback() {
  VornFoundation::HapticFeedback::perform(VornFoundation::HapticFeedback::Pattern::alignment);
}

// Runs the steps of one sequence: the first at once, each later one after a pause and only while the
// sequence still owns the coordinator.
class EntryFlowCoordinator::Sequence final : public EntryFlowTask, public std::enable_shared_from_this<Sequence> {
 public:
  Sequence(EntryFlowCoordinator* coordinator, QUuid id, QList<Step> steps, Finished onFinished, bool withoutPause)
      : m_coordinator(coordinator),
        m_withoutPause(withoutPause),
        m_alive(coordinator->m_alive),
        m_id(id),
        m_steps(std::move(steps)),
        m_onFinished(std::move(onFinished)) {}

  void start() {
    // Needs at least one step. The first runs inside the call, so its stage is already set when
    // the caller receives the task.
    m_steps[0]();
    m_next = 1;
    proceed();
  }

  // Cancelling skips the waiting, not the steps: if openEditor is cancelled during its first
  // pause, the remaining three stages are entered at once, provided the sequence is still the
  // active one. onFinished then receives true. When called from inside a step there is no pause to
  // end, and the flag takes effect as soon as that step returns.
  void cancel() override {
    if (m_cancelled || m_finished) return;
    m_cancelled = true;
    // The pause in progress ends now; with the flag set, no later one waits.
    if (m_pause) {
      m_pause.reset();
      resumeAfterPause();
    }
  }

  bool isCancelled() const override { return m_cancelled; }
  bool isFinished() const override { return m_finished; }

 private:
  void proceed() {
    if (m_next >= m_steps.size()) {
      finish();
      return;
    }
    // Written as a negated comparison so that zero, negative and NaN delays all continue without a
    // pause.
    if (m_cancelled || m_withoutPause || !(m_coordinator->m_stepDelay > 0)) {
      resumeAfterPause();
      return;
    }
    // The sequence owns the countdown, which holds this callback; a strong reference here would
    // form a cycle and keep both alive.
    std::weak_ptr<Sequence> weak = weak_from_this();
    m_pause = m_coordinator->m_scheduler->schedule(m_coordinator->m_stepDelay, [weak] {
      std::shared_ptr<Sequence> self = weak.lock();
      // Cancelling clears m_pause, so a callback that still arrives afterwards stops here instead
      // of running a second step.
      if (!self || !self->m_pause) return;
      // Released once control is back with the scheduler (the boot-clock countdown defers its own deletion).
      self->m_pause.reset();
      self->resumeAfterPause();
    });
  }

  void resumeAfterPause() {
    // The lifetime test comes first because m_coordinator is a raw pointer that may no longer be
    // valid. A sequence that was merely replaced finishes with a cancelled value of false.
    if (m_alive.expired() || m_coordinator->m_activeSequenceID != m_id) {
      finish();
      return;
    }
    // Held across the step: a step may start work that drops the last outside reference.
    std::shared_ptr<Sequence> keep = shared_from_this();
    m_steps[m_next++]();
    proceed();
  }

  void finish() {
    if (m_finished) return;
    m_finished = true;
    m_pause.reset();
    // Leaving m_running can drop the last reference to this object, which still has its callback
    // to run.
    std::shared_ptr<Sequence> keep = shared_from_this();
    if (!m_alive.expired()) m_coordinator->m_running.removeOne(keep);
    // The callback is taken out before it is called, so it runs at most once and its captures are
    // released afterwards.
    if (Finished done = std::exchange(m_onFinished, {})) done(m_cancelled);
  }

  EntryFlowCoordinator* m_coordinator;
  bool m_withoutPause;
  std::weak_ptr<bool> m_alive;
  QUuid m_id;
  QList<Step> m_steps;
  qsizetype m_next = 0;
  Finished m_onFinished;
  std::unique_ptr<DismissalCountdown> m_pause;
  bool m_cancelled = false;
  bool m_finished = false;
};

EntryFlowCoordinator::EntryFlowCoordinator(std::unique_ptr<EntryFlowHapticPerforming> haptics, double stepDelay,
                                           DismissalScheduler* scheduler, QObject* parent)
    : QObject(parent), m_haptics(std::move(haptics)), m_stepDelay(stepDelay), m_scheduler(scheduler) {
  assertMainThread();
}

EntryFlowCoordinator::~EntryFlowCoordinator() {
  assertMainThread();
  // Their pauses are cancelled with them; nothing waits on a coordinator that is gone.
  *m_alive = false;
  // Expires the weak references before the list is cleared. A sequence that a caller still holds
  // sees this when it next resumes and finishes without touching the coordinator.
  m_alive.reset();
  m_running.clear();
}

void EntryFlowCoordinator::setSelectedProject(const std::optional<ProjectStub>& project) {
  if (m_selectedProject == project) return;
  m_selectedProject = project;
  Q_EMIT selectedProjectChanged();
}

void EntryFlowCoordinator::setVisibleEditorProject(const std::optional<ProjectStub>& project) {
  if (m_visibleEditorProject == project) return;
  m_visibleEditorProject = project;
  Q_EMIT visibleEditorProjectChanged();
}

void EntryFlowCoordinator::setActiveSequenceID(const QUuid& id) {
  if (m_activeSequenceID == id) return;
  m_activeSequenceID = id;
  Q_EMIT activeSequenceIDChanged();
}

// The new ID alone takes control from a running sequence; its pause is left to run out, and it
// then finishes without another step.
QUuid EntryFlowCoordinator::beginSequence() {
  const QUuid id = QUuid::createUuid();
  setActiveSequenceID(id);
  return id;
}

// The sequence takes whatever ID is active now, so beginSequence must come before this call.
std::shared_ptr<EntryFlowTask> EntryFlowCoordinator::run(QList<Step> steps, Finished onFinished, bool withoutPause) {
  auto sequence =
      std::make_shared<Sequence>(this, m_activeSequenceID, std::move(steps), std::move(onFinished), withoutPause);
  // Kept while it runs, whether or not the caller holds on to it.
  m_running.append(sequence);
  // Started after it joins the list, because a sequence without pauses finishes inside start() and
  // has to find itself there to be removed. The task returned may therefore be finished already.
  sequence->start();
  return sequence;
}

std::shared_ptr<EntryFlowTask> EntryFlowCoordinator::showProjects(EntryFlowAuthSource source, Finished onFinished) {
  assertMainThread();
  beginSequence();
  setSelectedProject(std::nullopt);
  setVisibleEditorProject(std::nullopt);
  // Without an interactive sign-in there is no form to dismiss: the single step runs at once, and
  // onFinished is called before this returns.
  if (source != EntryFlowAuthSource::interactive) {
    return run({[this] { setStage(EntryFlowStage::projectsCanvas); }}, std::move(onFinished));
  }
  return run(
      {[this] { setStage(EntryFlowStage::authDismissing); }, [this] { setStage(EntryFlowStage::projectsCanvas); }},
      std::move(onFinished));
}

std::shared_ptr<EntryFlowTask> EntryFlowCoordinator::openEditor(const ProjectStub& project, Finished onFinished) {
  assertMainThread();
  beginSequence();
  setSelectedProject(project);
  setVisibleEditorProject(std::nullopt);
  // Four steps give three pauses. The project is captured by value because the third step runs
  // after the caller's reference may be gone.
  return run(
      {[this] { setStage(EntryFlowStage::projectDismissing); }, [this] { setStage(EntryFlowStage::darkeningCanvas); },
       [this, project] {
         // Set before the stage changes, so observers of framingEditor already find the project to
         // show.
         setVisibleEditorProject(project);
         setStage(EntryFlowStage::framingEditor);
       },
       [this] { setStage(EntryFlowStage::editorVisible); }},
      std::move(onFinished));
}

std::shared_ptr<EntryFlowTask> EntryFlowCoordinator::returnToProjects(Finished onFinished, bool withoutPause) {
  assertMainThread();
  beginSequence();
  setSelectedProject(std::nullopt);
  return run({[this] { setStage(EntryFlowStage::projectDismissing); },
              [this] {
                // The editor's project stays set through projectDismissing and is cleared just
                // before the list returns.
                setVisibleEditorProject(std::nullopt);
                setStage(EntryFlowStage::projectsCanvas);
              }},
             std::move(onFinished), withoutPause);
}

void EntryFlowCoordinator::resetToAuth() {
  assertMainThread();
  // No steps follow; the new ID is there to stop a sequence that is still waiting.
  beginSequence();
  setSelectedProject(std::nullopt);
  setVisibleEditorProject(std::nullopt);
  // A plain write: the reset is no entered stage, so it leaves no history and plays nothing.
  assignStage(EntryFlowStage::authCanvas);
  const QList<EntryFlowStage> history{EntryFlowStage::authCanvas};
  if (m_stageHistory != history) {
    m_stageHistory = history;
    Q_EMIT stageHistoryChanged();
  }
  // Forgets the last tap, so the next sign-in can play its feedback again.
  m_lastHapticStage.reset();
}

void EntryFlowCoordinator::setStage(EntryFlowStage stage) {
  assertMainThread();
  if (stage == m_stage) return;
  m_stageHistory.append(stage);
  m_stage = stage;
  // The tap belongs to entering the stage, so observers already find it played.
  applyFeedback(stage);
  Q_EMIT stageChanged();
  Q_EMIT stageHistoryChanged();
}

void EntryFlowCoordinator::jumpToEditor(const ProjectStub& project) {
  beginSequence();
  setSelectedProject(project);
  setVisibleEditorProject(project);
  // Passes over the stages between, so the history gains at most one entry.
  setStage(EntryFlowStage::editorVisible);
}

void EntryFlowCoordinator::jumpToProjects() {
  beginSequence();
  setSelectedProject(std::nullopt);
  setVisibleEditorProject(std::nullopt);
  setStage(EntryFlowStage::projectsCanvas);
}

void EntryFlowCoordinator::assignStage(EntryFlowStage stage) {
  if (m_stage == stage) return;
  m_stage = stage;
  Q_EMIT stageChanged();
}

void EntryFlowCoordinator::applyFeedback(EntryFlowStage stage) {
  const bool hasFeedback = stage == EntryFlowStage::authDismissing || stage == EntryFlowStage::projectsCanvas ||
                           stage == EntryFlowStage::editorVisible;
  // Remembers the last stage that played, not the last one entered. Going from projectsCanvas to
  // projectDismissing and straight back stays silent, while a return from editorVisible plays
  // again.
  if (!hasFeedback || m_lastHapticStage == stage) return;
  m_lastHapticStage = stage;
  m_haptics->performStageFeedback();
}

}  // namespace vorn
