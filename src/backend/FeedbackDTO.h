#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace vorn {

// What a piece of feedback is about; the stored texts are "bug", "feature", "improvement" and "other".
enum class FeedbackType { bug, feature, improvement, other };

QString toString(FeedbackType type);
// Only the four stored texts; anything else is no type.
std::optional<FeedbackType> feedbackTypeFromString(const QString& text);

// The body of POST "/v1/feedback". Absent optionals are left out of the JSON.
struct FeedbackSubmissionBody {
  FeedbackType type = FeedbackType::other;
  QString subject;
  QString description;
  std::optional<QStringList> attachmentFileIds;
  std::optional<QJsonObject> context;

  QJsonObject toJson() const;
};

// The back end's answer to a submission; `id` is the reference shown to the user.
struct FeedbackSubmissionResponse {
  QString id;
  FeedbackType type = FeedbackType::other;
  QString subject;
  QString description;
  std::optional<QStringList> attachmentFileIds;
  std::optional<QJsonValue> context;
  QString status;
  QDateTime createdAt;

  // Throws DecodingFailure when a required member is missing or of the wrong kind, the type is unknown or the
  // date is no ISO 8601 instant. Members it does not know are ignored; null optionals count as absent.
  static FeedbackSubmissionResponse fromJson(const QJsonValue& value);
};

}  // namespace vorn
