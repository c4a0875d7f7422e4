#pragma once

#include "model/ModifierValue.h"

#include <QString>
#include <QStringList>

namespace vorn {

// The control that edits one modifier parameter. The kind names are also what the agent catalog
// publishes ("slider", "colorWell", ...).
struct ControlSpec {
  enum class Kind { slider, picker, stepper, toggle, colorWell, curveEditor, textField, label };

  Kind kind = Kind::label;
  // slider and stepper: range and step (a step of 0 means none).
  double min = 0;
  double max = 0;
  double step = 0;
  // picker: the allowed string values in order.
  QStringList options;

  static ControlSpec slider(double min, double max, double step) { return {Kind::slider, min, max, step, {}}; }
  static ControlSpec stepper(double min, double max, double step) { return {Kind::stepper, min, max, step, {}}; }
  static ControlSpec picker(QStringList options) { return {Kind::picker, 0, 0, 0, std::move(options)}; }
  static ControlSpec toggle() { return {Kind::toggle, 0, 0, 0, {}}; }
  static ControlSpec colorWell() { return {Kind::colorWell, 0, 0, 0, {}}; }
  static ControlSpec curveEditor() { return {Kind::curveEditor, 0, 0, 0, {}}; }
  static ControlSpec textField() { return {Kind::textField, 0, 0, 0, {}}; }
  static ControlSpec label() { return {Kind::label, 0, 0, 0, {}}; }

  bool isNumeric() const { return kind == Kind::slider || kind == Kind::stepper; }

  friend bool operator==(const ControlSpec&, const ControlSpec&) = default;
};

QString toString(ControlSpec::Kind kind);

// One editable parameter of a modifier kind, in the kind's display order. Built in code, never stored.
struct ModifierParameterSpec {
  QString key;
  QString label;
  ControlSpec control;
  ModifierValue defaultValue;

  friend bool operator==(const ModifierParameterSpec&, const ModifierParameterSpec&) = default;
};

}  // namespace vorn
