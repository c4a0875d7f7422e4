/*
 * Turns requests into model parameters and file inputs through DynamicParamsBuilder, then carries
 * the same idea into the estimate body and its fingerprint. The helpers give a descriptor and a
 * request, and each table row pairs them with the exact result expected. Parameters and inputs are
 * compared whole, so a stray key or a changed order fails a row as surely as a missing entry. The
 * estimate test goes through GenerationJobEstimateBody, where asset ids take the place of file
 * ids, and then hashes bodies whose parameters differ only in fill order or in one value.
 */
#include "generation/records/DynamicParamsBuilder.h"

#include "GenerationTestFields.h"
#include "backend/records/ModelCatalogRecords.h"
#include "generation/records/GenerationEstimateRecords.h"
#include "model/GenerationRequest.h"
#include "support/TestUuid.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

namespace vorn {
namespace {

using Object = BackendJSONValue::Object;
using Array = BackendJSONValue::Array;

using test::uuid;

const BackendJSONValue kString = Object{{"type", "string"}};
// A list counts as a file list only when its items are strings with the uuid format. kPlainList
// below differs by the missing format alone, so swapping the two in a row tests just that
// condition.
const BackendJSONValue kUUIDList = Object{{"type", "array"}, {"items", Object{{"type", "string"}, {"format", "uuid"}}}};
const BackendJSONValue kPlainList = Object{{"type", "array"}, {"items", Object{{"type", "string"}}}};

// The properties decide which keys can receive files or the system prompt, while the fields decide
// which skill values are let through and how they are limited. Either can be left empty, so a row
// can exercise one route alone.
ModelDescriptor modelWith(Object properties, QList<CanonicalField> fields = {}) {
  ModelDescriptor model;
  model.publicId = QStringLiteral("model-1");
  model.paramSchema = Object{{"type", "object"}, {"properties", std::move(properties)}};
  model.fields = std::move(fields);
  return model;
}

// A missing system prompt and a blank one are different inputs, but the table expects the same
// output for both: no extra key and no blank lines ahead of the prompt.
GenerationRequest prompted(QString prompt, std::optional<QString> systemPrompt = std::nullopt) {
  GenerationRequest request;
  request.model = QStringLiteral("model-1");
  request.prompt = std::move(prompt);
  request.systemPrompt = std::move(systemPrompt);
  return request;
}

// Input order is part of the contract here: frames come first, then references in request order,
// then file ids found in skill values. QList equality compares positions, so reordering these
// steps in the builder breaks rows.
TEST(DynamicParamsBuilder, PlacesEachInputAtTheModelsOwnKey) {
  // uuid(9) has no entry, which makes it an asset without a file. No asset field of these requests
  // names uuid(4), so f4 can reach the inputs only as a skill value.
  const QHash<QUuid, QString> files{{uuid(1), "f1"}, {uuid(2), "f2"}, {uuid(3), "f3"}, {uuid(4), "f4"}};
  GenerationRequest frames = prompted("go");
  frames.videoStartFrameAssetID = uuid(1);
  // The copy already holds uuid(1) as its start frame. With the end frame set to the same asset,
  // both schema keys get f1, yet the inputs list f1 once and keep the startFrame role it got
  // first.
  GenerationRequest sameFrames = frames;
  sameFrames.videoEndFrameAssetID = uuid(1);
  GenerationRequest refs = prompted("go");
  // The middle asset is the one without a file, so 2, 9, 3 must come out as f2, f3 with no gap or
  // empty string between them.
  refs.referenceImageAssetIDs = {uuid(2), uuid(9), uuid(3)};
  GenerationRequest frameAndRefs = refs;
  frameAndRefs.videoStartFrameAssetID = uuid(1);
  GenerationRequest skillFile = refs;
  // f4 is new and goes to the end of the inputs. f2 is already there as a reference, so it fills
  // its own parameter but adds no second input: f2, f3, f4.
  skillFile.skillConfig = {{"maskFileId", GenerationPropertyValue::string("f4")},
                           {"otherFileId", GenerationPropertyValue::string("f2")}};
  const QList<CanonicalField> fileFields{testField("maskFileId", CanonicalFieldType::text),
                                         testField("otherFileId", CanonicalFieldType::text)};
  GenerationRequest skills = prompted("");
  // With bounds 1 to 10, 25 becomes 10 and 0 becomes 1. The style is dropped because "neon" is not
  // among the options, and "unknown" because no field declares it. The request's own prompt is
  // empty, so the prompt in the result can come from the skill value alone.
  skills.skillConfig = {{"steps", GenerationPropertyValue::integer(25)},
                        {"guidance", GenerationPropertyValue::integer(0)},
                        {"style", GenerationPropertyValue::string("neon")},
                        {"prompt", GenerationPropertyValue::string("from a field")},
                        {"unknown", GenerationPropertyValue::string("dropped")}};
  const QList<CanonicalField> skillFields{numberField("steps", 1, 10), numberField("guidance", 1, 10),
                                          enumField("style", QList<QString>{"film"}),
                                          testField("prompt", CanonicalFieldType::text)};

  // A system prompt goes to a matching schema key, with lyrics taken before system. Without such a
  // key, or without a descriptor, it is trimmed and put ahead of the prompt with a blank line
  // between, as in "Be terse\n\nDraw a cat".
  const struct {
    const char* name;
    GenerationRequest request;
    std::optional<ModelDescriptor> model;
    Object params;
    // Inputs do not depend on the schema, so a frame with no key to go to is still listed. When a
    // start frame and references share imageFileId, the parameter ends as f2, the first reference,
    // while the inputs keep f1, f2 and f3.
    QList<FileInput> inputs;
  } cases[] = {
      {"system prompt to its key, trimmed",
       prompted("Draw a cat", "  Be terse \n"),
       modelWith({{"systemInstruction", kString}}),
       Object{{"systemInstruction", "Be terse"}, {"prompt", "Draw a cat"}},
       {}},
      {"system prompt folded when no key",
       prompted("Draw a cat", " Be terse "),
       modelWith({{"x", kString}}),
       Object{{"prompt", "Be terse\n\nDraw a cat"}},
       {}},
      {"system prompt alone becomes the prompt",
       prompted("", "Be terse"),
       modelWith({}),
       Object{{"prompt", "Be terse"}},
       {}},
      {"blank system prompt counts as absent",
       prompted("p", " \n\t"),
       modelWith({{"system", kString}}),
       Object{{"prompt", "p"}},
       {}},
      {"lyrics before system",
       prompted("p", "verse"),
       modelWith({{"lyrics", Object{}}, {"system", kString}}),
       Object{{"lyrics", "verse"}, {"prompt", "p"}},
       {}},
      {"a frame without a schema key is still an input",
       frames,
       modelWith({{"prompt", kString}}),
       Object{{"prompt", "go"}},
       {{"f1", FileInputRole::startFrame}}},
      {"frame keys only on string properties",
       frames,
       modelWith({{"startFrameFileId", Object{{"type", "integer"}}}, {"imageFileId", kString}}),
       Object{{"prompt", "go"}, {"imageFileId", "f1"}},
       {{"f1", FileInputRole::startFrame}}},
      {"one asset as both frames is one input",
       sameFrames,
       modelWith({{"startFrameFileId", kString}, {"endFrameFileId", kString}}),
       Object{{"prompt", "go"}, {"startFrameFileId", "f1"}, {"endFrameFileId", "f1"}},
       {{"f1", FileInputRole::startFrame}}},
      {"reference list skips assets without files",
       refs,
       modelWith({{"imageFileIds", kUUIDList}}),
       Object{{"prompt", "go"}, {"imageFileIds", Array{"f2", "f3"}}},
       {{"f2", FileInputRole::attachment}, {"f3", FileInputRole::attachment}}},
      {"a list without uuid items falls back to the single key",
       refs,
       modelWith({{"imageFileIds", kPlainList}, {"referenceImageFileId", kString}}),
       Object{{"prompt", "go"}, {"referenceImageFileId", "f2"}},
       {{"f2", FileInputRole::attachment}, {"f3", FileInputRole::attachment}}},
      {"the second list key",
       refs,
       modelWith({{"referenceImageFileIds", kUUIDList}}),
       Object{{"prompt", "go"}, {"referenceImageFileIds", Array{"f2", "f3"}}},
       {{"f2", FileInputRole::attachment}, {"f3", FileInputRole::attachment}}},
      {"a shared single key ends with the first reference",
       frameAndRefs,
       modelWith({{"imageFileId", kString}}),
       Object{{"prompt", "go"}, {"imageFileId", "f2"}},
       {{"f1", FileInputRole::startFrame}, {"f2", FileInputRole::attachment}, {"f3", FileInputRole::attachment}}},
      {"file ids from skill values come last and once",
       skillFile,
       modelWith({}, fileFields),
       Object{{"prompt", "go"}, {"maskFileId", "f4"}, {"otherFileId", "f2"}},
       {{"f2", FileInputRole::attachment}, {"f3", FileInputRole::attachment}, {"f4", FileInputRole::attachment}}},
      {"skill values by their fields",
       skills,
       modelWith({}, skillFields),
       Object{{"steps", 10}, {"guidance", 1}, {"prompt", "from a field"}},
       {}},
      {"no descriptor: prompt only, inputs kept",
       frameAndRefs,
       std::nullopt,
       Object{{"prompt", "go"}},
       {{"f1", FileInputRole::startFrame}, {"f2", FileInputRole::attachment}, {"f3", FileInputRole::attachment}}},
      {"no descriptor folds the system prompt", prompted("p", "s"), std::nullopt, Object{{"prompt", "s\n\np"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty optional becomes a null pointer, which is how build is told there is no descriptor.
    // The pointer refers into the table row, which outlives the call.
    const DynamicParamsBuilder::Result result =
        DynamicParamsBuilder::build(c.request, files, c.model ? &*c.model : nullptr);
    EXPECT_EQ(result.params, c.params);
    EXPECT_EQ(result.fileInputs, c.inputs);
  }
}

// Both functions get every schema because they must not depend on each other: an object with a
// maxItems but no type still yields its limit while not being a list.
TEST(DynamicParamsBuilder, SchemaTests) {
  const struct {
    const char* name;
    BackendJSONValue schema;
    bool isList;
    // Fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. The accepted range includes
    // -2^63 but excludes 2^63, which qint64 cannot hold. Converting a double outside the range is
    // undefined in C++, so the check has to come before the cast; NaN and infinity give no limit.
    std::optional<qint64> maxItems;
  } cases[] = {
      {"uuid list", kUUIDList, true, std::nullopt},
      {"extra members and a limit",
       Object{{"type", "array"}, {"maxItems", 4}, {"items", Object{{"type", "string"}, {"format", "uuid"}}}}, true, 4},
      {"no format", kPlainList, false, std::nullopt},
      {"type not text", Object{{"type", Array{"array"}}, {"items", Object{{"type", "string"}, {"format", "uuid"}}}},
       false, std::nullopt},
      {"not an object", Array{}, false, std::nullopt},
      {"fraction truncated", Object{{"maxItems", 2.9}}, false, 2},
      {"negative fraction toward zero", Object{{"maxItems", -2.9}}, false, -2},
      {"limit as text", Object{{"maxItems", "4"}}, false, std::nullopt},
      {"infinite limit", Object{{"maxItems", std::numeric_limits<double>::infinity()}}, false, std::nullopt},
      {"not a number", Object{{"maxItems", std::numeric_limits<double>::quiet_NaN()}}, false, std::nullopt},
      {"beyond 64 bits", Object{{"maxItems", 9.3e18}}, false, std::nullopt},
      {"2^63 itself", Object{{"maxItems", 9223372036854775808.0}}, false, std::nullopt},
      {"the lowest 64-bit value", Object{{"maxItems", -9223372036854775808.0}}, false,
       std::numeric_limits<qint64>::min()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DynamicParamsBuilder::isUUIDArraySchema(c.schema), c.isList);
    EXPECT_EQ(DynamicParamsBuilder::maxItems(c.schema), c.maxItems);
  }
}

TEST(GenerationEstimate, BodyDescribesInputsByPlaceholderAndFingerprintIgnoresFillOrder) {
  GenerationRequest request = prompted("go");
  request.videoStartFrameAssetID = uuid(1);
  // uuid(1) is both the start frame and a reference. The parameter list keeps it in both places,
  // while the inputs count it once.
  request.referenceImageAssetIDs = {uuid(2), uuid(1)};
  // This text matches no asset, yet it belongs to a file key, so it is passed on as a parameter
  // and also counts as an input without known facts.
  request.skillConfig = {{"maskFileId", GenerationPropertyValue::string("not-an-asset")}};
  const ModelDescriptor model = modelWith({{"startFrameFileId", kString}, {"imageFileIds", kUUIDList}},
                                          {testField("maskFileId", CanonicalFieldType::text)});
  // Only uuid(1) has known dimensions and duration. The text in the last member must not survive:
  // the body writes the role of the input there instead.
  const QHash<QUuid, GenerationJobEstimateBody::FileMetadata> facts{
      {uuid(1), {1920, 1080, 4.5, QStringLiteral("ignored")}}};

  const GenerationJobEstimateBody body = GenerationJobEstimateBody::make(request, facts, &model);
  EXPECT_EQ(body.modelId, QStringLiteral("model-1"));
  const QString start = uuidText(uuid(1));
  const QString reference = uuidText(uuid(2));
  EXPECT_EQ(start, start.toUpper()) << "placeholders are upper-case ids";
  EXPECT_EQ(body.params, BackendJSONValue(Object{{"prompt", "go"},
                                                 {"startFrameFileId", start},
                                                 {"imageFileIds", Array{reference, start}},
                                                 {"maskFileId", "not-an-asset"}}));
  // The next check dereferences the optional, so the test has to stop here if it is empty.
  ASSERT_TRUE(body.inputs);
  using Meta = GenerationJobEstimateBody::FileMetadata;
  // The three entries are the start frame with its facts, uuid(2) without any, and the mask value.
  // uuid(1) as a reference adds nothing, otherwise an attachment with 1920 by 1080 would appear.
  EXPECT_EQ(body.inputs->fileMetadata,
            (QList<Meta>{Meta{1920, 1080, 4.5, QStringLiteral("start_frame")},
                         Meta{std::nullopt, std::nullopt, std::nullopt, QStringLiteral("attachment")},
                         Meta{std::nullopt, std::nullopt, std::nullopt, QStringLiteral("attachment")}}));
  EXPECT_EQ(body.hints, std::nullopt);

  // The facts and the model are the same as above, which shows that known file facts alone do not
  // create an inputs member.
  const GenerationJobEstimateBody bare = GenerationJobEstimateBody::make(prompted("go"), facts, &model);
  EXPECT_EQ(bare.inputs, std::nullopt) << "no file inputs, no inputs member";

  // The same body with its maps filled in the opposite order.
  GenerationJobEstimateBody a = bare;
  GenerationJobEstimateBody b = bare;
  Object first;
  first.insert("zeta", 1);
  // The nested object is reversed as well, so keys must be put in a fixed order at every depth and
  // not just at the top.
  first.insert("alpha", Object{{"y", 2}, {"b", true}});
  Object second;
  second.insert("alpha", Object{{"b", true}, {"y", 2}});
  second.insert("zeta", 1);
  a.params = first;
  b.params = second;
  const QString fingerprint = GenerationEstimateSnapshot::fingerprintOf(a);
  EXPECT_EQ(fingerprint, GenerationEstimateSnapshot::fingerprintOf(b));
  EXPECT_EQ(fingerprint.size(), 64);
  EXPECT_EQ(fingerprint, fingerprint.toLower());
  // One value changes, zeta from 1 to 2. Without this check a fingerprint that ignored the
  // parameters would pass the equality above.
  b.params = Object{{"zeta", 2}, {"alpha", Object{{"b", true}, {"y", 2}}}};
  EXPECT_NE(fingerprint, GenerationEstimateSnapshot::fingerprintOf(b));

  // JSON has no way to write infinity, so encoding throws and no fingerprint is produced. Code
  // that asks for one has to be ready for the exception.
  a.params = Object{{"guidance", std::numeric_limits<double>::infinity()}};
  EXPECT_THROW(GenerationEstimateSnapshot::fingerprintOf(a), JsonEncodingError);
}

}  // namespace
}  // namespace vorn
