/*
 * Sends the three back-end calls through APIClient and the presigned PUT straight through a
 * URLSession, so the PUT passes none of the client's handling and has to check its own answer.
 * Parameters are taken by value because a coroutine can outlive the caller's variables.
 */
#include "generation/records/GenerationRequestOperations.h"

#include "platform/Sha256Hasher.h"
#include "platform/network/NetworkFailure.h"

#include <exception>

namespace vorn {

QCoro::Task<void> cancelJob(APIClient client, QString jobID) {
  const QString path = QStringLiteral("/v1/jobs/") + APIClient::pathSegment(jobID) + QStringLiteral("/cancel");
  QCoro::Task<EmptyResponse> request = client.post<EmptyResponse>(path, EmptyBody{});
  co_await request;
}

QCoro::Task<FileMetadataResponse> finalizeFile(APIClient client, QString fileID) {
  const QString path = QStringLiteral("/v1/files/") + APIClient::pathSegment(fileID) + QStringLiteral("/finalize");
  QCoro::Task<FileMetadataResponse> request = client.post<FileMetadataResponse>(path, EmptyBody{});
  co_return co_await request;
}

QCoro::Task<FileDownloadURLResponse> fileDownloadURL(APIClient client, QString fileID) {
  const QString path = QStringLiteral("/v1/files/") + APIClient::pathSegment(fileID) + QStringLiteral("/download-url");
  QCoro::Task<FileDownloadURLResponse> request = client.get<FileDownloadURLResponse>(path);
  co_return co_await request;
}

QCoro::Task<void> uploadToPresignedURL(QUrl url, QString contentType, QByteArray data, URLSession session) {
  URLRequest request;
  request.url = std::move(url);
  request.method = "PUT";
  request.timeout = std::chrono::seconds(60);
  request.headers.set("Content-Type", contentType.toUtf8());
  // Has to come before the body is set: data is moved from there, and its size would no longer be
  // that of the upload.
  request.headers.set("Content-Length", QByteArray::number(data.size()));
  request.body = std::move(data);
  URLDataResult result;
  try {
    QCoro::Task<URLDataResult> exchange = session.data(std::move(request));
    result = co_await exchange;
  } catch (...) {
    // Whatever type the exchange throws, the caller gets a network VornError built around the
    // original exception.
    throw VornError::network(std::current_exception());
  }
  if (!result.response.isHTTP()) {
    throw VornError::network(
        std::make_exception_ptr(NetworkFailure(URLErrorCode::badServerResponse, QNetworkReply::UnknownNetworkError)));
  }
  // The dereference relies on the isHTTP check above having thrown for other answers. Redirects
  // count as failures too: 304 throws http(304).
  const int status = *result.response.statusCode;
  if (status < 200 || status > 299) throw VornError::http(status);
}

QString sha256Hex(QByteArrayView bytes) { return QString::fromLatin1(Sha256Hasher::digest(bytes).toHex()); }

}  // namespace vorn
