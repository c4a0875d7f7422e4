#include "backend/APIClient.h"

#include "backend/CaughtErrors.h"
#include "backend/ErrorResponseBody.h"
#include "backend/VornError.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace vorn {
namespace {

std::optional<ErrorResponseBody> decodeErrorBody(const QByteArray& body) {
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
  if (parseError.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonValue error = document.object().value(QLatin1String("error"));
  if (!error.isObject()) return std::nullopt;
  const QJsonObject detail = error.toObject();
  const QJsonValue code = detail.value(QLatin1String("code"));
  const QJsonValue message = detail.value(QLatin1String("message"));
  if (!code.isString() || !message.isString()) return std::nullopt;
  ErrorResponseBody result;
  result.error.code = code.toString();
  result.error.message = message.toString();
  if (detail.contains(QLatin1String("details")) && !detail.value(QLatin1String("details")).isNull())
    result.error.details = detail.value(QLatin1String("details"));
  if (const QJsonValue requestId = detail.value(QLatin1String("requestId")); requestId.isString())
    result.error.requestId = requestId.toString();
  return result;
}

// Whole seconds of a Retry-After header given in seconds; a date or anything else counts as none.
std::optional<int> retryAfterSecondsOf(const QByteArray& header) {
  bool ok = false;
  const int seconds = header.trimmed().toInt(&ok);
  if (!ok || seconds < 0) return std::nullopt;
  return seconds;
}

}  // namespace

APIClient::APIClient(QNetworkAccessManager* network, QUrl baseURL, std::optional<QString> accessToken)
    : m_network(network), m_baseURL(std::move(baseURL)), m_accessToken(std::move(accessToken)) {}

APIClient APIClient::authorized(const AccessTokenProvider& tokens, QNetworkAccessManager* network, QUrl baseURL) {
  std::optional<QString> token = tokens.accessToken();
  if (!token || token->isEmpty()) throw VornError::notAuthenticated();
  return APIClient(network, std::move(baseURL), std::move(token));
}

QUrl APIClient::resolveURL(const QString& path, const QUrl& base) {
  QUrl origin;
  origin.setScheme(base.scheme());
  origin.setHost(base.host());
  origin.setPort(base.port());
  return origin.resolved(QUrl(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path));
}

QByteArray APIClient::userAgent() {
  const QString version = QCoreApplication::applicationVersion();
  return ("VornStudio/" + (version.isEmpty() ? QStringLiteral("dev") : version)).toUtf8();
}

APIClient::Result APIClient::interpret(std::optional<int> httpStatus, const QByteArray& body,
                                       const QByteArray& retryAfter, QNetworkReply::NetworkError transportError,
                                       const QString& transportDescription) {
  if (!httpStatus) {
    return {{},
            std::make_exception_ptr(
                VornError::network(std::make_exception_ptr(NetworkFailure(transportError, transportDescription))))};
  }
  if (*httpStatus < 200 || *httpStatus > 299) {
    std::optional<ErrorResponseBody> errorBody = decodeErrorBody(body);
    if (errorBody) errorBody->retryAfterSeconds = retryAfterSecondsOf(retryAfter);
    return {{}, std::make_exception_ptr(VornError::http(*httpStatus, std::move(errorBody)))};
  }
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    return {{},
            std::make_exception_ptr(VornError::decoding(std::make_exception_ptr(
                DecodingFailure(QStringLiteral("The answer is not JSON: %1").arg(parseError.errorString())))))};
  }
  return {document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()), {}};
}

QNetworkReply* APIClient::post(const QString& path, const QJsonValue& body, Completion done,
                               const QHash<QByteArray, QByteArray>& headers) const {
  QNetworkRequest request(resolveURL(path, m_baseURL));
  request.setTransferTimeout(kTimeoutMilliseconds);
  request.setRawHeader("Content-Type", "application/json");
  request.setRawHeader("Accept", "application/json");
  request.setRawHeader("User-Agent", userAgent());
  if (m_accessToken) request.setRawHeader("Authorization", "Bearer " + m_accessToken->toUtf8());
  for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) request.setRawHeader(it.key(), it.value());
  const QByteArray payload = body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                            : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
  if (!m_network) {
    done({{}, std::make_exception_ptr(VornError::configuration(QStringLiteral("No network access")))});
    return nullptr;
  }
  QNetworkReply* reply = m_network->post(request, payload);
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const std::optional<int> httpStatus = status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt;
    done(
        interpret(httpStatus, reply->readAll(), reply->rawHeader("Retry-After"), reply->error(), reply->errorString()));
  });
  return reply;
}

}  // namespace vorn
