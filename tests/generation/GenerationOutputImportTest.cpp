/*
 * Calls the import steps of the generation service one by one, without a job event: images,
 * streamed audio and video, text, signed addresses and the retry loop. The media helpers publish
 * bytes on the fake backend, hand its signed address to the service and wait for the resulting
 * asset. Checks then compare the asset's fields with the file on disk, the log lines and what is
 * left in the temporary folder. The project folder and the temporary folder are separate, so a
 * finished file and an abandoned download can be told apart.
 */
#include "GenerationOutputTestMedia.h"
#include "GenerationServiceFixture.h"

#include "generation/records/GenerationRequestOperations.h"
#include "support/LogCapture.h"
#include "support/ScopedEnvironmentVariable.h"

#include <QDir>

namespace vorn::test {
namespace {

constexpr char kLogCategory[] = "studio.vorn.editor.generation";

class GenerationOutputImportTest : public GenerationServiceFixture {
 protected:
  // On Unix, Qt takes its temporary path from TMPDIR, so pointing it at a folder of the test's own
  // lets partialDownloads() see just this test's leftovers.
  GenerationOutputImportTest() : temporary("TMPDIR", tempFolder.path()) {
    host->project = folder.path(QStringLiteral("Film.vorn"));
  }

  // Gives the object's address directly, so tests using it skip the request for a download address
  // and exercise the import alone.
  QUrl outputURL(const QString& fileID, const QByteArray& bytes) {
    backend.putGenerationOutput(fileID, bytes);
    return backend.presignedURL("GET", FakeBackend::generationOutputKey(fileID));
  }
  // A task that failed and one that completed without an image both come back as nullopt. That the
  // task finished is checked separately, so a hang is not mistaken for a refused import.
  std::optional<GenerationService::ImportedImage> importImage(const QUrl& url, const QString& mime,
                                                              std::optional<QString> project) {
    auto imported = awaitTask(service->importImageOutput(url, mime, std::move(project), WorldPoint{100, 50}));
    EXPECT_TRUE(imported.finished);
    return imported.succeeded() ? *imported.value : std::nullopt;
  }
  // Stores into the host's project and passes no announced size. Tests that need a size limit call
  // the service directly.
  std::optional<Asset> importMedia(const QString& url, const QString& mime, Asset::AssetType type) {
    auto imported = awaitTask(service->importMediaOutput(url, mime, host->project, type));
    EXPECT_TRUE(imported.finished);
    return imported.succeeded() ? *imported.value : std::nullopt;
  }
  QStringList assetFiles() const {
    return QDir(*host->project + QStringLiteral("/assets")).entryList(QDir::Files | QDir::NoDotAndDotDot);
  }
  // Matches the name pattern of downloads in progress. An empty list after an import means that
  // each was either moved to its final place or removed.
  QStringList partialDownloads() const {
    return QDir(tempFolder.path()).entryList({QStringLiteral("vorn-download-*")}, QDir::Files);
  }

  // Must stay declared before the variable below: members are initialised in order of declaration,
  // and the constructor passes this folder's path to it. Destruction runs in reverse, so the
  // folder outlives the override.
  TempDir tempFolder;
  ScopedEnvironmentVariable temporary;
};

TEST_F(GenerationOutputImportTest, ImagesAreStoredByTheirSniffedTypeWithTheirHeaderSize) {
  struct Row {
    const char* name;
    QByteArray bytes;
    QString declared;
    QString extension;
    qint64 width, height;
  };
  // The stored extension follows the bytes first: a PNG declared as JPEG stays png. The last row
  // holds BMP bytes declared as HEIC and falls back to png, although the bytes themselves are not
  // converted.
  const QList<Row> rows = {
      {"PNG declared as JPEG keeps png", encodedImage(320, 200, "PNG"), QStringLiteral("image/jpeg"),
       QStringLiteral("png"), 320, 200},
      {"JPEG as declared", encodedImage(64, 96, "JPEG"), QStringLiteral("image/jpeg"), QStringLiteral("jpg"), 64, 96},
      {"a decodable type neither sniffed nor tabled is png", encodedImage(30, 20, "BMP"), QStringLiteral("image/heic"),
       QStringLiteral("png"), 30, 20},
  };
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new file id for each row, img_1 to img_3, so no row can read the bytes of an earlier one.
    const auto imported = importImage(outputURL(QStringLiteral("img_%1").arg(++index), row.bytes), row.declared,
                                      host->project);
    ASSERT_TRUE(imported);
    const Asset& asset = imported->asset;
    // QUuid prints in lower case, while asset names and file names use upper case. On a
    // case-sensitive file system the path below would not match without this.
    const QString id = asset.id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(asset.type, Asset::AssetType::image);
    EXPECT_EQ(asset.name, id);
    const QString stored = *host->project + QStringLiteral("/assets/") + id + QLatin1Char('.') + row.extension;
    EXPECT_EQ(asset.url, QUrl::fromLocalFile(stored));
    EXPECT_EQ(fileBytes(stored), row.bytes) << "the bytes are stored as they came";
    EXPECT_EQ(asset.width, row.width);
    EXPECT_EQ(asset.height, row.height);
    // Image imports leave the file size unset, unlike the media imports further down.
    EXPECT_EQ(asset.fileSize, std::nullopt);
    EXPECT_EQ(asset.duration, std::nullopt);

    const CanvasCard& card = imported->templateCard;
    // The card has an id of its own and refers to the asset only through assetID.
    EXPECT_NE(card.id, asset.id);
    EXPECT_EQ(card.assetID, asset.id);
    EXPECT_EQ(card.kind, CardKind::image);
    EXPECT_EQ(card.worldPosition, (WorldPoint{100, 50}));
    EXPECT_EQ(card.worldSize, CanvasCard::defaultWorldSize(CardKind::image, WorldSize{double(row.width), double(row.height)}));
    EXPECT_EQ(card.label, id + QLatin1Char('.') + row.extension.toUpper());
    EXPECT_EQ(card.metadata.resolution, QStringLiteral("%1 × %2").arg(row.width).arg(row.height));
    EXPECT_EQ(card.metadata.resourceName, id);
    EXPECT_EQ(card.metadata.resourceExtension, row.extension);
    // The import does not mark the card as generated; its phase is left unset here.
    EXPECT_EQ(card.metadata.generationPhase, std::nullopt);
  }
}

TEST_F(GenerationOutputImportTest, ImagesThatDoNotDecodeOrDoNotArriveWriteNothing) {
  // A PNG whose header states a width of 0, with the header's checksum made right again.
  QByteArray zeroWidth = encodedImage(8, 8, "PNG");
  // A PNG starts with 8 signature bytes, then the header chunk's 4-byte length and 4-byte type, so
  // the width lies at offset 16.
  zeroWidth.replace(16, 4, QByteArray("\0\0\0\0", 4));
  quint32 crc = 0xFFFFFFFFu;
  // The checksum covers the chunk's type and its 13 data bytes, 17 bytes from offset 12. With a
  // stale checksum a decoder could reject the file for that reason, and the zero width would go
  // untested.
  for (const char byte : zeroWidth.mid(12, 17)) {
    crc ^= static_cast<quint8>(byte);
    // One step of the bitwise CRC-32. Subtracting the low bit from 0 gives a mask of all ones or
    // all zeros, so the polynomial is applied only when the bit shifted out is 1.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xFFFFFFFFu;
  // The checksum follows the 17 covered bytes, at 12 + 17 = 29, with the most significant byte
  // first: i = 0 shifts by 24 and i = 3 by 0.
  for (int i = 0; i < 4; ++i) zeroWidth[29 + i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xFF);
  const struct {
    const char* name;
    QUrl url;
    const char* log;
  } rows[] = {
      {"width 0 in the header", outputURL(QStringLiteral("zero"), zeroWidth), "Image download FAILED — undecodable image bytes"},
      {"bytes that are no image", outputURL(QStringLiteral("junk"), QByteArray("<html>nope</html>")),
       "Image download FAILED — undecodable image bytes"},
      {"a missing object", backend.presignedURL("GET", QStringLiteral("nothing-here")),
       "Image download FAILED — bad HTTP status, bytes: 37"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh capture for each row, since the first two expect the same line and one row's log
    // must not satisfy the next.
    LogCapture logs;
    EXPECT_FALSE(importImage(row.url, QStringLiteral("image/png"), host->project));
    EXPECT_TRUE(logs.texts(QString::fromLatin1(kLogCategory)).contains(QString::fromUtf8(row.log)))
        << logs.texts(QString::fromLatin1(kLogCategory)).join(u'\n').toStdString();
    EXPECT_TRUE(assetFiles().isEmpty());
  }
}

// With no project the image goes to "vorn-assets" under the temporary path, which the fixture has
// redirected.
TEST_F(GenerationOutputImportTest, WithoutAProjectFilesGoToTheTemporaryFolder) {
  const auto imported = importImage(outputURL(QStringLiteral("img"), encodedImage(10, 10, "PNG")),
                                    QStringLiteral("image/png"), std::nullopt);
  ASSERT_TRUE(imported);
  const QString expected = tempFolder.path(QStringLiteral("vorn-assets/")) + imported->asset.name + QStringLiteral(".png");
  EXPECT_EQ(imported->asset.url, QUrl::fromLocalFile(expected));
  EXPECT_TRUE(QFile::exists(expected));
}

// The address plays no part in an asset's identity. File names come from the new id, so the second
// import does not overwrite the first.
TEST_F(GenerationOutputImportTest, TheSameOutputTwiceMakesTwoAssets) {
  const QUrl url = outputURL(QStringLiteral("img"), encodedImage(10, 10, "PNG"));
  const auto first = importImage(url, QStringLiteral("image/png"), host->project);
  const auto second = importImage(url, QStringLiteral("image/png"), host->project);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->asset.id, second->asset.id);
  EXPECT_EQ(assetFiles().size(), 2);
}

TEST_F(GenerationOutputImportTest, MediaIsStreamedToTheAssetsFolderAndProbed) {
  struct Row {
    const char* name;
    QByteArray bytes;
    QString declared;
    Asset::AssetType type;
    QString extension;
    // Whether a width and height are expected: true for the video rows, false for audio, where
    // both must be unset.
    bool sized;
  };
  const QByteArray wav = testAudioBytes(folder.path(), QStringLiteral("wav"));
  const QByteArray flac = testAudioBytes(folder.path(), QStringLiteral("flac"));
  // WAV bytes are required, as two rows need them, whereas the FLAC row is added only if its test
  // bytes could be made.
  ASSERT_FALSE(wav.isEmpty());
  // Unlike images, media files are named by their declared type and not by their bytes: the same
  // WAV is stored as wav when declared audio/wav and as mp3 when declared audio/x-wav.
  QList<Row> rows = {
      {"MP4", testClipBytes(folder.path()), QStringLiteral("video/mp4"), Asset::AssetType::video,
       QStringLiteral("mp4"), true},
      {"Matroska is stored as mp4", testClipBytes(folder.path()), QStringLiteral("video/x-matroska"),
       Asset::AssetType::video, QStringLiteral("mp4"), true},
      {"WAV", wav, QStringLiteral("audio/wav"), Asset::AssetType::audio, QStringLiteral("wav"), false},
      {"audio/x-wav is stored as mp3", wav, QStringLiteral("audio/x-wav"), Asset::AssetType::audio,
       QStringLiteral("mp3"), false},
  };
  if (!flac.isEmpty()) {
    rows.append({"FLAC", flac, QStringLiteral("audio/flac"), Asset::AssetType::audio, QStringLiteral("flac"), false});
  }
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QUrl url = outputURL(QStringLiteral("media_%1").arg(++index), row.bytes);
    const std::optional<Asset> asset = importMedia(url.toString(), row.declared, row.type);
    ASSERT_TRUE(asset);
    const QString stored = *host->project + QStringLiteral("/assets/") + asset->name + QLatin1Char('.') + row.extension;
    EXPECT_EQ(asset->url, QUrl::fromLocalFile(stored));
    EXPECT_EQ(fileBytes(stored), row.bytes);
    EXPECT_EQ(asset->type, row.type);
    EXPECT_EQ(asset->fileSize, row.bytes.size());
    ASSERT_TRUE(asset->duration);
    // The test clip lasts 2 seconds and the test sound half a second. The tolerance allows for
    // durations that do not come out exact.
    EXPECT_NEAR(*asset->duration, row.type == Asset::AssetType::video ? 2.0 : 0.5, 0.05);
    EXPECT_EQ(asset->width, row.sized ? std::optional<qint64>(64) : std::nullopt);
    EXPECT_EQ(asset->height, row.sized ? std::optional<qint64>(48) : std::nullopt);
    // An exact match is possible only because the creation time comes from a fixed clock instead
    // of the system's.
    EXPECT_EQ(asset->createdAt, QDateTime(QDate(2026, 5, 4), QTime(12, 0), Qt::UTC));
  }
  EXPECT_TRUE(partialDownloads().isEmpty()) << "every download was moved";
}

TEST_F(GenerationOutputImportTest, ABodyWithoutALengthCountsTheStoredFile) {
  const QByteArray wav = testAudioBytes(folder.path(), QStringLiteral("wav"));
  FakeHttpServer::Response unsized{200, "application/octet-stream", wav};
  // The connection stays open after the body, so the end of the download is marked only by closing
  // it, and no announced length can supply the file size.
  unsized.holdOpen = true;
  backend.script("GET", QStringLiteral("/blobs/{key}"), unsized);
  // The task is not awaited here, because the test itself has to close the stream before the
  // import can finish.
  auto importing = service->importMediaOutput(outputURL(QStringLiteral("a"), wav).toString(),
                                              QStringLiteral("audio/wav"), host->project, Asset::AssetType::audio);
  std::optional<Asset> asset;
  bool done = false;
  // Passes everything as parameters and captures nothing: the lambda object is gone at the end of
  // this statement, while parameters live in the coroutine's own frame until it finishes.
  [](QCoro::Task<std::optional<Asset>> task, std::optional<Asset>& into, bool& finished) -> QCoro::Task<void> {
    into = co_await task;
    finished = true;
  }(std::move(importing), asset, done);
  // Closing before the service has connected would leave nothing to close, so the test waits for
  // the open stream first.
  ASSERT_TRUE(backend.waitForOpenStreams(1));
  backend.closeStreams();
  ASSERT_TRUE(waitUntil([&] { return done; }));
  ASSERT_TRUE(asset);
  EXPECT_EQ(asset->fileSize, wav.size());
}

// A media output streamed on to whatever length the storage sent: it is held to the size its record announced.
TEST_F(GenerationOutputImportTest, AMediaOutputFarLongerThanItsAnnouncedSizeIsNotStored) {
  const QByteArray wav = testAudioBytes(folder.path(), QStringLiteral("wav"));
  // The sound comes first and 3 MiB of zeros follow, so the file differs from a good one only in
  // its length. The excess must be larger than the margin the import allows over the announced
  // size.
  const QByteArray padded = wav + QByteArray(3 * 1024 * 1024, '\0');
  const QString url = outputURL(QStringLiteral("long"), padded).toString();
  auto imported = awaitTask(service->importMediaOutput(url, QStringLiteral("audio/wav"), host->project,
                                                       Asset::AssetType::audio, wav.size()));
  ASSERT_TRUE(imported.finished);
  // Either way of refusing is accepted, a failed task or one that gives no asset.
  EXPECT_FALSE(imported.succeeded() && imported.value->has_value());
  EXPECT_TRUE(assetFiles().isEmpty());
  EXPECT_TRUE(partialDownloads().isEmpty());
  // Within the announced size (and its margin) the same output is stored.
  EXPECT_TRUE(awaitTask(service->importMediaOutput(url, QStringLiteral("audio/wav"), host->project,
                                                   Asset::AssetType::audio, padded.size()))
                  .value.value_or(std::nullopt));
}

TEST_F(GenerationOutputImportTest, AFailedMediaDownloadLeavesNothingAndLogsNoSignature) {
  LogCapture logs;
  const QUrl missing = backend.presignedURL("GET", QStringLiteral("gone"));
  EXPECT_FALSE(importMedia(missing.toString(), QStringLiteral("video/mp4"), Asset::AssetType::video));
  // This address cannot be parsed as a URL and itself contains "token=" and "secret", so a log
  // line quoting it whole would trip the checks below.
  EXPECT_FALSE(importMedia(QStringLiteral("http://[bad host/x?token=secret"), QStringLiteral("video/mp4"),
                           Asset::AssetType::video));
  // The reply breaks off in the middle of its body, so part of a file may already be on disk when
  // the download fails.
  FakeHttpServer::Response slowCut = FakeHttpServer::Response::cutOffMidBody(QByteArray(4096, 'x'));
  slowCut.delayMilliseconds = 50;
  backend.script("GET", QStringLiteral("/blobs/{key}"), slowCut);
  EXPECT_FALSE(importMedia(outputURL(QStringLiteral("cut"), QByteArray(4096, 'x')).toString(), QStringLiteral("video/mp4"),
                           Asset::AssetType::video));
  const QStringList lines = logs.texts(QString::fromLatin1(kLogCategory));
  EXPECT_TRUE(lines.contains(QStringLiteral("Media download FAILED — bad HTTP status, type: video")));
  EXPECT_EQ(lines.filter(QStringLiteral("Media download FAILED — url: ")).size(), 1);
  // Checks every captured line, including those of the signed address that was not found.
  for (const QString& line : lines) {
    EXPECT_FALSE(line.contains(QStringLiteral("token="))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("secret"))) << line.toStdString();
  }
  EXPECT_TRUE(partialDownloads().isEmpty()) << "the temporary download is removed";
  EXPECT_TRUE(assetFiles().isEmpty());
}

TEST_F(GenerationOutputImportTest, OnlyNetworkAddressesAreFetched) {
  // A real, decodable PNG, so a refusal cannot be blamed on the contents or on a file that is not
  // there.
  const QString secret = folder.write(QStringLiteral("private.png"), encodedImage(10, 10, "PNG"));
  EXPECT_FALSE(importImage(QUrl::fromLocalFile(secret), QStringLiteral("image/png"), host->project));
  EXPECT_FALSE(importMedia(QUrl::fromLocalFile(secret).toString(), QStringLiteral("video/mp4"), Asset::AssetType::video));
  // Here the local address comes from the backend's own reply, so the text download must check the
  // address after receiving it.
  backend.setGenerationOutputURL(QStringLiteral("file_local"), QUrl::fromLocalFile(secret).toString());
  JobStatusResponse job;
  job.id = QStringLiteral("job_1");
  auto text = awaitTask(service->fetchTextOutput(output(QStringLiteral("file_local"), QStringLiteral("text/plain")),
                                                 client(accessToken), job));
  ASSERT_TRUE(text.succeeded());
  // The task itself completes normally and reports the refusal by giving no text.
  EXPECT_EQ(*text.value, std::nullopt);
  EXPECT_TRUE(assetFiles().isEmpty());
  EXPECT_TRUE(QFile::exists(secret));
}

TEST_F(GenerationOutputImportTest, TextOutputsAreStrictUTF8) {
  struct Row {
    const char* name;
    QByteArray bytes;
    std::optional<QString> text;
    const char* log;
  };
  // The second row shows that bytes and characters are counted apart: two characters of three
  // bytes each are logged as 6 and 2. The last row has two good letters before the bad bytes, and
  // the whole text must be refused, not shortened or patched.
  const QList<Row> rows = {
      {"ASCII", "abc", QStringLiteral("abc"), "bytes: 3, chars: 3"},
      {"two three-byte characters", "\xe6\x97\xa5\xe6\x9c\xac", QString::fromUtf8("日本"), "bytes: 6, chars: 2"},
      {"invalid UTF-8", "ab\xff\xfe", std::nullopt, nullptr},
  };
  JobStatusResponse job;
  job.id = QStringLiteral("job_t");
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LogCapture logs;
    const QString fileID = QStringLiteral("text_%1").arg(++index);
    backend.putGenerationOutput(fileID, row.bytes);
    auto text = awaitTask(service->fetchTextOutput(output(fileID, QStringLiteral("text/plain")), client(accessToken), job));
    ASSERT_TRUE(text.succeeded());
    EXPECT_EQ(*text.value, row.text);
    const QStringList received = logs.texts(QString::fromLatin1(kLogCategory)).filter(QStringLiteral("text output received"));
    // A row without an expected log must leave no "received" line at all, since that line stands
    // for text that was decoded.
    if (row.log) {
      ASSERT_EQ(received.size(), 1);
      EXPECT_EQ(received.first(), QStringLiteral("Generation text output received — jobId: job_t, fileId: %1, %2")
                                      .arg(fileID, QString::fromLatin1(row.log)));
    } else {
      EXPECT_TRUE(received.isEmpty());
    }
  }
}

TEST_F(GenerationOutputImportTest, SignedURLsAreAskedForEachTimeAndFailuresGiveNone) {
  LogCapture logs;
  backend.setGenerationOutputURL(QStringLiteral("empty"), QString(""));
  backend.putGenerationOutput(QStringLiteral("good"), "x");
  const struct {
    const char* name;
    QString fileID;
    QString token;
    bool found;
  } rows[] = {
      {"a known file", QStringLiteral("good"), accessToken, true},
      {"an empty address", QStringLiteral("empty"), accessToken, false},
      {"an unknown file", QStringLiteral("unknown"), accessToken, false},
      {"no token", QStringLiteral("good"), QString(), false},
  };
  // The same file "good" is asked for with and without a token, so the last row differs from the
  // first only in that.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto url = awaitTask(GenerationService::signedDownloadURL(row.fileID, client(row.token)));
    // Failures are not thrown: the task succeeds in every row, and only the missing value tells
    // that there is no address.
    ASSERT_TRUE(url.succeeded());
    EXPECT_EQ(url.value->has_value(), row.found);
  }
  const QStringList lines = logs.texts(QString::fromLatin1(kLogCategory));
  EXPECT_TRUE(lines.contains(
      QStringLiteral("Generation signed download-url received — fileId: good, expiresAt: 2026-05-04T13:00:00Z")));
  // One failure line for each of the three rows that expect no address.
  EXPECT_EQ(lines.filter(QStringLiteral("Generation signed download-url FAILED — fileId: ")).size(), 3);
}

TEST_F(GenerationOutputImportTest, AttemptsRunBackToBackUntilOneGivesAResult) {
  struct Row {
    int failuresFirst;
    std::optional<int> expected;
    QStringList logged;
  };
  // With 2 failures first, calls 1 and 2 give nothing and call 3 gives the result, so two lines
  // are logged. With 3 failures the attempts run out, and the last one is logged as well.
  const QList<Row> rows = {
      {0, 3, {}},
      {2, 3,
       {QStringLiteral("Generation download attempt 1/3 failed — image f1"),
        QStringLiteral("Generation download attempt 2/3 failed — image f1")}},
      {3, std::nullopt,
       {QStringLiteral("Generation download attempt 1/3 failed — image f1"),
        QStringLiteral("Generation download attempt 2/3 failed — image f1"),
        QStringLiteral("Generation download attempt 3/3 failed — image f1")}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.failuresFirst);
    LogCapture logs;
    int calls = 0;
    auto result = awaitTask(GenerationService::withDownloadAttempts<int>(
        QStringLiteral("image f1"), 3, [&]() -> QCoro::Task<std::optional<int>> {
          ++calls;
          // The value 3 is only a payload to recognise and has nothing to do with the limit of
          // three attempts.
          co_return calls > row.failuresFirst ? std::optional<int>(3) : std::nullopt;
        }));
    ASSERT_TRUE(result.succeeded());
    EXPECT_EQ(*result.value, row.expected);
    // Attempts stop at the first result or at the limit: 0 failures make min(1, 3) = 1 call, 2
    // make 3, and 3 make min(4, 3) = 3.
    EXPECT_EQ(calls, std::min(row.failuresFirst + 1, 3));
    // Compares the whole list, so a success must not log anything of its own in this category.
    EXPECT_EQ(logs.texts(QString::fromLatin1(kLogCategory)), row.logged);
  }
}

}  // namespace
}  // namespace vorn::test
