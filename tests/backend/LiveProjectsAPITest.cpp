/*
 * Drives LiveProjectsAPI against a fake back end and checks both ends of a call: what the caller
 * gets back and which requests arrived. The fixture's api asks the session for its client, so
 * signIn() has to come before project calls that should reach the back end, while asset transfers
 * work from a presigned link alone. Tests put projects, heads and blobs straight into the fake,
 * run the returned task to its end with awaitTask and read the value or error from the outcome.
 * The request list grows with each request, so a check on last() belongs right after the call it
 * concerns.
 */
#include "backend/projects/LiveProjectsAPI.h"

#include "backend/ProjectsAPIError.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "backend/auth/EphemeralSessionTokenStore.h"
#include "support/AwaitTask.h"
#include "support/FakeBackend.h"
#include "support/FakeBackendSession.h"
#include "support/TempDir.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>

namespace vorn {
namespace {

using test::FakeBackend;
using Response = test::FakeHttpServer::Response;
using Kind = ProjectsAPIError::Kind;

// Created from upper-case text: every path must still carry it in lower case.
const QUuid kListedProject = QUuid::fromString(QStringLiteral("8F14E45F-CEEA-467A-9AF2-ACB3D2C1E0A1"));
// The same id as kListedProject, without braces. It is also the key under which the fake holds
// projects, heads and thumbnails, so the two constants must change together.
const QString kProjectText = QStringLiteral("8f14e45f-ceea-467a-9af2-acb3d2c1e0a1");

// Stands in for the pause between retries: it ignores the seconds and finishes at once, but a
// cancelled token still ends the call.
APIClient::RetrySleeper noWait() {
  return [](double, CancellationToken cancel) -> QCoro::Task<void> {
    cancel.throwIfCancelled();
    // Makes the lambda a coroutine, so a cancellation is raised where the task is awaited and not
    // at the call that creates it.
    co_return;
  };
}

struct ProjectsFixture : test::FakeBackendSession {
  // The lambda captures this, so a copied fixture would hold an api that still asks the first
  // fixture's session. It reads session at the time of each call, which lets a test sign in after
  // the fixture is built.
  LiveProjectsAPI api{[this] { return session.authorizedClient(); }, noWait()};
  // Writes to the fake's store directly, so no request is recorded. The name takes the first four
  // characters of the id: 11111111-1111-… becomes "Cut 1111".
  void addProject(const QString& id, bool tombstone = false) {
    QJsonObject project{{QStringLiteral("id"), id},
                        {QStringLiteral("name"), QStringLiteral("Cut ") + id.left(4)},
                        {QStringLiteral("bytesUsed"), 1024},
                        {QStringLiteral("updatedAt"), QStringLiteral("2026-05-01T09:00:00Z")}};
    // A live project has no deletedAt member at all; the list test tells the two kinds apart by
    // whether the decoded field has a value.
    if (tombstone) project.insert(QStringLiteral("deletedAt"), QStringLiteral("2026-05-02T09:00:00Z"));
    backend.projects().insert(id, project);
  }
};

// Awaits a task and drops its value, so calls with different result types fit the one Call
// signature. An exception from the task still passes through the co_await. The task is taken by
// value and so lives in this coroutine's frame until it is done.
template <typename T>
QCoro::Task<void> discard(QCoro::Task<T> task) {
  co_await task;
}

TEST(LiveProjectsAPI, EachRefusalArrivesAsItsCase) {
  using Call = std::function<QCoro::Task<void>(ProjectsFixture&)>;
  const struct {
    const char* name;
    Call call;
    // Left as {} when the row needs nothing set up; the loop tests for that, because calling an
    // empty std::function throws.
    std::function<void(ProjectsFixture&)> prepare;
    Kind expected;
  } rows[] = {
      {"create of an existing id", [](ProjectsFixture& f) { return f.api.createProject(kListedProject, "Cut", 10); },
       [](ProjectsFixture& f) { f.addProject(kProjectText); }, Kind::projectAlreadyExists},
      {"head of a project without one", [](ProjectsFixture& f) { return discard(f.api.headRevision(kListedProject)); },
       [](ProjectsFixture& f) { f.addProject(kProjectText); }, Kind::headNotFound},
      {"head of an unknown project", [](ProjectsFixture& f) { return discard(f.api.headRevision(kListedProject)); }, {},
       Kind::notFound},
      {"delete of an unknown project",
       [](ProjectsFixture& f) { return f.api.deleteCloudProject(f.session.authorizedClient(), kListedProject); }, {},
       Kind::notFound},
      {"a thumbnail that is not one",
       [](ProjectsFixture& f) { return f.api.putThumbnail(f.session.authorizedClient(), kListedProject, QByteArray()); },
       [](ProjectsFixture& f) { f.addProject(kProjectText); }, Kind::thumbnailInvalid},
      {"a proxy's error page", [](ProjectsFixture& f) { return discard(f.api.listProjects()); },
       [](ProjectsFixture& f) { f.backend.script("GET", QStringLiteral("/v1/projects"), Response::html(502)); },
       Kind::transport},
      {"an answer that does not decode", [](ProjectsFixture& f) { return discard(f.api.listProjects()); },
       [](ProjectsFixture& f) {
         // The status is 200 but the id is a number where text is needed. The decoding failure
         // must surface as the same kind as the proxy's 502 page.
         f.backend.script("GET", QStringLiteral("/v1/projects"), Response::json(200, R"({"projects":[{"id":1}]})"));
       },
       Kind::transport},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A new fixture for each row keeps a project or scripted answer of one row from reaching the
    // next.
    ProjectsFixture fixture;
    fixture.signIn();
    if (row.prepare) row.prepare(fixture);
    const auto outcome = test::awaitTask(row.call(fixture));
    const std::optional<ProjectsAPIError> error = outcome.errorAs<ProjectsAPIError>();
    // Guards the dereference below. A failed ASSERT returns from the whole test, so the rows after
    // it do not run.
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), row.expected);
  }
}

// The fixture is deliberately not signed in. The refusal must reach the caller as the session's
// own VornError, not turned into a ProjectsAPIError kind.
TEST(LiveProjectsAPI, NobodySignedInSendsNothingAndIsNotMapped) {
  using Call = std::function<QCoro::Task<void>(ProjectsFixture&)>;
  const std::pair<const char*, Call> rows[] = {
      {"list", [](ProjectsFixture& f) { return discard(f.api.listProjects()); }},
      {"create", [](ProjectsFixture& f) { return f.api.createProject(kListedProject, "Cut", 10); }},
      {"head", [](ProjectsFixture& f) { return discard(f.api.headRevision(kListedProject)); }},
  };
  for (const auto& [name, call] : rows) {
    SCOPED_TRACE(name);
    ProjectsFixture fixture;
    const auto outcome = test::awaitTask(call(fixture));
    ASSERT_TRUE(outcome.errorAs<VornError>().has_value());
    EXPECT_EQ(outcome.errorAs<VornError>()->kind(), VornError::Kind::notAuthenticated);
    // The refusal has to come before anything goes out, so even a request that was answered with
    // an error would fail here.
    EXPECT_TRUE(fixture.backend.requests().isEmpty());
  }
}

TEST(LiveProjectsAPI, ListKeepsTombstonesAndTheBackEndsOrder) {
  ProjectsFixture fixture;
  fixture.signIn();
  // A back end with no projects is a success with an empty list, not an error.
  const auto empty = test::awaitTask(fixture.api.listProjects());
  ASSERT_TRUE(empty.succeeded());
  EXPECT_TRUE(empty.value->isEmpty());

  fixture.addProject(QStringLiteral("11111111-1111-4111-8111-111111111111"));
  fixture.addProject(QStringLiteral("22222222-2222-4222-8222-222222222222"), true);
  const auto listed = test::awaitTask(fixture.api.listProjects());
  ASSERT_TRUE(listed.succeeded());
  ASSERT_EQ(listed.value->size(), 2);
  // Index 0 is the live project and index 1 the deleted one, so these two checks cover the order
  // and also that the tombstone was not filtered out.
  EXPECT_FALSE(listed.value->at(0).deletedAt.has_value());
  EXPECT_TRUE(listed.value->at(1).deletedAt.has_value());
}

TEST(LiveProjectsAPI, ProjectPathsAndBodiesCarryTheIdInLowerCase) {
  ProjectsFixture fixture;
  fixture.signIn();
  ASSERT_TRUE(test::awaitTask(fixture.api.createProject(kListedProject, QStringLiteral("Cut"), 4096)).succeeded());
  // Read before the next call, since last() then moves on to the thumbnail request.
  const QJsonObject created = QJsonDocument::fromJson(fixture.backend.requests().last().body).object();
  EXPECT_EQ(created.value(QStringLiteral("id")).toString(), kProjectText);
  EXPECT_EQ(created.value(QStringLiteral("declaredBytes")).toInteger(), 4096);

  // The length is given by hand: 4 marker bytes, 11 of text with its spaces, and 2 closing bytes
  // make 17. The space after \xe0 is needed, because a hex escape would take a following a as
  // another digit.
  const QByteArray jpeg("\xff\xd8\xff\xe0 a picture \xff\xd9", 17);
  ASSERT_TRUE(test::awaitTask(fixture.api.putThumbnail(fixture.session.authorizedClient(), kListedProject, jpeg)).succeeded());
  EXPECT_EQ(fixture.backend.thumbnails().value(kProjectText), jpeg);
  EXPECT_EQ(fixture.backend.requests().last().headers.value("content-type"), "image/jpeg");

  // Set in the fake directly, so it leaves no entry in the request list compared below.
  fixture.backend.setHead(kProjectText,
                          R"({"revisionId":"aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa","parentRevisionId":null,)"
                          R"("manifest":[],"documentGzipBase64":"H4sI"})");
  const auto head = test::awaitTask(fixture.api.headRevision(kListedProject));
  ASSERT_TRUE(head.succeeded());
  EXPECT_EQ(head.value->revisionId, QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa")));

  ASSERT_TRUE(test::awaitTask(fixture.api.deleteCloudProject(fixture.session.authorizedClient(), kListedProject)).succeeded());
  QStringList paths;
  for (const auto& request : fixture.backend.requests()) paths.append(request.method + ' ' + request.path);
  // The whole list is compared, in order: four calls give four requests, so signing in must not
  // add one and no call may be sent twice.
  EXPECT_EQ(paths, (QStringList{QStringLiteral("POST /v1/projects"), "PUT /v1/projects/" + kProjectText + "/thumbnail",
                                "GET /v1/projects/" + kProjectText + "/revisions/head",
                                "DELETE /v1/projects/" + kProjectText}));
  // The projects API sends no idempotency key.
  for (const auto& request : fixture.backend.requests()) EXPECT_FALSE(request.headers.contains("idempotency-key"));
}

TEST(LiveProjectsAPI, AssetTransfersMeasureTheFileAndNeedNoSession) {
  ProjectsFixture fixture;  // nobody signed in: the links carry their own authorisation
  test::TempDir dir;

  const QString empty = dir.write(QStringLiteral("empty.bin"), QByteArray());
  ASSERT_TRUE(test::awaitTask(fixture.api.uploadAsset(fixture.backend.presignedURL("PUT", QStringLiteral("e")), empty, {}))
                  .succeeded());
  // An empty file must still announce its length: the header has to be there with 0, not be left
  // out.
  EXPECT_EQ(fixture.backend.requests().last().headers.value("content-length"), "0");
  // Asks for the key, because value() would give an empty array for a blob that was never stored
  // as well.
  EXPECT_TRUE(fixture.backend.blobs().contains(QStringLiteral("e")));

  // Taken before the call so that the comparison below shows a missing file is noticed before
  // anything is sent.
  const qsizetype sent = fixture.backend.requests().size();
  const auto missing = test::awaitTask(fixture.api.uploadAsset(fixture.backend.presignedURL("PUT", QStringLiteral("m")),
                                                               dir.path(QStringLiteral("gone.bin")), {}));
  EXPECT_TRUE(missing.errorAs<std::filesystem::filesystem_error>().has_value());
  EXPECT_EQ(fixture.backend.requests().size(), sent);

  fixture.backend.blobs().insert(QStringLiteral("d"), QByteArray(300, 'd'));
  QList<qint64> progress;
  const QString destination = dir.path(QStringLiteral("project/assets/d.bin"));
  ASSERT_TRUE(test::awaitTask(fixture.api.downloadAsset(fixture.backend.presignedURL("GET", QStringLiteral("d")),
                                                        destination, [&](qint64 bytes) { progress.append(bytes); }))
                  .succeeded());
  QFile file(destination);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray(300, 'd'));
  // last() must not be called on an empty list, so this check has to stop the test.
  ASSERT_FALSE(progress.isEmpty());
  // Reports carry the running total, so the last one equals the 300 bytes of the body however many
  // pieces it came in.
  EXPECT_EQ(progress.last(), 300);
}

}  // namespace
}  // namespace vorn
