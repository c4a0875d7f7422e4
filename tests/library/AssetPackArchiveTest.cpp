/*
 * Follows an asset pack from the back end's record to items in the library: decoding the JSON,
 * hashing the file, unpacking the archive within limits, and turning manifest entries into library
 * items. Each stage is called on its own, with archives, manifests and media folders built in
 * temporary places. Incomplete JSON ends in JsonCodingError, and a refused or broken archive in
 * AssetPackError. In the conversion, one unusable entry is skipped with a log line while a failed
 * copy ends the whole task, so the tests check the log and the files on disk as well as the
 * result.
 */
#include "support/AssetPackFixtures.h"
#include "support/AwaitTask.h"
#include "support/LogCapture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>

namespace vorn::test {
namespace {

// A complete record to start from; tests take members out or add some. The size and digest
// expected of it belong to the text "zip-bytes".
QJsonObject fullRecord() {
  return FakeBackend::assetPackRecord(QUrl(QStringLiteral("https://cdn.example.com/pack.zip")), "zip-bytes", 3);
}

DefaultAssetPackResponse decodeRecord(const QJsonObject& object) {
  return decodeJson<DefaultAssetPackResponse>(QJsonValue(object));
}

TEST(AssetPackRecords, TheDefaultPackDecodesEveryMemberAndIgnoresOthers) {
  QJsonObject object = fullRecord();
  // A member the response does not know must be passed over, so a back end that sends more does
  // not break decoding.
  object.insert(QStringLiteral("createdAt"), QStringLiteral("2026-01-01T00:00:00Z"));
  const DefaultAssetPackResponse pack = decodeRecord(object);
  EXPECT_EQ(pack.id, QStringLiteral("pack_starter"));
  EXPECT_EQ(pack.slug, QStringLiteral("starter"));
  EXPECT_EQ(pack.name, QStringLiteral("Vorn Starter Sounds"));
  EXPECT_EQ(pack.version, 3);
  EXPECT_EQ(pack.zip.downloadUrl, QStringLiteral("https://cdn.example.com/pack.zip"));
  // The length of "zip-bytes".
  EXPECT_EQ(pack.zip.sizeBytes, 9);
  EXPECT_EQ(pack.zip.sha256,
            QString::fromLatin1(QCryptographicHash::hash("zip-bytes", QCryptographicHash::Sha256).toHex()));
}

TEST(AssetPackRecords, EveryListedMemberIsRequired) {
  for (const QString& key : {QStringLiteral("id"), QStringLiteral("slug"), QStringLiteral("name"),
                             QStringLiteral("description"), QStringLiteral("version"), QStringLiteral("zip")}) {
    // Each round starts from a full record, so the one removed key is the only possible cause of
    // the throw.
    QJsonObject object = fullRecord();
    object.remove(key);
    EXPECT_THROW(decodeRecord(object), JsonCodingError) << key.toStdString();
  }
  for (const QString& key : {QStringLiteral("downloadUrl"), QStringLiteral("sizeBytes"), QStringLiteral("sha256")}) {
    QJsonObject object = fullRecord();
    QJsonObject zip = object.value(QStringLiteral("zip")).toObject();
    zip.remove(key);
    // toObject() gave a copy, so the shortened object has to be put back for the record to change.
    object.insert(QStringLiteral("zip"), zip);
    EXPECT_THROW(decodeRecord(object), JsonCodingError) << key.toStdString();
  }
}

TEST(AssetPackRecords, ManifestAssetsNeedTheirMembersButNotCategoryOrMetadata) {
  QJsonObject asset = manifestAsset(QStringLiteral("sfx"), QStringLiteral("a.wav"));
  // Metadata may be partial: only the duration is given, and the width below is then empty instead
  // of an error.
  asset.insert(QStringLiteral("metadata"), QJsonObject{{QStringLiteral("durationSec"), 1.5}});
  asset.insert(QStringLiteral("extra"), 1);
  const AssetPackManifest manifest = AssetPackManifest::decode(manifestJSON({asset}, 4));
  EXPECT_EQ(manifest.pack.version, 4);
  ASSERT_EQ(manifest.assets.size(), 1);
  EXPECT_EQ(manifest.assets[0].category, std::nullopt);
  ASSERT_TRUE(manifest.assets[0].metadata);
  EXPECT_EQ(manifest.assets[0].metadata->durationSec, 1.5);
  EXPECT_EQ(manifest.assets[0].metadata->width, std::nullopt);

  for (const QString& key :
       {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("type"), QStringLiteral("file"),
        QStringLiteral("mime"), QStringLiteral("sizeBytes"), QStringLiteral("sha256")}) {
    QJsonObject incomplete = manifestAsset(QStringLiteral("sfx"), QStringLiteral("a.wav"));
    incomplete.remove(key);
    EXPECT_THROW(AssetPackManifest::decode(manifestJSON({incomplete})), JsonCodingError) << key.toStdString();
  }
  // The pack member is required even when there are no assets to describe.
  EXPECT_THROW(AssetPackManifest::decode(R"({"assets": []})"), JsonCodingError);
}

TEST(AssetPackDigest, IsLowerCaseHexOfTheWholeFileReadInChunks) {
  TempDir dir;
  // The well-known SHA-256 of no bytes: an empty file has a digest and is not an error.
  EXPECT_EQ(AssetPackService::sha256Hex(dir.write(QStringLiteral("empty"), {})),
            QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
  // Across a chunk boundary: 1 MiB and a bit.
  QByteArray bytes(AssetPackService::kDigestChunkBytes + 17, '\0');
  // The cast keeps the low eight bits, so the values run 0, 31, 62 and on, with i = 9 giving 279 -
  // 256 = 23. A digest that left out the 17 bytes of the second chunk would not match.
  for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31);
  const QString digest = AssetPackService::sha256Hex(dir.write(QStringLiteral("big"), bytes));
  EXPECT_EQ(digest, QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
  // A digest with letters in it equals its upper-case form only if it was upper case already.
  EXPECT_NE(digest, digest.toUpper());
  // A file that cannot be opened throws, so it cannot be mistaken for an empty one.
  EXPECT_THROW(AssetPackService::sha256Hex(dir.path(QStringLiteral("missing"))), std::filesystem::filesystem_error);
}

TEST(AssetPackExtraction, UnpacksFoldersAndFilesAtTheirRelativePaths) {
  TempDir dir;
  const QString archive = dir.write(QStringLiteral("pack.zip"), starterZip());
  // The test creates neither of these two folders, so unzip has to make the destination together
  // with its parent.
  const QString into = dir.path(QStringLiteral("deep/out"));
  AssetPackService::unzip(archive, into);
  QFile whoosh(QDir(into).filePath(QStringLiteral("sfx/whoosh.wav")));
  ASSERT_TRUE(whoosh.open(QIODevice::ReadOnly));
  EXPECT_EQ(whoosh.readAll(), QByteArray("WAVE"));
  EXPECT_TRUE(QFileInfo::exists(QDir(into).filePath(QStringLiteral("manifest.json"))));
  EXPECT_TRUE(QFileInfo::exists(QDir(into).filePath(QStringLiteral("music/loop.mp3"))));
}

TEST(AssetPackExtraction, RefusesEntriesThatLeaveTheFolderAndWritesNothingOutside) {
  struct Case {
    const char* name;
    QList<ZipEntry> entries;
  };
  // In the chain case, T points to a/b/S/../.. , which as text is just a. On disk S leads to y, so
  // S/.. is the destination and one more step up is its parent, outside. In the last case L is
  // harmless while p/q does not exist; once p/q leads to z, p/q/../../z means a z beside the
  // destination. Links therefore have to be judged by where they lead, and again when later
  // entries change that.
  const QList<Case> cases{
      {"parent step", {{QStringLiteral("../evil"), "x"}}},
      {"parent step deeper", {{QStringLiteral("a/../../evil"), "x"}}},
      {"absolute path", {{QStringLiteral("/tmp/evil-absolute"), "x"}}},
      {"link out", {{QStringLiteral("evil"), {}, ZipEntry::Type::symlink, QStringLiteral("../outside")}}},
      {"absolute link", {{QStringLiteral("evil"), {}, ZipEntry::Type::symlink, QStringLiteral("/etc")}}},
      {"write through a link",
       {{QStringLiteral("sub/"), {}, ZipEntry::Type::folder},
        {QStringLiteral("here"), {}, ZipEntry::Type::symlink, QStringLiteral("sub")},
        {QStringLiteral("here/evil"), "x"}}},
      {"link to the folder itself", {{QStringLiteral("here"), {}, ZipEntry::Type::symlink, QStringLiteral(".")}}},
      // Each of these reads as inside when its text is cleaned, but a link on its way leads elsewhere.
      {"a chain of links leading out",
       {{QStringLiteral("a/b/"), {}, ZipEntry::Type::folder},
        {QStringLiteral("y/"), {}, ZipEntry::Type::folder},
        {QStringLiteral("a/b/S"), {}, ZipEntry::Type::symlink, QStringLiteral("../../y")},
        {QStringLiteral("T"), {}, ZipEntry::Type::symlink, QStringLiteral("a/b/S/../..")}}},
      {"the manifest as a link through a link",
       {{QStringLiteral("a/b/"), {}, ZipEntry::Type::folder},
        {QStringLiteral("y/"), {}, ZipEntry::Type::folder},
        {QStringLiteral("a/b/S"), {}, ZipEntry::Type::symlink, QStringLiteral("../../y")},
        {QStringLiteral("manifest.json"), {}, ZipEntry::Type::symlink, QStringLiteral("a/b/S/../../manifest.json")}}},
      {"a link that a later link turns outward",
       {{QStringLiteral("z/"), {}, ZipEntry::Type::folder},
        {QStringLiteral("L"), {}, ZipEntry::Type::symlink, QStringLiteral("p/q/../../z")},
        {QStringLiteral("p/"), {}, ZipEntry::Type::folder},
        {QStringLiteral("p/q"), {}, ZipEntry::Type::symlink, QStringLiteral("../z")}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const QString archive = dir.write(QStringLiteral("pack.zip"), makeZip(c.entries));
    // One level deeper than the temporary folder, so that "../evil" would land in box/evil, where
    // the test can look for it and where it would be removed with the folder.
    const QString into = dir.path(QStringLiteral("box/out"));
    try {
      AssetPackService::unzip(archive, into);
      // Reached only when unzip returns normally, which is a failure for all these cases.
      ADD_FAILURE() << c.name << ": extracted";
    } catch (const AssetPackError& error) {
      EXPECT_EQ(error.kind(), AssetPackError::Kind::extractionFailed) << c.name;
      EXPECT_NE(error.status(), 0) << c.name;
      EXPECT_TRUE(error.message().startsWith(QStringLiteral("Refused entry"))) << c.name;
    }
    // Checked after the refusal as well, since an exception alone does not prove that nothing was
    // written first. The three places are those one step up, two steps up, and the absolute path.
    EXPECT_FALSE(QFileInfo::exists(dir.path(QStringLiteral("box/evil")))) << c.name;
    EXPECT_FALSE(QFileInfo::exists(dir.path(QStringLiteral("evil")))) << c.name;
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/evil-absolute"))) << c.name;
  }
}

// A few kilobytes of zip could unpack to gigabytes, or to hundreds of thousands of entries: both are capped.
TEST(AssetPackExtraction, AnArchivePastItsEntryOrByteLimitIsRefused) {
  TempDir dir;
  QList<ZipEntry> five;
  // Five entries of 1000 bytes make exactly 5 entries and 5000 bytes, the numbers the limits are
  // set around.
  for (int i = 0; i < 5; ++i) five.append({QStringLiteral("f%1.wav").arg(i), QByteArray(1000, 'w')});
  const QString archive = dir.write(QStringLiteral("pack.zip"), makeZip(five));
  struct Case {
    const char* name;
    AssetPackService::ExtractionLimits limits;
    std::optional<QString> refusal;
  };
  // Both limits are inclusive: 5 entries and 5000 bytes pass, while a limit one lower in either
  // refuses the same archive.
  const Case cases[] = {
      {"at both limits", {5, 5000}, std::nullopt},
      {"one entry too many", {4, 5000}, QStringLiteral("more than 4 entries")},
      {"one byte too many", {5, 4999}, QStringLiteral("more than 4999 bytes")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString into = dir.path(QStringLiteral("out-%1").arg(static_cast<int>(c.limits.maxTotalBytes + c.limits.maxEntries)));
    try {
      AssetPackService::unzip(archive, into, c.limits);
      // A normal return is right only for the case that expects no refusal.
      EXPECT_FALSE(c.refusal);
    } catch (const AssetPackError& error) {
      // Stops here on an unexpected refusal, because the text is dereferenced below.
      ASSERT_TRUE(c.refusal) << error.message().toStdString();
      EXPECT_EQ(error.kind(), AssetPackError::Kind::extractionFailed);
      EXPECT_TRUE(error.message().startsWith(QStringLiteral("Refused entry"))) << error.message().toStdString();
      EXPECT_TRUE(error.message().contains(*c.refusal)) << error.message().toStdString();
    }
    // A refused archive may leave the files unpacked before the refusal. Their sum must still keep
    // to the byte limit, so the limit has to act during unpacking and not after it.
    qint64 written = 0;
    for (const QFileInfo& file : QDir(into).entryInfoList(QDir::Files)) written += file.size();
    EXPECT_LE(written, c.limits.maxTotalBytes);
  }
  // The pack's own limit follows the size the back end announced for its archive, under a ceiling of its own
  // whatever is announced, and under the space free on the disk, less a reserve.
  constexpr qint64 kMiB = 1024 * 1024;
  EXPECT_EQ(AssetPackService::extractedBytesLimit(100 * kMiB), 264 * kMiB);
  // An announced size of 0 gives nothing to go by, so the ceiling applies instead of a limit of 0.
  EXPECT_EQ(AssetPackService::extractedBytesLimit(0), AssetPackService::kMaxExtractedBytes);
  EXPECT_EQ(AssetPackService::extractedBytesLimit(4096 * kMiB), AssetPackService::kMaxExtractedBytes);
  EXPECT_EQ(AssetPackService::kMaxExtractedBytes, 2048 * kMiB);
  // With 1024 MiB free the limit is 768 MiB, so 256 MiB are held back; this is below the ceiling
  // and therefore decides.
  EXPECT_EQ(AssetPackService::extractedBytesLimit(4096 * kMiB, 1024 * kMiB), 768 * kMiB);
  // Less is free than the reserve, and the limit stops at 0 instead of going negative.
  EXPECT_EQ(AssetPackService::extractedBytesLimit(100 * kMiB, 100 * kMiB), 0);
  // Plenty of free space does not raise the limit: the result is the same 264 MiB as without a
  // disk figure.
  EXPECT_EQ(AssetPackService::extractedBytesLimit(100 * kMiB, 100'000 * kMiB), 264 * kMiB);
  EXPECT_EQ(AssetPackService::kMaxArchiveEntries, 10'000);
}

TEST(AssetPackExtraction, ALinkThatStaysInsideIsKept) {
  TempDir dir;
  // The link's target is relative to the folder the link is in, so real.wav means a/real.wav,
  // inside the destination.
  const QString archive =
      dir.write(QStringLiteral("pack.zip"),
                makeZip({{QStringLiteral("a/real.wav"), "WAVE"},
                         {QStringLiteral("a/alias.wav"), {}, ZipEntry::Type::symlink, QStringLiteral("real.wav")}}));
  AssetPackService::unzip(archive, dir.path(QStringLiteral("out")));
  // Asks for a link and not just a file, so unpacking it as a copy would fail here.
  EXPECT_TRUE(QFileInfo(dir.path(QStringLiteral("out/a/alias.wav"))).isSymLink());
}

TEST(AssetPackExtraction, ACorruptArchiveFailsWithTheArchiveLibrarysText) {
  TempDir dir;
  const QString archive = dir.write(QStringLiteral("pack.zip"), QByteArray("this is not a zip archive at all"));
  try {
    AssetPackService::unzip(archive, dir.path(QStringLiteral("out")));
    ADD_FAILURE() << "extracted";
  } catch (const AssetPackError& error) {
    // The same kind as for a refused entry, so callers tell the two apart by the message at most.
    EXPECT_EQ(error.kind(), AssetPackError::Kind::extractionFailed);
    EXPECT_NE(error.status(), 0);
    EXPECT_FALSE(error.message().isEmpty());
  }
}

// Runs the conversion on files placed by hand in the folder that stands for an unpacked archive,
// and looks for the copies in the media folder.
class AssetPackItems : public ::testing::Test {
 protected:
  AssetPackFolders folders;
  TempDir extracted;

  // Decoding happens before the task is made, so a bad manifest throws from here and does not
  // appear in the Awaited. The optional list is filled as files are copied and stays readable
  // after a failure, when there is no result to look at.
  Awaited<QList<LibraryItem>> make(const QJsonArray& assets, std::shared_ptr<QList<LibraryItem>> copied = nullptr) {
    return awaitTask(AssetPackService::makeLibraryItems(AssetPackManifest::decode(manifestJSON(assets)),
                                                        extracted.path(), std::move(copied)));
  }
};

TEST_F(AssetPackItems, KindsFollowTheTypeExactlyAndUnusableAssetsAreSkippedWithTheirLines) {
  for (const char* file : {"a.wav", "b.wav", "c.mp3", "d.mp4", "e.wav", "f.png", "g.wav"}) {
    extracted.write(QString::fromLatin1(file), "DATA");
  }
  TempDir outside;
  outside.write(QStringLiteral("secret.wav"), "SECRET");
  // The path climbs out of the unpacked folder into a sibling temporary folder. The file really
  // exists there, so reporting it as missing shows that the path was turned down and not merely
  // found empty.
  const QString escaping = QStringLiteral("../") + QFileInfo(outside.path()).fileName() + QStringLiteral("/secret.wav");
  QJsonObject withMetadata =
      manifestAsset(QStringLiteral("video"), QStringLiteral("d.mp4"), QStringLiteral("Video"), 999);
  withMetadata.insert(QStringLiteral("metadata"), QJsonObject{{QStringLiteral("durationSec"), 2.5},
                                                              {QStringLiteral("width"), 1920},
                                                              {QStringLiteral("height"), 1080}});
  withMetadata.insert(QStringLiteral("category"), QStringLiteral("Intros"));
  // The type is supported and g.wav exists, so the id is the only reason left to skip this one.
  QJsonObject badID = manifestAsset(QStringLiteral("sfx"), QStringLiteral("g.wav"));
  badID.insert(QStringLiteral("id"), QStringLiteral("not-a-uuid"));
  QJsonObject imageBadID = manifestAsset(QStringLiteral("image"), QStringLiteral("f.png"));
  imageBadID.insert(QStringLiteral("id"), QStringLiteral("also-not-a-uuid"));
  // The four usable entries come first, so items[0] to items[3] match assets[0] to assets[3]; the
  // other five are each skipped for a reason logged below.
  const QJsonArray assets{manifestAsset(QStringLiteral("sfx"), QStringLiteral("a.wav")),
                          manifestAsset(QStringLiteral("voice"), QStringLiteral("b.wav")),
                          manifestAsset(QStringLiteral("music"), QStringLiteral("c.mp3")),
                          withMetadata,
                          manifestAsset(QStringLiteral("SFX"), QStringLiteral("e.wav")),
                          imageBadID,
                          badID,
                          manifestAsset(QStringLiteral("sfx"), QStringLiteral("missing.wav")),
                          manifestAsset(QStringLiteral("sfx"), escaping)};
  // Has to exist before the conversion runs to catch its lines.
  LogCapture log;
  const Awaited<QList<LibraryItem>> made = make(assets);
  ASSERT_TRUE(made.succeeded());
  const QList<LibraryItem>& items = *made.value;
  ASSERT_EQ(items.size(), 4);
  EXPECT_EQ(items[0].kind, LibraryItem::Kind::audio);
  EXPECT_EQ(items[1].kind, LibraryItem::Kind::audio);
  EXPECT_EQ(items[2].kind, LibraryItem::Kind::music);
  EXPECT_EQ(items[3].kind, LibraryItem::Kind::video);
  for (const LibraryItem& item : items) {
    EXPECT_EQ(item.origin, LibraryItem::Origin::vornPreset);
    EXPECT_EQ(item.thumbnailURL, std::nullopt);
    ASSERT_TRUE(item.url);
    // Items must point at the copies in the media folder, because the unpacked files are
    // temporary.
    EXPECT_TRUE(item.url->toLocalFile().startsWith(folders.mediaFolder()));
  }
  // The manifest writes ids in upper case and QUuid prints lower case, hence the conversion before
  // comparing.
  EXPECT_EQ(items[0].id.toString(QUuid::WithoutBraces).toUpper(),
            assets[0].toObject()[QStringLiteral("id")].toString());
  EXPECT_EQ(items[0].duration, std::nullopt);
  EXPECT_EQ(items[3].duration, 2.5);
  EXPECT_EQ(items[3].width, 1920);
  EXPECT_EQ(items[3].height, 1080);
  EXPECT_EQ(items[3].fileSize, 999);  // the manifest's size, not the file's 4 bytes
  EXPECT_EQ(items[3].category, QStringLiteral("Intros"));
  // One file for each item made: skipped entries leave no copy behind.
  EXPECT_EQ(folders.mediaFiles().size(), 4);
  EXPECT_FALSE(folders.mediaFiles().join(QLatin1Char(' ')).contains(QStringLiteral("secret")));

  const QStringList lines = log.texts(QStringLiteral("studio.vorn.editor.library"));
  // Types are compared with their case, so "SFX" is not the supported "sfx".
  EXPECT_TRUE(lines.contains(QStringLiteral("Skipping unsupported asset type SFX")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Skipping unsupported asset type image")));
  // The image with a bad id is skipped for its type before its id is looked at.
  EXPECT_FALSE(lines.contains(QStringLiteral("Asset id is not a UUID: also-not-a-uuid")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Asset id is not a UUID: not-a-uuid")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Manifest asset file missing in zip: missing.wav")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Manifest asset file missing in zip: ") + escaping));
}

TEST_F(AssetPackItems, NothingSupportedOrAnEmptyListCopiesNothing) {
  // The picture is there, so only its type can be the reason for skipping it.
  extracted.write(QStringLiteral("f.png"), "PNG");
  for (const QJsonArray& assets :
       {QJsonArray{manifestAsset(QStringLiteral("image"), QStringLiteral("f.png"))}, QJsonArray{}}) {
    const Awaited<QList<LibraryItem>> made = make(assets);
    ASSERT_TRUE(made.finished);
    const std::optional<AssetPackError> error = made.errorAs<AssetPackError>();
    ASSERT_TRUE(error);
    // A list with nothing usable and a list with nothing in it end in the same error, not in an
    // empty success.
    EXPECT_EQ(*error, AssetPackError::noSupportedAssets());
  }
  EXPECT_TRUE(folders.mediaFiles().isEmpty());
}

TEST_F(AssetPackItems, ACopyFailureEndsTheConversionAndNamesWhatWasCopied) {
  extracted.write(QStringLiteral("a.wav"), "WAVE");
  extracted.write(QStringLiteral("b.wav"), "WAVE");
  const QJsonArray assets{manifestAsset(QStringLiteral("sfx"), QStringLiteral("a.wav")),
                          manifestAsset(QStringLiteral("sfx"), QStringLiteral("b.wav"))};
  // The second copy's target is a folder, which cannot be replaced by a file.
  const QString blocked = QDir(folders.mediaFolder())
                              .filePath(assets[1].toObject()[QStringLiteral("id")].toString() + QStringLiteral(".wav"));
  // The inner folder keeps the target from being empty, so a removal that works on empty folders
  // would not clear the way either.
  QDir().mkpath(blocked + QStringLiteral("/x"));
  auto copied = std::make_shared<QList<LibraryItem>>();
  const Awaited<QList<LibraryItem>> made = make(assets, copied);
  ASSERT_TRUE(made.finished);
  EXPECT_TRUE(made.error);
  // The failed task returns no items, so this list is what still names the first copy, which stays
  // on disk. The blocked second one is not in it.
  ASSERT_EQ(copied->size(), 1);
  EXPECT_TRUE(QFileInfo::exists(copied->first().url->toLocalFile()));
}

}  // namespace
}  // namespace vorn::test
