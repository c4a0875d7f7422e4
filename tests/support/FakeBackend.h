#pragma once

#include "support/FakeHttpServer.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vorn::test {

// The fake back end: one loopback server whose route table speaks the back end's contract (paths, methods, JSON
// shapes, statuses, the error envelope, "x-vorn-entitlements"), for every test area and for the vorn-fake-backend
// program. Later work adds its endpoints to the table in FakeBackend.cpp. Each route can be scripted for its next
// requests (FakeHttpServer::script) to fail, stall, answer garbage or drop the connection.
//
// Routes: GET /v1/me (the signed-in account; 401 without a bearer token), GET /v1/legal (the legal documents, no
// token needed), POST /v1/auth/logout (204), POST /v1/feedback (201 with the stored submission; 401 without a token,
// 400 for a body without type, subject and description).
class FakeBackend : public FakeHttpServer {
 public:
  explicit FakeBackend(quint16 port = 0);

  // What GET /v1/me and GET /v1/legal answer, as JSON text.
  static QByteArray defaultUserJSON();
  static QByteArray defaultLegalJSON();

  // The "x-vorn-entitlements" value every contract answer carries; empty sends none.
  void setEntitlementsVersion(QByteArray version) { m_entitlementsVersion = std::move(version); }
  const QByteArray& entitlementsVersion() const { return m_entitlementsVersion; }

  // Replaces routes from seed JSON: an object whose members are "<METHOD> <path>" with {"status": 200,
  // "body": <any JSON>, "headers": {"name": "value"}}. Returns what is wrong with the text, or none.
  std::optional<QString> seed(const QByteArray& json);

 private:
  Response withEntitlements(Response response) const;
  void routeContract(const QByteArray& method, const QString& path, Handler handler);

  QByteArray m_entitlementsVersion = "ent-1";
  int m_feedbackCount = 0;
};

}  // namespace vorn::test
