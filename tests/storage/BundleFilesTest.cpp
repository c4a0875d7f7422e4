/*
 * Saves and reads project bundles through BundleFiles in temporary folders and compares what lies
 * on disk with what was handed in. A save writes the document first and the listing second,
 * renaming a temporary file over project.json and then over metadata.json. The tests break into
 * that order by killing a child process, by looking at the disk from the progress callback, or by
 * planting a folder where a file belongs. Members of the listing that a save is not given are
 * planted as raw JSON and have to outlive later saves. Each test works in its own TempDir, so no
 * state passes between them.
 */
#include "storage/BundleFiles.h"

#include "StorageTestSupport.h"
#include "storage/StorageError.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::TempDir;

// The name is the one field that varies, so two calls with the same name compare equal. The tests
// use this to check a whole listing at once, and the exact JSON expected after a first save spells
// out these same values.
ProjectListingMetadata listingNamed(const QString& name) {
  ProjectListingMetadata listing;
  listing.id = QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555"));
  listing.name = name;
  listing.shortID = QStringLiteral("AB-0042");
  listing.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
  listing.modifiedAt = QDateTime(QDate(2025, 3, 2), QTime(10, 0), Qt::UTC);
  listing.tone = Project::ProjectTone::ember;
  listing.resolution = ProjectResolution{1920, 1080};
  return listing;
}

// The names begin with a dot, so QDir::Hidden is needed: without it the list would be empty even
// with temporaries lying there. Only the bundle's top folder is searched, not assets.
QStringList temporaryFiles(const QString& bundle) {
  return QDir(bundle).entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden);
}

// A save killed at any step leaves project.json whole: the old document or the new one.
TEST(BundleCrashTest, KilledSaveLeavesOldOrNewDocument) {
  TempDir dir;
  // Both documents are valid JSON of different lengths and fill letters, so a cut-off or mixed
  // file equals neither of them.
  const QByteArray oldDocument = QByteArray("{\n    \"name\": \"old\",\n    \"pad\": \"") +
                                 QByteArray(64 * 1024, 'o') + "\"\n}\n";
  const QByteArray newDocument = QByteArray("{\n    \"name\": \"new\",\n    \"pad\": \"") +
                                 QByteArray(96 * 1024, 'n') + "\"\n}\n";
  // The child process gets the new document as the path of this file, not as an argument holding
  // the bytes.
  const QString documentFile = dir.write(QStringLiteral("new.json"), newDocument);

  // Steps 0 to 6 each kill the child at a later point; step 7 lets the save run to its end. So
  // steps 0 to 3 must leave the old document, and 4 to 7 the new one.
  for (int step = 0; step <= 7; ++step) {
    const QString bundle = dir.path(QStringLiteral("Crash%1.vornproj").arg(step));
    // Each round has a bundle of its own with a complete earlier save, so there is an old document
    // and an old listing to fall back on.
    BundleFiles::writeDocument(bundle, oldDocument, listingNamed(QStringLiteral("Old")));

    QProcess child;
    child.start(test::helperPath(), {QStringLiteral("save"), bundle, documentFile, QString::number(step)});
    ASSERT_TRUE(child.waitForFinished(10000));
    // QProcess reports a process ended by a signal as CrashExit. The check below proves that the
    // kill really took place; a child that merely finished would make the round meaningless.
    const bool killed = child.exitStatus() == QProcess::CrashExit;
    EXPECT_EQ(killed, step <= 6) << "step " << step;

    const QByteArray onDisk = BundleFiles::readDocument(bundle);
    EXPECT_TRUE(onDisk == oldDocument || onDisk == newDocument) << "step " << step;
    // Up to the rename the old document stays; from it on the new one is there.
    EXPECT_EQ(onDisk == newDocument, step >= 4) << "step " << step;
    // fromJson gives a null document for text it cannot parse.
    EXPECT_FALSE(QJsonDocument::fromJson(onDisk).isNull());
    // Only the presence of the listing is checked, not its name: which of the two listings is
    // there depends on the step at which the child died.
    ASSERT_TRUE(BundleFiles::readListing(bundle).has_value()) << "step " << step;

    // The next save ignores whatever temporary file the killed one left behind.
    BundleFiles::writeDocument(bundle, newDocument, listingNamed(QStringLiteral("New")));
    EXPECT_EQ(BundleFiles::readDocument(bundle), newDocument);
  }
}

// The compact text compared at the end fixes the file format: member order, date form and the
// nested resolution. A change to the listing's writer that alters a byte fails here, even if the
// reader still understands it.
TEST(BundleFilesTest, FirstSaveCreatesBundleAssetsAndListing) {
  TempDir dir;
  // Neither deep nor er exists yet, so the save has to make the parent folders as well as the
  // bundle.
  const QString bundle = dir.path(QStringLiteral("deep/er/P.vornproj"));
  BundleFiles::writeDocument(bundle, "{}", listingNamed(QStringLiteral("P")));
  EXPECT_TRUE(QFileInfo(bundle + QStringLiteral("/assets")).isDir());
  EXPECT_EQ(BundleFiles::readDocument(bundle), QByteArray("{}"));
  const std::optional<ProjectListingMetadata> listing = BundleFiles::readListing(bundle);
  ASSERT_TRUE(listing.has_value());
  EXPECT_EQ(*listing, listingNamed(QStringLiteral("P")));
  EXPECT_TRUE(temporaryFiles(bundle).isEmpty());
  // Compact, sorted, dates with whole seconds.
  EXPECT_EQ(test::readFile(bundle + QStringLiteral("/metadata.json")),
            QByteArray("{\"createdAt\":\"2025-03-01T09:30:00Z\",\"id\":\"11111111-2222-3333-4444-555555555555\","
                       "\"modifiedAt\":\"2025-03-02T10:00:00Z\",\"name\":\"P\",\"resolution\":{\"height\":1080,"
                       "\"width\":1920},\"shortID\":\"AB-0042\",\"tone\":\"ember\"}"));
}

// The listings handed to the saves carry neither cloud nor shaCache, so whatever is found of them
// afterwards was taken over from the file on disk.
TEST(BundleFilesTest, SaveKeepsCloudAndShaCacheOfTheListing) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("P.vornproj"));
  BundleFiles::writeDocument(bundle, "{}", listingNamed(QStringLiteral("P")));
  // The cloud code rewrites the listing between saves.
  const QByteArray cloud =
      "\"cloud\":{\"baseRevisionID\":\"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE\",\"lastPushedModifiedAt\":"
      "\"2025-04-01T12:00:00Z\",\"projectID\":\"99999999-8888-7777-6666-555555555555\"}";
  // The size is 2^53 + 1, which a double cannot hold: a reader that took JSON numbers as doubles
  // would give 9007199254740992. The escaped slash in the key must read as a plain one, as the
  // lookups below expect.
  const QByteArray shaCache =
      "\"shaCache\":{\"assets\\/a b.mov\":{\"mtime\":765432109.12345678,\"sha256\":\"00ff\",\"size\":9007199254740993}}";
  QByteArray listingText = test::readFile(bundle + QStringLiteral("/metadata.json"));
  // Position 1 is just behind the opening brace. The trailing comma joins the planted members to
  // the ones already there.
  listingText.insert(1, cloud + "," + shaCache + ",");
  dir.write(QStringLiteral("P.vornproj/metadata.json"), listingText);
  const ProjectListingMetadata before = *BundleFiles::readListing(bundle);
  // Without this check, a cloud link that was never parsed would compare equal to another absent
  // one below.
  ASSERT_TRUE(before.cloud.has_value());

  // Two saves in a row: the second works from a listing the first one wrote, so a member lost or
  // altered in the rewriting shows as well.
  BundleFiles::writeDocument(bundle, "{}", listingNamed(QStringLiteral("Renamed")));
  BundleFiles::writeDocument(bundle, "{}", listingNamed(QStringLiteral("Renamed again")));
  const QByteArray after = test::readFile(bundle + QStringLiteral("/metadata.json"));
  // Compares the link's text byte for byte, so it also has to be written in the same compact form
  // with its members in the same order.
  EXPECT_TRUE(after.contains(cloud)) << after.constData();
  const ProjectListingMetadata listing = *BundleFiles::readListing(bundle);
  EXPECT_EQ(listing.name, QStringLiteral("Renamed again"));
  EXPECT_EQ(listing.cloud, before.cloud);
  EXPECT_EQ(listing.shaCache, before.shaCache);
  EXPECT_EQ(listing.shaCache->value(QStringLiteral("assets/a b.mov")).size, 9007199254740993LL);
  EXPECT_EQ(listing.shaCache->value(QStringLiteral("assets/a b.mov")).mtime, 765432109.12345678);

  // A corrupt listing is no error: the save writes a fresh one without the cloud members.
  dir.write(QStringLiteral("P.vornproj/metadata.json"), "{\"cloud\": tru");
  BundleFiles::writeDocument(bundle, "{}", listingNamed(QStringLiteral("P")));
  EXPECT_EQ(*BundleFiles::readListing(bundle), listingNamed(QStringLiteral("P")));
}

// A link names the account whose cloud holds the project; a link written before links named one still reads, as one
// that names none, and is written back without the member.
TEST(BundleFilesTest, TheCloudLinkKeepsItsAccountAndAnOlderLinkReadsWithout) {
  // accountMember starts with its own comma because it is appended behind projectID; left empty,
  // the cloud object closes right after that member.
  const struct {
    const char* name;
    QByteArray accountMember;
    std::optional<QString> account;
  } cases[] = {
      {"names its account", ",\"accountID\":\"usr_01\"", QStringLiteral("usr_01")},
      {"written before links named one", "", std::nullopt},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    TempDir dir;
    const QString bundle = dir.path(QStringLiteral("P.vornproj"));
    BundleFiles::writeDocument(bundle, "{}", listingNamed(QStringLiteral("P")));
    const QByteArray cloud = "\"cloud\":{\"projectID\":\"99999999-8888-7777-6666-555555555555\"" +
                             each.accountMember + "}";
    QByteArray listingText = test::readFile(bundle + QStringLiteral("/metadata.json"));
    listingText.insert(1, cloud + ",");
    dir.write(QStringLiteral("P.vornproj/metadata.json"), listingText);
    const ProjectListingMetadata read = *BundleFiles::readListing(bundle);
    ASSERT_TRUE(read.cloud.has_value());
    EXPECT_EQ(read.cloud->accountID, each.account);
    // Writes back exactly what was read, so the text checked next comes from the parsed listing
    // and not from the planted one.
    BundleFiles::writeListing(bundle, read);
    const QByteArray written = test::readFile(bundle + QStringLiteral("/metadata.json"));
    // Holds both ways: the member must be there when an account was named, and must not appear,
    // not even as null, when none was.
    EXPECT_EQ(written.contains("accountID"), each.account.has_value()) << written.constData();
    EXPECT_EQ(BundleFiles::readListing(bundle)->cloud, read.cloud);
  }
}

TEST(BundleFilesTest, FailedReplaceKeepsOldDocumentAndRemovesTemporaryFile) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("P.vornproj"));
  // Makes project.json a folder with something in it. A file cannot be renamed over a folder, so
  // the save gets as far as its rename and fails there.
  QDir().mkpath(bundle + QStringLiteral("/project.json/blocker"));
  EXPECT_THROW(BundleFiles::writeDocument(bundle, "{}", listingNamed(QStringLiteral("P"))), FileError);
  EXPECT_TRUE(temporaryFiles(bundle).isEmpty());
  // The listing comes after the document, so a save whose document failed must not leave a listing
  // describing it.
  EXPECT_FALSE(QFileInfo::exists(bundle + QStringLiteral("/metadata.json")));
}

// One sync of the bundle's folder after both renames makes the document and the listing durable: the save passes the
// document's steps up to its rename, the listing's, and then the document's folder sync, both files new by then. A
// listing that cannot be replaced still leaves the document saved and its folder synced.
TEST(BundleFilesTest, ASaveSyncsTheFolderOnceAfterBothRenames) {
  using File = AtomicFile::Step;
  using Save = BundleFiles::Step;
  // steps is the full sequence of reports the callback must see, in order; listingBlocked puts a
  // folder in place of metadata.json.
  struct Case {
    const char* name;
    bool listingBlocked;
    QList<std::pair<Save, File>> steps;
  };
  const QList<std::pair<Save, File>> documentUpToRename = {
      {Save::documentStep, File::tempCreated}, {Save::documentStep, File::tempHalfWritten},
      {Save::documentStep, File::tempWritten}, {Save::documentStep, File::tempSynced},
      {Save::documentStep, File::replaced}};
  const QList<std::pair<Save, File>> listing = {
      {Save::listingStep, File::tempCreated}, {Save::listingStep, File::tempHalfWritten},
      {Save::listingStep, File::tempWritten}, {Save::listingStep, File::tempSynced},
      {Save::listingStep, File::replaced},    {Save::listingStep, File::folderSynced}};
  // The first four entries run up to tempSynced. With a folder in the way the rename fails, so
  // replaced and what follows it are not reported for the listing.
  const QList<std::pair<Save, File>> listingCutAtRename = listing.first(4);
  // Both cases end alike. The expected sequence thus has 5 + 6 + 2 = 13 reports when the listing
  // is replaced and 5 + 4 + 2 = 11 when it is blocked.
  const QList<std::pair<Save, File>> end = {{Save::documentStep, File::folderSynced},
                                            {Save::listingWritten, File::folderSynced}};
  const Case cases[] = {
      {"listing replaced", false, documentUpToRename + listing + end},
      {"listing blocked", true, documentUpToRename + listingCutAtRename + end},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const QString bundle = dir.path(QStringLiteral("P.vornproj"));
    // This save leaves old contents behind, so finding the new ones at the folder sync proves that
    // the renames came first.
    BundleFiles::writeDocument(bundle, "{\"old\": 1}", listingNamed(QStringLiteral("Old")));
    if (c.listingBlocked) {
      // The file has to go first: mkpath cannot make a folder where a file of that name stands.
      ASSERT_TRUE(QFile::remove(bundle + QStringLiteral("/metadata.json")));
      ASSERT_TRUE(QDir().mkpath(bundle + QStringLiteral("/metadata.json/blocker")));
    }
    QList<std::pair<Save, File>> seen;
    // Both stay empty unless the callback reaches the document's folder sync. For the document
    // that fails the test; for the listing it is the expected result when blocked.
    std::optional<QByteArray> documentAtFolderSync;
    std::optional<QString> listedAtFolderSync;
    BundleFiles::writeDocument(bundle, "{\"new\": 1}", listingNamed(QStringLiteral("New")),
                               [&](const BundleFiles::SaveProgress& progress) {
                                 seen.append({progress.step, progress.documentStep});
                                 // The disk is looked at only at this one moment. Reading after
                                 // the save had returned would show the final state and say
                                 // nothing about the order.
                                 if (progress.step != Save::documentStep || progress.documentStep != File::folderSynced) {
                                   return;
                                 }
                                 documentAtFolderSync = test::readFile(bundle + QStringLiteral("/project.json"));
                                 if (const auto listed = BundleFiles::readListing(bundle)) {
                                   listedAtFolderSync = listed->name;
                                 }
                               });
    EXPECT_EQ(seen, c.steps);
    EXPECT_EQ(documentAtFolderSync, QByteArray("{\"new\": 1}"));
    EXPECT_EQ(listedAtFolderSync, c.listingBlocked ? std::nullopt : std::optional<QString>(QStringLiteral("New")));
    EXPECT_TRUE(temporaryFiles(bundle).isEmpty());
  }
}

// A document given in parts is written as the joined bytes would be, its half-way step at the same byte.
TEST(BundleFilesTest, ADocumentInPartsIsWrittenAsItsJoinedBytes) {
  // The splits cover no parts, empty parts, and a half-way point at different places. The joined
  // {"a": 1} text has 13 bytes, so its half is 6: within the first part of one split, within the
  // fourth of another. For "ab" and "cd" it falls exactly where the parts meet.
  const std::vector<std::vector<QByteArray>> splits{
      {},
      {QByteArray()},
      {"x"},
      {"{\n  \"a\": 1\n}\n"},
      {"{\n  \"a\"", "", ": 1\n}\n"},
      {"{", "\n", " ", " \"a\": 1", "\n}\n"},
      {"{\n  \"a\": [1, 2", ", 3]\n}\n"},
      {"ab", "cd"},
  };
  for (const std::vector<QByteArray>& split : splits) {
    QByteArray joined;
    QList<QByteArrayView> parts;
    // The views in parts point into the arrays of split. Looping by reference keeps them valid
    // until the write is done; a copy made for each turn would leave them dangling.
    for (const QByteArray& part : split) {
      joined += part;
      parts.append(part);
    }
    SCOPED_TRACE(joined.constData());
    TempDir dir;
    const QString bundle = dir.path(QStringLiteral("P.vornproj"));
    std::optional<QByteArray> atHalf;
    BundleFiles::writeDocument(bundle, parts, listingNamed(QStringLiteral("P")),
                               [&](const BundleFiles::SaveProgress& progress) {
                                 if (progress.step != BundleFiles::Step::documentStep ||
                                     progress.documentStep != AtomicFile::Step::tempHalfWritten) {
                                   return;
                                 }
                                 const QStringList temporaries = temporaryFiles(bundle);
                                 // A failed ASSERT leaves only the lambda, not the test. atHalf
                                 // then stays empty and the comparison after the save fails.
                                 ASSERT_EQ(temporaries.size(), 1);
                                 atHalf = test::readFile(bundle + QLatin1Char('/') + temporaries.first());
                               });
    // The division rounds down: 13 bytes give 6, one byte gives 0. Even an empty document must
    // report the half-way step, since an unset atHalf does not equal an empty array.
    EXPECT_EQ(atHalf, joined.left(joined.size() / 2));
    EXPECT_EQ(test::readFile(bundle + QStringLiteral("/project.json")), joined);
  }
}

// A document is read in parts side by side once it is a few megabytes long: whatever its length, around the places
// the parts meet as well, what is read is the file byte for byte, and an empty file is read as empty.
TEST(BundleFilesTest, ADocumentOfAnyLengthIsReadAsTheFileHoldsIt) {
  constexpr qsizetype kMiB = 1024 * 1024;
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("P.vornproj"));
  // The folder and the document are made by hand here, so the reader is tested without the writer.
  ASSERT_TRUE(QDir().mkpath(bundle));
  for (const qsizetype length : {qsizetype(0), qsizetype(1), 4 * kMiB - 1, 4 * kMiB, 8 * kMiB + 1, 16 * kMiB - 1,
                                 16 * kMiB, 16 * kMiB + 7, 37 * kMiB + 3}) {
    SCOPED_TRACE(length);
    // The array starts with undefined contents; the loop below sets each byte before it is used.
    QByteArray text(length, Qt::Uninitialized);
    // Bytes that differ from one place to the next, so a part read into the wrong place shows.
    quint32 state = 2463534242u ^ static_cast<quint32>(length);
    // These shifts and XORs would stay at zero for ever if they started there. The seed cannot be
    // zero, as no length in the list equals the constant. Mixing the length in gives each round
    // different bytes, so remains of the previous file would show.
    for (char& byte : text) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      byte = static_cast<char>(state);
    }
    QFile file(bundle + QStringLiteral("/project.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(text), length);
    // Closing flushes what QFile still buffers; a read before that could find the file short.
    file.close();
    const QByteArray read = BundleFiles::readDocument(bundle);
    EXPECT_EQ(read.size(), length);
    EXPECT_TRUE(read == text);
    // Length 0 must give a set optional holding an empty array: std::nullopt is for what could not
    // be read, as the two checks after the loop show.
    EXPECT_EQ(BundleFiles::readSideBySide(file.fileName()), std::optional<QByteArray>(text));
  }
  EXPECT_EQ(BundleFiles::readSideBySide(dir.path(QStringLiteral("P.vornproj/none.json"))), std::nullopt);
  EXPECT_EQ(BundleFiles::readSideBySide(bundle), std::nullopt) << "a folder is no file";
}

// A missing bundle and a missing document have different codes: the first is reported as no such
// file, the second as a corrupt one, though its words say the document is missing.
TEST(BundleFilesTest, ReadingReportsMissingBundleAndMissingDocument) {
  TempDir dir;
  try {
    BundleFiles::readDocument(dir.path(QStringLiteral("none.vornproj")));
    // Reached only if nothing was thrown; FAIL then ends the test.
    FAIL();
  } catch (const FileError& error) {
    EXPECT_EQ(error.code(), FileError::kFileReadNoSuchFile);
  }
  // Q is a bundle with a listing and no document; R has a folder where the document belongs.
  dir.write(QStringLiteral("Q.vornproj/metadata.json"), "{}");
  QDir().mkpath(dir.path(QStringLiteral("R.vornproj/project.json")));
  for (const char* name : {"Q.vornproj", "R.vornproj"}) {
    try {
      BundleFiles::readDocument(dir.path(QString::fromLatin1(name)));
      FAIL() << name;
    } catch (const FileError& error) {
      EXPECT_EQ(error.code(), FileError::kFileReadCorruptFile) << name;
      // Absent, or a folder in its place: the user is told it is missing, not that it is damaged.
      EXPECT_EQ(
          error.description(),
          QStringLiteral("The file \u201Cproject.json\u201D couldn\u2019t be opened because there is no such file."))
          << name;
    }
  }
}

}  // namespace
}  // namespace vorn
