/*
 * Pins the JSON contract of the generation records in both directions. Answers go through
 * decodeBackendJson, which yields a record or throws, and the tests fix which members may be
 * missing, which must be there and what a wrong type does. Request bodies go through encodeJson
 * and are compared as parsed objects, so member order does not matter. The file ends with the
 * digest helper, checked against known values.
 */
#include "backend/BackendDecoder.h"
#include "generation/records/GenerationEstimateRecords.h"
#include "generation/records/GenerationFileRecords.h"
#include "generation/records/GenerationJobRecords.h"
#include "generation/records/GenerationRequestOperations.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vorn {
namespace {

QJsonObject written(const auto& body) { return encodeJson(body).toObject(); }
// The text must be valid JSON: Qt gives an empty object for text it cannot parse, and the
// comparison would then be made against that.
QJsonObject object(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }

// The form under "job" is tried first. If it cannot be read in full, the members beside it are
// used, and only when these fail too does decoding throw.
TEST(JobCreatedResponse, WrappedFormFirstThenFlat) {
  // Missing credits read as 0 and do not fail the answer.
  const JobCreatedResponse zeroCredits{"j1", "queued", 0};
  const struct {
    const char* name;
    QByteArray json;
    // Empty when decoding has to throw.
    std::optional<JobCreatedResponse> expected;
  } cases[] = {
      {"wrapped without credits", R"({"job":{"id":"j1","status":"queued"}})", zeroCredits},
      {"flat without credits", R"({"id":"j1","status":"queued"})", zeroCredits},
      {"wrapped wins over flat", R"({"job":{"id":"j1","status":"queued"},"id":"j2","status":"x"})", zeroCredits},
      {"job as a number", R"({"job":5,"id":"j1","status":"queued","estimateCredits":12})",
       JobCreatedResponse{"j1", "queued", 12}},
      {"incomplete wrapped form selects the flat one",
       R"({"job":{"id":"j9"},"id":"j1","status":"queued","estimateCredits":3})", JobCreatedResponse{"j1", "queued", 3}},
      {"incomplete wrapped form and no flat id", R"({"job":{"id":"j1"},"status":"queued"})", std::nullopt},
      {"credits of the wrong type fail the flat form", R"({"id":"j1","status":"queued","estimateCredits":"3"})",
       std::nullopt},
      {"a fractional credit count", R"({"id":"j1","status":"queued","estimateCredits":1.5})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.expected) {
      EXPECT_EQ(decodeBackendJson<JobCreatedResponse>(c.json), *c.expected);
    } else {
      EXPECT_ANY_THROW(decodeBackendJson<JobCreatedResponse>(c.json));
    }
  }
}

TEST(JobStatusResponse, SparseAndFullAnswers) {
  const JobStatusResponse sparse = decodeBackendJson<JobStatusResponse>(R"({"id":"j1","status":"running"})");
  // Only id and status are required here. The outputs become an empty list rather than an absent
  // one.
  EXPECT_EQ(sparse, (JobStatusResponse{"j1", "running", 0, std::nullopt, std::nullopt, QString(), std::nullopt, {}}));

  // The status answer may also be wrapped in "job", like the answer to a created job.
  const JobStatusResponse full = decodeBackendJson<JobStatusResponse>(
      R"({"job":{"id":"j1","status":"succeeded","estimateCredits":8,"settledCredits":7,"errorCode":null,)"
      R"("createdAt":"2026-01-01T00:00:00Z","finishedAt":"2026-01-01T00:01:00Z",)"
      R"("outputs":[{"fileId":"f1","mime":"image/png","position":0,"sizeBytes":5000000000}]}})");
  EXPECT_EQ(full.settledCredits, 7);
  // An explicit null reads the same as a missing member.
  EXPECT_EQ(full.errorCode, std::nullopt);
  EXPECT_EQ(full.createdAt, QStringLiteral("2026-01-01T00:00:00Z"));
  // Has to stop the test on failure, because the next check reads the first element.
  ASSERT_EQ(full.outputs.size(), 1);
  EXPECT_EQ(full.outputs.at(0).sizeBytes, 5000000000LL) << "sizes beyond 32 bits";

  // One incomplete output fails the whole answer instead of being dropped from the list.
  EXPECT_ANY_THROW(decodeBackendJson<JobStatusResponse>(R"({"id":"j1","status":"queued","outputs":[{"fileId":"f",)"
                                                        R"("mime":"image/png"}]})"))
      << "an output without position";
}

TEST(GenerationJobEvent, TypesStatusesAndTheLogSummary) {
  // Supplies the required id and ts, so the members passed in must begin with a comma.
  const auto event = [](const QByteArray& members) {
    return decodeBackendJson<GenerationJobEvent>(R"({"id":3,"ts":"t")" + members + "}");
  };
  using C = GenerationJobEventType::Case;
  const struct {
    const char* type;
    C expected;
    const char* label;
    // The status derived from the type when the event carries none of its own. Types without an
    // obvious status, unknown ones included, count as running, so a new kind of event does not end
    // a job.
    const char* effective;
  } types[] = {
      {"created", C::created, "created", "queued"},
      {"queued", C::queued, "queued", "queued"},
      {"awaiting_provider", C::awaitingProvider, "awaiting_provider", "awaiting_provider"},
      {"started", C::started, "started", "running"},
      {"progress", C::progress, "progress", "running"},
      {"shutdown", C::shutdown, "shutdown", "running"},
      {"succeeded", C::succeeded, "succeeded", "succeeded"},
      {"failed", C::failed, "failed", "failed"},
      {"cancelled", C::cancelled, "cancelled", "cancelled"},
      {"Queued", C::unknown, "unknown(Queued)", "running"},
      {"", C::unknown, "unknown()", "running"},
  };
  for (const auto& t : types) {
    SCOPED_TRACE(t.type);
    // The type is pasted between quotes unescaped, so the texts in the table must not contain
    // quotes or backslashes.
    const GenerationJobEvent read = event(R"(,"type":")" + QByteArray(t.type) + "\"");
    EXPECT_EQ(read.type.type(), t.expected);
    EXPECT_EQ(read.type.label(), QString::fromUtf8(t.label));
    EXPECT_EQ(read.effectiveStatus(), QString::fromUtf8(t.effective));
  }
  // Matching is by case, and an unrecognised text is kept so that it can still be logged.
  EXPECT_EQ(GenerationJobEventType::fromText("Queued"), GenerationJobEventType::unknown("Queued"));
  // An unknown type never equals a known one, even when its text is the known one's spelling.
  EXPECT_NE(GenerationJobEventType::unknown("queued"), GenerationJobEventType(C::queued));

  // Absent members are written as nil, so each line of the log has the same fields.
  EXPECT_EQ(event(R"(,"type":"progress")").logSummary(),
            QStringLiteral("id=3 type=progress effectiveStatus=running status=nil estimateCredits=nil "
                           "settledCredits=nil errorCode=nil outputs=[]"));
  // A status sent with the event wins over the derived one: the type alone would give "succeeded",
  // but "done" is reported. Each output is written as position, mime and file id.
  EXPECT_EQ(event(R"(,"type":"succeeded","status":"done","estimateCredits":9,"settledCredits":8,"errorCode":"E",)"
                  R"("outputs":[{"fileId":"a","mime":"image/png","position":0},)"
                  R"({"fileId":"b","mime":"video/mp4","position":1}])")
                .logSummary(),
            QStringLiteral("id=3 type=succeeded effectiveStatus=done status=done estimateCredits=9 settledCredits=8 "
                           "errorCode=E outputs=[0:image/png:a,1:video/mp4:b]"));

  // Unknown text is tolerated, but a type that is no text at all fails the event.
  EXPECT_ANY_THROW(event(R"(,"type":5)")) << "a type that is not text";
  EXPECT_ANY_THROW(decodeBackendJson<GenerationJobEvent>(R"({"id":3,"type":"queued"})")) << "no ts";
  EXPECT_ANY_THROW(event(R"(,"type":"queued","outputs":[{"fileId":"a","mime":"m"}])")) << "output without position";
}

TEST(GenerationRequestBodies, AbsentMembersAreLeftOut) {
  GenerationJobEstimateBody estimate;
  estimate.modelId = QStringLiteral("m");
  // The params are written even when empty, while the unset inputs and hints vanish.
  EXPECT_EQ(written(estimate), object(R"({"modelId":"m","params":{}})"));
  // Three of the four members are unset, so the entry shrinks to its role.
  estimate.inputs = GenerationJobEstimateBody::Inputs{
      {GenerationJobEstimateBody::FileMetadata{std::nullopt, std::nullopt, std::nullopt, QStringLiteral("mask")}}};
  // Set but empty is different from unset: this is written as an empty object.
  estimate.hints = GenerationJobEstimateBody::Hints{};
  EXPECT_EQ(written(estimate),
            object(R"({"modelId":"m","params":{},"inputs":{"fileMetadata":[{"role":"mask"}]},"hints":{}})"));

  GenerationJobBody job;
  job.modelPublicId = QStringLiteral("m");
  // The file inputs of a job are written even when there are none, unlike the inputs of an
  // estimate.
  EXPECT_EQ(written(job), object(R"({"modelPublicId":"m","params":{},"fileInputs":[]})"));
  job.fileInputs = {FileInput{"f1", FileInputRole::startFrame}, FileInput{"f2", FileInputRole::endFrame}};
  // Compared as an array, so the order of the inputs counts. The expected list sits under a
  // throwaway key because the helper above returns objects only.
  EXPECT_EQ(written(job).value("fileInputs").toArray(),
            object(R"({"a":[{"fileId":"f1","role":"start_frame"},{"fileId":"f2","role":"end_frame"}]})")
                .value("a")
                .toArray());

  // A size of 0 is a value and is still written.
  EXPECT_EQ(written(UploadURLBody{"image/png", 0, "ab"}), object(R"({"mime":"image/png","size":0,"sha256":"ab"})"));
  EXPECT_EQ(written(EmptyBody{}), QJsonObject());

  // Every listed role must survive the trip to text and back, which catches a role whose two
  // mappings disagree.
  for (FileInputRole role : kFileInputRoles) {
    EXPECT_EQ(JsonEnumTraits<FileInputRole>::fromText(JsonEnumTraits<FileInputRole>::toText(role)), role);
  }
  // Unlike an event type, an unrecognised role has no fallback and reads as nothing.
  EXPECT_EQ(JsonEnumTraits<FileInputRole>::fromText(u"Mask"), std::nullopt);
}

TEST(GenerationFileAnswers, RequiredAndOptionalMembers) {
  EXPECT_EQ(decodeBackendJson<UploadURLResponse>(R"({"alreadyReady":true,"fileId":"f","uploadUrl":null})"),
            (UploadURLResponse{true, "f", std::nullopt, std::nullopt}));
  EXPECT_ANY_THROW(decodeBackendJson<UploadURLResponse>(R"({"fileId":"f"})"));
  // Null is accepted for the address above, but a number is not: a wrong type throws even for an
  // optional member.
  EXPECT_ANY_THROW(decodeBackendJson<UploadURLResponse>(R"({"alreadyReady":false,"fileId":"f","uploadUrl":3})"));
  EXPECT_EQ(decodeBackendJson<FileMetadataResponse>(R"({"id":"f","mime":"image/png","sizeBytes":12})"),
            (FileMetadataResponse{"f", "image/png", 12}));
  // The address alone is not enough for this answer.
  EXPECT_ANY_THROW(decodeBackendJson<FileDownloadURLResponse>(R"({"url":"https://x"})"));
  EXPECT_EQ(decodeBackendJson<JobEstimateResponse>(R"({"credits":4,"warnings":["w"]})"),
            (JobEstimateResponse{4, std::nullopt, QStringList{"w"}, std::nullopt, std::nullopt}));
  EXPECT_ANY_THROW(decodeBackendJson<JobEstimateResponse>(R"({"usd":"1.00"})"));
}

// Voices are optional extras, so damage inside the list costs the list and not the whole answer.
TEST(VoicesResponse, ADamagedListReadsAbsentAndNeverFails) {
  const VoiceOption aria{"aria", "Aria", std::nullopt, QStringLiteral("https://x/a.mp3")};
  const struct {
    const char* name;
    QByteArray json;
    // Absent and empty are kept apart: a damaged or missing list is absent, a list sent with no
    // voices is empty.
    std::optional<QList<VoiceOption>> expected;
  } cases[] = {
      {"a good list", R"({"google":[{"id":"aria","label":"Aria","previewUrl":"https://x/a.mp3"}]})",
       QList<VoiceOption>{aria}},
      {"an element without label", R"({"google":[{"id":"aria","label":"Aria"},{"id":"b"}]})", std::nullopt},
      {"no google member", R"({"eleven":[{"id":"x","label":"X"}]})", std::nullopt},
      {"google not an array", R"({"google":{"id":"x"}})", std::nullopt},
      {"an empty list beside other providers", R"({"google":[],"eleven":[1]})", QList<VoiceOption>{}},
  };
  // One bad element drops the good ones with it: "aria" is lost because "b" has no label. Other
  // providers are not inspected, so the malformed "eleven" beside an empty "google" does no harm.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeBackendJson<VoicesResponse>(c.json).google, c.expected);
  }
  // Equal values must hash alike, which a copy shows.
  EXPECT_EQ(qHash(aria), qHash(VoiceOption(aria)));
}

TEST(Sha256Hex, LowerCaseHexOfTheBytes) {
  // No bytes still have a digest; the result is 64 characters and not an empty text.
  EXPECT_EQ(sha256Hex(QByteArray()),
            QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
  EXPECT_EQ(sha256Hex("abc"), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

}  // namespace
}  // namespace vorn
