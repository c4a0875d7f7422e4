#include "platform/network/URLSession.h"

#include "platform/MainThread.h"
#include "platform/network/NetworkFailure.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace vorn {
namespace {

struct DeleteReplyLater {
  void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

// Failures of the connection itself (1–99), of a proxy (101–199) and the time-out and cancellation family: no
// answer, or one that broke off. Content (201–299) and server (401–499) errors come with a status and are answers.
bool isTransportFailure(QNetworkReply::NetworkError error) {
  const int code = static_cast<int>(error);
  return (code >= 1 && code < 200) || (code >= 300 && code < 400);
}

QNetworkRequest qtRequest(const URLRequest& request) {
  QNetworkRequest made(request.url);
  made.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  made.setTransferTimeout(static_cast<int>(std::max<qint64>(request.timeout.count(), 1)));
  for (const auto& [name, value] : request.headers.fields()) made.setRawHeader(name, value);
  return made;
}

}  // namespace

URLSession::URLSession(QNetworkAccessManager* network) : m_network(network) {}

URLSession& URLSession::shared() {
  assertMainThread();
  static URLSession* const session = new URLSession(new QNetworkAccessManager(QCoreApplication::instance()));
  return *session;
}

QCoro::Task<URLDataResult> URLSession::data(URLRequest request, CancellationToken cancel) const {
  assertMainThread();
  if (cancel.isCancelled()) throw NetworkFailure(URLErrorCode::cancelled, QNetworkReply::OperationCanceledError);
  if (!m_network) {
    throw NetworkFailure(URLErrorCode::unknown, QNetworkReply::UnknownNetworkError,
                         QStringLiteral("The network session is gone"));
  }
  const QNetworkRequest made = qtRequest(request);
  QNetworkReply* sent = request.body
                            ? m_network->sendCustomRequest(made, request.method, *request.body)
                            : m_network->sendCustomRequest(made, request.method, static_cast<QIODevice*>(nullptr));
  const std::unique_ptr<QNetworkReply, DeleteReplyLater> reply(sent);
  {
    // Aborting inside cancel() would resume this exchange, and its callers, from within the canceller's call.
    const CancellationToken::Registration registration = cancel.onCancel([target = QPointer<QNetworkReply>(sent)] {
      if (target) QMetaObject::invokeMethod(target, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    co_await sent;
  }
  const QNetworkReply::NetworkError error = reply->error();
  if (cancel.isCancelled()) throw NetworkFailure(URLErrorCode::cancelled, error, reply->errorString());
  if (error == QNetworkReply::OperationCanceledError) {
    // Nobody here aborted it: the transfer time-out did.
    throw NetworkFailure(URLErrorCode::timedOut, error, reply->errorString());
  }
  if (isTransportFailure(error)) throw NetworkFailure(error, reply->errorString());
  URLDataResult result;
  result.response.url = reply->url();
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid()) result.response.statusCode = status.toInt();
  for (const auto& [name, value] : reply->rawHeaderPairs()) result.response.headers.set(name, value);
  result.data = reply->readAll();
  co_return result;
}

}  // namespace vorn
