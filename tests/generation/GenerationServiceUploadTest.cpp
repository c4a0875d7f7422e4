/*
 * These tests follow a request's assets on their way to the backend before the job is posted. For
 * each asset the service asks for an upload slot with type, size and hash, sends the bytes with a
 * PUT, finalises the file, and then names the file's ID in the job. Most tests go through one
 * helper that submits on a new card and returns once a job was posted or the card failed, and then
 * look at the recorded requests. The type detection that feeds the slot request is tested
 * separately, as a plain function without service or backend.
 */
#include "GenerationServiceFixture.h"

#include "generation/service/GenerationMimeType.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vorn::test {
namespace {

using Phase = CanvasCardMetadata::GenerationPhase;

// The eight bytes of the PNG signature and ten of filler make 18. It is no decodable picture, so
// what uses it may look at the signature only.
const QByteArray kPNG("\x89PNG\r\n\x1a\n-png-body-", 18);

class GenerationServiceUploadTest : public GenerationServiceFixture {
 protected:
  // The jobs stay open, so a card's phase tells only how its upload and submission went.
  GenerationServiceUploadTest() { backend.setNewJobEvents({FakeBackend::jobEvent(1, QStringLiteral("created"))}); }
  // A card without a phase counts as not generating.
  static bool stillGenerating(const CanvasCard& card) {
    return card.metadata.generationPhase && card.metadata.generationPhase->kind == Phase::Kind::generating;
  }
  // Submits `made` on a new card and waits for the job to be posted or the card to fail.
  CanvasCard submitAndSettle(const GenerationRequest& made) {
    const CanvasCard card = addCard(made);
    // Posts from earlier submissions stay recorded, so the wait below looks for one more than
    // before rather than for any at all.
    const qsizetype posts = requestsTo("POST", QStringLiteral("/v1/jobs")).size();
    service->submit(made, card.id);
    // EXPECT is used because googletest's ASSERT macros return without a value and so can't stand
    // in a function that returns a card. A timeout fails the test, but the card is still returned.
    EXPECT_TRUE(waitUntil([&] {
      const auto& phase = host->cardOrEmpty(card.id).metadata.generationPhase;
      // The wait ends when the post has reached the backend, possibly before the service has
      // handled its answer. Callers therefore should not count on the job ID being on the returned
      // card.
      return requestsTo("POST", QStringLiteral("/v1/jobs")).size() > posts ||
             (phase && phase->kind == Phase::Kind::failed);
    }));
    return host->cardOrEmpty(card.id);
  }
  QList<QJsonObject> uploadSlotBodies() const {
    QList<QJsonObject> bodies;
    for (const FakeHttpServer::Request& request : requestsTo("POST", QStringLiteral("/v1/files/upload-url")))
      bodies.append(QJsonDocument::fromJson(request.body).object());
    return bodies;
  }
  QJsonArray postedFileInputs() const {
    const QList<FakeHttpServer::Request> posts = requestsTo("POST", QStringLiteral("/v1/jobs"));
    // Without a post the result is an empty array, which callers rule out before they look at the
    // first input.
    if (posts.isEmpty()) return {};
    return QJsonDocument::fromJson(posts.last().body).object().value(QStringLiteral("fileInputs")).toArray();
  }
};

TEST(GenerationMimeTypeTest, BytesDecideBeforeTheName) {
  const struct {
    // Entries with zero bytes need an explicit length, since a plain literal would end at the
    // first zero. The MOV entry is split into two literals because the hex escape would otherwise
    // take in the f of ftyp as a further digit.
    QByteArray bytes;
    const char* name;
    const char* expected;
  } cases[] = {
      {kPNG, "photo.jpg", "image/png"},
      {QByteArray("\xff\xd8\xff\xe0", 4), "frame.png", "image/jpeg"},
      {"GIF89a....", "a.bin", "image/gif"},
      {"GIF87a", "a", "image/gif"},
      {"GIF", "tiny.png", "image/png"},
      {"GIF", "tiny", "application/octet-stream"},
      {QByteArray("RIFF\0\0\0\0WEBPVP8 ", 16), "x.dat", "image/webp"},
      {QByteArray("RIFF\0\0\0\0WAVE", 12), "sound.WAV", "audio/wav"},
      {"RIFF", "short.webp", "image/webp"},
      {QByteArray("\0\0\0\x14" "ftypqt  ", 12), "clip.MOV", "video/quicktime"},
      {"", "clip.m4v", "video/mp4"},
      {"", "notes.PDF", "application/pdf"},
      {"", "archive.tar.gz", "application/octet-stream"},
  };
  // A complete signature beats the extension, so PNG bytes named photo.jpg stay image/png. Three
  // bytes of GIF are too few to decide, so the name does: tiny.png gives image/png, and tiny
  // without an extension gives the general binary type. Extensions match in either case, and only
  // the last one counts, as archive.tar.gz shows.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mimeTypeOfFile(c.bytes, QString::fromLatin1(c.name)), QString::fromLatin1(c.expected));
  }
  EXPECT_EQ(mimeTypeSniffing(QByteArray("\x89PNG\r\n\x1a", 7)), std::nullopt) << "seven of the eight bytes";
}

TEST_F(GenerationServiceUploadTest, EachInputIsUploadedOnceHashedAndFinalisedBeforeTheJob) {
  GenerationRequest made = request(GenerationRequest::Kind::video, QStringLiteral("vid-motion"));
  const QUuid start = addAsset(QStringLiteral("start.png"), kPNG);
  const QUuid reference = addAsset(QStringLiteral("ref.jpg"), QByteArray("\xff\xd8\xff-jpeg", 8));
  made.videoStartFrameAssetID = start;
  // The start frame is listed twice more as a reference. Four mentions of two assets must give two
  // uploads.
  made.referenceImageAssetIDs = {start, reference, start};

  const CanvasCard card = submitAndSettle(made);

  const QList<QJsonObject> slots = uploadSlotBodies();
  // This stops the test on a wrong count, because the checks below index both entries.
  ASSERT_EQ(slots.size(), 2) << "the start frame that is also a reference goes once";
  EXPECT_EQ(slots[0].value(QStringLiteral("mime")).toString(), QStringLiteral("image/png"));
  EXPECT_EQ(slots[0].value(QStringLiteral("size")).toInteger(), kPNG.size());
  // The hash is sent as lower-case hex over the whole file.
  EXPECT_EQ(slots[0].value(QStringLiteral("sha256")).toString(),
            QString::fromLatin1(QCryptographicHash::hash(kPNG, QCryptographicHash::Sha256).toHex()));
  EXPECT_EQ(slots[1].value(QStringLiteral("mime")).toString(), QStringLiteral("image/jpeg"));
  EXPECT_EQ(requestsTo("PUT", QStringLiteral("/blobs/")).size(), 2);
  // The path is matched as a prefix, so it takes in the calls for file_1 and file_2 but not the
  // slot requests under /v1/files/upload-url.
  EXPECT_EQ(requestsTo("POST", QStringLiteral("/v1/files/file_")).size(), 2) << "both finalised";
  EXPECT_EQ(backend.blobs().value(QStringLiteral("generation-upload-file_1")), kPNG);
  EXPECT_TRUE(backend.generationFiles().value(QStringLiteral("file_2")).finalized);
  const QJsonArray inputs = postedFileInputs();
  ASSERT_FALSE(inputs.isEmpty());
  EXPECT_EQ(inputs.first().toObject().value(QStringLiteral("fileId")).toString(), QStringLiteral("file_1"));
  EXPECT_TRUE(stillGenerating(card));
}

TEST_F(GenerationServiceUploadTest, KnownBytesAreNotUploadedAgain) {
  FakeBackend::GenerationFile known;
  known.mime = QStringLiteral("image/png");
  known.size = kPNG.size();
  known.sha256 = QString::fromLatin1(QCryptographicHash::hash(kPNG, QCryptographicHash::Sha256).toHex());
  // Both flags are set, so the backend can report the file as ready and the service has neither
  // bytes to send nor a file to finalise.
  known.uploaded = known.finalized = true;
  backend.generationFiles().insert(QStringLiteral("file_7"), known);
  GenerationRequest made = request(GenerationRequest::Kind::image);
  made.referenceImageAssetIDs = {addAsset(QStringLiteral("same.png"), kPNG)};

  submitAndSettle(made);

  // The slot request is still made, since it carries the hash by which the backend recognises the
  // bytes.
  EXPECT_EQ(uploadSlotBodies().size(), 1);
  EXPECT_TRUE(requestsTo("PUT", QStringLiteral("/blobs/")).isEmpty());
  EXPECT_TRUE(requestsTo("POST", QStringLiteral("/v1/files/file_7/finalize")).isEmpty());
  ASSERT_EQ(postedFileInputs().size(), 1);
  EXPECT_EQ(postedFileInputs().first().toObject().value(QStringLiteral("fileId")).toString(), QStringLiteral("file_7"));
}

TEST_F(GenerationServiceUploadTest, WhatIsUploadedDependsOnTheKind) {
  const QUuid reference = addAsset(QStringLiteral("ref.png"), kPNG);
  // The host has no file for this ID. Such an asset is passed over, unlike one whose path is known
  // but can't be read, which fails the submission.
  const QUuid missing = QUuid::createUuid();
  const struct {
    GenerationRequest::Kind kind;
    qsizetype uploads;
  } cases[] = {
      {GenerationRequest::Kind::audio, 0},
      {GenerationRequest::Kind::image, 1},
      {GenerationRequest::Kind::text, 1},
      {GenerationRequest::Kind::music, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(GenerationService::kindName(c.kind).toStdString());
    // The backend forgets earlier files, so each kind goes through a real upload instead of
    // finding the same bytes already known.
    backend.generationFiles().clear();
    const qsizetype before = uploadSlotBodies().size();
    GenerationRequest made = request(c.kind);
    made.referenceImageAssetIDs = {missing, reference};
    const CanvasCard card = submitAndSettle(made);
    EXPECT_EQ(uploadSlotBodies().size() - before, c.uploads) << "an asset without a file is skipped";
    EXPECT_TRUE(stillGenerating(card));
  }
}

TEST_F(GenerationServiceUploadTest, TheUploadReadsTheFilesBytesAndTypesByContent) {
  // The MOV bytes hold no ftyp mark and the GIF is cut short, so both get their type from the
  // name. The PNG named .jpg gets it from its bytes.
  const struct {
    const char* name;
    QByteArray bytes;
    const char* mime;
  } cases[] = {
      {"CLIP.MOV", QByteArray("\0\0\0\x14moov", 8), "video/quicktime"},
      {"really-a-png.jpg", kPNG, "image/png"},
      {"tiny.gif", "GIF", "image/gif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GenerationRequest made = request(GenerationRequest::Kind::image);
    made.referenceImageAssetIDs = {addAsset(QString::fromLatin1(c.name), c.bytes)};
    submitAndSettle(made);
    ASSERT_FALSE(uploadSlotBodies().isEmpty());
    EXPECT_EQ(uploadSlotBodies().last().value(QStringLiteral("mime")).toString(), QString::fromLatin1(c.mime));
    // lastKey gives the greatest ID in string order. That is the newest file for file_1 to file_3,
    // but would no longer be with ten or more, as file_10 sorts before file_2.
    EXPECT_EQ(backend.blobs().value(QStringLiteral("generation-upload-") + backend.generationFiles().lastKey()),
              c.bytes);
  }
}

TEST_F(GenerationServiceUploadTest, AnUnusableUploadAddressFailsTheSubmissionWithoutSending) {
  // The answers have no address at all, one that is not HTTP, and one that is not a URL.
  const struct {
    const char* answer;
  } cases[] = {
      {R"({"alreadyReady":false,"fileId":"file_9"})"},
      {R"({"alreadyReady":false,"fileId":"file_9","uploadUrl":"file:///tmp/generation-upload"})"},
      {R"({"alreadyReady":false,"fileId":"file_9","uploadUrl":"not a url"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    backend.script("POST", QStringLiteral("/v1/files/upload-url"), FakeHttpServer::Response::json(200, c.answer));
    GenerationRequest made = request(GenerationRequest::Kind::image);
    made.referenceImageAssetIDs = {addAsset(QStringLiteral("ref.png"), kPNG)};
    // Despite its name this counts requests of every method. One more afterwards means that
    // neither a PUT nor a job followed the slot request.
    const qsizetype puts = backend.requests().size();
    const CanvasCard card = submitAndSettle(made);
    ASSERT_TRUE(card.metadata.generationPhase);
    EXPECT_EQ(card.metadata.generationPhase->kind, Phase::Kind::failed);
    EXPECT_EQ(backend.requests().size(), puts + 1) << "only the slot was asked for";
  }
  // The file address must not have been written to either. This also fails if such a file was
  // there before the test.
  EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/generation-upload")));
}

TEST_F(GenerationServiceUploadTest, AnUnreadableFileFailsTheSubmission) {
  GenerationRequest made = request(GenerationRequest::Kind::image);
  const QUuid gone = QUuid::createUuid();
  // The host names a path at which there is no file, so the failure comes from reading it, before
  // a slot is asked for.
  host->assetFiles.insert(gone, folder.path(QStringLiteral("missing.png")));
  made.referenceImageAssetIDs = {gone};
  const CanvasCard card = submitAndSettle(made);
  ASSERT_TRUE(card.metadata.generationPhase);
  EXPECT_EQ(card.metadata.generationPhase->kind, Phase::Kind::failed);
  EXPECT_TRUE(uploadSlotBodies().isEmpty());
  EXPECT_EQ(capturedEvents(QStringLiteral("generation_submit_failed")), 1);
}

TEST_F(GenerationServiceUploadTest, ATransientPutFailureIsRetried) {
  GenerationRequest made = request(GenerationRequest::Kind::image);
  made.referenceImageAssetIDs = {addAsset(QStringLiteral("ref.png"), kPNG)};
  // The connection is dropped for the first PUT only. The retry gets the usual answer, which makes
  // two PUTs and a card that goes on generating.
  backend.script("PUT", QStringLiteral("/blobs/{key}"), FakeHttpServer::Response::dropped());
  const CanvasCard card = submitAndSettle(made);
  EXPECT_EQ(requestsTo("PUT", QStringLiteral("/blobs/")).size(), 2);
  EXPECT_TRUE(stillGenerating(card));
}

TEST_F(GenerationServiceUploadTest, ACardCancelledWhileUploadingTakesTheFailureRoad) {
  backend.script("POST", QStringLiteral("/v1/files/upload-url"), FakeHttpServer::Response::stalled());
  GenerationRequest made = request(GenerationRequest::Kind::image);
  made.referenceImageAssetIDs = {addAsset(QStringLiteral("ref.png"), kPNG)};
  const CanvasCard card = addCard(made);
  service->submit(made, card.id);
  // The slot request must have reached the backend before the cancel, or the test would cancel a
  // submission that had not begun its upload.
  ASSERT_TRUE(waitUntil([&] { return backend.stalledCount() == 1; }));

  service->cancel(card.id);

  // The failure reaches the card through the event loop, so it has to be waited for after cancel
  // returns.
  ASSERT_TRUE(waitUntil([&] {
    const auto& phase = host->cardOrEmpty(card.id).metadata.generationPhase;
    return phase && phase->kind == Phase::Kind::failed;
  }));
  EXPECT_TRUE(service->pollers().isEmpty());
  EXPECT_EQ(capturedEvents(QStringLiteral("generation_submit_failed")), 1);
  EXPECT_TRUE(requestsTo("POST", QStringLiteral("/v1/jobs")).isEmpty());
  // The held request is answered only after the checks, so the answer can't influence them.
  backend.answerStalled(FakeHttpServer::Response::json(200, "{}"));
}

}  // namespace
}  // namespace vorn::test
