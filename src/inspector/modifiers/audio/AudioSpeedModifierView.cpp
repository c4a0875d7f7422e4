/*
 * Edits the playback rate held under "speed" in a modifier's parameters, and builds the rate
 * controls that other editors can use as well. Both controls are given the same read and write
 * functions, so neither keeps a rate of its own: a choice goes through write(), which clamps it,
 * stores it through the binding and then calls refresh(). That call reads the rate back and
 * updates the readout, the selector and the slider together. A change made elsewhere shows once
 * refresh() is called.
 */
#include "inspector/modifiers/audio/AudioSpeedModifierView.h"

#include "design/property/PropertySlider.h"
#include "design/selection/SlidingOptionSelector.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "inspector/modifiers/ModifierEditorControls.h"
#include "modifiers/ModifierParameterReading.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorn::inspector {

using VornFoundation::Binding;
namespace Property = VornFoundation::Property;

namespace {

const QString kSpeedKey = QStringLiteral("speed");
const QString kCustomPreset = QStringLiteral("custom");

// Brings a rate into the range the editor handles, both when reading a stored value and before
// writing one: 12 becomes 8, 0.01 becomes 0.05.
double clampedRate(double rate) {
  // NaN needs its own test because every comparison with it is false, so std::clamp would hand it
  // back unchanged.
  if (std::isnan(rate)) return SpeedEditing::kSlowest;
  return std::clamp(rate, SpeedEditing::kSlowest, SpeedEditing::kFastest);
}

}  // namespace

QList<VornFoundation::SlidingOption> SpeedEditing::presets() {
  const QString slow = QStringLiteral("Slow");
  const QString fast = QStringLiteral("Fast");
  return {{QStringLiteral("0.25"), QStringLiteral("1/4×"), slow, std::nullopt},
          {QStringLiteral("0.50"), QStringLiteral("1/2×"), slow, std::nullopt},
          {QStringLiteral("1.00"), QStringLiteral("1×"), QStringLiteral("Normal"), std::nullopt},
          {QStringLiteral("2.00"), QStringLiteral("2×"), fast, std::nullopt},
          {QStringLiteral("4.00"), QStringLiteral("4×"), fast, std::nullopt},
          {kCustomPreset, QStringLiteral("Custom"), std::nullopt, std::nullopt}};
}

namespace {

QLabel* speedLabel(const QString& text, VornTypography::Family family, VornTypography::Weight weight,
                   const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(VornTypography::Role{family, 11, weight, VornTypography::TextStyle::caption, false, true}.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

}  // namespace

namespace SpeedEditing {

// A missing speed reads as 1.0, and the clamp runs on reading too, so a stored 20 shows as 8
// without the modifier being changed.
double rate(const Modifier& modifier) { return clampedRate(readDouble(modifier.parameters, kSpeedKey, 1.0)); }

// Compares with a small tolerance because a rate may carry rounding error: 0.5004 selects "0.50",
// while 0.55 matches no preset and selects "custom". The "custom" option itself fails the number
// test and is skipped in the loop.
QString presetValue(double rate) {
  for (const VornFoundation::SlidingOption& option : presets()) {
    bool isNumber = false;
    const double preset = option.value.toString().toDouble(&isNumber);
    if (isNumber && std::abs(preset - rate) < 0.001) return option.value.toString();
  }
  return kCustomPreset;
}

QString readout(double rate) { return formattedDouble(QStringLiteral("%.2f×"), rate); }

VornFoundation::SlidingOptionSelector* makePresetSelector(std::function<double()> rate,
                                                          std::function<void(double)> write, QWidget* parent) {
  // The binding's functions hold copies of `rate` and `write`, so they keep working after this
  // function has returned. Reading turns the current rate into a preset value each time, so the
  // selection follows the slider too.
  const Binding<QVariant> selection([rate] { return QVariant(presetValue(rate())); },
                                    [write](const QVariant& value) {
                                      bool isNumber = false;
                                      const double preset = value.toString().toDouble(&isNumber);
                                      // Choosing "Custom" does not parse as a number, so nothing
                                      // is written and the rate stays as it was.
                                      if (isNumber) write(preset);
                                    });
  return new VornFoundation::SlidingOptionSelector({presets(), selection, {}}, parent);
}

Property::PropertySlider* makeCustomRateSlider(std::function<double()> rate, std::function<void(double)> write,
                                               const QString& accessibilityIdentifier, QWidget* parent) {
  Property::PropertySliderOptions custom;
  custom.label = QStringLiteral("Custom");
  custom.value = Binding<double>([rate] { return rate(); }, [write](const double& value) { write(value); });
  custom.lower = kSlowest;
  custom.upper = kFastest;
  custom.step = 0.05;
  custom.defaultValue = 1.0;
  custom.trackStyle = Property::PropertySliderTrackStyle::baseline;
  custom.decimals = 0;
  custom.format = [](double value) { return readout(value); };
  custom.commitsContinuously = true;
  custom.density = Property::PropertySliderDensity::modifierCompact;
  custom.layout = Property::PropertySliderLayout::automatic;
  custom.accessibilityIdentifier = accessibilityIdentifier;
  return new Property::PropertySlider(std::move(custom), parent);
}
}  // namespace SpeedEditing

AudioSpeedModifierView::AudioSpeedModifierView(Binding<Modifier> modifier, QWidget* parent)
    : QWidget(parent), m_modifier(std::move(modifier)) {
  setObjectName(QStringLiteral("inspector-audio-speed"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 8, 4, 8);
  column->setSpacing(8);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(speedLabel(QStringLiteral("Speed"), VornTypography::Family::system, VornTypography::Weight::medium,
                               Palette::textSecondary(), this),
                    0, Qt::AlignBaseline);
  header->addStretch(1);
  // Starts empty; the refresh() that ends the constructor puts in the first text.
  m_readout = speedLabel(QString(), VornTypography::Family::systemMonospaced, VornTypography::Weight::semibold,
                         Palette::textPrimary(), this);
  m_readout->setObjectName(QStringLiteral("audio-speed-readout"));
  header->addWidget(m_readout, 0, Qt::AlignBaseline);
  column->addLayout(header);

  // Both functions go through m_modifier at the time of the call, so the controls see the current
  // modifier and not the one present at construction.
  const auto rate = [this] { return SpeedEditing::rate(m_modifier.get()); };
  const auto write = [this](double value) { this->write(value); };
  m_presets = SpeedEditing::makePresetSelector(rate, write, this);
  m_presets->setObjectName(QStringLiteral("audio-speed-presets"));
  column->addWidget(m_presets);

  m_custom = SpeedEditing::makeCustomRateSlider(rate, write, QStringLiteral("audio-speed-custom-rate"), this);
  column->addWidget(m_custom);

  // Has to come last, because refresh() uses the readout, the selector and the slider without null
  // checks.
  refresh();
}

QString AudioSpeedModifierView::readoutText() const { return m_readout->text(); }

void AudioSpeedModifierView::refresh() {
  m_readout->setText(SpeedEditing::readout(SpeedEditing::rate(m_modifier.get())));
  m_presets->refresh();
  m_custom->refresh();
}

// Changes a copy of the modifier and sets it back whole, so the other parameters keep their
// values. Every rate from either control passes the clamp here. The closing refresh() moves the
// control that was not touched: dragging the slider to 2.00 also selects the 2× preset.
void AudioSpeedModifierView::write(double rate) {
  Modifier next = m_modifier.get();
  next.parameters.setValue(kSpeedKey, ModifierValue::makeDouble(clampedRate(rate)));
  m_modifier.set(next);
  refresh();
}

}  // namespace vorn::inspector
