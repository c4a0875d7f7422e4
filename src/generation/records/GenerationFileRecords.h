#pragma once

#include "model/JsonCoding.h"

#include <QList>
#include <QString>

#include <optional>

namespace vorn {

// The records of the generation file roads: asking for an upload address, finalising an uploaded file, and the
// download address of an output.

// POST "/v1/files/upload-url"; every member always written.
struct UploadURLBody {
  QString mime;
  qint64 size = 0;
  // Lower-case hex SHA-256 of the bytes (sha256Hex).
  QString sha256;

  void toJson(JsonObjectWriter& writer) const;
};

// The body of the cancel and finalise requests: {}.
struct EmptyBody {
  void toJson(JsonObjectWriter&) const {}
};

struct UploadURLResponse {
  // The back end already holds these bytes: nothing to upload.
  bool alreadyReady = false;
  QString fileId;
  std::optional<QString> uploadUrl;
  // Not interpreted.
  std::optional<QString> expiresAt;

  static UploadURLResponse fromJson(const JsonObjectReader& reader);
  friend bool operator==(const UploadURLResponse&, const UploadURLResponse&) = default;
};

// The answer of the finalise request.
struct FileMetadataResponse {
  QString id;
  QString mime;
  qint64 sizeBytes = 0;

  static FileMetadataResponse fromJson(const JsonObjectReader& reader);
  friend bool operator==(const FileMetadataResponse&, const FileMetadataResponse&) = default;
};

// The signed address of an output file; fetched without authorisation.
struct FileDownloadURLResponse {
  QString url;
  QString expiresAt;

  static FileDownloadURLResponse fromJson(const JsonObjectReader& reader);
  friend bool operator==(const FileDownloadURLResponse&, const FileDownloadURLResponse&) = default;
};

// One text-to-speech voice.
struct VoiceOption {
  QString id;
  QString label;
  std::optional<QString> description;
  std::optional<QString> previewUrl;

  static VoiceOption fromJson(const JsonObjectReader& reader);
  friend bool operator==(const VoiceOption&, const VoiceOption&) = default;
};

size_t qHash(const VoiceOption& voice, size_t seed = 0);

// The voices offered for speech generation, by provider; only "google" is read. A damaged "google" list (not an
// array, or one element that does not read) reads as absent, so the listing itself never fails.
struct VoicesResponse {
  std::optional<QList<VoiceOption>> google;

  static VoicesResponse fromJson(const JsonObjectReader& reader);
  friend bool operator==(const VoicesResponse&, const VoicesResponse&) = default;
};

}  // namespace vorn
