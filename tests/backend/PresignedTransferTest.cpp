/*
 * Checks downloads and uploads over presigned links, the retry wrapper around them and the
 * delegates that report progress. withTransportRetry is given an operation that makes a new task
 * for each attempt and a sleeper for the pauses; PauseLog and failingThen replace the waiting and
 * the failures, so attempts can be counted without delay. The transfers themselves run against the
 * fake back end and real files in a temporary folder, and the checks cover the returned digest,
 * the file left on disk and the requests received.
 */
#include "backend/PresignedTransfer.h"

#include "backend/VornError.h"
#include "platform/Sha256Hasher.h"
#include "platform/network/NetworkFailure.h"
#include "platform/network/TransferProgressDelegate.h"
#include "support/AwaitTask.h"
#include "support/FakeBackend.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QNetworkReply>

#include <gtest/gtest.h>

#include <filesystem>

namespace vorn {
namespace {

using test::FakeBackend;
using Response = test::FakeHttpServer::Response;

// The marker text keeps a file that cannot be opened apart from an empty one, and a table row can
// name it as the expected content.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Builds the failure in two layers, a NetworkFailure with the code inside a VornError of kind
// network. The code sits in the inner layer, which is what underlying() hands to the transient
// check further down.
std::exception_ptr networkFailure(URLErrorCode code) {
  return std::make_exception_ptr(
      VornError::network(std::make_exception_ptr(NetworkFailure(code, QNetworkReply::UnknownNetworkError))));
}

// Records the pauses and never waits; a cancellation during a pause throws as the real sleeper does.
struct PauseLog {
  QList<double> pauses;
  // Runs after the pause is noted and before the token is checked, so a cancellation made here
  // takes effect in that same pause.
  std::function<void()> duringPause;
  APIClient::RetrySleeper sleeper() {
    // Captures this, so the PauseLog has to outlive the sleeper and any pause still running.
    return [this](double seconds, CancellationToken cancel) -> QCoro::Task<void> {
      pauses.append(seconds);
      if (duringPause) duringPause();
      cancel.throwIfCancelled();
      co_return;
    };
  }
};

// An operation that fails with each of `failures` in turn, then runs `then`.
std::function<QCoro::Task<DownloadDigest>()> failingThen(int* attempts, QList<std::exception_ptr> failures,
                                                         std::function<QCoro::Task<DownloadDigest>()> then) {
  // No co_await or co_return here, so this is a plain function: the failure is thrown by the call
  // itself, before there is a task to await. The retry has to catch it there as well. attempts is
  // a pointer and must outlive the operation; the failures are copied.
  return [attempts, failures, then]() -> QCoro::Task<DownloadDigest> {
    // Counts the attempt before it can throw. With two failures, indexes 0 and 1 throw and index 2
    // runs then, leaving attempts at 3.
    const int index = (*attempts)++;
    if (index < failures.size()) std::rethrow_exception(failures.at(index));
    return then();
  };
}

// Picks the retry messages out of the network category, so other lines logged there do not upset
// the comparison.
QStringList retryLines(const test::LogCapture& log) {
  QStringList lines;
  for (const QString& text : log.texts(QStringLiteral("studio.vorn.editor.network"))) {
    if (text.startsWith(QLatin1String("Transport failure, retrying"))) lines.append(text);
  }
  return lines;
}

TEST(PresignedTransfer, TransientFailuresAreRetriedAtMostThreeTimesAndOtherFailuresAtOnce) {
  FakeBackend backend;
  test::TempDir dir;
  backend.blobs().insert(QStringLiteral("asset"), "asset bytes");
  backend.route("GET", QStringLiteral("/broken"), Response{500, "text/plain", "upstream"});
  const QString destination = dir.path(QStringLiteral("asset.bin"));

  struct Row {
    const char* name;
    // One entry for each attempt that fails before the real download is allowed to run.
    QList<std::exception_ptr> failures;
    QUrl source;
    int expectedAttempts;
    // Empty when the row should succeed; the checks on the error are then skipped.
    std::optional<VornError::Kind> expectedError;
    std::optional<int> expectedStatus;
    // Compared just for a row that succeeds.
    QStringList expectedLog;
  };
  // The limit is three attempts in all, not three retries: the row that times out three times ends
  // there with two pauses. In the server error row the second attempt gets a 500, which is an
  // answer and not a transport failure, so it is not tried again. The last row fails on its first
  // attempt, so its empty source is never requested.
  const QList<Row> rows{
      {"timed out twice, then done",
       {networkFailure(URLErrorCode::timedOut), networkFailure(URLErrorCode::timedOut)},
       backend.presignedURL("GET", QStringLiteral("asset")),
       3,
       std::nullopt,
       std::nullopt,
       {QStringLiteral("Transport failure, retrying GET presigned asset download — attempt 1/3"),
        QStringLiteral("Transport failure, retrying GET presigned asset download — attempt 2/3")}},
      {"timed out three times",
       {networkFailure(URLErrorCode::timedOut), networkFailure(URLErrorCode::timedOut),
        networkFailure(URLErrorCode::timedOut)},
       backend.presignedURL("GET", QStringLiteral("asset")),
       3,
       VornError::Kind::network,
       std::nullopt,
       {}},
      {"host not found, then a server error",
       {networkFailure(URLErrorCode::cannotFindHost)},
       backend.url(QStringLiteral("/broken")),
       2,
       VornError::Kind::http,
       500,
       {}},
      {"a failure that is no transport hiccup", {networkFailure(URLErrorCode::badServerResponse)}, {}, 1,
       VornError::Kind::network, std::nullopt, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Takes away the file of an earlier row, so the content read below must come from this one.
    QFile::remove(destination);
    test::LogCapture log;
    PauseLog pauses;
    int attempts = 0;
    const auto outcome = test::awaitTask(withTransportRetry<DownloadDigest>(
        QStringLiteral("GET presigned asset download"),
        failingThen(&attempts, row.failures, [&] { return presignedDownload(row.source, destination); }),
        pauses.sleeper()));
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(attempts, row.expectedAttempts);
    // A pause lies between two attempts, none before the first or after the last: three attempts
    // give two pauses.
    EXPECT_EQ(pauses.pauses.size(), row.expectedAttempts - 1);
    for (qsizetype i = 0; i < pauses.pauses.size(); ++i) {
      // 0.5 s then 1 s, each within a quarter.
      const double nominal = i == 0 ? 0.5 : 1.0;
      // Bounds, not exact values, because the pause varies: 0.375 to 0.625 s for the first and
      // 0.75 to 1.25 s for the second.
      EXPECT_GE(pauses.pauses.at(i), nominal * 0.75);
      EXPECT_LE(pauses.pauses.at(i), nominal * 1.25);
    }
    if (!row.expectedError) {
      EXPECT_TRUE(outcome.succeeded());
      EXPECT_EQ(readFile(destination), "asset bytes");
      EXPECT_EQ(retryLines(log), row.expectedLog);
      continue;
    }
    const std::optional<VornError> error = outcome.errorAs<VornError>();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), *row.expectedError);
    if (row.expectedStatus) {
      EXPECT_EQ(error->statusCode(), *row.expectedStatus);
      // The 500 came with the text "upstream", which must not be carried along in the error.
      EXPECT_FALSE(error->body().has_value());
    }
    // When the attempts are used up, the caller gets the last failure with its cause still
    // readable. The count of 3 leaves out the row that ended after one attempt with a failure that
    // is not transient.
    if (error->kind() == VornError::Kind::network && attempts == 3) {
      EXPECT_TRUE(APIClient::isTransientTransportError(error->underlying()));
    }
  }
}

TEST(PresignedTransfer, CancellingDuringThePauseEndsWithoutAnotherAttempt) {
  CancellationToken cancel;
  PauseLog pauses;
  // The sleeper gets its token by value, so this works because copies of a token share one
  // cancelled state.
  pauses.duringPause = [&] { cancel.cancel(); };
  int attempts = 0;
  const auto outcome = test::awaitTask(withTransportRetry<int>(
      QStringLiteral("PUT presigned upload"),
      [&]() -> QCoro::Task<int> {
        ++attempts;
        std::rethrow_exception(networkFailure(URLErrorCode::networkConnectionLost));
        // Not reached, but it makes the lambda a coroutine. The failure therefore arrives when the
        // task is awaited, the other way round from failingThen, which throws at the call.
        co_return 0;
      },
      pauses.sleeper(), cancel));
  ASSERT_TRUE(outcome.finished);
  // The caller must see the cancellation and not the lost connection that led to the pause.
  EXPECT_TRUE(outcome.errorAs<OperationCancelled>().has_value());
  EXPECT_EQ(attempts, 1);
}

TEST(PresignedTransfer, ADownloadReplacesTheDestinationOnlyOnceItIsComplete) {
  FakeBackend backend;
  test::TempDir dir;
  backend.blobs().insert(QStringLiteral("new"), QByteArray(64 * 1024, 'n'));
  const QString existing = dir.write(QStringLiteral("assets/asset.bin"), "old bytes");
  // The connection ends before the 128 KiB body is complete, so some bytes arrive and the download
  // still has to fail.
  backend.route("GET", QStringLiteral("/cut"), Response::cutOffMidBody(QByteArray(128 * 1024, 'c')));

  struct Row {
    const char* name;
    QString destination;
    QUrl source;
    std::function<void()> prepare;
    // For a row that fails this is what must still be there: the old bytes, or the readFile marker
    // where no file existed.
    QByteArray expectedContent;
    bool succeeds;
  };
  const QList<Row> rows{
      {"into a folder that does not exist", dir.path(QStringLiteral("a/b/c/asset.bin")),
       backend.presignedURL("GET", QStringLiteral("new")), {}, QByteArray(64 * 1024, 'n'), true},
      {"over an existing file", existing, backend.presignedURL("GET", QStringLiteral("new")), {},
       QByteArray(64 * 1024, 'n'), true},
      {"a missing blob", dir.path(QStringLiteral("fresh/missing.bin")), backend.presignedURL("GET", QStringLiteral("none")),
       {}, "<missing>", false},
      {"a refused link", existing, backend.presignedURL("GET", QStringLiteral("new"), 1000), {}, "old bytes", false},
      {"a connection cut mid-body", existing, backend.url(QStringLiteral("/cut")), {}, "old bytes", false},
  };
  // Synced per file or left to the caller, the file is replaced the same way.
  for (const DownloadSync sync : {DownloadSync::eachFile, DownloadSync::byCaller})
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      SCOPED_TRACE(sync == DownloadSync::eachFile ? "synced" : "left to the caller");
      // Rows before this one may have replaced the file, so the old content is put back each time.
      // Otherwise a failing row could find the new bytes and prove nothing.
      QFile::remove(existing);
      dir.write(QStringLiteral("assets/asset.bin"), "old bytes");
      const auto outcome = test::awaitTask(presignedDownload(row.source, row.destination, {}, {}, sync));
      ASSERT_TRUE(outcome.finished);
      EXPECT_EQ(outcome.succeeded(), row.succeeds);
      EXPECT_EQ(readFile(row.destination), row.expectedContent);
      if (outcome.succeeded()) {
        // What the transfer says it wrote is what the destination holds.
        EXPECT_EQ(outcome.value->size, row.expectedContent.size());
        // Compared with a digest computed separately from the expected bytes, so a hash that
        // missed or repeated a chunk would show.
        EXPECT_EQ(outcome.value->sha256Hex(), QString::fromLatin1(Sha256Hasher::digest(row.expectedContent).toHex()));
      }
      // Nothing beside the destination: no partial file survives, whatever the outcome.
      const QStringList beside = QDir(QFileInfo(row.destination).absolutePath()).entryList(QDir::Files | QDir::Hidden);
      for (const QString& name : beside) EXPECT_EQ(name, QFileInfo(row.destination).fileName());
    }
  // No presigned request carried a bearer token.
  for (const auto& request : backend.requests()) EXPECT_FALSE(request.headers.contains("authorization"));
}

TEST(PresignedTransfer, AFailedDownloadSaysWhy) {
  FakeBackend backend;
  test::TempDir dir;
  const auto missing = test::awaitTask(
      presignedDownload(backend.presignedURL("GET", QStringLiteral("none")), dir.path(QStringLiteral("x.bin"))));
  ASSERT_TRUE(missing.errorAs<VornError>().has_value());
  EXPECT_EQ(missing.errorAs<VornError>()->kind(), VornError::Kind::http);
  EXPECT_EQ(missing.errorAs<VornError>()->statusCode(), 404);

  // A folder where the destination's folder should be: the file-system error comes through as it is.
  dir.write(QStringLiteral("blocked"), "a file");
  // blocked is a plain file, so no folder can be made under that name. The link also points to a
  // blob that does not exist: had the request gone out first, the error would be a 404 and the
  // request count 2.
  const auto blocked = test::awaitTask(presignedDownload(backend.presignedURL("GET", QStringLiteral("none")),
                                                         dir.path(QStringLiteral("blocked/x.bin"))));
  EXPECT_TRUE(blocked.errorAs<std::filesystem::filesystem_error>().has_value());
  EXPECT_TRUE(backend.requests().size() == 1) << "nothing is requested when the file cannot be stored";

  // A body longer than the download takes is said to be that, not a back end out of reach.
  backend.blobs().insert(QStringLiteral("long"), QByteArray(64 * 1024, 'l'));
  // The last argument caps the body at 1024 bytes, and the blob holds 65536.
  const auto tooLong =
      test::awaitTask(presignedDownload(backend.presignedURL("GET", QStringLiteral("long")),
                                        dir.path(QStringLiteral("long.bin")), {}, {}, DownloadSync::eachFile, 1024));
  ASSERT_TRUE(tooLong.finished);
  ASSERT_FALSE(tooLong.succeeded());
  // The text is compared whole because it is what tells this case from a connection problem; the
  // cap appears in it as a number.
  const QString said = describeError(tooLong.error);
  EXPECT_EQ(said, QStringLiteral("The back end's answer was longer than this request takes (The answer is longer than "
                                 "1024 bytes)"));
  // Bytes received before the cap was hit must not be left behind as a file.
  EXPECT_FALSE(QFileInfo::exists(dir.path(QStringLiteral("long.bin"))));
}

TEST(PresignedTransfer, AnUploadStreamsTheFileWithItsLengthAndNoToken) {
  FakeBackend backend;
  test::TempDir dir;
  const QByteArray content(200 * 1024, 'u');
  const QString file = dir.write(QStringLiteral("asset.bin"), content);
  QList<qint64> progress;
  // The caller states the length here, and it has to match the file because it is sent as the
  // content-length.
  const auto outcome = test::awaitTask(presignedUpload(backend.presignedURL("PUT", QStringLiteral("up")), file,
                                                       content.size(), [&](qint64 sent) { progress.append(sent); }));
  ASSERT_TRUE(outcome.succeeded());
  EXPECT_EQ(backend.blobs().value(QStringLiteral("up")), content);
  const auto& request = backend.requests().last();
  EXPECT_EQ(request.headers.value("content-type"), "application/octet-stream");
  EXPECT_EQ(request.headers.value("content-length"), QByteArray::number(content.size()));
  EXPECT_FALSE(request.headers.contains("authorization"));
  ASSERT_FALSE(progress.isEmpty());
  EXPECT_EQ(progress.last(), content.size());
  // Counts are running totals, so they may repeat but not go down, and the last equals the 204800
  // bytes of the file.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

  // A refused link is an HTTP error with the status and no body.
  const auto refused = test::awaitTask(
      presignedUpload(backend.presignedURL("GET", QStringLiteral("up")), file, content.size()));
  ASSERT_TRUE(refused.errorAs<VornError>().has_value());
  // The link was made for GET and is used for a PUT, so the back end answers 403 although the blob
  // exists.
  EXPECT_EQ(refused.errorAs<VornError>()->statusCode(), 403);
  EXPECT_FALSE(refused.errorAs<VornError>()->body().has_value());
}

// Qt's reply signals can be raised directly: a reply that only stands still is enough to drive the delegates.
class IdleReply final : public QNetworkReply {
 public:
  void abort() override {}
  // abort and readData are pure virtual in Qt's base classes, so both are needed before a reply
  // can be created. -1 tells QIODevice that there is nothing to read.
  qint64 readData(char*, qint64) override { return -1; }
};

TEST(TransferProgressDelegate, PassesTheCumulativeCountsOn) {
  IdleReply reply;
  QList<qint64> downloaded;
  // The callback writes to a local list by reference, so the list is declared first and outlives
  // the delegate.
  DownloadProgressDelegate download([&](qint64 bytes) { downloaded.append(bytes); });
  download.attach(&reply);
  // Writes of 100, 200 and 50 bytes of a 350-byte body.
  Q_EMIT reply.downloadProgress(100, 350);
  // Qt's signal gives the total so far, here 100 + 200. The delegate must hand it on as it is; one
  // that added the values up would report 400.
  Q_EMIT reply.downloadProgress(300, 350);
  Q_EMIT reply.downloadProgress(350, 350);
  EXPECT_EQ(downloaded, (QList<qint64>{100, 300, 350}));

  // An upload of unknown size still reports what was sent.
  QList<qint64> uploaded;
  UploadProgressDelegate upload([&](qint64 bytes) { uploaded.append(bytes); });
  upload.attach(&reply);
  // Qt gives -1 as the total when the size is not known. Just the first argument may reach the
  // callback, and a negative total must not hold the report back.
  Q_EMIT reply.uploadProgress(64, -1);
  Q_EMIT reply.uploadProgress(128, -1);
  // The second entry is 128 and not 192, since the upload counts are totals as well.
  EXPECT_EQ(uploaded, (QList<qint64>{64, 128}));
}

}  // namespace
}  // namespace vorn
