#pragma once

#include <QHashFunctions>
#include <QString>

#include <cstddef>

namespace vorn {

// Which popup of the generation panel is open. The panel keeps one (or none); the property tile grid reads and
// writes only its `propertyEditor` case, and the panel shows the matching popup beside the anchor reported for it.
// Equal, and hashed, by case and payload.
struct GenerationPromptMenuID {
  enum class Kind {
    propertyPicker,
    propertyVoice,
    speakerVoice,
    propertyEditor,
    addProperty,
    model,
    systemPrompt,
    audioVoice
  };

  Kind kind = Kind::model;
  QString key;    // propertyPicker, propertyVoice, propertyEditor
  int index = 0;  // speakerVoice

  static GenerationPromptMenuID propertyPicker(QString key) { return {Kind::propertyPicker, std::move(key), 0}; }
  static GenerationPromptMenuID propertyVoice(QString key) { return {Kind::propertyVoice, std::move(key), 0}; }
  static GenerationPromptMenuID speakerVoice(int index) { return {Kind::speakerVoice, {}, index}; }
  static GenerationPromptMenuID propertyEditor(QString key) { return {Kind::propertyEditor, std::move(key), 0}; }
  static GenerationPromptMenuID addProperty() { return {Kind::addProperty, {}, 0}; }
  static GenerationPromptMenuID model() { return {Kind::model, {}, 0}; }
  static GenerationPromptMenuID systemPrompt() { return {Kind::systemPrompt, {}, 0}; }
  static GenerationPromptMenuID audioVoice() { return {Kind::audioVoice, {}, 0}; }

  bool isPropertyEditor(const QString& fieldKey) const { return kind == Kind::propertyEditor && key == fieldKey; }

  friend bool operator==(const GenerationPromptMenuID&, const GenerationPromptMenuID&) = default;
};

inline std::size_t qHash(const GenerationPromptMenuID& id, std::size_t seed = 0) {
  return qHashMulti(seed, static_cast<int>(id.kind), id.key, id.index);
}

}  // namespace vorn
