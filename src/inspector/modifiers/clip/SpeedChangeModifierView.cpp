/*
 * Edits a clip's playback speed through two controls, a preset selector and a custom rate slider,
 * that share one getter and one setter. Whichever control is used, write() limits the value,
 * stores it in the modifier and calls refresh(), which brings the readout and both controls back
 * in line.
 */
#include "inspector/modifiers/clip/SpeedChangeModifierView.h"

#include "design/property/PropertySlider.h"
#include "design/selection/SlidingOptionSelector.h"
#include "design/tokens/Typography.h"
#include "inspector/modifiers/audio/AudioSpeedModifierView.h"
#include "inspector/modifiers/visual/VisualEditorParts.h"
#include "modifiers/clip/SpeedChangeModifier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorn::inspector {

using VornFoundation::Binding;
namespace Property = VornFoundation::Property;
using namespace VisualEditorStyle;

SpeedChangeModifierView::SpeedChangeModifierView(Binding<Modifier> modifier, QWidget* parent)
    : QWidget(parent), m_modifier(std::move(modifier)) {
  setObjectName(QStringLiteral("inspector-video-speed"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 8, 4, 8);
  column->setSpacing(8);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(makeLabel(QStringLiteral("Speed"), rowFont(), secondaryText(), this), 0, Qt::AlignBaseline);
  header->addSpacing(8);
  header->addStretch(1);
  m_readout = makeLabel(QString(),
                        VornTypography::Role{VornTypography::Family::system, 11, VornTypography::Weight::regular,
                                             VornTypography::TextStyle::caption, false, true}
                            .font(),
                        primaryText(), this);
  m_readout->setObjectName(QStringLiteral("video-speed-readout"));
  header->addWidget(m_readout, 0, Qt::AlignBaseline);
  column->addLayout(header);

  // Passing the same two functions to both controls keeps them on one value. Inside the second
  // lambda, this-> is needed to reach the member function, as the lambda has the same name.
  const auto rate = [this] { return SpeedChangeModifier::displayedSpeed(m_modifier.get()); };
  const auto write = [this](double value) { this->write(value); };
  m_presets = SpeedEditing::makePresetSelector(rate, write, this);
  m_presets->setObjectName(QStringLiteral("video-speed-presets"));
  column->addWidget(m_presets);

  m_custom = SpeedEditing::makeCustomRateSlider(rate, write, QStringLiteral("video-speed-custom-rate"), this);
  column->addWidget(m_custom);
  column->addStretch(1);

  refresh();
}

QString SpeedChangeModifierView::readoutText() const { return m_readout->text(); }

// All three widgets are used without a null check, so this may run only once the constructor has
// created them.
void SpeedChangeModifierView::refresh() {
  m_readout->setText(SpeedEditing::readout(SpeedChangeModifier::displayedSpeed(m_modifier.get())));
  m_presets->refresh();
  m_custom->refresh();
}

// NaN is handled apart because std::clamp would let it through: all its comparisons with NaN are
// false. It becomes the slowest speed, whereas positive infinity is clamped to the fastest and a
// request of 20 is stored as 8. The refresh then shows the limited value.
void SpeedChangeModifierView::write(double speed) {
  const double clamped =
      std::isnan(speed) ? SpeedEditing::kSlowest : std::clamp(speed, SpeedEditing::kSlowest, SpeedEditing::kFastest);
  Modifier next = m_modifier.get();
  next.parameters.setValue(QStringLiteral("speed"), ModifierValue::makeDouble(clamped));
  m_modifier.set(next);
  refresh();
}

}  // namespace vorn::inspector
