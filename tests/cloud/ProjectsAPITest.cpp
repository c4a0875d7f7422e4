/*
 * Drives a project push through ProjectsAPI against the fixture's recording backend, then checks
 * how a head's document text is read back. A push has three steps that depend on each other:
 * preparePush sends the manifest and gets the missing entries with their upload links, uploadAsset
 * sends a file to its link, and finalizeRevision makes the new revision the head. The tests judge
 * both the outcome each task ends with and the requests the backend recorded, so a refusal can
 * also be shown to have sent nothing. The HeadDocument tests need no backend, since they work on
 * text alone.
 */
#include "cloud/sync/api/ProjectsAPI.h"

#include "CloudFetchFixture.h"
#include "backend/ProjectsAPIError.h"
#include "backend/VornError.h"
#include "cloud/sync/api/Gzip.h"
#include "cloud/sync/api/HeadDocument.h"
#include "cloud/sync/api/TransferLinkCheck.h"
#include "support/AwaitTask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using APIKind = ProjectsAPIError::Kind;

// The base fixture is complete before `sync` is built, so its two closures can capture `this` and
// reach the session. They are called later, when a request needs a client or a device name.
struct SyncFixture : test::CloudFetchFixture {
  ProjectsAPI sync{api, [this] { return session.authorizedClient(); },
                   []() -> QCoro::Task<QString> { co_return QStringLiteral("Vorn Studio (Test Rig)"); }};

  // Searches from the newest request back, so a test that prepares twice reads its second body.
  // With no match the object is empty, and a missing key reads as undefined, for which isNull() is
  // false; the null checks below therefore can't pass by accident.
  QJsonObject lastBody(const QString& pathSuffix) const {
    // The index is signed, so an empty request list starts at -1 and skips the loop.
    for (qsizetype i = backend.requests().size() - 1; i >= 0; --i) {
      if (backend.requests().at(i).path.endsWith(pathSuffix))
        return QJsonDocument::fromJson(backend.requests().at(i).body).object();
    }
    return {};
  }
  QStringList paths() const {
    QStringList all;
    // Cuts each path at the first '?', because a query may hold upper case that the lower-case
    // check on paths should not judge.
    for (const auto& request : backend.requests()) all.append(request.path.section(QLatin1Char('?'), 0, 0));
    return all;
  }
};

TEST(ProjectsAPI, APushUploadsWhatIsMissingAndMovesTheHead) {
  SyncFixture f;
  const QByteArray clip(5000, 'c');
  const QString file = f.dir.write(QStringLiteral("bundle/assets/clip.mov"), clip);
  const QString hash = QString::fromLatin1(QCryptographicHash::hash(clip, QCryptographicHash::Sha256).toHex());
  const QList<ManifestEntry> manifest{{QStringLiteral("assets/clip.mov"), hash, clip.size()}};

  const auto prepared = test::awaitTask(f.sync.preparePush(f.projectID, std::nullopt, manifest));
  ASSERT_TRUE(prepared.succeeded());
  const QJsonObject prepareBody = f.lastBody(QStringLiteral("/push/prepare"));
  // A first push has no parent, yet the key must be sent with an explicit null. The copyHints key,
  // in contrast, is left out altogether.
  EXPECT_TRUE(prepareBody.contains(QStringLiteral("parentRevisionId")));
  EXPECT_TRUE(prepareBody.value(QStringLiteral("parentRevisionId")).isNull());
  EXPECT_FALSE(prepareBody.contains(QStringLiteral("copyHints")));
  // These have to be ASSERTs: the upload below takes first() and dereferences its link.
  ASSERT_EQ(prepared.value->missing.size(), 1);
  ASSERT_TRUE(prepared.value->missing.first().uploadUrl.has_value());

  EXPECT_TRUE(test::awaitTask(f.sync.uploadAsset(file, *prepared.value->missing.first().uploadUrl, {})).succeeded());
  // The backend files the blob under its content hash, the same value the manifest names, which is
  // how finalizing can find it.
  EXPECT_EQ(f.backend.blobs().value(hash), clip);

  const QByteArray json = R"({"schemaVersion":4,"name":"Pushed"})";
  // Written in upper case on purpose. QUuid prints lower case, so the request path must end in
  // a1b2c3d4-… whatever the input looked like.
  const QUuid revision = QUuid::fromString(QStringLiteral("A1B2C3D4-0000-4000-8000-00000000000A"));
  const auto finalized =
      test::awaitTask(f.sync.finalizeRevision(f.projectID, revision, std::nullopt, manifest, Gzip::encode(json)));
  ASSERT_TRUE(finalized.succeeded());
  EXPECT_EQ(*finalized.value, revision);
  const QJsonObject finalizeBody = f.lastBody(QStringLiteral("/revisions/a1b2c3d4-0000-4000-8000-00000000000a"));
  EXPECT_TRUE(finalizeBody.value(QStringLiteral("parentRevisionId")).isNull());
  EXPECT_EQ(finalizeBody.value(QStringLiteral("deviceName")).toString(), QStringLiteral("Vorn Studio (Test Rig)"));
  // What the head hands back reads as the document that was sent.
  const auto head = test::awaitTask(f.api->headRevision(f.projectID));
  ASSERT_TRUE(head.succeeded());
  // Undoes the two layers in order, Base64 and then gzip. Comparing the inflated JSON keeps the
  // check independent of the exact compressed bytes.
  const std::optional<QByteArray> gzipped = HeadDocument::strictBase64(head.value->documentGzipBase64);
  ASSERT_TRUE(gzipped.has_value());
  EXPECT_EQ(Gzip::decode(*gzipped), json);

  // The next push names its parent in lower case, and the server has every file already.
  const auto second = test::awaitTask(f.sync.preparePush(f.projectID, revision, manifest));
  ASSERT_TRUE(second.succeeded());
  EXPECT_TRUE(second.value->missing.isEmpty());
  EXPECT_EQ(f.lastBody(QStringLiteral("/push/prepare")).value(QStringLiteral("parentRevisionId")).toString(),
            QStringLiteral("a1b2c3d4-0000-4000-8000-00000000000a"));
  for (const QString& path : f.paths()) EXPECT_EQ(path, path.toLower()) << "upper case in " << path.toStdString();
}

// All cases share one project, so each refusal must also leave the head where it was: the second
// case still expects `head` as the current one, and the last two still use it as a valid parent.
TEST(ProjectsAPI, FinaliseRefusals) {
  SyncFixture f;
  const QUuid head = QUuid::fromString(
      f.backend.addProjectWithHead(f.projectText(), QStringLiteral("Edit"), {}, HeadDocument::encode("{}")));
  // putAsset returns the hash of these 12 bytes. The last case claims 99 for the same hash, so a
  // known hash alone is not enough and the size has to match too.
  const QString stored = f.backend.putAsset("stored bytes");
  // Has the shape of a SHA-256 in hex, 64 digits, but nothing was uploaded under it.
  const QString never(64, QLatin1Char('e'));
  // The two kinds fill different fields: headConflict carries the current head and no hashes,
  // assetsMissing carries the hashes and no head.
  struct Case {
    const char* name;
    std::optional<QUuid> parent;
    QList<ManifestEntry> manifest;
    APIKind kind;
    std::optional<QUuid> currentHead;
    QStringList missing;
  };
  const Case cases[] = {
      {"a parent that is not the head", QUuid::createUuid(), {}, APIKind::headConflict, head, {}},
      {"no parent while there is a head", std::nullopt, {}, APIKind::headConflict, head, {}},
      {"a hash never uploaded", head, {{QStringLiteral("a"), never, 3}}, APIKind::assetsMissing, std::nullopt, {never}},
      {"an uploaded hash with another size",
       head,
       {{QStringLiteral("b"), stored, 99}},
       APIKind::assetsMissing,
       std::nullopt,
       {stored}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Each case gets a fresh revision id, so none can be mistaken for a repeat of an earlier one.
    const auto outcome = test::awaitTask(
        f.sync.finalizeRevision(f.projectID, QUuid::createUuid(), test.parent, test.manifest, Gzip::encode("{}")));
    const std::optional<ProjectsAPIError> error = outcome.errorAs<ProjectsAPIError>();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), test.kind);
    EXPECT_EQ(error->currentHead(), test.currentHead);
    EXPECT_EQ(error->missingHashes(), test.missing);
  }
}

TEST(ProjectsAPI, NothingIsSentWithoutASessionButUploadsNeedNone) {
  SyncFixture f;
  // This client provider throws whenever it is asked, so a call that needs the session ends with
  // notAuthenticated, and one that succeeds can't have asked for a client.
  ProjectsAPI signedOut{f.api, []() -> APIClient { throw VornError::notAuthenticated(); },
                        []() -> QCoro::Task<QString> { co_return QStringLiteral("x"); }};
  // The calls return different value types. Each closure drops the value and keeps the error, so
  // one loop can check them all.
  const std::function<test::Awaited<void>()> calls[] = {
      [&] {
        auto outcome = test::awaitTask(signedOut.preparePush(f.projectID, std::nullopt, {}));
        return test::Awaited<void>{std::nullopt, outcome.error, outcome.finished};
      },
      [&] {
        auto outcome =
            test::awaitTask(signedOut.finalizeRevision(f.projectID, QUuid::createUuid(), std::nullopt, {}, {}));
        return test::Awaited<void>{std::nullopt, outcome.error, outcome.finished};
      },
      [&] { return test::awaitTask(signedOut.putThumbnail(f.projectID, "jpeg")); },
  };
  for (const auto& call : calls) {
    const test::Awaited<void> outcome = call();
    const std::optional<VornError> error = outcome.errorAs<VornError>();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), VornError::Kind::notAuthenticated);
  }
  EXPECT_TRUE(f.backend.requests().isEmpty());

  const QString file = f.dir.write(QStringLiteral("a.bin"), "upload me");
  // A presigned link is all an upload needs, so it succeeds here although the client provider
  // throws.
  EXPECT_TRUE(
      test::awaitTask(signedOut.uploadAsset(file, f.backend.presignedURL("PUT", QStringLiteral("k")), {})).succeeded());
  EXPECT_EQ(f.backend.blobs().value(QStringLiteral("k")), QByteArray("upload me"));
}

TEST(ProjectsAPI, UploadsGoOnlyToHTTPLinks) {
  SyncFixture f;
  const QString file = f.dir.write(QStringLiteral("a.bin"), "upload me");
  const QString target = f.dir.path(QStringLiteral("written-here"));
  // Qt's network access can write to a file: URL with a PUT, so the local target is a real risk
  // and its absence is checked afterwards. The empty URL has no scheme at all.
  for (const QUrl& link : {QUrl::fromLocalFile(target), QUrl(QStringLiteral("ftp://127.0.0.1/x")), QUrl()}) {
    const auto outcome = test::awaitTask(f.sync.uploadAsset(file, link, {}));
    EXPECT_TRUE(outcome.errorAs<TransferLinkRejected>().has_value()) << link.toString().toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(target));
  EXPECT_TRUE(f.backend.requests().isEmpty());
}

TEST(ProjectsAPI, HeadDocumentBase64IsStrict) {
  const QString good = QString::fromLatin1(QByteArray("gzip bytes!").toBase64());
  // Eleven bytes encode to 16 characters with one '=' at the end. Without that padding the case
  // that removes '=' would leave the text unchanged and test nothing.
  ASSERT_TRUE(good.endsWith(QLatin1Char('=')));
  // Qt's default decoder skips characters outside the alphabet, so these texts would slip through
  // it. '-' and '_' belong to the URL-safe alphabet, "QQ=A" has data after padding, and "Q==="
  // holds just 6 bits, less than a byte. Empty text is accepted.
  const std::pair<QString, bool> cases[] = {
      {good, true},
      {QString(), true},
      {good.left(8) + QLatin1Char('\n') + good.mid(8), false},
      {good + QLatin1Char(' '), false},
      {QString(good).remove(QLatin1Char('=')), false},
      {good.left(4) + QStringLiteral("====") + good.mid(4), false},
      {QString(good).replace(0, 1, QLatin1Char('-')), false},
      {QString(good).replace(0, 1, QLatin1Char('_')), false},
      {QStringLiteral("QQ=A"), false},
      {QStringLiteral("Q==="), false},
  };
  for (const auto& [text, accepted] : cases) {
    EXPECT_EQ(HeadDocument::strictBase64(text).has_value(), accepted) << text.toStdString();
  }
  EXPECT_EQ(HeadDocument::strictBase64(good), QByteArray("gzip bytes!"));
}

// A head's document text is checked, decoded and inflated in one step on the thread pool: no text, a bad text
// and a document past the reader's cap each end as the readers report them.
TEST(ProjectsAPI, HeadDocumentTextIsCheckedDecodedAndInflatedInOneStep) {
  const QByteArray json = R"({"name":"Read off the main thread"})";
  const QString text = HeadDocument::encode(json);
  auto read = test::awaitTask(HeadDocument::readDocumentInBackground(text, 1024));
  ASSERT_TRUE(read.succeeded());
  EXPECT_EQ(*read.value, std::optional<QByteArray>(json));

  read = test::awaitTask(HeadDocument::readDocumentInBackground(text + QLatin1Char('\n'), 1024));
  ASSERT_TRUE(read.succeeded());
  // Bad text is not an error: the task succeeds and its value is an empty optional.
  EXPECT_EQ(*read.value, std::nullopt) << "not strict Base64";

  // The cap counts inflated bytes, and one byte below the document's length is the closest cap
  // that must fail. Unlike bad text, this ends the task with a GzipError.
  read = test::awaitTask(HeadDocument::readDocumentInBackground(text, json.size() - 1));
  const std::optional<GzipError> tooLarge = read.errorAs<GzipError>();
  ASSERT_TRUE(tooLarge);
  EXPECT_EQ(tooLarge->kind(), GzipError::Kind::tooLarge);
}

}  // namespace
}  // namespace vorn
