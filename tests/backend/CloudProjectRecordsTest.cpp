/*
 * Decodes sample answers about cloud projects, revisions, downloads and leases, and checks both
 * the resulting records and the place a failure is reported at. Good input goes through
 * decodeBackendJson and is compared with a record built by hand; bad input goes through
 * decodingFailurePath, whose text names the offending member, with an index for list elements. The
 * project tests build their JSON from one shared base object, so a change to that base changes
 * what they all expect.
 */
#include "RecordTestSupport.h"
#include "backend/records/CloudProjectRecords.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::decodingFailurePath;
using test::expectedPath;
using test::kDecodes;

// The same id that projectWith() writes, so decoded records can be compared with it directly.
const QUuid kProject = QUuid::fromString(QStringLiteral("6f9619ff-8b86-d011-b42d-00cf4fc964ff"));

// The base object is left open and closed after the extra members, so these must be empty or start
// with a comma. The base holds just the four required members, which makes projectWith("") the
// smallest project that decodes.
QByteArray projectWith(const char* members) {
  return QByteArray(R"({"id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff","name":"Film","bytesUsed":2048,)"
                    R"("updatedAt":"2024-05-01T10:00:00Z")") +
         members + "}";
}

// The expected record sets the required members alone. Both the bare object and the one full of
// nulls must equal it, so a null optional member may not turn into an empty string or an invalid
// date.
TEST(CloudProjectDTO, OptionalMembersAbsentOrNullAreEmpty) {
  const CloudProjectDTO bare = decodeBackendJson<CloudProjectDTO>(projectWith(""));
  const CloudProjectDTO expected{.id = kProject,
                                 .name = "Film",
                                 .bytesUsed = 2048,
                                 .updatedAt = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC)};
  EXPECT_EQ(bare, expected);
  EXPECT_TRUE(bare.hasNoHeadRevision());
  const CloudProjectDTO nulls = decodeBackendJson<CloudProjectDTO>(
      projectWith(R"(,"shortId":null,"resolution":null,"tone":null,"headRevisionId":null,"thumbnailUrl":null,)"
                  R"("leaseDeviceId":null,"leaseDeviceName":null,"leaseExpiresAt":null,"deletedAt":null)"));
  EXPECT_EQ(nulls, expected);
}

TEST(CloudProjectDTO, DecodesEveryMember) {
  const CloudProjectDTO project = decodeBackendJson<CloudProjectDTO>(
      projectWith(R"(,"shortId":"k3x","resolution":"1920x1080","tone":"warm",)"
                  R"("headRevisionId":"0F8FAD5B-D9CB-469F-A165-70867728950E","thumbnailUrl":"https://cdn.example/t.jpg",)"
                  R"("leaseDeviceId":"dev-2","leaseDeviceName":"Laptop","leaseExpiresAt":"2024-05-01T10:05:00.5Z",)"
                  R"("deletedAt":"2024-05-02T00:00:00+02:00")"));
  EXPECT_EQ(project.headRevisionId, QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")));
  EXPECT_EQ(project.thumbnailUrl, QUrl(QStringLiteral("https://cdn.example/t.jpg")));
  // The fraction .5 is half a second, hence the 500 milliseconds.
  EXPECT_EQ(project.leaseExpiresAt, QDateTime(QDate(2024, 5, 1), QTime(10, 5, 0, 500), Qt::UTC));
  // The offset moves the day as well: midnight on 2 May at +02:00 is 22:00 UTC on 1 May.
  EXPECT_EQ(project.deletedAt, QDateTime(QDate(2024, 5, 1), QTime(22, 0), Qt::UTC));
  EXPECT_EQ(project.resolution, QStringLiteral("1920x1080"));
}

// Each row varies one thing and names the member that must be blamed, or kDecodes when nothing is
// wrong. An id may be in upper case but not shortened, a byte count must be whole, a date needs
// its T and zone, and an optional member that is present still has to be valid: a relative
// thumbnailUrl fails the project.
TEST(CloudProjectDTO, RequiredMembersAndTheirForms) {
  const struct {
    const char* json;
    const char* failurePath;
  } cases[] = {
      {R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","name":"a","bytesUsed":1,"updatedAt":"2024-05-01T10:00:00Z"})",
       kDecodes},
      {R"({"id":"6f9619ff","name":"a","bytesUsed":1,"updatedAt":"2024-05-01T10:00:00Z"})", "id"},
      {R"({"id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff","name":"a","updatedAt":"2024-05-01T10:00:00Z"})", "bytesUsed"},
      {R"({"id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff","name":"a","bytesUsed":1})", "updatedAt"},
      {R"({"id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff","name":"a","bytesUsed":1.5,"updatedAt":"2024-05-01T10:00:00Z"})",
       "bytesUsed"},
      {R"({"id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff","name":"a","bytesUsed":1,)"
       R"("updatedAt":"2024-05-01T10:00:00.123Z"})",
       kDecodes},
      {R"({"id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff","name":"a","bytesUsed":1,"updatedAt":"2024-05-01 10:00:00"})",
       "updatedAt"},
      {R"({"id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff","name":"a","bytesUsed":1,"updatedAt":"2024-05-01T10:00:00Z",)"
       R"("thumbnailUrl":"thumbs/1.jpg"})",
       "thumbnailUrl"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decodingFailurePath<CloudProjectDTO>(c.json), expectedPath(c.failurePath)) << c.json;
  // Ids compare by value and not by spelling, so a back end that changes their case still refers
  // to the same project.
  EXPECT_EQ(decodeBackendJson<CloudProjectDTO>(projectWith("")).id,
            decodeBackendJson<CloudProjectDTO>(QByteArray(projectWith("")).replace("6f9619ff-8b86-d011-b42d-00cf4fc964ff",
                                                                                  "6F9619FF-8B86-D011-B42D-00CF4FC964FF"))
                .id);
}

TEST(ListProjectsResponse, OneBadProjectFailsTheList) {
  const QByteArray good = projectWith("");
  // The bad project is the good one with a required member cut out. Standing second in the list,
  // it must be reported at index 1, and the good one before it does not save the answer.
  const QByteArray bad = QByteArray(good).replace(R"("bytesUsed":2048,)", "");
  EXPECT_EQ(decodeBackendJson<ListProjectsResponse>("{\"projects\":[" + good + "," + good + "]}").projects.size(), 2);
  EXPECT_EQ(decodingFailurePath<ListProjectsResponse>("{\"projects\":[" + good + "," + bad + "]}"),
            QStringLiteral("projects[1].bytesUsed"));
  EXPECT_EQ(decodingFailurePath<ListProjectsResponse>("{}"), QStringLiteral("projects"));
}

TEST(CloudProjectRecords, PushHeadAndLinkAnswers) {
  const PreparePushResponse prepared = decodeBackendJson<PreparePushResponse>(
      R"({"missing":[{"sha256":"a","uploadUrl":"https://s3.example/a?sig=1","copied":false},)"
      R"({"sha256":"b","uploadUrl":null,"copied":true}],"expiresAt":"2024-05-01T10:15:00Z"})");
  // Stops the test on a wrong count, because at() below requires a valid index.
  ASSERT_EQ(prepared.missing.size(), 2);
  EXPECT_EQ(prepared.missing.at(0).uploadUrl, QUrl(QStringLiteral("https://s3.example/a?sig=1")));
  // A null uploadUrl is a legal answer and becomes an empty optional; here it comes with copied
  // set to true.
  EXPECT_EQ(prepared.missing.at(1), (PrepareMissingDTO{"b", std::nullopt, true}));
  EXPECT_NE((PrepareMissingDTO{"a", QUrl(QStringLiteral("https://s3.example/a")), false}),
            (PrepareMissingDTO{"a", std::nullopt, false}));
  EXPECT_EQ(decodingFailurePath<PreparePushResponse>(R"({"missing":[{"sha256":"a"}],"expiresAt":"2024-05-01T10:15:00Z"})"),
            QStringLiteral("missing[0].copied"));

  const HeadRevisionDTO head = decodeBackendJson<HeadRevisionDTO>(
      R"({"revisionId":"0f8fad5b-d9cb-469f-a165-70867728950e","parentRevisionId":null,)"
      R"("manifest":[{"path":"media/a.mov","sha256":"ab","size":9007199254740991}],"documentGzipBase64":"H4sI"})");
  EXPECT_EQ(head.parentRevisionId, std::nullopt);
  // The size is 2^53 - 1, the end of the range in which a double holds each whole number exactly,
  // so it must arrive without rounding.
  EXPECT_EQ(head.manifest, (QList<ManifestEntry>{{"media/a.mov", "ab", 9007199254740991}}));
  EXPECT_EQ(decodingFailurePath<HeadRevisionDTO>(
                R"({"revisionId":"0f8fad5b-d9cb-469f-a165-70867728950e","manifest":[{"path":"a","sha256":"b"}],)"
                R"("documentGzipBase64":""})"),
            QStringLiteral("manifest[0].size"));

  EXPECT_TRUE(decodeBackendJson<AssetDownloadUrlsResponse>(R"({"urls":{}})").urls.isEmpty());
  EXPECT_EQ(decodeBackendJson<AssetDownloadUrlsResponse>(R"({"urls":{"ab":"https://s3.example/ab"}})").urls,
            (QMap<QString, QUrl>{{"ab", QUrl(QStringLiteral("https://s3.example/ab"))}}));
  // Inside a map the path continues with the key, so the bad entry is urls.ab, while an empty map
  // above is a valid answer.
  EXPECT_EQ(decodingFailurePath<AssetDownloadUrlsResponse>(R"({"urls":{"ab":7}})"), QStringLiteral("urls.ab"));

  EXPECT_EQ(decodeBackendJson<CreateProjectResponse>(R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF"})").id, kProject);
  EXPECT_EQ(decodeBackendJson<FinalizeRevisionResponse>(R"({"headRevisionId":"6f9619ff-8b86-d011-b42d-00cf4fc964ff"})")
                .headRevisionId,
            kProject);
}

TEST(LeaseHolder, DecodesAndHashesAllThreeMembers) {
  const LeaseHolder holder = decodeBackendJson<LeaseHolder>(
      R"({"deviceId":"dev-2","deviceName":" Laptop ","expiresAt":"2024-05-01T10:05:00Z"})");
  const LeaseHolder same{"dev-2", " Laptop ", QDateTime(QDate(2024, 5, 1), QTime(10, 5), Qt::UTC)};
  EXPECT_EQ(holder, same);
  // Equal values must hash alike, or a lookup in a QHash or QSet would miss a holder that is
  // there.
  EXPECT_EQ(qHash(holder), qHash(same));
  // The spaces around the name belong to the value: decoding does not trim them, and a trimmed
  // name makes a different holder.
  EXPECT_NE(holder, (LeaseHolder{"dev-2", "Laptop", same.expiresAt}));
  EXPECT_EQ(decodingFailurePath<LeaseHolder>(R"({"deviceId":"dev-2","deviceName":"L"})"), QStringLiteral("expiresAt"));
}

}  // namespace
}  // namespace vorn
