/*
 * Builds job parameters in layers: sanitized configuration values first, then the prompts, the
 * frames and the references, each insert replacing what an earlier layer left at the same key.
 * File inputs are gathered alongside, and a last pass over the finished parameters picks up file
 * ids the configuration brought in. The estimate body runs the same builder with asset ids in
 * place of file ids, then turns each resulting input into metadata, so both uses share one set of
 * placement rules.
 */
#include "generation/records/DynamicParamsBuilder.h"

#include "backend/records/ModelCatalogRecords.h"
#include "model/CanonicalField.h"
#include "model/GenerationRequest.h"

#include <QSet>

#include <cmath>

namespace vorn {
namespace {

// Order is priority in these key lists: the first key the model's schema accepts is filled and the
// rest are ignored.
const QStringList& systemPromptKeys() {
  static const QStringList keys{QStringLiteral("systemInstruction"), QStringLiteral("lyrics"),
                                QStringLiteral("system")};
  return keys;
}
const QStringList& startFrameKeys() {
  static const QStringList keys{QStringLiteral("startFrameFileId"), QStringLiteral("imageFileId"),
                                QStringLiteral("firstFrameFileId")};
  return keys;
}
const QStringList& endFrameKeys() {
  static const QStringList keys{QStringLiteral("endFrameFileId"), QStringLiteral("lastFrameFileId")};
  return keys;
}
const QStringList& referenceSingleKeys() {
  static const QStringList keys{QStringLiteral("imageFileId"), QStringLiteral("referenceImageFileId")};
  return keys;
}

// The property's "type" must be exactly the text "string". A type given as a list, such as
// ["string", "null"], does not match, and the key is passed over.
bool isStringProperty(const BackendJSONValue::Object& properties, const QString& key) {
  const auto it = properties.find(key);
  if (it == properties.end() || !it->object()) return false;
  const auto type = it->object()->find(QStringLiteral("type"));
  return type != it->object()->end() && type->string() && *type->string() == QLatin1StringView("string");
}

bool memberIsString(const BackendJSONValue::Object& object, const char* key, QLatin1StringView expected) {
  const auto it = object.find(QLatin1StringView(key));
  return it != object.end() && it->string() && *it->string() == expected;
}

// Integers become doubles, the form a JSON number takes here, so they are exact only up to 2^53:
// 9007199254740993 would come out as 9007199254740992. Other payloads are wrapped as they are.
BackendJSONValue jsonOf(const GenerationPropertyValue& value) {
  return std::visit(
      [](const auto& payload) -> BackendJSONValue {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, qint64>) {
          return BackendJSONValue(static_cast<double>(payload));
        } else {
          return BackendJSONValue(payload);
        }
      },
      value.value);
}

// Collects file inputs without repeats. The first role given to an id stays: a file added as start
// frame and later as attachment remains a start frame, so the order of add() calls matters. take()
// moves the list out but leaves the used ids behind, so call it once, at the end.
class FileInputList {
 public:
  void add(const QString& fileID, FileInputRole role) {
    if (m_used.contains(fileID)) return;
    m_used.insert(fileID);
    m_inputs.append(FileInput{fileID, role});
  }
  QList<FileInput> take() { return std::move(m_inputs); }

 private:
  QSet<QString> m_used;
  QList<FileInput> m_inputs;
};

}  // namespace

// The range test has to come before the cast, because converting an out-of-range double to an
// integer is undefined behaviour. 3.9 gives 3, -3.9 gives -3, and NaN or infinity gives none.
std::optional<qint64> truncatedInt64(double number) {
  if (!std::isfinite(number)) return std::nullopt;
  const double truncated = std::trunc(number);
  // -2^63 is exact as a double; 2^63 is the first value past the top.
  if (truncated < -9223372036854775808.0 || truncated >= 9223372036854775808.0) return std::nullopt;
  return static_cast<qint64>(truncated);
}

bool DynamicParamsBuilder::isUUIDArraySchema(const BackendJSONValue& schema) {
  const BackendJSONValue::Object* object = schema.object();
  if (!object || object->isEmpty() || !memberIsString(*object, "type", QLatin1StringView("array"))) return false;
  const auto items = object->find(QStringLiteral("items"));
  if (items == object->end() || !items->object()) return false;
  // Both members are required: a list of plain strings without the uuid format is not taken as a
  // list of file ids.
  return memberIsString(*items->object(), "type", QLatin1StringView("string")) &&
         memberIsString(*items->object(), "format", QLatin1StringView("uuid"));
}

// Zero and negative limits are passed on as they stand, and 0.5 becomes 0, so callers must be
// ready for a value below one.
std::optional<qint64> DynamicParamsBuilder::maxItems(const BackendJSONValue& schema) {
  const BackendJSONValue::Object* object = schema.object();
  if (!object) return std::nullopt;
  const auto it = object->find(QStringLiteral("maxItems"));
  if (it == object->end() || !it->number()) return std::nullopt;
  return truncatedInt64(*it->number());
}

DynamicParamsBuilder::Result DynamicParamsBuilder::build(const GenerationRequest& request,
                                                         const QHash<QUuid, QString>& fileIDs,
                                                         const ModelDescriptor* descriptor) {
  // Stays empty when there is no descriptor or its schema has no "properties" object; every key
  // lookup below then fails and the fallbacks apply.
  BackendJSONValue::Object properties;
  QList<CanonicalField> fields;
  if (descriptor) {
    fields = descriptor->fields;
    if (const BackendJSONValue::Object* schema = descriptor->paramSchema.object()) {
      const auto it = schema->find(QStringLiteral("properties"));
      if (it != schema->end() && it->object()) properties = *it->object();
    }
  }

  Result result;
  BackendJSONValue::Object& params = result.params;
  // The canonical fields' own rules decide which of the user's values the model gets.
  const QMap<QString, GenerationPropertyValue> sanitized = canonicalFieldSanitizedValues(fields, request.skillConfig);
  for (auto it = sanitized.begin(); it != sanitized.end(); ++it) params.insert(it.key(), jsonOf(it.value()));

  QString promptText = request.composedPrompt();
  // Text of white space alone counts as no system prompt.
  const QString systemText = request.systemPrompt.value_or(QString()).trimmed();
  if (!systemText.isEmpty()) {
    bool placed = false;
    for (const QString& key : systemPromptKeys()) {
      // The key only has to exist here; its declared type is not checked, unlike for frames and
      // references.
      if (properties.contains(key)) {
        params.insert(key, systemText);
        placed = true;
        break;
      }
    }
    // With no key for it, the system text leads the prompt: "Be brief." and "A cat" become "Be
    // brief.", a blank line, then "A cat".
    if (!placed) promptText = promptText.isEmpty() ? systemText : systemText + QStringLiteral("\n\n") + promptText;
  }
  if (!promptText.isEmpty()) params.insert(QStringLiteral("prompt"), promptText);

  FileInputList inputs;
  const auto placeFrame = [&](const std::optional<QUuid>& asset, const QStringList& keys, FileInputRole role) {
    if (!asset) return;
    const auto fileID = fileIDs.find(*asset);
    if (fileID == fileIDs.end()) return;
    for (const QString& key : keys) {
      if (isStringProperty(properties, key)) {
        params.insert(key, *fileID);
        break;
      }
    }
    // Added even when no schema key took the id, so the job still receives the file with its role.
    inputs.add(*fileID, role);
  };
  // Frames go before references because the first role sticks. One asset used as both start and
  // end frame can fill both keys but is listed once, as the start frame.
  placeFrame(request.videoStartFrameAssetID, startFrameKeys(), FileInputRole::startFrame);
  placeFrame(request.videoEndFrameAssetID, endFrameKeys(), FileInputRole::endFrame);

  QStringList refs;
  for (const QUuid& asset : request.referenceImageAssetIDs) {
    const auto fileID = fileIDs.find(asset);
    if (fileID != fileIDs.end()) refs.append(*fileID);
  }
  if (!refs.isEmpty()) {
    BackendJSONValue::Array list;
    // The parameter list keeps the request's order and any repeats, while the file inputs drop
    // repeats.
    for (const QString& ref : refs) list.append(ref);
    bool placed = false;
    for (const QString& key : {QStringLiteral("imageFileIds"), QStringLiteral("referenceImageFileIds")}) {
      const auto schema = properties.find(key);
      if (schema != properties.end() && isUUIDArraySchema(*schema)) {
        params.insert(key, list);
        placed = true;
        break;
      }
    }
    if (!placed) {
      for (const QString& key : referenceSingleKeys()) {
        if (isStringProperty(properties, key)) {
          // A single-id key holds only the first reference. With three references and only
          // "referenceImageFileId" in the schema, the first id goes into the parameters and all
          // three are still added as inputs below.
          params.insert(key, refs.first());
          break;
        }
      }
    }
    for (const QString& ref : refs) inputs.add(ref, FileInputRole::attachment);
  }

  // File ids the skill configuration carried (a field whose key names a file id) are inputs too. Key order.
  for (auto it = params.begin(); it != params.end(); ++it) {
    // This pass meets the ids placed above as well; they are already listed, so they keep their
    // roles. The suffix is case-sensitive: "imageFileId" matches, a bare "fileId" does not.
    if (!it.key().endsWith(QLatin1StringView("FileId")) && !it.key().endsWith(QLatin1StringView("FileIds"))) continue;
    if (const QString* text = it->string()) {
      if (!text->isEmpty()) inputs.add(*text, FileInputRole::attachment);
    } else if (const BackendJSONValue::Array* array = it->array()) {
      for (const BackendJSONValue& element : *array) {
        if (element.string() && !element.string()->isEmpty()) inputs.add(*element.string(), FileInputRole::attachment);
      }
    }
  }
  result.fileInputs = inputs.take();
  return result;
}

GenerationJobEstimateBody GenerationJobEstimateBody::make(const GenerationRequest& request,
                                                          const QHash<QUuid, FileMetadata>& fileMetadataByAssetID,
                                                          const ModelDescriptor* descriptor) {
  QHash<QUuid, QString> placeholders;
  // Each asset gets a placeholder whether or not it has been uploaded, so the builder does not
  // drop it for lack of a file id.
  for (const QUuid& asset : request.inputAssetIDs()) placeholders.insert(asset, uuidText(asset));
  const DynamicParamsBuilder::Result built = DynamicParamsBuilder::build(request, placeholders, descriptor);

  QList<FileMetadata> described;
  described.reserve(built.fileInputs.size());
  for (const FileInput& input : built.fileInputs) {
    FileMetadata metadata;
    // An id from the configuration may be no UUID or name an unknown asset; its metadata then
    // carries the role alone.
    if (const std::optional<QUuid> asset = uuidFromText(input.fileId)) {
      if (const auto known = fileMetadataByAssetID.find(*asset); known != fileMetadataByAssetID.end()) {
        metadata.width = known->width;
        metadata.height = known->height;
        metadata.durationSec = known->durationSec;
      }
    }
    // The role comes from the builder's input, not from the caller's metadata, whose own role is
    // not copied.
    metadata.role = JsonEnumTraits<FileInputRole>::toText(input.role);
    described.append(metadata);
  }

  GenerationJobEstimateBody body;
  body.modelId = request.model;
  body.params = built.params;
  if (!described.isEmpty()) body.inputs = Inputs{described};
  return body;
}

}  // namespace vorn
