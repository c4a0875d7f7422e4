#include "inspector/modifiers/ModifierEditorControls.h"

#include "design/foundation/AccessibilitySlug.h"
#include "design/property/PropertySlider.h"

#include <QByteArray>
#include <QHBoxLayout>

#include <clocale>
#include <cmath>
#include <cstdio>

#include <locale.h>

namespace vorn::inspector {

using VornFoundation::Property::PropertySlider;
using VornFoundation::Property::PropertySliderOptions;

QString formattedDouble(const QString& format, double value) {
  // Qt sets the process locale from the environment, and snprintf follows it; the readouts always use a full
  // stop, so the call runs under the C locale on this thread.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  const locale_t previous = uselocale(cLocale);
  const QByteArray pattern = format.toUtf8();
  char buffer[128];
  const int length = std::snprintf(buffer, sizeof buffer, pattern.constData(), value);
  QString text;
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof buffer) {
    text = QString::fromUtf8(buffer, length);
  } else if (length >= 0) {
    QByteArray large(length + 1, Qt::Uninitialized);
    std::snprintf(large.data(), large.size(), pattern.constData(), value);
    text = QString::fromUtf8(large.constData(), length);
  }
  uselocale(previous);
  return text;
}

QString percentLabel(double value) {
  const double scaled = std::round(value * 100.0);
  // A value that is not finite has no percentage; it reads as nothing rather than as a converted garbage number.
  if (!std::isfinite(scaled)) return QStringLiteral("0%");
  return QString::number(scaled == 0.0 ? 0.0 : scaled, 'f', 0) + QLatin1Char('%');
}

double sliderRowStep(double lower, double upper, std::optional<double> step) {
  if (step) return *step;
  return upper - lower > 0 ? (upper - lower) / 40.0 : 1.0;
}

namespace {

PropertySliderOptions sliderOptions(const ModifierSliderRowOptions& row) {
  PropertySliderOptions options;
  options.label = row.label;
  options.value = row.value;
  options.lower = row.lower;
  options.upper = row.upper;
  options.step = sliderRowStep(row.lower, row.upper, row.step);
  options.defaultValue = row.neutralValue;
  options.trackStyle = VornFoundation::Property::PropertySliderTrackStyle::unipolar;
  options.decimals = 0;
  options.format = row.format;
  options.commitsContinuously = row.commitsContinuously;
  options.density = VornFoundation::Property::PropertySliderDensity::modifierCompact;
  options.layout = VornFoundation::Property::PropertySliderLayout::automatic;
  // The row carries the identifier; the slider keeps an empty one so automation finds one control per row.
  options.accessibilityIdentifier = QString();
  return options;
}

}  // namespace

ModifierSliderRow::ModifierSliderRow(ModifierSliderRowOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 0, 4, 0);
  m_slider = new PropertySlider(sliderOptions(m_options), this);
  layout->addWidget(m_slider);
  setOptions(m_options);
}

void ModifierSliderRow::setOptions(ModifierSliderRowOptions options) {
  m_options = std::move(options);
  m_slider->setOptions(sliderOptions(m_options));
  setObjectName(QStringLiteral("inspector-modifier-slider-") + VornFoundation::accessibilitySlug(m_options.label));
  setAccessibleName(m_options.label);
}

void ModifierSliderRow::refresh() { m_slider->refresh(); }

ModifierDivider::ModifierDivider(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedHeight(2);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

}  // namespace vorn::inspector
