/*
 * Checks the feedback records as they are decoded from raw JSON bytes, including the path that a
 * decoding failure reports. answerWith() edits the text of one good answer, so rows can hold JSON
 * of the wrong type, a null or a missing key. The failure table then compares the path of the
 * offending member, or expects success where a row says kDecodes.
 */
#include "RecordTestSupport.h"
#include "backend/records/FeedbackRecords.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::decodingFailurePath;
using test::expectedPath;
using test::kDecodes;

// Cuts one member out of the text and puts another in right after the opening brace. With "id" and
// "id":7, the cut runs from the quote of "id" through the comma after "fb_1", giving
// {"id":7,"type":... as the result. The member passed in must end with its own comma or be empty.
// The key to cut must be present, have no comma in its value and not be the last one, because the
// cut ends at the next comma.
QByteArray answerWith(const char* replacedKey, const char* member) {
  QByteArray answer = R"({"id":"fb_1","type":"improvement","subject":"S","description":"D","status":"received",)"
                      R"("createdAt":"2026-05-04T10:00:00.123Z","unknownMember":1})";
  if (replacedKey) {
    const qsizetype start = answer.indexOf(QByteArray("\"") + replacedKey + "\"");
    const qsizetype end = answer.indexOf(',', start);
    answer.remove(start, end - start + 1);
  }
  return answer.insert(1, member);
}

TEST(FeedbackRecords, TypesRoundTripThroughTheirStoredTexts) {
  for (FeedbackType type : {FeedbackType::bug, FeedbackType::feature, FeedbackType::improvement, FeedbackType::other})
    EXPECT_EQ(feedbackTypeFromString(toString(type)), type);
  EXPECT_EQ(toString(FeedbackType::improvement), QStringLiteral("improvement"));
  EXPECT_EQ(feedbackTypeFromString(u"Bug"), std::nullopt);
}

TEST(FeedbackRecords, TheAnswerDecodesItsReferenceAndType) {
  const FeedbackSubmissionResponse answer = decodeBackendJson<FeedbackSubmissionResponse>(
      answerWith(nullptr, R"("attachmentFileIds":["f1"],"context":{"surface":"editor","n":null},)"));
  EXPECT_EQ(answer.id, QStringLiteral("fb_1"));
  EXPECT_EQ(answer.type, FeedbackType::improvement);
  EXPECT_EQ(answer.status, QStringLiteral("received"));
  // The fraction counts: .123 has to arrive as 123 milliseconds, in UTC.
  EXPECT_EQ(answer.createdAt, QDateTime(QDate(2026, 5, 4), QTime(10, 0, 0, 123), Qt::UTC));
  EXPECT_EQ(answer.attachmentFileIds, QStringList{"f1"});
  // A null inside the context is kept as a null value, while a null for the whole member, as
  // below, reads as absent.
  EXPECT_EQ(answer.context, (BackendJSONValue::Object{{"surface", "editor"}, {"n", BackendJSONValue()}}));
  const FeedbackSubmissionResponse bare = decodeBackendJson<FeedbackSubmissionResponse>(
      answerWith(nullptr, R"("attachmentFileIds":null,"context":null,)"));
  EXPECT_EQ(bare.attachmentFileIds, std::nullopt);
  EXPECT_EQ(bare.context, std::nullopt);
}

TEST(FeedbackRecords, AnAnswerThatDoesNotFitTheRecordFailsToDecode) {
  // The dates show the boundary: a time without a zone is refused, one with an offset and no
  // fraction decodes. A fault inside a list is named by its zero-based index, so the number after
  // "a" is at [1].
  const struct {
    const char* removedKey;
    const char* member;
    const char* failurePath;
  } cases[] = {
      {"id", "", "id"},
      {"id", R"("id":7,)", "id"},
      {"type", R"("type":"praise",)", "type"},
      {"createdAt", R"("createdAt":"yesterday",)", "createdAt"},
      {"createdAt", R"("createdAt":"2026-05-04T10:00:00",)", "createdAt"},
      {"createdAt", R"("createdAt":"2026-05-04T10:00:00+02:00",)", kDecodes},
      {nullptr, R"("attachmentFileIds":"a",)", "attachmentFileIds"},
      {nullptr, R"("attachmentFileIds":["a",2],)", "attachmentFileIds[1]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodingFailurePath<FeedbackSubmissionResponse>(answerWith(c.removedKey, c.member)),
              expectedPath(c.failurePath))
        << c.member;
  }
  // When the top-level value itself is wrong there is no member to name, so the path is empty.
  EXPECT_EQ(decodingFailurePath<FeedbackSubmissionResponse>("[]"), QString());
}

}  // namespace
}  // namespace vorn
