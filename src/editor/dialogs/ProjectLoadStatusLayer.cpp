/*
 * Swaps one widget at a time into the canvas area as a project load starts, fails or ends. Loading
 * and error changes both lead to `sync`, which works out the status afresh from the editor,
 * retires the old widget, then builds, shows and raises the new one and emits `shownChanged`.
 * `m_status` says which type `m_shown` holds and the accessors cast on its word, so the two must
 * change together.
 */
#include "editor/dialogs/ProjectLoadStatusLayer.h"

#include "editor/EditorState.h"
#include "editor/dialogs/ProjectLoadingOverlay.h"
#include "platform/MainThread.h"

#include <QWidget>

namespace vorn {

ProjectLoadStatus projectLoadStatus(bool isLoadingProject, const std::optional<QString>& errorMessage) {
  if (isLoadingProject) return ProjectLoadStatus::loading;
  if (errorMessage) return ProjectLoadStatus::recovery;
  return ProjectLoadStatus::none;
}

ProjectLoadStatusLayer::ProjectLoadStatusLayer(EditorState& state, ProjectLoadRecoveryActions actions, QWidget* area)
    : QObject(area), m_state(&state), m_actions(std::move(actions)), m_area(area) {
  assertMainThread();
  connect(&state, &EditorState::isLoadingProjectChanged, this, &ProjectLoadStatusLayer::sync);
  connect(&state, &EditorState::projectLoadErrorMessageChanged, this, &ProjectLoadStatusLayer::sync);
  // A new phase updates the card in place; `sync` would return early, as the status is still
  // loading.
  connect(&state, &EditorState::projectLoadPhaseChanged, this, [this] {
    if (ProjectLoadingOverlay* overlay = loadingOverlay(); overlay && m_state) {
      overlay->setPhase(m_state->projectLoadPhase());
    }
  });
  // Picks up a load already under way. Nobody can be connected to `shownChanged` yet, so the
  // creator has to read `shown()` itself.
  sync();
}

ProjectLoadingOverlay* ProjectLoadStatusLayer::loadingOverlay() const {
  return m_status == ProjectLoadStatus::loading ? static_cast<ProjectLoadingOverlay*>(m_shown.data()) : nullptr;
}

ProjectLoadRecoveryPanel* ProjectLoadStatusLayer::recoveryPanel() const {
  return m_status == ProjectLoadStatus::recovery ? static_cast<ProjectLoadRecoveryPanel*>(m_shown.data()) : nullptr;
}

void ProjectLoadStatusLayer::sync() {
  if (!m_state) return;
  const ProjectLoadStatus status = projectLoadStatus(m_state->isLoadingProject(), m_state->projectLoadErrorMessage());
  // A panel's message is fixed when it is built, so a second failure with different words needs a
  // new panel although the status is still recovery.
  const bool sameMessage = status != ProjectLoadStatus::recovery || !recoveryPanel() ||
                           recoveryPanel()->message() == m_state->projectLoadErrorMessage();
  if (status == m_status && sameMessage) return;
  // The loading card slides away by itself. The change may come from a click on the panel being replaced, so the
  // panel goes once that click is over.
  if (ProjectLoadingOverlay* overlay = loadingOverlay()) {
    overlay->leave();
  } else if (m_shown) {
    m_shown->hide();
    m_shown->deleteLater();
  }
  // The old widget deletes itself later, so only the pointer is dropped. `m_status` must keep its
  // old value until here, since `loadingOverlay()` above depends on it.
  m_shown = nullptr;
  m_status = status;
  switch (status) {
    case ProjectLoadStatus::none:
      break;
    case ProjectLoadStatus::loading:
      m_shown = new ProjectLoadingOverlay(m_state->project().name, m_state->projectLoadPhase(),
                                          ProjectLoadingOverlay::kCanvasTrackWidth, m_area);
      break;
    case ProjectLoadStatus::recovery:
      // Recovery is chosen only when a message is set, so there is one to dereference. The actions
      // are copied, which keeps them for the next failure.
      m_shown = new ProjectLoadRecoveryPanel(*m_state->projectLoadErrorMessage(), m_actions, m_area);
      break;
  }
  if (m_shown) {
    m_shown->show();
    m_shown->raise();
  }
  Q_EMIT shownChanged();
}

}  // namespace vorn
