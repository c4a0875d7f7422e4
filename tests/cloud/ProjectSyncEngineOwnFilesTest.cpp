#include "cloud/ProjectSyncEngine.h"
#include "mediasupport/NamedPipe.h"
#include "mediasupport/PlantedFile.h"
#include "storage/BundleFiles.h"
#include "support/TempDir.h"

#include <QDir>
#include <QUuid>

#include <functional>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// The files the sync engine reads from a bundle besides the document and the listing, each with a pipe, a device,
// an oversized file or a folder in its place: the read ends at once and gives what it gives for an absent file, so a
// push neither waits on a pipe nor takes a device's endless bytes into memory (or up to the back end as the cover).
TEST(ProjectSyncEngineOwnFiles, WhatIsNoFileTheEngineWroteReadsAsAbsentAtOnce) {
  const QUuid project = QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555"));
  struct Reader {
    const char* file;
    qint64 bound;
    std::function<void(const QString& bundle)> readAndCheck;
  };
  const Reader readers[] = {
      {BundleFiles::kThumbnailFileName, BundleFiles::kMaxThumbnailBytes,
       [](const QString& bundle) {
         EXPECT_FALSE(ProjectSyncEngine::loadThumbnailIfChanged(bundle, std::nullopt).has_value());
       }},
      {ProjectSyncEngine::kUnansweredRevisionsFileName, 64 * 1024,
       [](const QString& bundle) { EXPECT_TRUE(ProjectSyncEngine::readUnansweredRevisions(bundle).isEmpty()); }},
      {ProjectSyncEngine::kLastPushFileName, 4 * 1024,
       [&project](const QString& bundle) {
         EXPECT_EQ(ProjectSyncEngine::readLastPushFromHere(bundle, project), std::nullopt);
       }},
  };
  for (const Reader& reader : readers) {
    for (const test::PlantedFile planted : test::kAllPlantedFiles) {
      SCOPED_TRACE(std::string(reader.file) + " is " + test::plantedFileName(planted));
      test::TempDir dir;
      const QString bundle = dir.path(QStringLiteral("P.vornproj"));
      ASSERT_TRUE(QDir().mkpath(bundle));
      const QString path = BundleFiles::filePath(bundle, reader.file);
      ASSERT_TRUE(test::plantFile(planted, path, reader.bound));
      EXPECT_TRUE(test::endsWithoutWaitingOn({path}, [&] { reader.readAndCheck(bundle); }));
    }
  }
}

}  // namespace
}  // namespace vorn
