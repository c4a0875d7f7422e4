/*
 * Builds the colour adjustment editor from small tables of rows: four basic sliders that stay
 * visible, and a collapsible grade section with two gradient sliders, three tone sliders and a
 * reset button. Each slider reads and writes one parameter key through binding(), and a write ends
 * in refresh(), which updates the sliders, the disclosure row and the reset button together.
 * Whether the section is open is state of this view, while whether a grade is active is computed
 * from the modifier, so the two can differ.
 */
#include "inspector/modifiers/visual/ColorAdjustModifierView.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/property/PropertySlider.h"
#include "design/tokens/Palette.h"
#include "inspector/modifiers/ModifierEditorControls.h"
#include "inspector/modifiers/visual/VisualEditorParts.h"
#include "modifiers/ModifierParameterReading.h"
#include "modifiers/visual/ColorAdjustModifier.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vorn::inspector {

using VornFoundation::Binding;
namespace Property = VornFoundation::Property;
using namespace VisualEditorStyle;

namespace {

// Gives a control 4 units of space on its left and right. The box becomes the control's parent and
// so its owner, replacing the parent it was created with; callers add the returned box to their
// layout and not the control.
QWidget* colorAdjustInset(QWidget* child, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(4, 0, 4, 0);
  child->setParent(box);
  layout->addWidget(child);
  return box;
}

}  // namespace

// Stop positions are fractions of the slider's range, and the neutral colour belongs where the
// default lies. Contrast runs from 0.5 to 2 with default 1, so its neutral stop is at (1 - 0.5) /
// 1.5 = 0.333; the ranges around zero have theirs at 0.5. A key without a gradient gets an empty
// list.
QGradientStops ColorAdjustModifierView::trackGradient(const QString& key) {
  if (key == QLatin1String("brightness"))
    return {{0.0, surface()}, {0.5, track()}, {1.0, Palette::withOpacity(primaryText(), 0.9)}};
  if (key == QLatin1String("contrast"))
    return {{0.0, raisedSurface()},
            {0.333, track()},
            {0.68, Palette::withOpacity(secondaryText(), 0.84)},
            {1.0, Palette::withOpacity(primaryText(), 0.95)}};
  if (key == QLatin1String("saturation"))
    return {{0.0, elevatedSurface()}, {0.5, Palette::withOpacity(blue(), 0.68)}, {1.0, green()}};
  if (key == QLatin1String("hue")) {
    QGradientStops stops;
    // Seven stops cut the colour circle into six equal parts; i = 2 gives position and hue 0.333,
    // which is green.
    for (int i = 0; i <= 6; ++i) {
      // Hue 1 is the same red as hue 0.
      const double hue = i == 6 ? 0.0 : i / 6.0;
      stops.append({i / 6.0, QColor::fromHsvF(float(hue), 0.78f, 0.95f).toRgb()});
    }
    return stops;
  }
  if (key == QLatin1String("temperature"))
    return {{0.0, Palette::withOpacity(blue(), 0.85)}, {0.5, track()}, {1.0, Palette::withOpacity(amber(), 0.9)}};
  if (key == QLatin1String("tint"))
    return {{0.0, Palette::withOpacity(green(), 0.85)}, {0.5, track()}, {1.0, Palette::withOpacity(rose(), 0.85)}};
  return {};
}

// A static function, so the five grade sliders can use it as their formatter without capturing the
// view.
QString ColorAdjustModifierView::gradeReadout(double value) { return signedWholeNumber(value); }

ColorAdjustModifierView::ColorAdjustModifierView(Binding<Modifier> modifier, QWidget* parent)
    : QWidget(parent), m_modifier(std::move(modifier)) {
  VornFoundation::setAccessibility(this, QStringLiteral("inspector-color-adjust"), QString());
  // A modifier that already carries a grade opens with the section expanded. After this only
  // toggleGrade() changes the flag, so resetting the grade does not fold the section away.
  m_gradeExpanded = hasGrade();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  struct BasicRow {
    const char* label;
    const char* key;
    double lower, upper, step, fallback;
    Property::PropertySliderTrackStyle style;
    const char* format;
  };
  // The numbers are lower bound, upper bound, step and fallback. Contrast is the one row whose
  // neutral value is 1 and not 0, hence its baseline track and its format without a sign.
  const BasicRow basics[] = {
      {"Brightness", "brightness", -1, 1, 0.01, 0, Property::PropertySliderTrackStyle::centered, "%+.2f"},
      {"Contrast", "contrast", 0.5, 2, 0.01, 1, Property::PropertySliderTrackStyle::baseline, "%.2f"},
      {"Saturation", "saturation", -1, 1, 0.01, 0, Property::PropertySliderTrackStyle::centered, "%+.2f"},
      {"Hue", "hue", -180, 180, 1, 0, Property::PropertySliderTrackStyle::centered, "%+.0f°"},
  };
  for (const BasicRow& row : basics) {
    const QString key = QString::fromLatin1(row.key);
    Property::GradientTrackSliderOptions options;
    options.label = QString::fromLatin1(row.label);
    // The row's fallback is both the value shown for a missing key and the slider's default, so an
    // untouched parameter appears at its default.
    options.value = binding(key, row.fallback);
    options.lower = row.lower;
    options.upper = row.upper;
    options.gradient = trackGradient(key);
    options.step = row.step;
    options.defaultValue = row.fallback;
    options.trackStyle = row.style;
    options.decimals = 0;
    // The format is decoded as UTF-8 because the degree sign takes more than one byte there;
    // Latin-1 would turn it into two characters. The lambda owns its copy of the string, as the
    // table is gone once the constructor returns.
    options.formatValue = [format = QString::fromUtf8(row.format)](double value) {
      return formattedDouble(format, value);
    };
    options.commitsContinuously = true;
    options.density = Property::PropertySliderDensity::modifierCompact;
    options.accessibilityIdentifier = QStringLiteral("inspector-modifier-color-slider-") + key;
    options.headerVisibility = Property::GradientTrackSliderOptions::HeaderVisibility::labelAndValue;
    options.detentValue = std::nullopt;
    auto* slider = new Property::GradientTrackSlider(std::move(options), this);
    slider->setAccessibleName(QString::fromLatin1(row.label));
    column->addWidget(colorAdjustInset(slider, this));
    // Basic and grade gradient sliders share this list, and refresh() reaches them only through
    // it, so a slider left out would keep showing an old value.
    m_gradientSliders.append(slider);
  }

  m_toggle = new DisclosureRow(QStringLiteral("Color Grade"), this);
  connect(m_toggle, &QAbstractButton::clicked, this, &ColorAdjustModifierView::toggleGrade);
  column->addWidget(colorAdjustInset(m_toggle, this));

  // The rows below are created inside this section, so showing or hiding it covers the sliders,
  // the divider and the reset button in one step.
  m_gradeSection = new FadingSection(this);
  auto* grade = new QVBoxLayout(m_gradeSection);
  grade->setContentsMargins(0, 0, 0, 4);
  grade->setSpacing(4);
  struct GradeRow {
    const char* label;
    const char* key;
    const char* leading;
    const char* trailing;
  };
  const GradeRow gradeRows[] = {{"Temperature", "temperature", "Cool", "Warm"}, {"Tint", "tint", "Green", "Magenta"}};
  for (const GradeRow& row : gradeRows) {
    const QString key = QString::fromLatin1(row.key);
    Property::GradientTrackSliderOptions options;
    options.label = QString::fromLatin1(row.label);
    options.value = binding(key, 0);
    // Grade values are whole numbers from -100 to 100 with 0 as neutral, which is also what
    // resetGrade() writes.
    options.lower = -100;
    options.upper = 100;
    options.gradient = trackGradient(key);
    options.step = 1;
    options.defaultValue = 0;
    options.trackStyle = Property::PropertySliderTrackStyle::centered;
    options.decimals = 0;
    options.formatValue = &ColorAdjustModifierView::gradeReadout;
    options.commitsContinuously = true;
    options.density = Property::PropertySliderDensity::modifierCompact;
    options.leadingEndpointLabel = QString::fromLatin1(row.leading);
    options.trailingEndpointLabel = QString::fromLatin1(row.trailing);
    options.accessibilityIdentifier = QStringLiteral("inspector-color-adjust-grade-") + key;
    options.headerVisibility = Property::GradientTrackSliderOptions::HeaderVisibility::labelAndValue;
    options.detentValue = std::nullopt;
    auto* slider = new Property::GradientTrackSlider(std::move(options), m_gradeSection);
    grade->addWidget(colorAdjustInset(slider, m_gradeSection));
    m_gradientSliders.append(slider);
  }
  auto* dividerBox = new QWidget(m_gradeSection);
  auto* dividerLayout = new QVBoxLayout(dividerBox);
  dividerLayout->setContentsMargins(4, 4, 4, 4);
  dividerLayout->addWidget(makeDivider(0.22, dividerBox));
  grade->addWidget(dividerBox);

  struct ToneRow {
    const char* label;
    const char* key;
    const char* lower;
    const char* upper;
  };
  const ToneRow tones[] = {{"Shadows", "shadows", "Crush", "Lift"},
                           {"Midtones", "midtones", "Dark", "Bright"},
                           {"Highlights", "highlights", "Dim", "Boost"}};
  // Tone rows have no coloured track and use the plain slider class, which is why they are
  // collected in a list of their own.
  for (const ToneRow& row : tones) {
    const QString key = QString::fromLatin1(row.key);
    Property::PropertySliderOptions options;
    options.label = QString::fromLatin1(row.label);
    options.value = binding(key, 0);
    options.lower = -100;
    options.upper = 100;
    options.step = 1;
    options.defaultValue = 0;
    options.lowerBoundLabel = QString::fromLatin1(row.lower);
    options.upperBoundLabel = QString::fromLatin1(row.upper);
    options.trackStyle = Property::PropertySliderTrackStyle::centered;
    options.decimals = 0;
    options.format = &ColorAdjustModifierView::gradeReadout;
    options.commitsContinuously = true;
    options.density = Property::PropertySliderDensity::modifierCompact;
    options.layout = Property::PropertySliderLayout::automatic;
    options.accessibilityIdentifier = QStringLiteral("inspector-color-adjust-grade-") + key;
    auto* slider = new Property::PropertySlider(std::move(options), m_gradeSection);
    grade->addWidget(colorAdjustInset(slider, m_gradeSection));
    m_toneSliders.append(slider);
  }

  m_gradeReset = new ModifierInlineButton(QStringLiteral("arrow.counterclockwise"), QStringLiteral("Reset grade"),
                                          blue(), QStringLiteral("inspector-color-adjust-grade-reset"), m_gradeSection);
  connect(m_gradeReset, &QAbstractButton::clicked, this, &ColorAdjustModifierView::resetGrade);
  grade->addWidget(colorAdjustInset(m_gradeReset, m_gradeSection));
  column->addWidget(m_gradeSection);
  column->addStretch(1);

  // The section takes its first state from the flag set at the top. refresh() does not touch its
  // visibility, so leaving this out would let the section disagree with the toggle.
  m_gradeSection->setShown(m_gradeExpanded);
  refresh();
}

// The setter starts from the current modifier and not from a copy kept by the slider, so edits
// made by other sliders are not lost. It refreshes the whole view because one value can change the
// grade state: moving tint from 0 to 10 may also have to switch the toggle's status and the reset
// button.
Binding<double> ColorAdjustModifierView::binding(const QString& key, double fallback) {
  return Binding<double>([this, key, fallback] { return readDouble(m_modifier.get().parameters, key, fallback); },
                         [this, key](const double& value) {
                           Modifier next = m_modifier.get();
                           next.parameters.setValue(key, ModifierValue::makeDouble(value));
                           m_modifier.set(next);
                           refresh();
                         });
}

bool ColorAdjustModifierView::hasGrade() const { return ColorAdjustModifier::hasGrade(m_modifier.get()); }

QAbstractButton* ColorAdjustModifierView::gradeResetButton() const { return m_gradeReset; }

void ColorAdjustModifierView::refresh() {
  // Read once, so that the toggle, its accessibility value and the reset button agree within one
  // pass.
  const bool graded = hasGrade();
  m_toggle->setState(m_gradeExpanded, graded ? QStringLiteral("Active") : QString(), blue());
  // The accessible name describes what a press will do, so it depends on the open state and has to
  // be set again after each toggle.
  VornFoundation::setAccessibility(
      m_toggle, QStringLiteral("inspector-color-adjust-grade-toggle"),
      m_gradeExpanded ? QStringLiteral("Collapse color grade") : QStringLiteral("Expand color grade"));
  // Reports the grade and not the open state: a collapsed section with a grade still reads as
  // active.
  m_toggle->setProperty("accessibilityValue", graded ? QStringLiteral("Active") : QStringLiteral("Neutral"));
  for (auto* slider : m_gradientSliders) slider->refresh();
  for (auto* slider : m_toneSliders) slider->refresh();
  m_gradeReset->setEnabled(graded);
  m_gradeReset->update();
}

// Opening or closing the section does not write to the modifier, so no parameter changes.
void ColorAdjustModifierView::toggleGrade() {
  m_gradeExpanded = !m_gradeExpanded;
  m_gradeSection->setShown(m_gradeExpanded);
  refresh();
}

void ColorAdjustModifierView::resetGrade() {
  if (!hasGrade()) return;
  callEditingBegan(this);
  Modifier next = m_modifier.get();
  // The keys come from the modifier class, so this loop has no list of its own to maintain. Keys
  // that are not in that list keep their values.
  for (const QString& key : ColorAdjustModifier::gradeKeys())
    next.parameters.setValue(key, ModifierValue::makeDouble(0));
  // One set() after the loop applies the zeros together, so no half-reset grade is ever stored.
  m_modifier.set(next);
  refresh();
}

}  // namespace vorn::inspector
