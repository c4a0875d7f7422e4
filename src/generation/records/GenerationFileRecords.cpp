/*
 * Moves the file and voice records between JSON and their structs: the upload body is written, the
 * answers are read member by member into a fresh value. Members read with get are required, while
 * getOptional lets one be absent. A decoding error passes to the caller, except in the voice
 * listing, which catches it.
 */
#include "generation/records/GenerationFileRecords.h"

#include "model/Hasher.h"

namespace vorn {

void UploadURLBody::toJson(JsonObjectWriter& writer) const {
  writer.put("mime", mime);
  writer.put("size", size);
  writer.put("sha256", sha256);
}

UploadURLResponse UploadURLResponse::fromJson(const JsonObjectReader& reader) {
  UploadURLResponse response;
  response.alreadyReady = reader.get<bool>("alreadyReady");
  response.fileId = reader.get<QString>("fileId");
  // May be absent even when alreadyReady is false; uploadInputs tests for that case and throws
  // there.
  response.uploadUrl = reader.getOptional<QString>("uploadUrl");
  response.expiresAt = reader.getOptional<QString>("expiresAt");
  return response;
}

FileMetadataResponse FileMetadataResponse::fromJson(const JsonObjectReader& reader) {
  FileMetadataResponse response;
  response.id = reader.get<QString>("id");
  response.mime = reader.get<QString>("mime");
  response.sizeBytes = reader.get<qint64>("sizeBytes");
  return response;
}

FileDownloadURLResponse FileDownloadURLResponse::fromJson(const JsonObjectReader& reader) {
  FileDownloadURLResponse response;
  response.url = reader.get<QString>("url");
  response.expiresAt = reader.get<QString>("expiresAt");
  return response;
}

VoiceOption VoiceOption::fromJson(const JsonObjectReader& reader) {
  VoiceOption voice;
  voice.id = reader.get<QString>("id");
  voice.label = reader.get<QString>("label");
  voice.description = reader.getOptional<QString>("description");
  voice.previewUrl = reader.getOptional<QString>("previewUrl");
  return voice;
}

// Feeds the same four members that the defaulted operator== compares, so equal voices get equal
// hashes for the same seed.
size_t qHash(const VoiceOption& voice, size_t seed) {
  Hasher hasher(seed);
  hasher.addString(voice.id);
  hasher.addString(voice.label);
  hasher.addOptional(voice.description, [&](const QString& text) { hasher.addString(text); });
  hasher.addOptional(voice.previewUrl, [&](const QString& text) { hasher.addString(text); });
  return hasher.finalize();
}

VoicesResponse VoicesResponse::fromJson(const JsonObjectReader& reader) {
  VoicesResponse response;
  // The list is read as a whole: if the third of five voices has no label, none of the five is
  // kept.
  try {
    response.google = reader.getOptional<QList<VoiceOption>>("google");
  } catch (const JsonDecodingError&) {
    response.google.reset();
  }
  return response;
}

}  // namespace vorn
