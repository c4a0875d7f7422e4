#pragma once

#include "backend/BackendJSONValue.h"
#include "generation/records/GenerationJobRecords.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

namespace vorn {

struct GenerationRequest;
struct ModelDescriptor;

// Turns a generation request into one model's job parameters and input files. Models disagree on where things go
// (the system prompt as "systemInstruction" or "lyrics", the first frame as "startFrameFileId" or "imageFileId",
// references as a list or a single id); the builder reads the model's schema and places each input at the first
// key the model accepts. Without a descriptor no schema key is filled: the system prompt is folded into the prompt
// and the frames and references still become file inputs. Pure and total; the generation service calls it on
// submission (real file ids) and for estimates (placeholders).
class DynamicParamsBuilder {
 public:
  struct Result {
    BackendJSONValue::Object params;
    // In the order added, no file id twice: frames, references, then ids found under "…FileId(s)" keys.
    QList<FileInput> fileInputs;
  };

  // `fileIDs` maps an input asset to its back-end file id; assets without one are left out of both outputs.
  static Result build(const GenerationRequest& request, const QHash<QUuid, QString>& fileIDs,
                      const ModelDescriptor* descriptor);

  // A schema for a list of file ids: {"type": "array", "items": {"type": "string", "format": "uuid"}}, extra
  // members allowed.
  static bool isUUIDArraySchema(const BackendJSONValue& schema);
  // A schema's "maxItems" truncated toward zero. A number that is not finite or lies outside 64 bits gives none,
  // as does anything that is not a number: no stated limit.
  static std::optional<qint64> maxItems(const BackendJSONValue& schema);
};

// A JSON number truncated toward zero, or none when it is not finite or falls outside signed 64 bits (whose range
// a double cannot state exactly at the top, so 2^63 itself is outside).
std::optional<qint64> truncatedInt64(double number);

}  // namespace vorn
