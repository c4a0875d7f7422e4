#pragma once

#include "backend/BackendJSONValue.h"
#include "generation/records/GenerationEstimateRecords.h"
#include "model/JsonCoding.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace vorn {

// The records of a generation job on the wire: the submission body and its file inputs, the job's state and the
// events of its stream. Answers are read strictly (a required member missing, null or of the wrong type fails the
// record; an optional one of the wrong type fails too); bodies leave absent optionals out.

// What an input file is to the model. Only written; the back end never sends one back.
enum class FileInputRole { startFrame, endFrame, attachment, mask };

inline constexpr std::array<FileInputRole, 4> kFileInputRoles = {FileInputRole::startFrame, FileInputRole::endFrame,
                                                                 FileInputRole::attachment, FileInputRole::mask};

template <>
struct JsonEnumTraits<FileInputRole> {
  static constexpr const char* typeName = "FileInputRole";
  // "start_frame", "end_frame", "attachment", "mask"; nothing else.
  static std::optional<FileInputRole> fromText(QStringView text);
  static QString toText(FileInputRole role);
};

// One input file of a job, by its back-end file id.
struct FileInput {
  QString fileId;
  FileInputRole role = FileInputRole::attachment;

  void toJson(JsonObjectWriter& writer) const;
  friend bool operator==(const FileInput&, const FileInput&) = default;
};

// POST "/v1/jobs". "fileInputs" is written even when empty; "inputs" only when given (submission never gives it).
struct GenerationJobBody {
  QString modelPublicId;
  BackendJSONValue params = BackendJSONValue::Object{};
  QList<FileInput> fileInputs;
  std::optional<GenerationJobEstimateBody::Inputs> inputs;

  void toJson(JsonObjectWriter& writer) const;
};

// One output file of a job.
struct JobOutput {
  QString fileId;
  QString mime;
  std::optional<qint64> sizeBytes;
  qint64 position = 0;

  static JobOutput fromJson(const JsonObjectReader& reader);
  friend bool operator==(const JobOutput&, const JobOutput&) = default;
};

// The answer of the submission. The back end sends it wrapped in "job" or flat; the wrapped form is tried first
// and any failure of it only selects the flat one. No "estimateCredits" is 0.
struct JobCreatedResponse {
  QString id;
  QString status;
  qint64 estimateCredits = 0;

  static JobCreatedResponse fromJson(const JsonObjectReader& reader);
  friend bool operator==(const JobCreatedResponse&, const JobCreatedResponse&) = default;
};

// A job's current state, wrapped or flat as JobCreatedResponse. Missing "createdAt" is empty text, missing
// "outputs" an empty list.
struct JobStatusResponse {
  QString id;
  QString status;
  qint64 estimateCredits = 0;
  std::optional<qint64> settledCredits;
  std::optional<QString> errorCode;
  QString createdAt;
  std::optional<QString> finishedAt;
  QList<JobOutput> outputs;

  static JobStatusResponse fromJson(const JsonObjectReader& reader);
  friend bool operator==(const JobStatusResponse&, const JobStatusResponse&) = default;
};

// What an event of a job's stream reports. A type text this build does not know is kept as `unknown` with the text
// (compared exactly, so "Queued" is unknown), so a new event type never breaks the stream.
class GenerationJobEventType {
 public:
  enum class Case {
    unknown,
    created,
    started,
    queued,
    running,
    awaitingProvider,
    succeeded,
    failed,
    cancelled,
    progress,
    shutdown
  };

  GenerationJobEventType(Case named = Case::created) : m_case(named) {}
  static GenerationJobEventType unknown(QString text);
  static GenerationJobEventType fromText(const QString& text);

  Case type() const { return m_case; }
  // The text of an unknown type; empty for the named ones.
  const QString& unknownText() const { return m_unknownText; }
  // The wire text of a named type; "unknown(" + text + ")" for an unknown one.
  QString label() const;

  friend bool operator==(const GenerationJobEventType&, const GenerationJobEventType&) = default;

 private:
  Case m_case;
  QString m_unknownText;
};

template <>
struct JsonCoding<GenerationJobEventType> {
  static GenerationJobEventType read(const JsonReader& r) { return GenerationJobEventType::fromText(r.readString()); }
};

// One event of a job's stream; a missing "outputs" is an empty list.
struct GenerationJobEvent {
  qint64 id = 0;
  QString ts;
  GenerationJobEventType type;
  std::optional<QString> status;
  std::optional<qint64> estimateCredits;
  std::optional<qint64> settledCredits;
  std::optional<QString> errorCode;
  QList<JobOutput> outputs;

  static GenerationJobEvent fromJson(const JsonObjectReader& reader);

  // The event's "status", else the status its type implies: created and queued are "queued", awaiting_provider
  // is itself, the three endings are themselves, everything else (unknown types included) is "running".
  QString effectiveStatus() const;
  // The one line the event stream logs per event: id, type, effective status, status, credits, error code and the
  // outputs as position:mime:fileId, "nil" for what is absent.
  QString logSummary() const;

  friend bool operator==(const GenerationJobEvent&, const GenerationJobEvent&) = default;
};

}  // namespace vorn
