#pragma once

#include "model/GenerationPropertyValue.h"
#include "model/JsonCoding.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace vorn {

// What kind of value a model parameter takes.
enum class CanonicalFieldType { text, number, enum_, boolean };

template <>
struct JsonEnumTraits<CanonicalFieldType> {
  static constexpr const char* typeName = "CanonicalFieldType";
  static std::optional<CanonicalFieldType> fromText(QStringView text);
  static QString toText(CanonicalFieldType type);
};

// One parameter of a generation model as the back end's model catalog describes it (the objects under "fields" of a
// model entry). The generation panel makes a tile of each, the property editors edit one, and the generation
// service cuts a request's parameters down to what the fields accept. Decoded only: nothing writes it.
//
// JSON: "key", "label" and "type" are required; "required" defaults to false; "unit", "min", "max", "step" and
// "options" are optional. The default sits under "default" as a plain JSON value (a string, a boolean or a number,
// read as a double even when whole); any other value there means no default and never fails the field. Keys not
// listed are ignored. A field that fails makes the list holding it fail, with the path of the bad member.
struct CanonicalField {
  QString key;    // the parameter's name in value maps; also its identity
  QString label;  // may be empty
  CanonicalFieldType type = CanonicalFieldType::text;
  bool required = false;
  std::optional<GenerationPropertyValue> defaultValue;
  std::optional<QString> unit;
  std::optional<double> min;
  std::optional<double> max;
  std::optional<double> step;
  std::optional<QList<QString>> options;  // the allowed values of an enum field, in display order

  const QString& id() const { return key; }

  static CanonicalField fromJson(const JsonObjectReader& reader);

  friend bool operator==(const CanonicalField&, const CanonicalField&) = default;
};

// Decoding only; see CanonicalField.
template <>
struct JsonCoding<CanonicalField> {
  static CanonicalField read(const JsonReader& r) { return CanonicalField::fromJson(r.readObject()); }
};

// The text shown for a parameter key: a fixed label for a few keys ("thinkingLevel" is "Thinking"), otherwise the
// key split before each upper-case character and each word's first character upper-cased ("aspectRatio" gives
// "Aspect Ratio", "imageURL" gives "Image U R L"; a space does not split, so "a b" gives "A b"). An empty key gives
// an empty label. Any thread.
QString canonicalFieldDisplayLabel(const QString& key);

// The symbol of a parameter key ("seed" is "die.face.5"), "slider.horizontal.3" for keys without one of their own.
QString canonicalFieldIconSymbol(const QString& key);
// The symbol of a field: its key's own symbol when it has one, else by type (text "textformat", number
// "slider.horizontal.3", enum "list.bullet", boolean "switch.2").
QString canonicalFieldIconSymbol(const CanonicalField& field);

// A draft's parameters cut down to what `fields` accept, field by field in order: a text field keeps a non-empty
// string; a number field keeps a double or an int (as a double) clamped to its min and then its max (so max wins
// when min exceeds it); an enum field keeps a string among its options; a boolean field keeps a bool. Everything
// else, and every key that no field names, is dropped; a later field with the same key replaces an earlier one.
QMap<QString, GenerationPropertyValue> canonicalFieldSanitizedValues(
    const QList<CanonicalField>& fields, const QMap<QString, GenerationPropertyValue>& values);

}  // namespace vorn
