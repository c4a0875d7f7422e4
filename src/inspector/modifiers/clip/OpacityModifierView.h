#pragma once

#include "design/foundation/ControlConventions.h"
#include "model/Modifier.h"

#include <QWidget>

namespace vorn::VornFoundation::Property {
class GradientTrackSlider;
}

namespace vorn::inspector {

// The inspector editor of an opacity: one gradient slider from Clear to Opaque; writes are held to 0…1.
class OpacityModifierView final : public QWidget {
  Q_OBJECT

 public:
  explicit OpacityModifierView(VornFoundation::Binding<Modifier> modifier, QWidget* parent = nullptr);

  void refresh();
  VornFoundation::Property::GradientTrackSlider* slider() const { return m_slider; }

 private:
  VornFoundation::Binding<Modifier> m_modifier;
  VornFoundation::Property::GradientTrackSlider* m_slider = nullptr;
};

}  // namespace vorn::inspector
