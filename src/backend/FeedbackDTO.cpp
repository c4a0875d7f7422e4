/*
 * Converts feedback between its C++ structs and the back end's JSON, writing submissions leniently
 * and reading answers strictly. One table of type texts serves both directions. Reading goes
 * member by member and throws at the first one that does not fit, so a caller gets either a
 * complete answer or an exception.
 */
#include "backend/FeedbackDTO.h"

#include "backend/CaughtErrors.h"

#include <QJsonArray>

#include <array>
#include <utility>

namespace vorn {
namespace {

constexpr std::array<std::pair<FeedbackType, const char*>, 4> kFeedbackTypeTexts = {{
    {FeedbackType::bug, "bug"},
    {FeedbackType::feature, "feature"},
    {FeedbackType::improvement, "improvement"},
    {FeedbackType::other, "other"},
}};

// A missing key reads as an undefined value, so absent, null and non-text members all fail the
// same test. An empty string passes.
QString requiredFeedbackText(const QJsonObject& object, const char* key) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (!value.isString())
    throw DecodingFailure(QStringLiteral("Feedback answer: \"%1\" is missing or not text").arg(QLatin1String(key)));
  return value.toString();
}

}  // namespace

QString toString(FeedbackType type) {
  for (const auto& [value, text] : kFeedbackTypeTexts) {
    if (value == type) return QString::fromLatin1(text);
  }
  // Reached only by a value outside the table, such as one cast from a number.
  return QStringLiteral("other");
}

std::optional<FeedbackType> feedbackTypeFromString(const QString& text) {
  for (const auto& [value, stored] : kFeedbackTypeTexts) {
    // The comparison is case-sensitive: "bug" matches, "Bug" does not.
    if (text == QLatin1String(stored)) return value;
  }
  return std::nullopt;
}

QJsonObject FeedbackSubmissionBody::toJson() const {
  QJsonObject result{{QStringLiteral("type"), toString(type)},
                     {QStringLiteral("subject"), subject},
                     {QStringLiteral("description"), description}};
  // An empty list is still sent, as []; only an absent one leaves the key out.
  if (attachmentFileIds)
    result.insert(QStringLiteral("attachmentFileIds"), QJsonArray::fromStringList(*attachmentFileIds));
  if (context) result.insert(QStringLiteral("context"), *context);
  return result;
}

FeedbackSubmissionResponse FeedbackSubmissionResponse::fromJson(const QJsonValue& value) {
  if (!value.isObject()) throw DecodingFailure(QStringLiteral("Feedback answer: not an object"));
  const QJsonObject object = value.toObject();
  FeedbackSubmissionResponse result;
  result.id = requiredFeedbackText(object, "id");
  const QString typeText = requiredFeedbackText(object, "type");
  const std::optional<FeedbackType> type = feedbackTypeFromString(typeText);
  if (!type) throw DecodingFailure(QStringLiteral("Feedback answer: unknown type \"%1\"").arg(typeText));
  result.type = *type;
  result.subject = requiredFeedbackText(object, "subject");
  result.description = requiredFeedbackText(object, "description");
  result.status = requiredFeedbackText(object, "status");
  const QString createdAt = requiredFeedbackText(object, "createdAt");
  // Qt reports unreadable text through an invalid date rather than an exception, hence the check
  // that follows.
  result.createdAt = QDateTime::fromString(createdAt, Qt::ISODateWithMs);
  if (!result.createdAt.isValid())
    throw DecodingFailure(QStringLiteral("Feedback answer: \"createdAt\" is no date: %1").arg(createdAt));
  // An empty array gives a present but empty list, which stays distinct from an absent member. One
  // entry that is not text fails the whole answer.
  if (const QJsonValue ids = object.value(QLatin1String("attachmentFileIds")); ids.isArray()) {
    QStringList list;
    for (const QJsonValue& id : ids.toArray()) {
      if (!id.isString()) throw DecodingFailure(QStringLiteral("Feedback answer: an attachment id is not text"));
      list.append(id.toString());
    }
    result.attachmentFileIds = list;
  } else if (!ids.isUndefined() && !ids.isNull()) {
    throw DecodingFailure(QStringLiteral("Feedback answer: \"attachmentFileIds\" is not a list"));
  }
  // Any JSON kind is accepted here, while a submission can only send an object.
  if (const QJsonValue context = object.value(QLatin1String("context")); !context.isUndefined() && !context.isNull())
    result.context = context;
  return result;
}

}  // namespace vorn
