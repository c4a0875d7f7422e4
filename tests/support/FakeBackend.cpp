#include "support/FakeBackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace vorn::test {
namespace {

bool hasBearerToken(const FakeHttpServer::Request& request) {
  const QByteArray authorization = request.headers.value("authorization");
  return authorization.startsWith("Bearer ") && authorization.size() > 7;
}

FakeHttpServer::Response unauthorized() {
  return FakeHttpServer::Response::errorEnvelope(401, QStringLiteral("UNAUTHORIZED"),
                                                 QStringLiteral("A valid access token is required"), std::nullopt,
                                                 QStringLiteral("req_fake_401"));
}

}  // namespace

FakeBackend::FakeBackend(quint16 port) : FakeHttpServer(port) {
  routeContract("GET", QStringLiteral("/v1/me"), [](const Request& request) {
    if (!hasBearerToken(request)) return unauthorized();
    return Response::json(200, defaultUserJSON());
  });
  routeContract("GET", QStringLiteral("/v1/legal"),
                [](const Request&) { return Response::json(200, defaultLegalJSON()); });
  routeContract("POST", QStringLiteral("/v1/auth/logout"), [](const Request&) {
    return Response{204, QByteArray(), QByteArray()};
  });
  routeContract("POST", QStringLiteral("/v1/feedback"), [this](const Request& request) {
    if (!hasBearerToken(request)) return unauthorized();
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QStringList required{QStringLiteral("type"), QStringLiteral("subject"), QStringLiteral("description")};
    for (const QString& key : required) {
      if (!body.value(key).isString() || body.value(key).toString().isEmpty()) {
        return Response::errorEnvelope(400, QStringLiteral("VALIDATION_FAILED"), key + QStringLiteral(" is required"));
      }
    }
    QJsonObject stored = body;
    stored.insert(QStringLiteral("id"), QStringLiteral("fb_%1").arg(++m_feedbackCount, 4, 10, QLatin1Char('0')));
    stored.insert(QStringLiteral("status"), QStringLiteral("received"));
    stored.insert(QStringLiteral("createdAt"), QStringLiteral("2026-05-04T10:00:00Z"));
    return Response::json(201, QJsonDocument(stored).toJson(QJsonDocument::Compact));
  });
}

QByteArray FakeBackend::defaultUserJSON() {
  return R"({"id":"usr_01","email":"ada@example.com","displayName":"Ada","emailVerified":true,)"
         R"("flags":["beta"],"mfaEnabled":false,"canSubmitFeedback":true,)"
         R"("tier":{"key":"pro","displayName":"Pro","maxConcurrentJobs":4,"monthlyCreditGrant":2000,)"
         R"("storageBytes":107374182400},"notifications":{"transactional":true,"marketing":false},)"
         R"("nextGrantAt":"2026-06-01T00:00:00Z","createdAt":"2025-11-02T08:15:30.250Z"})";
}

QByteArray FakeBackend::defaultLegalJSON() {
  return R"([{"kind":"terms","version":"2026-01","effectiveDate":"January 1, 2026","url":"/legal/terms"},)"
         R"({"kind":"privacy","version":"2026-01","effectiveDate":"January 1, 2026","url":"/legal/privacy"},)"
         R"({"kind":"subprocessors","version":"3","effectiveDate":null,"url":"/legal/subprocessors"}])";
}

FakeHttpServer::Response FakeBackend::withEntitlements(Response response) const {
  // A seeded answer may carry its own version.
  for (const auto& [name, value] : response.headers) {
    if (name.compare("x-vorn-entitlements", Qt::CaseInsensitive) == 0) return response;
  }
  if (!m_entitlementsVersion.isEmpty()) response.withHeader("x-vorn-entitlements", m_entitlementsVersion);
  return response;
}

void FakeBackend::routeContract(const QByteArray& method, const QString& path, Handler handler) {
  route(method, path,
        [this, handler = std::move(handler)](const Request& request) { return withEntitlements(handler(request)); });
}

std::optional<QString> FakeBackend::seed(const QByteArray& json) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject())
    return QStringLiteral("the seed is not a JSON object: %1").arg(error.errorString());
  const QJsonObject routes = document.object();
  for (auto it = routes.begin(); it != routes.end(); ++it) {
    const QStringList key = it.key().split(QLatin1Char(' '));
    if (key.size() != 2 || !key.at(1).startsWith(QLatin1Char('/')) || !it.value().isObject())
      return QStringLiteral("\"%1\" is not \"<METHOD> <path>\" with an object").arg(it.key());
    const QJsonObject answer = it.value().toObject();
    Response response;
    response.status = answer.value(QStringLiteral("status")).toInt(200);
    const QJsonValue body = answer.value(QStringLiteral("body"));
    if (body.isObject()) {
      response = Response::json(response.status, QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact));
    } else if (body.isArray()) {
      response = Response::json(response.status, QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact));
    } else if (body.isString()) {
      response.contentType = "text/plain; charset=utf-8";
      response.body = body.toString().toUtf8();
    }
    const QJsonObject headers = answer.value(QStringLiteral("headers")).toObject();
    for (auto header = headers.begin(); header != headers.end(); ++header)
      response.withHeader(header.key().toUtf8(), header.value().toString().toUtf8());
    routeContract(key.at(0).toUtf8(), key.at(1), [response](const Request&) { return response; });
  }
  return std::nullopt;
}

}  // namespace vorn::test
