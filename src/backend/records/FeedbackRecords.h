#pragma once

#include "backend/BackendJSONValue.h"
#include "model/JsonCoding.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace vorn {

// What a piece of feedback is about; the stored texts are "bug", "feature", "improvement" and "other".
enum class FeedbackType { bug, feature, improvement, other };

QString toString(FeedbackType type);
// Only the four stored texts; anything else is no type.
std::optional<FeedbackType> feedbackTypeFromString(QStringView text);

template <>
struct JsonEnumTraits<FeedbackType> {
  static constexpr const char* typeName = "FeedbackType";
  static std::optional<FeedbackType> fromText(QStringView text) { return feedbackTypeFromString(text); }
  static QString toText(FeedbackType type) { return toString(type); }
};

// The body of POST "/v1/feedback". Absent optionals are left out; a context that is set is written even when it is
// an empty object.
struct FeedbackSubmissionBody {
  FeedbackType type = FeedbackType::other;
  QString subject;
  QString description;
  std::optional<QStringList> attachmentFileIds;
  // What the dialog tells about the screen, when the user chose to include it.
  std::optional<BackendJSONValue> context;

  void toJson(JsonObjectWriter& writer) const;
};

// The submission as the back end stored it; `id` is the reference shown to the user. Decoded strictly.
struct FeedbackSubmissionResponse {
  QString id;
  FeedbackType type = FeedbackType::other;
  QString subject;
  QString description;
  std::optional<QStringList> attachmentFileIds;
  std::optional<BackendJSONValue> context;
  QString status;
  QDateTime createdAt;

  static FeedbackSubmissionResponse fromJson(const JsonObjectReader& reader);
  friend bool operator==(const FeedbackSubmissionResponse&, const FeedbackSubmissionResponse&) = default;
};

}  // namespace vorn
