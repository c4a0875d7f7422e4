/*
 * Condenses what a model's catalogue data says about it into a flat record of optional
 * capabilities, and hashes that record and the picker option built around it. derive() draws on
 * three sources: declared input roles, which settle the frame inputs and take the lead on
 * reference images; the caps object; and the parameter schema, mostly used where caps has no
 * usable entry. An unset field means that nothing was stated, which differs from false or an empty
 * list. Values of an unexpected JSON type are treated as absent rather than as errors.
 */
#include "generation/catalog/ModelCapabilities.h"

#include "generation/records/DynamicParamsBuilder.h"
#include "model/Hasher.h"

namespace vorn {
namespace {

using CapsObject = BackendJSONValue::Object;

// The pointer leads into `object`, so it is good only while that object lives and stays
// unmodified.
const BackendJSONValue* member(const CapsObject& object, const char* key) {
  const auto it = object.find(QLatin1StringView(key));
  return it == object.end() ? nullptr : &*it;
}

std::optional<bool> boolAt(const CapsObject& object, const char* key) {
  const BackendJSONValue* value = member(object, key);
  if (!value || !value->boolean()) return std::nullopt;
  return *value->boolean();
}

bool isTrue(const CapsObject& object, const char* key) { return boolAt(object, key).value_or(false); }

// Elements that are not strings are dropped, so an array without any gives an empty list, not an
// unset one.
QStringList collectStrings(const BackendJSONValue::Array& array) {
  QStringList strings;
  for (const BackendJSONValue& element : array) {
    if (element.string()) strings.append(*element.string());
  }
  return strings;
}

// The strings of props[key]["enum"] when that is an array.
std::optional<QStringList> enumStrings(const CapsObject& props, const char* key) {
  const BackendJSONValue* property = member(props, key);
  if (!property || !property->object()) return std::nullopt;
  const BackendJSONValue* values = member(*property->object(), "enum");
  if (!values || !values->array()) return std::nullopt;
  return collectStrings(*values->array());
}

// The strings of caps[key] when it is an array (even an empty one), else the enumeration of props[enumKey].
std::optional<QStringList> listFromCapsOrEnum(const CapsObject& caps, const char* key, const CapsObject& props,
                                              const char* enumKey) {
  if (const BackendJSONValue* value = member(caps, key); value && value->array())
    return collectStrings(*value->array());
  return enumStrings(props, enumKey);
}

// Never gives false: a condition that does not hold leaves the capability unstated.
std::optional<bool> trueWhen(bool condition) { return condition ? std::optional<bool>(true) : std::nullopt; }

// Returns an empty object when the schema has no usable "properties", so later lookups just find
// nothing.
CapsObject schemaProperties(const BackendJSONValue& schema) {
  if (const CapsObject* object = schema.object()) {
    if (const BackendJSONValue* properties = member(*object, "properties"); properties && properties->object())
      return *properties->object();
  }
  return {};
}

// Accepts null so that the result of member() can be passed straight in. A "type" written as an
// array of types does not match.
bool isStringTyped(const BackendJSONValue* value) {
  if (!value || !value->object()) return false;
  const BackendJSONValue* type = member(*value->object(), "type");
  return type && type->string() && *type->string() == QLatin1StringView("string");
}

}  // namespace

// Three kinds of answer: a number is the stated limit, -1 means that references are accepted with
// no stated limit, and nothing means that the schema does not settle it. Video schemas are not
// consulted at all.
std::optional<qint64> ModelCapabilities::referenceImageLimitFromSchema(BackendModelKind kind, const CapsObject& props) {
  if (kind == BackendModelKind::video || props.isEmpty()) return std::nullopt;
  // The first key with a matching list decides: if "imageFileIds" allows 4 and
  // "referenceImageFileIds" allows 8, the answer is 4.
  for (const char* key : {"imageFileIds", "referenceImageFileIds"}) {
    const BackendJSONValue* list = member(props, key);
    if (list && DynamicParamsBuilder::isUUIDArraySchema(*list)) {
      // A "maxItems" with no 64-bit value states no limit.
      return DynamicParamsBuilder::maxItems(*list).value_or(-1);
    }
  }
  const BackendJSONValue* single = member(props, "referenceImageFileId");
  // A plain string field has room for one file id, hence a limit of 1.
  if (single && single->object() && isStringTyped(single)) return 1;
  return std::nullopt;
}

std::optional<qint64> ModelCapabilities::referenceImageLimit(
    BackendModelKind kind, const CapsObject& caps, const CapsObject& props,
    const std::optional<QMap<QString, ModelInputRole>>& inputRoles) {
  const std::optional<qint64> schemaLimit = referenceImageLimitFromSchema(kind, props);
  if (inputRoles) {
    const auto attachment = inputRoles->find(QStringLiteral("attachment"));
    // Once roles are declared, a missing "attachment" means that no reference images are allowed,
    // and the caps flags below are not read.
    const qint64 roleLimit = attachment == inputRoles->end() ? 0 : attachment->max;
    // The smaller limit wins: a role maximum of 6 with a schema limit of 4 gives 4. The -1 has to
    // be kept out of std::min, where it would beat every real limit.
    if (schemaLimit && *schemaLimit >= 0) return std::min(roleLimit, *schemaLimit);
    return roleLimit;
  }
  if (schemaLimit) return schemaLimit;
  // The flags for an open number come before "refImage", so a model with both "multiRef" and
  // "refImage" gets -1 rather than 1.
  if (isTrue(caps, "multiRef")) return -1;
  if (isTrue(caps, "visionInput")) return -1;
  if (isTrue(caps, "refImage")) return 1;
  return std::nullopt;
}

ModelCapabilities ModelCapabilities::derive(const QMap<QString, BackendJSONValue>& caps,
                                            const BackendJSONValue& paramSchema, BackendModelKind kind,
                                            const std::optional<QMap<QString, ModelInputRole>>& inputRoles) {
  const CapsObject props = schemaProperties(paramSchema);
  ModelCapabilities result;

  // The later keys are tried only while the field is unset. An explicit false ends the search:
  // "visionInput" false with "refImage" true gives false.
  result.vision = boolAt(caps, "visionInput");
  if (!result.vision) result.vision = boolAt(caps, "refImage");
  if (!result.vision) result.vision = boolAt(caps, "multiRef");

  const std::optional<QStringList> aspectRatios = listFromCapsOrEnum(caps, "aspectRatios", props, "aspectRatio");
  result.aspectRatio = trueWhen(aspectRatios && !aspectRatios->isEmpty());

  result.qualityLevels = listFromCapsOrEnum(caps, "qualities", props, "quality");
  // An empty list of qualities stays in qualityLevels but does not turn imageSize on.
  result.imageSize = trueWhen(result.qualityLevels && !result.qualityLevels->isEmpty());

  result.maxReferenceImages = referenceImageLimit(kind, caps, props, inputRoles);

  // Declared roles make both frame answers definite; without them either may stay unset.
  if (inputRoles) {
    result.startFrame = inputRoles->contains(QStringLiteral("start_frame"));
    result.endFrame = inputRoles->contains(QStringLiteral("end_frame"));
  } else {
    result.startFrame = boolAt(caps, "startFrame");
    // This asks whether the optional is set, not whether it is true. A "startFrame" of false in
    // caps therefore stands, and neither the schema nor "imageToVideo" below can overturn it.
    if (!result.startFrame) {
      for (const char* key : {"startFrameFileId", "imageFileId", "firstFrameFileId"}) {
        if (isStringTyped(member(props, key))) {
          result.startFrame = true;
          break;
        }
      }
    }
    if (!result.startFrame && isTrue(caps, "imageToVideo")) result.startFrame = true;
    result.endFrame = boolAt(caps, "endFrame");
  }

  const BackendJSONValue* maxResolution = member(caps, "maxResolution");
  const CapsObject* maxResolutionObject = maxResolution ? maxResolution->object() : nullptr;
  // The first source that holds an array wins, even an empty one: "outputResolutions" as [] keeps
  // the later lists and the "maxResolution" height from being used.
  if (const BackendJSONValue* list = member(caps, "outputResolutions"); list && list->array()) {
    result.supportedResolutions = collectStrings(*list->array());
  } else if (const BackendJSONValue* other = member(caps, "supportedResolutions"); other && other->array()) {
    result.supportedResolutions = collectStrings(*other->array());
  } else if (std::optional<QStringList> fromEnum = enumStrings(props, "resolution")) {
    result.supportedResolutions = std::move(fromEnum);
  } else if (maxResolutionObject) {
    const BackendJSONValue* height = member(*maxResolutionObject, "height");
    // A height with no 64-bit value gives no entry rather than an undefined conversion.
    if (height && height->number()) {
      // A height of 1080 gives the single entry "1080p".
      if (const std::optional<qint64> lines = truncatedInt64(*height->number()))
        result.supportedResolutions = QStringList{QString::number(*lines) + QLatin1Char('p')};
    }
  }
  // A "maxResolution" object is enough by itself, so resolution can be true while
  // supportedResolutions is unset or empty.
  result.resolution =
      trueWhen((result.supportedResolutions && !result.supportedResolutions->isEmpty()) || maxResolutionObject);

  if (const BackendJSONValue* durations = member(caps, "supportedDurations"); durations && durations->array()) {
    QList<qint64> seconds;
    for (const BackendJSONValue& element : *durations->array()) {
      if (!element.number()) continue;
      // An entry with no 64-bit value is skipped like one that is not a number.
      if (const std::optional<qint64> whole = truncatedInt64(*element.number())) seconds.append(*whole);
    }
    // Assigned even when every entry was skipped, so an array without usable numbers gives an
    // empty list.
    result.supportedDurations = std::move(seconds);
  }

  result.audio = boolAt(caps, "audioTrack");
  result.multiSpeaker = boolAt(caps, "voiceLibrary");
  return result;
}

namespace {

void addOptionalBool(Hasher& hasher, const std::optional<bool>& value) {
  hasher.addOptional(value, [&](bool flag) { hasher.addInt64(flag ? 1 : 0); });
}

void addOptionalStrings(Hasher& hasher, const std::optional<QStringList>& value) {
  hasher.addOptional(value, [&](const QStringList& list) {
    // The count marks where the list ends. Without it, moving a string from the end of one list to
    // the start of the next would feed the hasher the same strings.
    hasher.addCount(list.size());
    for (const QString& text : list) hasher.addString(text);
  });
}

}  // namespace

// Values that compare equal must hash equal, so a field hashed here must also take part in
// equality. The order of the calls is part of the result.
size_t qHash(const ModelCapabilities& c, size_t seed) {
  Hasher hasher(seed);
  addOptionalBool(hasher, c.vision);
  addOptionalBool(hasher, c.aspectRatio);
  addOptionalBool(hasher, c.imageSize);
  addOptionalBool(hasher, c.customImageSize);
  hasher.addOptional(c.maxReferenceImages, [&](qint64 value) { hasher.addInt64(value); });
  addOptionalBool(hasher, c.startFrame);
  addOptionalBool(hasher, c.endFrame);
  addOptionalBool(hasher, c.cfgScale);
  addOptionalBool(hasher, c.mode);
  addOptionalBool(hasher, c.resolution);
  addOptionalStrings(hasher, c.supportedResolutions);
  addOptionalStrings(hasher, c.qualityLevels);
  hasher.addOptional(c.supportedDurations, [&](const QList<qint64>& list) {
    hasher.addCount(list.size());
    for (qint64 value : list) hasher.addInt64(value);
  });
  addOptionalBool(hasher, c.audio);
  addOptionalBool(hasher, c.multiSpeaker);
  addOptionalBool(hasher, c.audioTags);
  return hasher.finalize();
}

// The public id becomes the option's value and the display name its label; the pricing tag is left
// unset.
ModelOption ModelOption::fromDescriptor(const ModelDescriptor& descriptor) {
  return ModelOption{descriptor.displayName, descriptor.publicId, ModelCapabilities::derive(descriptor), std::nullopt,
                     descriptor.deprecated};
}

size_t qHash(const ModelOption& option, size_t seed) {
  Hasher hasher(seed);
  hasher.addString(option.label);
  hasher.addString(option.value);
  hasher.addOptional(option.capabilities,
                     [&](const ModelCapabilities& capabilities) { hasher.addInt64(qHash(capabilities)); });
  hasher.addOptional(option.pricingTag, [&](const QString& text) { hasher.addString(text); });
  hasher.addInt64(option.deprecated ? 1 : 0);
  return hasher.finalize();
}

}  // namespace vorn
