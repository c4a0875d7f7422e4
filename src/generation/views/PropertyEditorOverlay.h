#pragma once

#include "model/CanonicalField.h"
#include "model/GenerationPropertyValue.h"

#include <QMap>
#include <QString>
#include <QWidget>

#include <functional>

namespace vorn {

class PropertyTileEditor;
struct PropertyTileEditorOptions;

// Fields of a PropertyEditorOverlay, in order. Callers fill every field.
struct PropertyEditorOverlayOptions {
  CanonicalField field;
  QMap<QString, GenerationPropertyValue> values;  // the draft's parameter values by key
  double width = 240;                             // the editor's exact width
  std::function<void(const QString& key, const GenerationPropertyValue& value)> onChange;
  std::function<void(const QString& key)> onSetAuto;
  std::function<void(const QString& key)> onRemove;
  std::function<void()> onClose;
};

// The content of the popup that the generation panel opens beside a parameter's tile: one PropertyTileEditor for
// the field, at exactly `width`. It derives the field's shape, finds the field's value among the draft's values and
// offers Auto while a value is set, Reset while a value differs from the field's default, and Remove unless the field
// is required (removing then closes the popup; nothing else does). The panel gives it the draft's values again on
// every change, and the editor follows. Main thread.
class PropertyEditorOverlay : public QWidget {
  Q_OBJECT

 public:
  explicit PropertyEditorOverlay(PropertyEditorOverlayOptions options, QWidget* parent = nullptr);

  const PropertyEditorOverlayOptions& options() const { return m_options; }
  void setOptions(PropertyEditorOverlayOptions options);

  PropertyTileEditor* editor() const { return m_editor; }

 private:
  PropertyTileEditorOptions editorOptions() const;
  void applyWidth();

  PropertyEditorOverlayOptions m_options;
  PropertyTileEditor* m_editor;
};

}  // namespace vorn
