#pragma once

#include "editor/dialogs/ProjectLoadRecoveryPanel.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QWidget;

namespace vorn {

class EditorState;
class ProjectLoadingOverlay;

// What the canvas area shows for the editor's project load. Loading wins over a failure message.
enum class ProjectLoadStatus { none, loading, recovery };
ProjectLoadStatus projectLoadStatus(bool isLoadingProject, const std::optional<QString>& errorMessage);

// Keeps the loading card or the recovery panel in an area (the editor's canvas area) in step with the editor's
// project load: the card while the project loads, following its phase; the panel while a failure message is set;
// nothing otherwise. The card comes in from the top edge and leaves the same way, fading, on the process's animation
// clock; the panel comes and goes at once. Lives as a child of the area.
class ProjectLoadStatusLayer final : public QObject {
  Q_OBJECT

 public:
  ProjectLoadStatusLayer(EditorState& state, ProjectLoadRecoveryActions actions, QWidget* area);

  ProjectLoadStatus status() const { return m_status; }
  ProjectLoadingOverlay* loadingOverlay() const;
  ProjectLoadRecoveryPanel* recoveryPanel() const;
  // The card or panel shown for the status now; a card that is leaving is no longer it.
  QWidget* shown() const { return m_shown; }

 Q_SIGNALS:
  // The shown card or panel changed (the area stacks it over the rest).
  void shownChanged();

 private:
  void sync();

  QPointer<EditorState> m_state;
  ProjectLoadRecoveryActions m_actions;
  QWidget* m_area;
  ProjectLoadStatus m_status = ProjectLoadStatus::none;
  QPointer<QWidget> m_shown;
};

}  // namespace vorn
