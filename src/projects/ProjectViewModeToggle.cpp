/*
 * Switches the project list between grid and list through a two-part control. The list state holds
 * the mode: the control reads and writes it through a binding, and viewModeChanged makes the
 * control read it again.
 */
#include "projects/ProjectViewModeToggle.h"

#include "cloud/ProjectListState.h"
#include "design/controls/SegmentedControl.h"

#include <QHBoxLayout>

namespace vorn {

ProjectViewModeToggle::ProjectViewModeToggle(ProjectListState* listState, QWidget* parent)
    : QWidget(parent), m_listState(listState) {
  using ViewMode = ProjectListState::ViewMode;
  setObjectName(QStringLiteral("project-view-mode-toggle"));
  setAccessibleName(tr("Project view mode"));
  VornFoundation::SegmentedControlOptions options;
  options.segments = {
      {QVariant::fromValue(int(ViewMode::grid)), tr("Grid"), QStringLiteral("square.grid.2x2"), false, std::nullopt},
      {QVariant::fromValue(int(ViewMode::list)), tr("List"), QStringLiteral("list.bullet"), false, std::nullopt}};
  // Segments carry the mode as an int, and the setter casts it back, so both directions must use
  // the same values. Without a list state it reads as grid and ignores choices.
  options.selection = VornFoundation::Binding<QVariant>(
      [this] { return QVariant::fromValue(int(m_listState ? m_listState->viewMode() : ViewMode::grid)); },
      [this](const QVariant& value) {
        // The state notifies only on a change, so choosing the current mode does nothing.
        if (m_listState) m_listState->setViewMode(ViewMode(value.toInt()));
      });
  options.segmentWidth = 61;
  options.height = 28;
  options.minSegmentWidth = 48;
  options.accessibilityIdentifier = QStringLiteral("project-view-mode-toggle-segments");
  m_control = new VornFoundation::SegmentedControl(std::move(options), this);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 1, 0, 1);
  layout->addWidget(m_control, 0, Qt::AlignCenter);
  // The height is the control's 28 plus the margins of 1 above and below.
  setFixedSize(128, 30);
  if (listState) {
    connect(listState, &ProjectListState::viewModeChanged, m_control, &VornFoundation::SegmentedControl::refresh);
  }
}

// Grid is also the answer without a list state, matching what the control shows.
QString ProjectViewModeToggle::accessibilityValue() const {
  return m_listState && m_listState->viewMode() == ProjectListState::ViewMode::list ? tr("List") : tr("Grid");
}

QStringList ProjectViewModeToggle::accessibilityActionNames() const {
  return {tr("Show Grid View"), tr("Show List View")};
}

// Compares with the translated names that accessibilityActionNames returns, so both must use the
// same texts. Any other name does nothing.
void ProjectViewModeToggle::performAccessibilityAction(const QString& name) {
  if (!m_listState) return;
  if (name == tr("Show Grid View")) m_listState->setViewMode(ProjectListState::ViewMode::grid);
  if (name == tr("Show List View")) m_listState->setViewMode(ProjectListState::ViewMode::list);
}

}  // namespace vorn
