/*
 * Edits a modifier's opacity with a single slider bound straight to the modifier. The slider reads
 * through OpacityModifier::opacity() and writes through settingOpacity(), so the view holds no
 * opacity of its own, and refresh() makes the slider follow the binding.
 */
#include "inspector/modifiers/clip/OpacityModifierView.h"

#include "design/property/PropertySlider.h"
#include "design/tokens/Palette.h"
#include "inspector/modifiers/ModifierEditorControls.h"
#include "inspector/modifiers/visual/VisualEditorParts.h"
#include "modifiers/clip/OpacityModifier.h"

#include <QVBoxLayout>

namespace vorn::inspector {

using VornFoundation::Binding;
namespace Property = VornFoundation::Property;
using namespace VisualEditorStyle;

// Both binding lambdas capture this and read m_modifier when they are called, so they work on the
// current modifier and not on the one passed at construction.
OpacityModifierView::OpacityModifierView(Binding<Modifier> modifier, QWidget* parent)
    : QWidget(parent), m_modifier(std::move(modifier)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 0, 4, 0);
  column->setSpacing(0);

  Property::GradientTrackSliderOptions options;
  options.label = QStringLiteral("Opacity");
  // settingOpacity() yields a whole modifier, which replaces the bound one. The refresh afterwards
  // lets the slider show what was actually stored, should that differ from the value it sent.
  options.value = Binding<double>([this] { return OpacityModifier::opacity(m_modifier.get()); },
                                  [this](const double& value) {
                                    m_modifier.set(OpacityModifier::settingOpacity(m_modifier.get(), value));
                                    refresh();
                                  });
  // The slider works on the stored fraction from 0 to 1; a step of 0.01 is therefore one
  // percentage point in the label.
  options.lower = 0;
  options.upper = 1;
  options.gradient = {{0.0, Palette::withOpacity(surface(), 0.36)},
                      {0.5, Palette::withOpacity(blue(), 0.74)},
                      {1.0, Palette::withOpacity(primaryText(), 0.92)}};
  options.step = 0.01;
  options.defaultValue = 1.0;
  options.trackStyle = Property::PropertySliderTrackStyle::unipolar;
  options.decimals = 0;
  options.formatValue = percentLabel;
  options.commitsContinuously = true;
  options.density = Property::PropertySliderDensity::modifierCompact;
  options.leadingEndpointLabel = QStringLiteral("Clear");
  options.trailingEndpointLabel = QStringLiteral("Opaque");
  options.accessibilityIdentifier = QStringLiteral("inspector-modifier-opacity");
  options.headerVisibility = Property::GradientTrackSliderOptions::HeaderVisibility::labelAndValue;
  options.detentValue = std::nullopt;
  m_slider = new Property::GradientTrackSlider(std::move(options), this);
  column->addWidget(m_slider);
  column->addStretch(1);
}

void OpacityModifierView::refresh() { m_slider->refresh(); }

}  // namespace vorn::inspector
