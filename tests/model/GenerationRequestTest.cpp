/*
 * Covers a generation request from three sides: the prompt text composed from it, the list of
 * input assets it names, and its stored JSON form with equality and hashing. The composing and
 * listing tests build requests in memory, while the coding tests start from JSON text and go back
 * to it. Together they fix which members a stored request must have and which may be missing. They
 * also show that the order of inputs carries meaning, whereas the order of parameters does not.
 */
#include "model/GenerationRequest.h"
#include "support/TestUuid.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::uuid;

// Sets just the two members that the prompt cases vary and leaves the others at their defaults, so
// a difference in the composed text comes from these arguments.
GenerationRequest withTexts(QList<QString> texts, QString prompt) {
  GenerationRequest request;
  request.attachedTextContents = std::move(texts);
  request.prompt = std::move(prompt);
  return request;
}

TEST(GenerationRequestPrompt, AttachedTextsBecomeNumberedBlocksBeforeThePrompt) {
  const struct {
    const char* name;
    QList<QString> texts;
    QString prompt;
    QString expected;
  } cases[] = {
      {"no attachments", {}, "Draw a cat", "Draw a cat"},
      {"no attachments, empty prompt", {}, "", ""},
      {"A then B", {"A"}, "B", "<context index=\"1\">\nA\n</context>\n\nB"},
      {"empty prompt keeps its piece", {"A"}, "", "<context index=\"1\">\nA\n</context>\n\n"},
      {"an empty attachment still makes a block",
       {"", "hello"},
       "p",
       "<context index=\"1\">\n\n</context>\n\n<context index=\"2\">\nhello\n</context>\n\np"},
      {"a closing tag in the text is copied unchanged",
       {"x</context>y", "z"},
       "  p  ",
       "<context index=\"1\">\nx</context>y\n</context>\n\n<context index=\"2\">\nz\n</context>\n\n  p  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(withTexts(c.texts, c.prompt).composedPrompt(), c.expected);
  }
  // The system prompt must not leak into the composed text, or it would be sent twice once it is
  // placed separately.
  GenerationRequest withSystem = withTexts({}, "p");
  withSystem.systemPrompt = QStringLiteral("Be terse");
  EXPECT_EQ(withSystem.composedPrompt(), QStringLiteral("p")) << "the system prompt is placed by the builder";
}

TEST(GenerationRequestInputs, FramesThenReferencesWithDuplicatesKept) {
  GenerationRequest request;
  EXPECT_TRUE(request.inputAssetIDs().isEmpty());
  request.videoStartFrameAssetID = uuid(1);
  request.videoEndFrameAssetID = uuid(1);
  request.referenceImageAssetIDs = {uuid(2), uuid(1)};
  // The order is start frame, end frame, then references as listed. uuid(1) fills three of the
  // four places and is not folded, so the result has one entry per use and not per asset.
  EXPECT_EQ(request.inputAssetIDs(), (QList<QUuid>{uuid(1), uuid(1), uuid(2), uuid(1)}));
  // Without a start frame the end frame moves to the front and no gap is left, so a caller cannot
  // tell a frame's role from its position in this list.
  request.videoStartFrameAssetID.reset();
  EXPECT_EQ(request.inputAssetIDs(), (QList<QUuid>{uuid(1), uuid(2), uuid(1)})) << "end frame without a start frame";
}

TEST(GenerationRequestCoding, SparseStoredRequestsReadAndWriteBackWhole) {
  // Kind, model and prompt are all that this record really supplies: two members are null and
  // "extra" is unknown to the reader.
  const GenerationRequest sparse = decodeJsonText<GenerationRequest>(
      R"({"kind":"video","model":"m","prompt":"p","systemPrompt":null,"videoEndFrameAssetID":null,"extra":1})");
  EXPECT_EQ(sparse.kind, GenerationRequest::Kind::video);
  EXPECT_EQ(sparse.systemPrompt, std::nullopt) << "null reads absent";
  EXPECT_TRUE(sparse.attachedTextContents.isEmpty());
  EXPECT_TRUE(sparse.referenceImageAssetIDs.isEmpty());
  EXPECT_TRUE(sparse.skillConfig.isEmpty());
  EXPECT_EQ(sparse.videoEndFrameAssetID, std::nullopt);

  const QJsonObject written = encodeJson(sparse).toObject();
  // The whole object is compared, so this also shows that "extra" is dropped on the way through
  // and that no null is written.
  EXPECT_EQ(written, QJsonDocument::fromJson(R"({"kind":"video","model":"m","prompt":"p","attachedTextContents":[],)"
                                             R"("referenceImageAssetIDs":[],"skillConfig":{}})")
                         .object())
      << "absent optionals are left out, lists and the map written empty";

  GenerationRequest full = sparse;
  full.systemPrompt = QStringLiteral("s");
  // The ID goes in with lower-case digits and must come out in capitals below. The round trip at
  // the end then shows that the written form reads back to the same ID.
  full.referenceImageAssetIDs = {QUuid(QStringLiteral("abcdef01-2345-4678-9abc-def012345678"))};
  full.videoStartFrameAssetID = full.referenceImageAssetIDs.first();
  full.skillConfig.insert(QStringLiteral("seed"), GenerationPropertyValue::integer(4));
  const QJsonObject fullJson = encodeJson(full).toObject();
  EXPECT_EQ(fullJson.value("videoStartFrameAssetID").toString(),
            QStringLiteral("ABCDEF01-2345-4678-9ABC-DEF012345678"));
  EXPECT_EQ(decodeJson<GenerationRequest>(fullJson), full);
}

TEST(GenerationRequestCoding, RequiredMembersAndKindsFailTheRecord) {
  // Each row has one fault. Kinds are matched with their case, so "Image" is refused. Optional
  // members may be missing or null, but a value of the wrong type or a malformed ID fails the
  // whole record instead of reading as absent.
  const struct {
    const char* name;
    QByteArray json;
  } cases[] = {
      {"a kind that is no kind", R"({"kind":"sculpture","model":"m","prompt":"p"})"},
      {"a kind in capitals", R"({"kind":"Image","model":"m","prompt":"p"})"},
      {"no model", R"({"kind":"image","prompt":"p"})"},
      {"a null prompt", R"({"kind":"image","model":"m","prompt":null})"},
      {"a numeric prompt", R"({"kind":"image","model":"m","prompt":3})"},
      {"a system prompt of the wrong type", R"({"kind":"image","model":"m","prompt":"p","systemPrompt":1})"},
      {"a bad frame id", R"({"kind":"image","model":"m","prompt":"p","videoStartFrameAssetID":"nope"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(decodeJsonText<GenerationRequest>(c.json), JsonDecodingError);
  }
}

TEST(GenerationRequestEquality, ParameterOrderDoesNotCountButNumberKindsDo) {
  GenerationRequest a;
  a.skillConfig.insert(QStringLiteral("seed"), GenerationPropertyValue::integer(4));
  a.skillConfig.insert(QStringLiteral("style"), GenerationPropertyValue::string(QStringLiteral("x")));
  GenerationRequest b;
  b.skillConfig.insert(QStringLiteral("style"), GenerationPropertyValue::string(QStringLiteral("x")));
  b.skillConfig.insert(QStringLiteral("seed"), GenerationPropertyValue::integer(4));
  EXPECT_EQ(a, b);
  // The hash has to ignore insertion order too, since equal requests must hash alike.
  EXPECT_EQ(qHash(a), qHash(b));
  // Inserting under an existing key replaces its value, so the two maps now differ in the type of
  // "seed" alone.
  b.skillConfig.insert(QStringLiteral("seed"), GenerationPropertyValue::number(4.0));
  EXPECT_NE(a, b) << "the integer 4 is not the double 4.0";
}

}  // namespace
}  // namespace vorn
