#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace vorn {

class ProjectListState;

namespace VornFoundation {
class SegmentedControl;
}

// The list's Grid / List switch over the list state's view mode; one element for assistive technologies that
// reads the current mode and offers both modes as named actions.
class ProjectViewModeToggle : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)
  Q_PROPERTY(QStringList accessibilityActionNames READ accessibilityActionNames CONSTANT)

 public:
  explicit ProjectViewModeToggle(ProjectListState* listState, QWidget* parent = nullptr);

  VornFoundation::SegmentedControl* control() const { return m_control; }
  QString accessibilityValue() const;
  QStringList accessibilityActionNames() const;
  Q_INVOKABLE void performAccessibilityAction(const QString& name);

 private:
  QPointer<ProjectListState> m_listState;
  VornFoundation::SegmentedControl* m_control;
};

}  // namespace vorn
