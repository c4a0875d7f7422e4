/*
 * Writes the submission body and reads the job answers and stream events, with the text forms of
 * the two enums they use. Both job answers go through readWrappedOrFlat, which picks the object to
 * read and leaves the members to the lambda it is given. Event types are looked up in one table in
 * both directions, and effectiveStatus and logSummary work only on an event already read.
 */
#include "generation/records/GenerationJobRecords.h"

#include <QStringList>

namespace vorn {

// Compares against toText for each entry of kFileInputRoles, so the spellings are kept in one
// place. A role left out of that array could still be written but would not be recognised here.
std::optional<FileInputRole> JsonEnumTraits<FileInputRole>::fromText(QStringView text) {
  for (FileInputRole role : kFileInputRoles) {
    if (text == toText(role)) return role;
  }
  return std::nullopt;
}

QString JsonEnumTraits<FileInputRole>::toText(FileInputRole role) {
  switch (role) {
    case FileInputRole::startFrame:
      return QStringLiteral("start_frame");
    case FileInputRole::endFrame:
      return QStringLiteral("end_frame");
    case FileInputRole::attachment:
      return QStringLiteral("attachment");
    case FileInputRole::mask:
      return QStringLiteral("mask");
  }
  // Reached only by a value that is none of the four enumerators, since each case above returns.
  return QStringLiteral("attachment");
}

void FileInput::toJson(JsonObjectWriter& writer) const {
  writer.put("fileId", fileId);
  writer.put("role", role);
}

void GenerationJobBody::toJson(JsonObjectWriter& writer) const {
  writer.put("modelPublicId", modelPublicId);
  writer.put("params", params);
  writer.put("fileInputs", fileInputs);
  writer.putIfPresent("inputs", inputs);
}

JobOutput JobOutput::fromJson(const JsonObjectReader& reader) {
  JobOutput output;
  output.fileId = reader.get<QString>("fileId");
  output.mime = reader.get<QString>("mime");
  output.sizeBytes = reader.getOptional<qint64>("sizeBytes");
  output.position = reader.get<qint64>("position");
  return output;
}

namespace {

// The object the job's members are read from: "job" when it is an object that `readInner` accepts, else the answer
// itself. Whatever makes the wrapped form fail only selects the flat one.
template <typename T, typename ReadInner>
T readWrappedOrFlat(const JsonObjectReader& reader, ReadInner readInner) {
  if (const std::optional<JsonReader> job = reader.optional("job"); job && job->value().isObject()) {
    try {
      // readInner fills its own local record, so a wrapped read that throws halfway leaves nothing
      // behind to mix with the flat members.
      return readInner(job->readObject());
    } catch (const JsonDecodingError&) {
    }
  }
  // When both forms fail, the caller sees the error of this flat read. For {"job":{"id":"a"}} the
  // missing "status" is dropped, and the exception is about the outer object, which has no "id".
  return readInner(reader);
}

}  // namespace

JobCreatedResponse JobCreatedResponse::fromJson(const JsonObjectReader& reader) {
  return readWrappedOrFlat<JobCreatedResponse>(reader, [](const JsonObjectReader& object) {
    JobCreatedResponse response;
    response.id = object.get<QString>("id");
    response.status = object.get<QString>("status");
    response.estimateCredits = object.getOr<qint64>("estimateCredits", 0);
    return response;
  });
}

JobStatusResponse JobStatusResponse::fromJson(const JsonObjectReader& reader) {
  return readWrappedOrFlat<JobStatusResponse>(reader, [](const JsonObjectReader& object) {
    JobStatusResponse response;
    response.id = object.get<QString>("id");
    response.status = object.get<QString>("status");
    response.estimateCredits = object.getOr<qint64>("estimateCredits", 0);
    response.settledCredits = object.getOptional<qint64>("settledCredits");
    response.errorCode = object.getOptional<QString>("errorCode");
    response.createdAt = object.getOr<QString>("createdAt", QString());
    response.finishedAt = object.getOptional<QString>("finishedAt");
    response.outputs = object.getOr<QList<JobOutput>>("outputs", {});
    return response;
  });
}

namespace {

struct NamedEventType {
  GenerationJobEventType::Case type;
  const char* text;
};

// Serves fromText and label alike, so a type is read and printed with the same text. Case::unknown
// has no row on purpose of the lookup: label then falls through to the "unknown(...)" form, as it
// would for a new enumerator without a row here.
constexpr NamedEventType kNamedEventTypes[] = {
    {GenerationJobEventType::Case::created, "created"},
    {GenerationJobEventType::Case::started, "started"},
    {GenerationJobEventType::Case::queued, "queued"},
    {GenerationJobEventType::Case::running, "running"},
    {GenerationJobEventType::Case::awaitingProvider, "awaiting_provider"},
    {GenerationJobEventType::Case::succeeded, "succeeded"},
    {GenerationJobEventType::Case::failed, "failed"},
    {GenerationJobEventType::Case::cancelled, "cancelled"},
    {GenerationJobEventType::Case::progress, "progress"},
    {GenerationJobEventType::Case::shutdown, "shutdown"},
};

}  // namespace

// The public constructor cannot take a text, so an unknown type that has to keep its wire text is
// made here.
GenerationJobEventType GenerationJobEventType::unknown(QString text) {
  GenerationJobEventType type(Case::unknown);
  type.m_unknownText = std::move(text);
  return type;
}

GenerationJobEventType GenerationJobEventType::fromText(const QString& text) {
  for (const NamedEventType& named : kNamedEventTypes) {
    // Built without the text: m_unknownText takes part in the defaulted operator==, so storing it
    // here would make a parsed type differ from one constructed from its Case.
    if (text == QLatin1StringView(named.text)) return GenerationJobEventType(named.type);
  }
  return unknown(text);
}

QString GenerationJobEventType::label() const {
  for (const NamedEventType& named : kNamedEventTypes) {
    if (named.type == m_case) return QString::fromLatin1(named.text);
  }
  // The text "paused" has no row in the table and gives "unknown(paused)".
  return QStringLiteral("unknown(") + m_unknownText + QLatin1Char(')');
}

GenerationJobEvent GenerationJobEvent::fromJson(const JsonObjectReader& reader) {
  GenerationJobEvent event;
  event.id = reader.get<qint64>("id");
  event.ts = reader.get<QString>("ts");
  // Read through the JsonCoding specialisation, so an unfamiliar text is accepted, while a missing
  // "type" still fails the event.
  event.type = reader.get<GenerationJobEventType>("type");
  event.status = reader.getOptional<QString>("status");
  event.estimateCredits = reader.getOptional<qint64>("estimateCredits");
  event.settledCredits = reader.getOptional<qint64>("settledCredits");
  event.errorCode = reader.getOptional<QString>("errorCode");
  event.outputs = reader.getOr<QList<JobOutput>>("outputs", {});
  return event;
}

QString GenerationJobEvent::effectiveStatus() const {
  // The sent status wins over the type, even if they disagree: type "failed" with status "running"
  // gives "running". Only absence is tested, so an empty text is returned as it is.
  if (status) return *status;
  using C = GenerationJobEventType::Case;
  switch (type.type()) {
    case C::created:
    case C::queued:
      return QStringLiteral("queued");
    case C::awaitingProvider:
      return QStringLiteral("awaiting_provider");
    case C::succeeded:
      return QStringLiteral("succeeded");
    case C::failed:
      return QStringLiteral("failed");
    case C::cancelled:
      return QStringLiteral("cancelled");
    // The remaining types are listed instead of using a default label, so a compiler that checks
    // switches can point out an enumerator added later.
    case C::unknown:
    case C::started:
    case C::running:
    case C::progress:
    case C::shutdown:
      break;
  }
  return QStringLiteral("running");
}

QString GenerationJobEvent::logSummary() const {
  // Takes the text and number optionals alike. The if constexpr is needed because both branches
  // would otherwise have to compile for each type, and QString::number takes no QString.
  const auto orNil = [](const auto& value) -> QString {
    if (!value) return QStringLiteral("nil");
    if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, QString>) {
      return *value;
    } else {
      return QString::number(*value);
    }
  };
  QStringList shown;
  shown.reserve(outputs.size());
  for (const JobOutput& output : outputs) {
    // Two outputs come out as "0:image/png:f1,1:image/png:f2" once joined, in list order and not
    // sorted by position.
    shown.append(QString::number(output.position) + QLatin1Char(':') + output.mime + QLatin1Char(':') + output.fileId);
  }
  return QStringLiteral("id=") + QString::number(id) + QStringLiteral(" type=") + type.label() +
         QStringLiteral(" effectiveStatus=") + effectiveStatus() + QStringLiteral(" status=") + orNil(status) +
         QStringLiteral(" estimateCredits=") + orNil(estimateCredits) + QStringLiteral(" settledCredits=") +
         orNil(settledCredits) + QStringLiteral(" errorCode=") + orNil(errorCode) + QStringLiteral(" outputs=[") +
         shown.join(QLatin1Char(',')) + QLatin1Char(']');
}

}  // namespace vorn
