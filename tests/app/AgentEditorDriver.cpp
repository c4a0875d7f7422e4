/*
 * Runs an EditorState on a hand-advanced scheduler, so its scheduled work moves on only when a
 * caller advances the clock. The constructor starts the project load and gives it manual time; the
 * other methods then query the editor or push that same scheduler. Destruction closes the editor
 * before a last run of the scheduler.
 */
#include "AgentEditorDriver.h"

#include "editor/EditorState.h"
#include "support/ManualScheduler.h"

#include <QSettings>

namespace vorn::test {

using namespace std::chrono_literals;

struct AgentEditorDriver::Parts {
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  std::shared_ptr<QSettings> settings;
  // Declared last so it is destroyed first, while the driver's references to the scheduler and
  // settings still stand.
  std::unique_ptr<EditorState> editor;
};

AgentEditorDriver::AgentEditorDriver(const QUuid& projectID, const QString& name, const QString& bundlePath,
                                     const QString& settingsPath)
    : m_parts(std::make_unique<Parts>()) {
  ProjectStub stub;
  stub.id = projectID;
  stub.name = name;
  stub.url = QUrl::fromLocalFile(bundlePath);
  EditorState::Environment env;
  env.scheduler = m_parts->scheduler;
  // Wall time stays at 1000.0 however far the scheduler is advanced.
  env.wallClock = [] { return 1000.0; };
  m_parts->settings = std::make_shared<QSettings>(settingsPath, QSettings::IniFormat);
  m_parts->editor = std::make_unique<EditorState>(stub, EditorWorkspaceSectionStore{m_parts->settings}, std::move(env));
  m_parts->editor->startInitialLoad();
  m_parts->scheduler->advance(3000ms);
}

AgentEditorDriver::~AgentEditorDriver() {
  if (m_parts->editor) m_parts->editor->close();
  m_parts->scheduler->advance(0ms);
}

EditorState* AgentEditorDriver::editor() const { return m_parts->editor.get(); }

bool AgentEditorDriver::isLoaded() const {
  // False while loading and also after a failed load.
  return !m_parts->editor->isLoadingProject() && !m_parts->editor->projectLoadErrorMessage();
}

void AgentEditorDriver::settle() { m_parts->scheduler->advance(0ms); }

void AgentEditorDriver::advance(int milliseconds) {
  m_parts->scheduler->advance(std::chrono::milliseconds(milliseconds));
}

bool AgentEditorDriver::isEditable() const { return !m_parts->editor->editingMode().readOnly; }

void AgentEditorDriver::setAgentUndoLabel(const std::optional<QString>& label) {
  m_parts->editor->setAgentUndoLabel(label);
}

QStringList AgentEditorDriver::undoLabels() const { return m_parts->editor->historyStore().undoLabels(); }

bool AgentEditorDriver::saveNow() {
  std::optional<QFuture<void>> saving = m_parts->editor->saveNow();
  if (!saving) return false;
  // Work queued on the scheduler must run before the blocking wait, because this thread is the one
  // that advances it.
  m_parts->scheduler->advance(0ms);
  saving->waitForFinished();
  return true;
}

}  // namespace vorn::test
