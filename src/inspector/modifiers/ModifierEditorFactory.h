#pragma once

#include "design/foundation/ControlConventions.h"
#include "model/Modifier.h"

#include <QString>

class QWidget;

namespace vorn::inspector {

// Makes the inspector editor of a modifier kind. The modifier descriptors name their kinds and rows; the views
// that edit them live here, above the design system, so the kinds stay free of widgets.
class ModifierEditorFactory {
 public:
  // The editor of `kindID` bound to `modifier`, owned by `parent`; null for a kind without an editor here.
  static QWidget* make(const QString& kindID, VornFoundation::Binding<Modifier> modifier, QWidget* parent = nullptr);
  static bool hasEditor(const QString& kindID);
};

}  // namespace vorn::inspector
