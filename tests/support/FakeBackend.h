#pragma once

#include "support/FakeHttpServer.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

namespace vorn::test {

// The fake back end: one loopback server whose route table speaks the back end's contract (paths, methods, JSON
// shapes, statuses, the error envelope, "x-vorn-entitlements"), for every test area and for the vorn-fake-backend
// program. Later work adds its endpoints to the table in FakeBackend.cpp. Each route can be scripted for its next
// requests (FakeHttpServer::script) to fail, stall, answer garbage or drop the connection.
//
// Routes: GET /v1/me (the signed-in account; 401 without a bearer token), GET /v1/legal (the legal documents, no
// token needed), POST /v1/feedback (201 with the stored submission; 401 without a token, 400 for a body without type,
// subject and description), and the account's routes:
//  - without a token: POST /v1/auth/login, /register, /oauth/google, /oauth/apple, /mfa/verify (token pairs, or 201
//    for a registration), /email/verify, /email/verify/resend, /password/forgot, /password/reset, /logout (204);
//    POST /v1/auth/refresh rotates the pair: a live refresh token is spent and answered with a new pair, a spent one
//    with 401 "AUTH_REFRESH_REUSE_DETECTED", an unknown one with 400 "AUTH_REFRESH_INVALID";
//  - with a bearer token (401 without): GET /v1/auth/sessions, DELETE /v1/auth/sessions/{id}, POST
//    /v1/auth/mfa/totp/setup, /mfa/totp/confirm, /mfa/recovery-codes/regenerate, DELETE /v1/auth/mfa/totp, PATCH and
//    DELETE /v1/me, PATCH /v1/me/notifications, and GET /v1/me/events, an event stream held open (see
//    FakeHttpServer::writeToStreams).
// A body without the members the back end requires is answered 400 "VALIDATION_FAILED".
class FakeBackend : public FakeHttpServer {
 public:
  explicit FakeBackend(quint16 port = 0);

  // What GET /v1/me and GET /v1/legal answer, as JSON text: a complete account record and the three legal documents,
  // in the forms the client's UserDTO and LegalDocumentsResponse decode.
  static QByteArray defaultUserJSON();
  static QByteArray defaultLegalJSON();

  // The "x-vorn-entitlements" value every contract answer carries; empty sends none.
  void setEntitlementsVersion(QByteArray version) { m_entitlementsVersion = std::move(version); }
  const QByteArray& entitlementsVersion() const { return m_entitlementsVersion; }

  // A new token pair, as a sign-in would issue it: "access-<n>" and "refresh-<n>".
  std::pair<QString, QString> issueTokenPair();
  // Refresh tokens already exchanged (or signed out).
  const QSet<QString>& spentRefreshTokens() const { return m_spentRefreshTokens; }

  // Replaces routes from seed JSON: an object whose members are "<METHOD> <path>" with {"status": 200,
  // "body": <any JSON>, "headers": {"name": "value"}}. Returns what is wrong with the text, or none.
  std::optional<QString> seed(const QByteArray& json);

 private:
  Response withEntitlements(Response response) const;
  void routeContract(const QByteArray& method, const QString& path, Handler handler);

  void routeAccount();
  Response tokenPairAnswer(int status = 200);

  QByteArray m_entitlementsVersion = "ent-1";
  int m_feedbackCount = 0;
  int m_issuedPairs = 0;
  QSet<QString> m_liveRefreshTokens;
  QSet<QString> m_spentRefreshTokens;
};

}  // namespace vorn::test
