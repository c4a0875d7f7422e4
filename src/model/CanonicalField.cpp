/*
 * Decodes the description of a model parameter, finds a label and a symbol for it, and cuts a map
 * of values down to what a list of such descriptions accepts. The label and symbol functions look
 * in a fixed table first, then fall back to splitting the key or to the field's type. The
 * sanitizing function relies on the type, bounds and options that fromJson filled in. The only
 * shared state is the two tables, which are built on first use and then only read.
 */
#include "model/CanonicalField.h"

#include "model/GraphemeText.h"

#include <QHash>

namespace vorn {
namespace {

// The JSON type alone decides and nothing is converted: "5" stays a string, while 5 becomes the
// number 5.0. Null, an array or an object gives no default.
std::optional<GenerationPropertyValue> plainDefaultValue(const std::optional<JsonReader>& member) {
  if (!member) return std::nullopt;
  const QJsonValue& json = member->value();
  if (json.isString()) return GenerationPropertyValue::string(json.toString());
  if (json.isBool()) return GenerationPropertyValue::boolean(json.toBool());
  if (json.isDouble()) return GenerationPropertyValue::number(json.toDouble());
  return std::nullopt;
}

// An entry here bypasses the splitting of the key: "cfgScale" would otherwise come out as "Cfg
// Scale". C++ initialises the static once even when several threads call first, and nothing
// changes it afterwards.
const QHash<QString, QString>& labelTable() {
  static const QHash<QString, QString> table{
      {QStringLiteral("cfgScale"), QStringLiteral("CFG Scale")},
      {QStringLiteral("customImageSize"), QStringLiteral("Image Size")},
      {QStringLiteral("maxOutputTokens"), QStringLiteral("Max Output Tokens")},
      {QStringLiteral("negativePrompt"), QStringLiteral("Negative Prompt")},
      {QStringLiteral("thinkingLevel"), QStringLiteral("Thinking")},
      {QStringLiteral("voiceName"), QStringLiteral("Voice")},
      {QStringLiteral("languageCode"), QStringLiteral("Language")},
  };
  return table;
}

// Keys match exactly, including case. Both symbol functions read this table, so a new entry takes
// effect in each of them.
const QHash<QString, QString>& iconTable() {
  static const QHash<QString, QString> table{
      {QStringLiteral("prompt"), QStringLiteral("text.cursor")},
      {QStringLiteral("duration"), QStringLiteral("timer")},
      {QStringLiteral("seed"), QStringLiteral("die.face.5")},
      {QStringLiteral("aspectRatio"), QStringLiteral("aspectratio")},
      {QStringLiteral("resolution"), QStringLiteral("rectangle.expand.vertical")},
      {QStringLiteral("quality"), QStringLiteral("sparkles")},
      {QStringLiteral("negativePrompt"), QStringLiteral("minus.circle")},
      {QStringLiteral("temperature"), QStringLiteral("thermometer.medium")},
      {QStringLiteral("maxOutputTokens"), QStringLiteral("number")},
      {QStringLiteral("thinkingLevel"), QStringLiteral("brain")},
      {QStringLiteral("voiceName"), QStringLiteral("waveform")},
      {QStringLiteral("languageCode"), QStringLiteral("globe")},
      {QStringLiteral("generateAudio"), QStringLiteral("speaker.wave.2")},
      {QStringLiteral("lyrics"), QStringLiteral("music.note.list")},
      {QStringLiteral("fps"), QStringLiteral("speedometer")},
  };
  return table;
}

bool isCasedLetter(char32_t scalar) {
  const QChar::Category category = QChar::category(scalar);
  return category == QChar::Letter_Uppercase || category == QChar::Letter_Lowercase ||
         category == QChar::Letter_Titlecase;
}

// A character (one grapheme cluster) counts as upper case when upper-casing leaves it as it is and it is a cased
// letter or lower-casing changes it; a single scalar with the upper-case letter category always does. So capitals,
// circled capitals and Roman numerals split words; digits, marks, symbols and title-case letters do not.
bool isUpperCaseCharacter(const QString& character) {
  // Counting scalars rather than QChars lets a letter outside the basic plane, stored as a
  // surrogate pair, count as one.
  const QList<uint> scalars = character.toUcs4();
  if (scalars.size() == 1 && QChar::isUpper(char32_t(scalars.front()))) return true;
  // This rejects ordinary lower-case letters: "a" becomes "A" and so differs.
  if (character.toUpper() != character) return false;
  if (scalars.size() == 1 && isCasedLetter(char32_t(scalars.front()))) return true;
  // Digits end here as false, since "7" has no lower-case form. An "E" followed by a combining
  // accent is two scalars, so it passes the single-scalar tests by and is recognised here because
  // lower-casing changes it.
  return character.toLower() != character;
}

}  // namespace

std::optional<CanonicalFieldType> JsonEnumTraits<CanonicalFieldType>::fromText(QStringView text) {
  // The list must name each enumerator; one left out could be written by toText but not read back.
  for (CanonicalFieldType type :
       {CanonicalFieldType::text, CanonicalFieldType::number, CanonicalFieldType::enum_, CanonicalFieldType::boolean}) {
    if (text == toText(type)) return type;
  }
  return std::nullopt;
}

QString JsonEnumTraits<CanonicalFieldType>::toText(CanonicalFieldType type) {
  switch (type) {
    case CanonicalFieldType::text:
      return QStringLiteral("text");
    case CanonicalFieldType::number:
      return QStringLiteral("number");
    case CanonicalFieldType::enum_:
      // The enumerator ends in an underscore because enum is a C++ keyword; the JSON text has
      // none.
      return QStringLiteral("enum");
    case CanonicalFieldType::boolean:
      return QStringLiteral("boolean");
  }
  return QStringLiteral("text");
}

CanonicalField CanonicalField::fromJson(const JsonObjectReader& reader) {
  CanonicalField field;
  field.key = reader.get<QString>("key");
  field.label = reader.get<QString>("label");
  field.type = reader.get<CanonicalFieldType>("type");
  field.required = reader.getOr<bool>("required", false);
  field.unit = reader.getOptional<QString>("unit");
  field.min = reader.getOptional<double>("min");
  field.max = reader.getOptional<double>("max");
  field.step = reader.getOptional<double>("step");
  field.options = reader.getOptional<QList<QString>>("options");
  // The raw member is fetched instead of a typed one, so an unexpected kind of value does not fail
  // the field. The default is stored as found and is not compared with the type, bounds or
  // options.
  field.defaultValue = plainDefaultValue(reader.optional("default"));
  return field;
}

QString canonicalFieldDisplayLabel(const QString& key) {
  if (const auto found = labelTable().constFind(key); found != labelTable().constEnd()) return found.value();
  if (key.isEmpty()) return key;
  QList<QStringList> words;
  QStringList current;
  for (const QString& character : graphemeClusters(key)) {
    // For "maxDuration", the "D" closes the word "max" and starts the next one. The check for an
    // empty current word keeps a leading capital, as in "Seed", from adding an empty word, on
    // which front() below would be invalid.
    if (isUpperCaseCharacter(character) && !current.isEmpty()) {
      words.append(current);
      current.clear();
    }
    current.append(character);
  }
  // The last word has no capital after it to close it, so it is added here.
  if (!current.isEmpty()) words.append(current);
  QStringList labelWords;
  for (QStringList& word : words) {
    // Upper-casing works on a whole grapheme cluster, so a base letter and its combining marks
    // stay together, and the result may be longer than the original.
    word.front() = word.front().toUpper();
    labelWords.append(word.join(QString()));
  }
  return labelWords.join(QLatin1Char(' '));
}

QString canonicalFieldIconSymbol(const QString& key) {
  return iconTable().value(key, QStringLiteral("slider.horizontal.3"));
}

QString canonicalFieldIconSymbol(const CanonicalField& field) {
  // The table is searched directly because the overload by key answers an unknown key with the
  // slider symbol, which could not be told from a real entry.
  if (const auto found = iconTable().constFind(field.key); found != iconTable().constEnd()) return found.value();
  switch (field.type) {
    case CanonicalFieldType::text:
      return QStringLiteral("textformat");
    case CanonicalFieldType::number:
      return QStringLiteral("slider.horizontal.3");
    case CanonicalFieldType::enum_:
      return QStringLiteral("list.bullet");
    case CanonicalFieldType::boolean:
      return QStringLiteral("switch.2");
  }
  return QStringLiteral("slider.horizontal.3");
}

QMap<QString, GenerationPropertyValue> canonicalFieldSanitizedValues(
    const QList<CanonicalField>& fields, const QMap<QString, GenerationPropertyValue>& values) {
  QMap<QString, GenerationPropertyValue> result;
  if (values.isEmpty()) return result;
  // Walking the fields rather than the values is what drops unknown keys. A field without a value
  // is skipped: neither its default nor its required flag is used here.
  for (const CanonicalField& field : fields) {
    const auto found = values.constFind(field.key);
    if (found == values.constEnd()) continue;
    const GenerationPropertyValue& value = found.value();
    // Starts empty for each field, and a case that leaves it empty drops the value. When two
    // fields share a key and the later one rejects the value, the result of the earlier one stays.
    std::optional<GenerationPropertyValue> kept;
    switch (field.type) {
      case CanonicalFieldType::text:
        // Only the length is tested, so a string of spaces is kept.
        if (const QString* text = std::get_if<QString>(&value.value); text && !text->isEmpty()) kept = value;
        break;
      case CanonicalFieldType::number: {
        std::optional<double> number;
        // The variant holds one alternative, so at most one of these two tests succeeds. A numeric
        // string such as "5" matches neither and is dropped.
        if (const double* d = std::get_if<double>(&value.value)) number = *d;
        if (const qint64* i = std::get_if<qint64>(&value.value)) number = static_cast<double>(*i);
        if (!number) break;
        // With min 1 and max 10, 0 becomes 1 and 12 becomes 10. With min 5 and max 3, 4 is first
        // raised to 5 and then cut to 3. The step is not applied.
        if (field.min && *number <= *field.min) number = *field.min;
        if (field.max && *field.max < *number) number = *field.max;
        kept = GenerationPropertyValue::number(*number);
        break;
      }
      case CanonicalFieldType::enum_:
        // A field without options accepts nothing. The comparison is case-sensitive, and an empty
        // string passes if it is listed.
        if (const QString* text = std::get_if<QString>(&value.value);
            text && field.options && field.options->contains(*text)) {
          kept = value;
        }
        break;
      case CanonicalFieldType::boolean:
        if (std::holds_alternative<bool>(value.value)) kept = value;
        break;
    }
    if (kept) result.insert(field.key, *kept);
  }
  return result;
}

}  // namespace vorn
