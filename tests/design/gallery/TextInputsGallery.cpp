#include "DesignGallery.h"

#include "design/inputs/NumericField.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QWidget>

namespace vorn::DesignGallery {
namespace {

using namespace VornFoundation;

QWidget* opacityField(NumericFieldDensity density) {
  NumericFieldOptions options;
  options.label = QStringLiteral("Opacity");
  options.value = Binding<double>::stored(72.5);
  options.lowerBound = 0;
  options.upperBound = 100;
  options.unit = QStringLiteral("%");
  options.width = density == NumericFieldDensity::regular ? 160 : 120;
  options.density = density;
  options.formatter = [](double v) { return QString::number(v, 'f', 1); };
  auto* field = new NumericField(std::move(options));
  field->resize(field->sizeHint());
  return field;
}

// The gallery renders its controls unshown, where focus cannot land: the field is told of it as it would be.
void focusNumeric(QWidget* widget) {
  auto* field = static_cast<NumericField*>(widget);
  QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
  QCoreApplication::sendEvent(field->lineEdit(), &focusIn);
}

void failNumeric(QWidget* widget) {
  auto* field = static_cast<NumericField*>(widget);
  field->lineEdit()->setText(QStringLiteral("12,5"));
  field->commit();
}

void addTextInputs(QList<Entry>& list) {
  list.append({QStringLiteral("NumericField"),
               QStringLiteral("idle"),
               [] { return opacityField(NumericFieldDensity::regular); },
               {}});
  list.append({QStringLiteral("NumericField"), QStringLiteral("focused"),
               [] { return opacityField(NumericFieldDensity::regular); }, &focusNumeric});
  list.append({QStringLiteral("NumericField"), QStringLiteral("error"),
               [] { return opacityField(NumericFieldDensity::regular); }, &failNumeric});
  list.append({QStringLiteral("NumericField"),
               QStringLiteral("compact-idle"),
               [] { return opacityField(NumericFieldDensity::compact); },
               {}});
}

const bool textInputsRegistered = addSection(QStringLiteral("39-text-inputs"), &addTextInputs);

}  // namespace
}  // namespace vorn::DesignGallery
