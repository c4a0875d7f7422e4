/*
 * Writes the estimate body as JSON, reads the answer back, and derives the values used to compare
 * bodies. The fingerprint goes through the same toJson() chain as the encoded body, so a member
 * added there changes fingerprints too. The hashes name their members by hand and have to be
 * extended separately.
 */
#include "generation/records/GenerationEstimateRecords.h"

#include "generation/records/GenerationRequestOperations.h"
#include "model/Hasher.h"

namespace vorn {

void GenerationJobEstimateBody::FileMetadata::toJson(JsonObjectWriter& writer) const {
  writer.putIfPresent("width", width);
  writer.putIfPresent("height", height);
  writer.putIfPresent("durationSec", durationSec);
  writer.putIfPresent("role", role);
}

void GenerationJobEstimateBody::Inputs::toJson(JsonObjectWriter& writer) const {
  writer.put("fileMetadata", fileMetadata);
}

void GenerationJobEstimateBody::Hints::toJson(JsonObjectWriter& writer) const {
  writer.putIfPresent("promptTokenEstimate", promptTokenEstimate);
}

// The model id and parameters are written even when empty; inputs and hints appear only when set.
void GenerationJobEstimateBody::toJson(JsonObjectWriter& writer) const {
  writer.put("modelId", modelId);
  writer.put("params", params);
  writer.putIfPresent("inputs", inputs);
  writer.putIfPresent("hints", hints);
}

// Equal metadata must hash alike, so feed in only members that operator== compares, in a fixed
// order.
size_t qHash(const GenerationJobEstimateBody::FileMetadata& metadata, size_t seed) {
  Hasher hasher(seed);
  hasher.addOptional(metadata.width, [&](qint64 value) { hasher.addInt64(value); });
  hasher.addOptional(metadata.height, [&](qint64 value) { hasher.addInt64(value); });
  hasher.addOptional(metadata.durationSec, [&](double value) { hasher.addDouble(value); });
  hasher.addOptional(metadata.role, [&](const QString& text) { hasher.addString(text); });
  return hasher.finalize();
}

size_t qHash(const GenerationJobEstimateBody::Hints& hints, size_t seed) {
  Hasher hasher(seed);
  hasher.addOptional(hints.promptTokenEstimate, [&](qint64 value) { hasher.addInt64(value); });
  return hasher.finalize();
}

JobEstimateResponse JobEstimateResponse::fromJson(const JsonObjectReader& reader) {
  JobEstimateResponse response;
  // Credits is the one member read as required; the others may be missing and then stay unset.
  response.credits = reader.get<qint64>("credits");
  response.usd = reader.getOptional<QString>("usd");
  response.warnings = reader.getOptional<QStringList>("warnings");
  response.pricingRuleVersion = reader.getOptional<qint64>("pricingRuleVersion");
  response.validForSeconds = reader.getOptional<qint64>("validForSeconds");
  return response;
}

// The whole body counts, file metadata included: changing one input's width from 512 to 1024 gives
// a new fingerprint even with identical parameters.
QString GenerationEstimateSnapshot::fingerprintOf(const GenerationJobEstimateBody& body) {
  // QJsonObject keeps its members in key order, so the compact text is already the sorted form.
  return sha256Hex(jsonText(encodeJson(body), /*indented=*/false));
}

}  // namespace vorn
