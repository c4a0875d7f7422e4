/*
 * Checks how feedback records turn into JSON and back, using QJsonObject values built in memory.
 * The submission body is tested in the encoding direction, the answer in the decoding one.
 * Decoding tests start from the answer built by feedbackAnswer() and change one member at a time,
 * so a failure can be tied to that member.
 */
#include "backend/CaughtErrors.h"
#include "backend/FeedbackDTO.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// A complete answer that decodes. It carries a member the record does not know, so the tests that
// decode it also show that extra members are tolerated.
QJsonObject feedbackAnswer() {
  return QJsonDocument::fromJson(R"({"id":"fb_1","type":"improvement","subject":"S","description":"D",
      "status":"received","createdAt":"2026-05-04T10:00:00.123Z","unknownMember":1})")
      .object();
}

TEST(FeedbackDTO, TypesRoundTripThroughTheirStoredTexts) {
  for (FeedbackType type : {FeedbackType::bug, FeedbackType::feature, FeedbackType::improvement, FeedbackType::other})
    EXPECT_EQ(feedbackTypeFromString(toString(type)), type);
  EXPECT_EQ(toString(FeedbackType::improvement), QStringLiteral("improvement"));
  // Stored texts compare with case, so "Bug" is no type at all and does not fall back to bug or
  // other.
  EXPECT_EQ(feedbackTypeFromString(QStringLiteral("Bug")), std::nullopt);
}

TEST(FeedbackDTO, TheBodyLeavesAbsentMembersOut) {
  FeedbackSubmissionBody body{FeedbackType::bug, QStringLiteral("S"), QStringLiteral("D"), std::nullopt, std::nullopt};
  // The whole object is compared, so an optional member written as null would fail here just as a
  // wrong value would.
  EXPECT_EQ(body.toJson(), QJsonObject({{QStringLiteral("type"), QStringLiteral("bug")},
                                        {QStringLiteral("subject"), QStringLiteral("S")},
                                        {QStringLiteral("description"), QStringLiteral("D")}}));
  body.context = QJsonObject{{QStringLiteral("surface"), QStringLiteral("editor")}};
  EXPECT_EQ(body.toJson().value(QStringLiteral("context")).toObject().value(QStringLiteral("surface")).toString(),
            QStringLiteral("editor"));
  EXPECT_FALSE(body.toJson().contains(QStringLiteral("attachmentFileIds")));
}

TEST(FeedbackDTO, TheAnswerDecodesItsReferenceAndType) {
  const FeedbackSubmissionResponse answer = FeedbackSubmissionResponse::fromJson(feedbackAnswer());
  EXPECT_EQ(answer.id, QStringLiteral("fb_1"));
  EXPECT_EQ(answer.type, FeedbackType::improvement);
  EXPECT_EQ(answer.status, QStringLiteral("received"));
  EXPECT_TRUE(answer.createdAt.isValid());
  EXPECT_FALSE(answer.context.has_value());
}

TEST(FeedbackDTO, AnAnswerThatDoesNotFitTheRecordFailsToDecode) {
  // One fault in each row. An undefined value stands for taking the key out, since JSON has no
  // such value to store.
  const struct {
    const char* name;
    const char* key;
    QJsonValue value;
  } cases[] = {
      {"missing id", "id", QJsonValue(QJsonValue::Undefined)},
      {"numeric id", "id", QJsonValue(7)},
      {"unknown type", "type", QJsonValue(QStringLiteral("praise"))},
      {"no date", "createdAt", QJsonValue(QStringLiteral("yesterday"))},
      {"attachments not a list", "attachmentFileIds", QJsonValue(QStringLiteral("a"))},
  };
  for (const auto& c : cases) {
    // A fresh copy for each row keeps the fault of one row out of the next.
    QJsonObject answer = feedbackAnswer();
    if (c.value.isUndefined()) {
      answer.remove(QLatin1String(c.key));
    } else {
      answer.insert(QLatin1String(c.key), c.value);
    }
    EXPECT_THROW(FeedbackSubmissionResponse::fromJson(answer), DecodingFailure) << c.name;
  }
  // An array at the top level has to fail as a decoding error too, not give a record with empty
  // members.
  EXPECT_THROW(FeedbackSubmissionResponse::fromJson(QJsonArray()), DecodingFailure);
}

}  // namespace
}  // namespace vorn
