/*
 * Gives each control kind the text of its enumerator name; these texts are published, so renaming
 * one changes what readers of the catalog see.
 */
#include "modifiers/ModifierParameterSpec.h"

namespace vorn {

QString toString(ControlSpec::Kind kind) {
  switch (kind) {
    case ControlSpec::Kind::slider: return QStringLiteral("slider");
    case ControlSpec::Kind::picker: return QStringLiteral("picker");
    case ControlSpec::Kind::stepper: return QStringLiteral("stepper");
    case ControlSpec::Kind::toggle: return QStringLiteral("toggle");
    case ControlSpec::Kind::colorWell: return QStringLiteral("colorWell");
    case ControlSpec::Kind::curveEditor: return QStringLiteral("curveEditor");
    case ControlSpec::Kind::textField: return QStringLiteral("textField");
    case ControlSpec::Kind::label: return QStringLiteral("label");
  }
  // Only a value cast from outside the enumeration gets here and gives a null string.
  return {};
}

}  // namespace vorn
