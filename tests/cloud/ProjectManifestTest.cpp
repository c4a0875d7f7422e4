/*
 * Checks how the files a project's canvas refers to become a list of relative path, SHA-256 and
 * size, which conditions stop that with an error, and when a cached digest may stand in for
 * reading a file. Tests lay out files in a temporary folder, describe the assets through
 * ProjectBuilder, and compare the result with digests from hexOf. The digest cache is passed in by
 * the caller and updated in place, so a test can plant an entry first and look at it afterwards.
 */
#include "cloud/sync/api/ProjectManifest.h"

#include "model/CanvasCard.h"
#include "platform/Sha256Hasher.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <functional>
#include <optional>

namespace vorn {
namespace {

// Gives lower-case hex, since toHex writes a to f in lower case; the cache test below refuses
// upper-case digests.
QString hexOf(const QByteArray& bytes) { return QString::fromLatin1(Sha256Hasher::digest(bytes).toHex()); }

// A project whose canvas shows one card per asset, each asset with the given files.
struct ProjectBuilder {
  Project project;
  // With referenced false the asset is in the project but no card points at it. Two calls with the
  // same file still make two assets, because each gets its own id.
  void addAsset(std::optional<QUrl> url, std::optional<QUrl> thumbnail = std::nullopt, bool referenced = true) {
    Asset asset;
    asset.id = QUuid::createUuid();
    asset.url = std::move(url);
    asset.thumbnailURL = std::move(thumbnail);
    project.assets.append(asset);
    if (referenced) {
      CanvasCard card;
      card.id = QUuid::createUuid();
      card.assetID = asset.id;
      project.canvas.cards.append(card);
    }
  }
};

// Turns the thrown error into a value so that a table of cases can compare it; nullopt means the
// build succeeded. The cache starts empty on each call, so no earlier digest can hide a missing
// file.
std::optional<ProjectManifestError> buildFailure(const Project& project, const QString& bundle) {
  QMap<QString, ShaCacheEntry> cache;
  try {
    ProjectManifest::build(project, bundle, cache);
  } catch (const ProjectManifestError& error) {
    return error;
  }
  return std::nullopt;
}

// A failed assertion here only returns from this helper; the calling test is marked failed but
// carries on.
void setModificationTime(const QString& path, long seconds, long microseconds) {
  // utimes takes the access time first and the modification time second; both get the same value.
  const struct timeval times[2] = {{seconds, microseconds}, {seconds, microseconds}};
  ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

TEST(ProjectManifest, CollectsReferencedFilesInsideTheBundleOnceInOrder) {
  test::TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Edit.vornproj"));
  dir.write(QStringLiteral("Edit.vornproj/assets/b.mov"), "bbbb");
  dir.write(QStringLiteral("Edit.vornproj/assets/a.png"), "aa");
  dir.write(QStringLiteral("Edit.vornproj/assets/unused.png"), "u");
  const QString outside = dir.write(QStringLiteral("elsewhere/c.png"), "c");
  ProjectBuilder builder;
  // One file serves as both media and thumbnail, yet it must be listed once.
  builder.addAsset(QUrl::fromLocalFile(bundle + QStringLiteral("/assets/b.mov")),
                   QUrl::fromLocalFile(bundle + QStringLiteral("/assets/b.mov")));
  // A file outside the bundle is left out without an error, as are the remote URL and the asset
  // with no URL below.
  builder.addAsset(QUrl::fromLocalFile(outside));
  builder.addAsset(QUrl(QStringLiteral("https://cdn.example.com/x.png")));
  // The path is normalised before it is listed: sub/../assets/a.png becomes assets/a.png, although
  // no folder named sub was made.
  builder.addAsset(QUrl::fromLocalFile(bundle + QStringLiteral("/sub/../assets/a.png")));
  builder.addAsset(QUrl::fromLocalFile(bundle + QStringLiteral("/assets/unused.png")), std::nullopt, false);
  // As text this begins with the bundle's path, but it resolves to the existing file outside, so a
  // plain prefix test would wrongly include it.
  builder.addAsset(QUrl::fromLocalFile(bundle + QStringLiteral("/../elsewhere/c.png")));
  builder.addAsset(std::nullopt);

  // Trailing slashes on the bundle path must not alter the relative paths.
  for (const QString& bundleSpelling : {bundle, bundle + QStringLiteral("//")}) {
    QMap<QString, ShaCacheEntry> cache;
    const QList<ManifestEntry> manifest = ProjectManifest::build(builder.project, bundleSpelling, cache);
    // The order is that of the assets, not of the alphabet: b.mov was added before a.png.
    const QList<ManifestEntry> expected{{QStringLiteral("assets/b.mov"), hexOf("bbbb"), 4},
                                        {QStringLiteral("assets/a.png"), hexOf("aa"), 2}};
    EXPECT_EQ(manifest, expected);
    // Files that are left out of the manifest get no cache entry either.
    EXPECT_EQ(cache.size(), 2);
  }
  // The cache parameter needs an lvalue, which dereferencing the pointer gives; the temporary
  // lives until the whole expression ends.
  EXPECT_EQ(ProjectManifest::build(Project{}, bundle, *std::make_unique<QMap<QString, ShaCacheEntry>>()).size(), 0);
}

TEST(ProjectManifest, LimitsAndPathErrors) {
  test::TempDir dir;
  const QString bundle = dir.path(QStringLiteral("P.vornproj"));
  QDir().mkpath(bundle);
  // 1,024 characters in folders short enough for the file system: ten of 100, and 14 for the file.
  QStringList pieces(10, QString(100, QLatin1Char('n')));
  // The join adds ten slashes, so the length is 10 × 100 + 14 + 10 = 1,024.
  pieces.append(QString(14, QLatin1Char('f')));
  const QString longPath = pieces.join(QLatin1Char('/'));
  ASSERT_EQ(longPath.size(), 1024);
  // The file has to exist, because the case at the limit is expected to succeed and so must be
  // hashed.
  dir.write(QStringLiteral("P.vornproj/") + longPath, "x");

  struct Case {
    const char* name;
    std::function<void(ProjectBuilder&)> setUp;
    std::optional<ProjectManifestError> failure;
  };
  auto inBundle = [&](const QString& relative) { return QUrl::fromLocalFile(bundle + QLatin1Char('/') + relative); };
  // No file with this name is written, so expecting pathTooLong rather than fileMissing also fixes
  // that length is checked before existence.
  const QString tooLong = longPath + QLatin1Char('x');
  const Case cases[] = {
      {"1,024 characters", [&](ProjectBuilder& b) { b.addAsset(inBundle(longPath)); }, std::nullopt},
      {"1,025 characters", [&](ProjectBuilder& b) { b.addAsset(inBundle(tooLong)); },
       ProjectManifestError::pathTooLong(tooLong, 1024)},
      {"deleted file", [&](ProjectBuilder& b) { b.addAsset(inBundle(QStringLiteral("gone.mov"))); },
       ProjectManifestError::fileMissing(QStringLiteral("gone.mov"))},
      {"10,001 paths, counted before any file is read",
       [&](ProjectBuilder& b) {
         // The names run from missing/0 to missing/10000, all different so that none merge. None
         // exists, so reading even one before counting would give fileMissing instead.
         for (int i = 0; i < 10001; ++i) b.addAsset(inBundle(QStringLiteral("missing/%1").arg(i)));
       },
       ProjectManifestError::tooManyEntries(10001, 10000)},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ProjectBuilder builder;
    test.setUp(builder);
    EXPECT_EQ(buildFailure(builder.project, bundle), test.failure);
  }
  EXPECT_EQ(ProjectManifestError::tooManyEntries(10001, 10000).description(),
            QStringLiteral("Project references 10001 files, exceeding the 10000-entry sync limit."));
  EXPECT_EQ(ProjectManifestError::invalidPath(QStringLiteral("../x")).description(),
            QStringLiteral("Asset path is invalid: ../x"));
  EXPECT_EQ(ProjectManifestError::fileMissing(QStringLiteral("a.mov")).description(),
            QStringLiteral("Asset file is missing from the project bundle: a.mov"));
  EXPECT_EQ(ProjectManifestError::pathTooLong(QStringLiteral("p"), 1024).description(),
            QStringLiteral("Asset path exceeds 1024 characters: p"));
}

// The accepting side of the limit: 10,000 entries pass where 10,001 are refused above. All the
// files are empty and share one digest, so entries are kept apart by path and not by content.
TEST(ProjectManifest, TenThousandFilesAreAccepted) {
  test::TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Big.vornproj"));
  QDir().mkpath(bundle + QStringLiteral("/assets"));
  ProjectBuilder builder;
  for (int i = 0; i < 10000; ++i) {
    const QString relative = QStringLiteral("assets/%1").arg(i);
    // The file is closed at the end of each turn, so open descriptors do not pile up.
    QFile file(bundle + QLatin1Char('/') + relative);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    builder.addAsset(QUrl::fromLocalFile(file.fileName()));
  }
  QMap<QString, ShaCacheEntry> cache;
  EXPECT_EQ(ProjectManifest::build(builder.project, bundle, cache).size(), 10000);
}

TEST(ProjectManifest, ShaCacheIsTrustedOnlyForAnExactMatchAndALowerCaseDigest) {
  test::TempDir dir;
  const QString bundle = dir.path(QStringLiteral("C.vornproj"));
  const QString file = dir.write(QStringLiteral("C.vornproj/a.bin"), "content");
  setModificationTime(file, 1700000000, 123456);
  // Read after the time is set, so that the cases below start from the stamp the file really has.
  const std::optional<ProjectManifest::FileStamp> stamp = ProjectManifest::stampOf(file);
  ASSERT_TRUE(stamp.has_value());
  const QString truth = hexOf("content");
  // Well formed but not the file's digest, so getting it back proves that the cache was used.
  const QString planted = QString(64, QLatin1Char('e'));

  struct Case {
    const char* name;
    ShaCacheEntry cached;
    QString expectedHash;
    bool cacheReplaced;
  };
  // The content is 7 bytes long. A double near 1.7 billion has steps of about 0.00000024, so
  // adding 0.000001 to the time still gives a different value.
  const Case cases[] = {
      {"exact hit is not read", {planted, 7, stamp->mtime}, planted, false},
      {"upper-case digest", {planted.toUpper(), 7, stamp->mtime}, truth, true},
      {"63 characters", {planted.left(63), 7, stamp->mtime}, truth, true},
      {"other size", {planted, 8, stamp->mtime}, truth, true},
      {"date off by a microsecond", {planted, 7, stamp->mtime + 1e-6}, truth, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    QMap<QString, ShaCacheEntry> cache{{QStringLiteral("a.bin"), test.cached}};
    const ManifestEntry entry = ProjectManifest::entry(QStringLiteral("a.bin"), bundle, cache);
    EXPECT_EQ(entry.sha256, test.expectedHash);
    EXPECT_EQ(entry.size, 7);
    // A refused entry is replaced as a whole, with digest, size and time; an accepted one stays as
    // it was.
    const ShaCacheEntry expectedCache = test.cacheReplaced ? ShaCacheEntry{truth, 7, stamp->mtime} : test.cached;
    EXPECT_EQ(cache.value(QStringLiteral("a.bin")), expectedCache);
  }

  // Touched without a change: read again, same hash, the new date recorded.
  QMap<QString, ShaCacheEntry> cache{{QStringLiteral("a.bin"), {truth, 7, stamp->mtime}}};
  setModificationTime(file, 1700000100, 0);
  // The cached digest was already right, so this line alone would not show a new read; the
  // recorded time checked next does.
  EXPECT_EQ(ProjectManifest::entry(QStringLiteral("a.bin"), bundle, cache).sha256, truth);
  EXPECT_EQ(cache.value(QStringLiteral("a.bin")).mtime, ProjectManifest::stampOf(file)->mtime);
  EXPECT_NE(cache.value(QStringLiteral("a.bin")).mtime, stamp->mtime);
}

// The sizes sit where a chunked read can go wrong: nothing, one byte, exactly one chunk, one byte
// more, and two full chunks followed by one that is 5 bytes short.
TEST(ProjectManifest, HashesWholeFilesAcrossChunkBoundaries) {
  test::TempDir dir;
  for (const qint64 size : {qint64{0}, qint64{1}, ProjectManifest::kHashChunkBytes,
                            ProjectManifest::kHashChunkBytes + 1, 3 * ProjectManifest::kHashChunkBytes - 5}) {
    SCOPED_TRACE(size);
    QByteArray content(size, '\0');
    // The shift adds one for every 4,096 bytes, so the pattern does not just repeat every 256:
    // byte 0 is 0 and byte 4,096 is 1.
    for (qint64 i = 0; i < size; ++i) content[i] = static_cast<char>(i * 31 + (i >> 12));
    const QString file = dir.write(QStringLiteral("f%1").arg(size), content);
    EXPECT_EQ(ProjectManifest::sha256Hex(file, QStringLiteral("f")), hexOf(content));
  }
  // Compared with a written-out digest, because hexOf in the checks above goes through
  // Sha256Hasher itself.
  EXPECT_EQ(ProjectManifest::sha256Hex(dir.write(QStringLiteral("empty"), {}), QStringLiteral("empty")),
            QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
  try {
    ProjectManifest::sha256Hex(dir.path(QStringLiteral("nope")), QStringLiteral("assets/nope"));
    // Without this, a call that returned normally would skip the catch block and the test would
    // pass.
    ADD_FAILURE() << "no error for a missing file";
  } catch (const ProjectManifestError& error) {
    // The error carries the second argument, the path within the project, and not the full path on
    // disk.
    EXPECT_EQ(error, ProjectManifestError::fileMissing(QStringLiteral("assets/nope")));
  }
}

}  // namespace
}  // namespace vorn
