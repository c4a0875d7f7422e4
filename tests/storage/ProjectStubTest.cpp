/*
 * Checks the values a ProjectStub derives for the project list: the version text of a thumbnail,
 * the name of whoever holds a lease, which thumbnail to ask for and under what identity, and the
 * library id that tells bundles apart. Most tests fill in stubs by hand and compare the derived
 * text or hash. Only the last one touches the disk, because a location key is resolved through
 * symbolic links.
 */
#include "storage/ProjectStub.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Dates are counted in seconds from this moment, so a date equal to it counts as zero.
const QDateTime kReference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

// The text is the bit pattern of the seconds as a double, read as an integer, then a colon and the
// size. 1500 ms is 1.5 s, whose bits read 4609434218613702656. A missing date gives 0 and a
// missing size gives -1.
TEST(ProjectStubTest, SourceVersionWritesTheDateBitsAndTheSize) {
  struct Case {
    std::optional<QDateTime> date;
    std::optional<qint64> size;
    const char* expected;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, "0:-1"},
      {kReference.addMSecs(1500), 2048, "4609434218613702656:2048"},
      // The reference date itself reads like no date at all.
      {kReference, 7, "0:7"},
      {std::nullopt, 7, "0:7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ((ProjectThumbnailFingerprint{c.date, c.size}.sourceVersion()), QString::fromLatin1(c.expected));
  }
}

TEST(ProjectStubTest, LeaseHolderNameIsTrimmedOrAnotherComputer) {
  // A day ahead, so the lease is still running in the cases that have one.
  const QDateTime later = QDateTime::currentDateTimeUtc().addDays(1);
  struct Case {
    std::optional<QString> deviceName;  // absent: no lease
    std::optional<QString> expected;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {QString(), QStringLiteral("another computer")},
      {QStringLiteral(" \n\t"), QStringLiteral("another computer")},
      {QStringLiteral("  Studio iMac \n"), QStringLiteral("Studio iMac")},
  };
  // A lease whose device name is null or only white space still yields a name, so the list can say
  // that someone holds it; only a missing lease yields none. Spaces inside a name are kept.
  for (const Case& c : cases) {
    RemoteProjectSummary summary;
    if (c.deviceName) summary.lease = ProjectLeaseHolder{QStringLiteral("d"), *c.deviceName, later};
    EXPECT_EQ(summary.leaseHolderName(), c.expected) << (c.deviceName ? c.deviceName->toStdString() : "none");
  }
}

TEST(ProjectStubTest, ThumbnailRequestRemoteURLAndIdentity) {
  const QUuid id = QUuid::createUuid();
  RemoteProjectSummary withThumbnail;
  withThumbnail.projectID = id;
  withThumbnail.thumbnailURL = QUrl(QStringLiteral("https://cdn.example.com/thumbs/a%20b.jpg?sig=1"));

  ProjectStub legacy;
  legacy.url = QUrl::fromLocalFile(QStringLiteral("/p/A.vornproj"));
  legacy.thumbnailURL = QUrl::fromLocalFile(QStringLiteral("/p/A.vornproj/thumbnail.jpg"));
  // Asserted, since the next line dereferences the request.
  ASSERT_TRUE(legacy.thumbnailRequest());
  // Without a fingerprint the word legacy stands in for the version, so such a thumbnail keeps one
  // identity whatever the file holds.
  EXPECT_EQ(legacy.thumbnailRequest()->sourceVersion, QStringLiteral("legacy"));
  EXPECT_EQ(legacy.thumbnailIdentity(), QStringLiteral("local:/p/A.vornproj/thumbnail.jpg:legacy"));

  ProjectStub fingerprinted = legacy;
  fingerprinted.thumbnailFingerprint = ProjectThumbnailFingerprint{kReference.addMSecs(1500), 2048};
  EXPECT_EQ(fingerprinted.thumbnailIdentity(),
            QStringLiteral("local:/p/A.vornproj/thumbnail.jpg:4609434218613702656:2048"));

  // A bundle without a thumbnail never reaches for the cloud's.
  ProjectStub bundleOnly;
  bundleOnly.url = legacy.url;
  bundleOnly.remote = withThumbnail;
  EXPECT_FALSE(bundleOnly.thumbnailRequest());
  EXPECT_FALSE(bundleOnly.remoteThumbnailURL());
  EXPECT_EQ(bundleOnly.thumbnailIdentity(), QStringLiteral("none"));

  ProjectStub cloudOnly;
  cloudOnly.remote = withThumbnail;
  EXPECT_EQ(cloudOnly.remoteThumbnailURL(), withThumbnail.thumbnailURL);
  // The identity uses only the decoded path, so %20 becomes a space and the query is dropped.
  EXPECT_EQ(cloudOnly.thumbnailIdentity(), QStringLiteral("remote:/thumbs/a b.jpg"));
  ProjectStub otherHost = cloudOnly;
  otherHost.remote->thumbnailURL = QUrl(QStringLiteral("https://other.example.com/thumbs/a%20b.jpg?sig=2"));
  // A different host and signature for the same path must not make the picture count as a new one.
  EXPECT_EQ(otherHost.thumbnailIdentity(), cloudOnly.thumbnailIdentity());
}

TEST(ProjectStubTest, EveryFieldTakesPartInEqualityAndHashing) {
  ProjectStub base;
  base.id = QUuid::createUuid();
  base.libraryID = {base.id, QStringLiteral("/p/A.vornproj")};
  base.name = QStringLiteral("A");
  base.lastOpened = QStringLiteral("MAR 05");
  // The remote summary and its lease must exist, because several changes below reach through them.
  base.remote = RemoteProjectSummary{};
  base.remote->lease = ProjectLeaseHolder{QStringLiteral("d"), QStringLiteral("Mac"), kReference};

  const std::vector<std::pair<const char*, std::function<void(ProjectStub&)>>> changes = {
      {"lastOpened", [](ProjectStub& s) { s.lastOpened = QStringLiteral("MAR 06"); }},
      {"fingerprint", [](ProjectStub& s) { s.thumbnailFingerprint = ProjectThumbnailFingerprint{}; }},
      {"lease name", [](ProjectStub& s) { s.remote->lease->deviceName = QStringLiteral("Other"); }},
      {"lease expiry", [](ProjectStub& s) { s.remote->lease->expiresAt = kReference.addSecs(1); }},
      {"location", [](ProjectStub& s) { s.libraryID.locationKey.reset(); }},
      {"tone", [](ProjectStub& s) { s.tone = Project::ProjectTone::oak; }},
      {"remote tone", [](ProjectStub& s) { s.remote->tone = Project::ProjectTone::vorn; }},
      {"linkage", [](ProjectStub& s) { s.cloudLinkage = CloudLinkage{}; }},
  };
  const ProjectStub copy = base;
  EXPECT_EQ(copy, base);
  EXPECT_EQ(qHash(copy), qHash(base));
  for (const auto& [what, change] : changes) {
    ProjectStub changed = base;
    change(changed);
    EXPECT_NE(changed, base) << what;
    // Equality alone would let a hash ignore a field; a field left out of qHash would give equal
    // hashes here.
    EXPECT_NE(qHash(changed), qHash(base)) << what;
  }
}

TEST(ProjectStubTest, LocationKeyFollowsSymbolicLinks) {
  test::TempDir dir;
  // The folder has to exist before the link to it can be resolved.
  QDir().mkpath(dir.path(QStringLiteral("real/A.vornproj")));
  ASSERT_TRUE(QFile::link(dir.path(QStringLiteral("real")), dir.path(QStringLiteral("link"))));
  const QUuid id = QUuid::createUuid();
  const auto real = ProjectStub::LibraryID::make(id, QUrl::fromLocalFile(dir.path(QStringLiteral("real/A.vornproj"))));
  const auto linked =
      ProjectStub::LibraryID::make(id, QUrl::fromLocalFile(dir.path(QStringLiteral("link/./A.vornproj"))));
  EXPECT_EQ(real, linked);
  EXPECT_TRUE(real.locationKey);
  // The same project id in another place is another library entry, so copies of a bundle stay
  // apart.
  EXPECT_NE(real, ProjectStub::LibraryID::make(id, QUrl::fromLocalFile(dir.path(QStringLiteral("real")))));
  EXPECT_FALSE(ProjectStub::LibraryID::make(id, std::nullopt).locationKey);
}

}  // namespace
}  // namespace vorn
