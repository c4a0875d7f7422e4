#pragma once

#include "design/foundation/ControlConventions.h"
#include "model/Modifier.h"

#include <QWidget>

namespace vorn::VornFoundation {
class SegmentedControl;
}

namespace vorn::inspector {

// The inspector editor of a spatial conform: one segmented control over fit, fill and stretch. Each pick is one
// complete write of the mode (fit written, not removed).
class SpatialConformModifierView final : public QWidget {
  Q_OBJECT

 public:
  explicit SpatialConformModifierView(VornFoundation::Binding<Modifier> modifier, QWidget* parent = nullptr);

  void refresh();
  VornFoundation::SegmentedControl* control() const { return m_control; }

 private:
  VornFoundation::Binding<Modifier> m_modifier;
  VornFoundation::SegmentedControl* m_control = nullptr;
};

}  // namespace vorn::inspector
