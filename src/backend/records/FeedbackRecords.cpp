/*
 * Translates feedback types to and from their stored texts, and maps a submission and its answer
 * to and from JSON. Both directions search one table, so a text written for a listed type reads
 * back as that type.
 */
#include "backend/records/FeedbackRecords.h"

#include <array>
#include <utility>

namespace vorn {
namespace {

// A new enumerator needs a row here. Without one, toString() would write it as "other" and
// feedbackTypeFromString() could not return it.
constexpr std::array<std::pair<FeedbackType, const char16_t*>, 4> kFeedbackTypeTexts = {{
    {FeedbackType::bug, u"bug"},
    {FeedbackType::feature, u"feature"},
    {FeedbackType::improvement, u"improvement"},
    {FeedbackType::other, u"other"},
}};

}  // namespace

QString toString(FeedbackType type) {
  for (const auto& [value, text] : kFeedbackTypeTexts) {
    if (value == type) return QString::fromUtf16(text);
  }
  // Reached only by a value that has no row in the table.
  return QStringLiteral("other");
}

std::optional<FeedbackType> feedbackTypeFromString(QStringView text) {
  for (const auto& [value, stored] : kFeedbackTypeTexts) {
    // Compared exactly and case-sensitively: "bug" matches, "Bug" ends in no type.
    if (text == QStringView(stored)) return value;
  }
  return std::nullopt;
}

void FeedbackSubmissionBody::toJson(JsonObjectWriter& writer) const {
  writer.put("type", type);
  writer.put("subject", subject);
  writer.put("description", description);
  writer.putIfPresent("attachmentFileIds", attachmentFileIds);
  writer.putIfPresent("context", context);
}

FeedbackSubmissionResponse FeedbackSubmissionResponse::fromJson(const JsonObjectReader& reader) {
  FeedbackSubmissionResponse response;
  response.id = reader.get<QString>("id");
  response.type = reader.get<FeedbackType>("type");
  response.subject = reader.get<QString>("subject");
  response.description = reader.get<QString>("description");
  response.attachmentFileIds = reader.getOptional<QStringList>("attachmentFileIds");
  response.context = reader.getOptional<BackendJSONValue>("context");
  response.status = reader.get<QString>("status");
  response.createdAt = reader.get<QDateTime>("createdAt");
  return response;
}

}  // namespace vorn
