/*
 * Connects one parameter's editor to the generation panel. The panel's options are turned into the
 * editor's options, with each callback bound to the field's key, and the same conversion runs at
 * construction and on every setOptions(). Optional actions are expressed by leaving their callback
 * empty, so what is available follows from the current value and the field.
 */
#include "generation/views/PropertyEditorOverlay.h"

#include "generation/GenerationPropertyShape.h"
#include "generation/views/PropertyTileEditor.h"

#include <QVBoxLayout>

#include <cmath>

namespace vorn {

// The editor is built from m_options, so that member must stay declared before m_editor.
PropertyEditorOverlay::PropertyEditorOverlay(PropertyEditorOverlayOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_editor(new PropertyTileEditor(editorOptions(), this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_editor, 0, Qt::AlignHCenter);
  applyWidth();
}

void PropertyEditorOverlay::setOptions(PropertyEditorOverlayOptions options) {
  m_options = std::move(options);
  m_editor->setOptions(editorOptions());
  applyWidth();
}

PropertyTileEditorOptions PropertyEditorOverlay::editorOptions() const {
  const QString key = m_options.field.key;
  // Looked up with contains() first, because value() alone returns a default value for a missing
  // key and would hide that nothing is set.
  const std::optional<GenerationPropertyValue> current =
      m_options.values.contains(key) ? std::optional(m_options.values.value(key)) : std::nullopt;
  PropertyTileEditorOptions editor;
  editor.field = m_options.field;
  editor.shape = GenerationPropertyShape::of(m_options.field);
  editor.value = current;
  editor.onChange = [this, key](const GenerationPropertyValue& value) {
    if (m_options.onChange) m_options.onChange(key, value);
  };
  if (current) {
    editor.onSetAuto = [this, key] {
      if (m_options.onSetAuto) m_options.onSetAuto(key);
    };
  }
  const std::optional<GenerationPropertyValue> defaultValue = m_options.field.defaultValue;
  // With a default of 5, a current 8 can be reset and a current 5 cannot. Resetting reports the
  // default through onChange, so the parameter remains set.
  if (current && defaultValue && !(*current == *defaultValue)) {
    editor.onReset = [this, key, defaultValue] {
      if (m_options.onChange) m_options.onChange(key, *defaultValue);
    };
  }
  if (!m_options.field.required) {
    editor.onRemove = [this, key] {
      // Copied first: the removal may lead the panel to give this overlay new options, or to retire it.
      const std::function<void()> close = m_options.onClose;
      if (m_options.onRemove) m_options.onRemove(key);
      if (close) close();
    };
  }
  return editor;
}

void PropertyEditorOverlay::applyWidth() {
  // Converting a value that is not finite to int is undefined, hence the fallback to 240; 239.6
  // also becomes 240.
  const int width = std::isfinite(m_options.width) ? int(std::round(m_options.width)) : 240;
  m_editor->setFixedWidth(width);
  setFixedWidth(width);
}

}  // namespace vorn
