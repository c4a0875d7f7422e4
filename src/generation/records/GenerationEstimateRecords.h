#pragma once

#include "backend/BackendJSONValue.h"
#include "model/JsonCoding.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstddef>
#include <optional>

namespace vorn {

struct GenerationRequest;
struct ModelDescriptor;

// POST "/v1/jobs/estimate": what a job would cost. The body is the job's parameters as submission would send them,
// with the input files described by their facts instead of uploaded.
struct GenerationJobEstimateBody {
  // What the estimate knows of one input file, in file-input order; every member is left out when absent.
  struct FileMetadata {
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<double> durationSec;
    // The file input's role text ("start_frame", ...).
    std::optional<QString> role;

    void toJson(JsonObjectWriter& writer) const;
    friend bool operator==(const FileMetadata&, const FileMetadata&) = default;
  };
  struct Inputs {
    QList<FileMetadata> fileMetadata;

    void toJson(JsonObjectWriter& writer) const;
    friend bool operator==(const Inputs&, const Inputs&) = default;
  };
  struct Hints {
    std::optional<qint64> promptTokenEstimate;

    void toJson(JsonObjectWriter& writer) const;
    friend bool operator==(const Hints&, const Hints&) = default;
  };

  QString modelId;
  BackendJSONValue params = BackendJSONValue::Object{};
  std::optional<Inputs> inputs;
  std::optional<Hints> hints;

  // The body for `request`: the parameters builder run with each input asset's id (upper-case text) standing in for
  // its file id, each file input described by `fileMetadataByAssetID` when its id is a known asset (its role
  // always), "inputs" left out when there are no file inputs and "hints" always left out. Never fails.
  static GenerationJobEstimateBody make(const GenerationRequest& request,
                                        const QHash<QUuid, FileMetadata>& fileMetadataByAssetID,
                                        const ModelDescriptor* descriptor);

  void toJson(JsonObjectWriter& writer) const;
  friend bool operator==(const GenerationJobEstimateBody&, const GenerationJobEstimateBody&) = default;
};

size_t qHash(const GenerationJobEstimateBody::FileMetadata& metadata, size_t seed = 0);
size_t qHash(const GenerationJobEstimateBody::Hints& hints, size_t seed = 0);

// The answer of the estimate.
struct JobEstimateResponse {
  qint64 credits = 0;
  std::optional<QString> usd;
  std::optional<QStringList> warnings;
  std::optional<qint64> pricingRuleVersion;
  std::optional<qint64> validForSeconds;

  static JobEstimateResponse fromJson(const JsonObjectReader& reader);
  friend bool operator==(const JobEstimateResponse&, const JobEstimateResponse&) = default;
};

// The estimate body the generation service last built, with the fingerprint that tells whether a new body asks
// the same question.
struct GenerationEstimateSnapshot {
  GenerationJobEstimateBody body;
  QString fingerprint;

  // The fingerprint: SHA-256 (lower-case hex) of the body written compactly with every object's members in key order,
  // so bodies whose maps were filled in different orders agree. Throws JsonEncodingError for a body with no JSON form
  // (a parameter that is not a finite number).
  static QString fingerprintOf(const GenerationJobEstimateBody& body);

  friend bool operator==(const GenerationEstimateSnapshot&, const GenerationEstimateSnapshot&) = default;
};

}  // namespace vorn
