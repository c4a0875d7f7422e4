#include "Bridge.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace vorn::bridge {
namespace {

constexpr int kRequestTimeoutMs = 60 * 1000;
constexpr int kResourceTimeoutMs = 120 * 1000;

// Errors that Qt raises for an HTTP status it received, as opposed to a failed transport.
bool isStatusError(QNetworkReply::NetworkError error) {
  return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
         error == QNetworkReply::ProtocolInvalidOperationError ||
         (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

Bridge::PostOutcome failure(const QString& reason) {
  return Bridge::PostOutcome{Bridge::PostOutcome::Kind::failure, {}, reason};
}

Bridge::PostOutcome classify(QNetworkReply& reply) {
  const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = reply.error();
  if (error != QNetworkReply::NoError && !(status.isValid() && isStatusError(error))) {
    return failure(reply.errorString());
  }
  if (!status.isValid()) return failure(QStringLiteral("non-http response"));
  const int code = status.toInt();
  if (code == 401) return {Bridge::PostOutcome::Kind::unauthorized, {}, {}};
  if (code == 202) return {Bridge::PostOutcome::Kind::accepted, {}, {}};
  if (code != 200) return failure(QStringLiteral("http ") + QString::number(code));
  const QByteArray body = reply.readAll();
  if (body.isEmpty()) return failure(QStringLiteral("empty 200 body"));
  return {Bridge::PostOutcome::Kind::response, body, {}};
}

}  // namespace

Bridge::PostOutcome Bridge::post(const QByteArray& body, std::uint16_t port, const QString& token) {
  const QUrl url(QStringLiteral("http://127.0.0.1:") + QString::number(port) + QStringLiteral("/mcp"),
                 QUrl::StrictMode);
  if (!url.isValid()) return failure(QStringLiteral("bad url"));

  QNetworkRequest request(url);
  request.setTransferTimeout(kRequestTimeoutMs);
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json"));
  request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8());

  // The input loop waits here for the whole exchange: later messages queue behind it.
  QEventLoop loop;
  std::unique_ptr<QNetworkReply> reply(m_session->post(request, body));
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
  deadline.start(kResourceTimeoutMs);
  if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  deadline.stop();
  if (!reply->isFinished()) return failure(QStringLiteral("no response"));
  return classify(*reply);
}

}  // namespace vorn::bridge
