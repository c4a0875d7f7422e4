/*
 * Answers a client's HTTP calls from memory as a back end would: accounts and tokens, projects
 * with revisions and leases, presigned blob storage, a Google sign-in, generation jobs, credits
 * and billing. The constructor registers the handlers, which keep their state in the object's own
 * members, so what one request stores a later one sees. Paths under /v1 go through
 * routeContract(), which turns away another account's project and adds the entitlements header;
 * storage, Google and control paths use plain route(). A save runs as prepare, blob uploads, then
 * finalise, which checks lease, head and blobs again before it moves the head and tells the open
 * event streams. The control routes and the AsOtherDevice methods act as a second computer on that
 * same state.
 */
#include "support/FakeBackend.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>

namespace vorn::test {
namespace {

// Presence is all that is checked: "Bearer " is 7 bytes, so "Bearer x" passes with 8 and a bare
// "Bearer " does not. The token is not compared with the issued ones; accountOf() decides later
// whose it is.
bool hasBearerToken(const FakeHttpServer::Request& request) {
  const QByteArray authorization = request.headers.value("authorization");
  return authorization.startsWith("Bearer ") && authorization.size() > 7;
}

// The request id is fixed, so a test can expect the same envelope from whichever route refused the
// call.
FakeHttpServer::Response unauthorized() {
  return FakeHttpServer::Response::errorEnvelope(401, QStringLiteral("UNAUTHORIZED"),
                                                 QStringLiteral("A valid access token is required"), std::nullopt,
                                                 QStringLiteral("req_fake_401"));
}

// `key` goes into the message as given, so callers may pass a phrase as well as a field name, as
// the removal of the second factor does.
FakeHttpServer::Response validationFailed(const QString& key) {
  return FakeHttpServer::Response::errorEnvelope(400, QStringLiteral("VALIDATION_FAILED"),
                                                 key + QStringLiteral(" is required"));
}

// Status 204 carries neither a content type nor a body, hence the two empty arrays.
FakeHttpServer::Response noContent() { return FakeHttpServer::Response{204, QByteArray(), QByteArray()}; }

// The first of `keys` that the JSON body lacks as a non-empty string, if any.
std::optional<QString> missingString(const FakeHttpServer::Request& request, const QStringList& keys) {
  // A body that is not valid JSON, or not an object, parses to an empty object, so it is reported
  // as lacking the first key instead of failing in another way.
  const QJsonObject body = QJsonDocument::fromJson(request.body).object();
  // The order of `keys` decides which name the client hears: with email and password both absent,
  // the answer speaks of email. A number, a null or an empty string counts as absent too.
  for (const QString& key : keys) {
    if (!body.value(key).isString() || body.value(key).toString().isEmpty()) return key;
  }
  return std::nullopt;
}

// Compact JSON holds no line breaks. eventLine() depends on that, since a newline inside the text
// would cut an event's data line short.
QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

}  // namespace

// Registers all routes up front. The handlers capture `this` and read the members when a request
// arrives, so a test can change a balance, a catalog or a flag after construction and the next
// answer shows it.
FakeBackend::FakeBackend(quint16 port) : FakeHttpServer(port) {
  routeAccount();
  routeProjects();
  routeDevices();
  routeBlobs();
  routeSync();
  routeGoogle();
  routeGeneration();
  routeGenerationResults();
  routeAssetPacks();
  routeCredits();
  routeBilling();
  routeTwoFactor();
  routeProjectLeaseAndEvents();
  routeControls();
  // Starts from the fixed text of defaultUserJSON() and patches it by exact substring.
  // QByteArray::replace() leaves the text alone when it finds no match, so a change of spacing or
  // value in that JSON has to be repeated in the patterns here, or the patch silently stops
  // working.
  routeContract("GET", QStringLiteral("/v1/me"), [this](const Request& request) {
    if (!hasBearerToken(request)) return unauthorized();
    QByteArray user = defaultUserJSON();
    // The account's picture is this back end's own, on loopback: an address the machine's resolver had to look up
    // could keep its request running for as long as the resolver takes, past the end of the test that made it.
    user.replace("https://cdn.vorn.invalid/avatars/usr_01.png", defaultAvatarURL().toString().toUtf8());
    // Follows the confirm and removal handlers in routeTwoFactor(), so a client that reloads the
    // account sees the change it made.
    if (m_mfaEnabled) user.replace(R"("mfaEnabled":false)", R"("mfaEnabled":true)");
    // The first account keeps the default id and email. For another one the email is found by a
    // reverse lookup, from account id back to the address that signs in to it.
    if (const QString account = accountOf(request); account != QLatin1String(kFirstAccountID)) {
      user.replace(R"("id":"usr_01")", QStringLiteral(R"("id":"%1")").arg(account).toUtf8());
      user.replace(R"("email":"ada@example.com")",
                   QStringLiteral(R"("email":"%1")").arg(m_accountsByEmail.key(account)).toUtf8());
    }
    return Response::json(200, user);
  });
  // Needs no token: the legal documents have to be readable before anyone has signed in.
  routeContract("GET", QStringLiteral("/v1/legal"),
                [](const Request&) { return Response::json(200, defaultLegalJSON()); });
  routeContract("GET", QStringLiteral("/v1/models"), [this](const Request& request) {
    if (!hasBearerToken(request)) return unauthorized();
    return Response::json(200, m_modelsCatalogJSON);
  });
  // Not the back end's own: the storage a presigned upload address points at, which checks no bearer token.
  route("PUT", QStringLiteral("/presigned/{object}"), Response{200, QByteArray(), QByteArray()});
  // Checks the three texts, then sends the client's own body back with an id, a status and a time
  // added. Just the counter outlives the request; the feedback itself is not kept.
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
    // Pads the number to four digits, so the first report is fb_0001 and the twelfth fb_0012.
    stored.insert(QStringLiteral("id"), QStringLiteral("fb_%1").arg(++m_feedbackCount, 4, 10, QLatin1Char('0')));
    stored.insert(QStringLiteral("status"), QStringLiteral("received"));
    stored.insert(QStringLiteral("createdAt"), QStringLiteral("2026-05-04T10:00:00Z"));
    return Response::json(201, QJsonDocument(stored).toJson(QJsonDocument::Compact));
  });
}

// Makes the next numbered pair, access-1 with refresh-1, then access-2 with refresh-2, and ties
// both halves to the account. The refresh half is also entered as live, which is what
// /v1/auth/refresh and logout look at. Because the refresh token maps to the account as well, a
// later exchange can issue the new pair for the same one.
std::pair<QString, QString> FakeBackend::issueTokenPair(const QString& accountID) {
  ++m_issuedPairs;
  std::pair<QString, QString> pair{QStringLiteral("access-%1").arg(m_issuedPairs),
                                   QStringLiteral("refresh-%1").arg(m_issuedPairs)};
  m_liveRefreshTokens.insert(pair.second);
  m_tokenAccounts.insert(pair.first, accountID);
  m_tokenAccounts.insert(pair.second, accountID);
  return pair;
}

// Finds the account behind the request's bearer token by dropping the 7 bytes of "Bearer ". A
// token this object never issued, or no token at all, counts as the first account, so a test with
// one account can send any token it likes.
QString FakeBackend::accountOf(const Request& request) const {
  const QByteArray authorization = request.headers.value("authorization");
  const QString token = authorization.startsWith("Bearer ") ? QString::fromUtf8(authorization.mid(7)) : QString();
  return m_tokenAccounts.value(token, QString::fromLatin1(kFirstAccountID));
}

// Issues a new pair on each call, so calling it just to look at an answer would use up a number
// and leave another live refresh token behind.
FakeHttpServer::Response FakeBackend::tokenPairAnswer(int status, const QString& accountID) {
  const auto [access, refresh] = issueTokenPair(accountID);
  return Response::json(status, compact({{QStringLiteral("accessToken"), access},
                                         {QStringLiteral("refreshToken"), refresh}}));
}

// Sets up sign-in, registration, token exchange and the account's settings. The tables list each
// path with the fields it must carry, so a further exchange of the same shape needs a new row and
// no new handler.
void FakeBackend::routeAccount() {
  // Sign-in and the other exchanges that need no token.
  const QList<std::pair<QString, QStringList>> signIns{
      {QStringLiteral("/v1/auth/login"), {QStringLiteral("email"), QStringLiteral("password")}},
      {QStringLiteral("/v1/auth/oauth/google"), {QStringLiteral("idToken")}},
      {QStringLiteral("/v1/auth/oauth/apple"), {QStringLiteral("identityToken"), QStringLiteral("authorizationCode")}},
      {QStringLiteral("/v1/auth/mfa/verify"), {QStringLiteral("mfaToken"), QStringLiteral("code")}},
  };
  // Each handler takes its own copy of `required`, because the table is local and gone by the time
  // a request arrives.
  for (const auto& [path, required] : signIns) {
    routeContract("POST", path, [this, required](const Request& request) {
      if (const std::optional<QString> missing = missingString(request, required)) return validationFailed(*missing);
      // Of the four sign-ins, login is the one that must carry an email. An address that is not
      // registered, or a body without one, leads to the first account. The password and the codes
      // have to be there but are not compared with anything.
      const QString email = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("email")).toString();
      return tokenPairAnswer(200, m_accountsByEmail.value(email, QString::fromLatin1(kFirstAccountID)));
    });
  }
  // Registration signs nobody in: it answers 201 and says that the email must be verified first,
  // and no token pair is issued.
  routeContract("POST", QStringLiteral("/v1/auth/register"), [](const Request& request) {
    const QStringList required{QStringLiteral("email"), QStringLiteral("password"), QStringLiteral("displayName")};
    if (const std::optional<QString> missing = missingString(request, required)) return validationFailed(*missing);
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // The accepted legal documents must come as an object; what is in it is not looked at.
    if (!body.value(QStringLiteral("acceptedLegal")).isObject()) return validationFailed(QStringLiteral("acceptedLegal"));
    return Response::json(201, compact({{QStringLiteral("emailVerificationRequired"), true},
                                        {QStringLiteral("email"), body.value(QStringLiteral("email"))}}));
  });
  const QList<std::pair<QString, QStringList>> acknowledged{
      {QStringLiteral("/v1/auth/email/verify"), {QStringLiteral("token")}},
      {QStringLiteral("/v1/auth/email/verify/resend"), {QStringLiteral("email")}},
      {QStringLiteral("/v1/auth/password/forgot"), {QStringLiteral("email")}},
      {QStringLiteral("/v1/auth/password/reset"), {QStringLiteral("token"), QStringLiteral("newPassword")}},
  };
  // These exchanges change nothing here. They check that their fields are present and answer 204.
  for (const auto& [path, required] : acknowledged) {
    routeContract("POST", path, [required](const Request& request) {
      if (const std::optional<QString> missing = missingString(request, required)) return validationFailed(*missing);
      return noContent();
    });
  }
  // Answers 204 whether or not the token was known, so a repeated logout succeeds as well.
  routeContract("POST", QStringLiteral("/v1/auth/logout"), [this](const Request& request) {
    const QString refresh = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("refreshToken")).toString();
    // remove() tells whether the token was live, and just then is it noted as spent. After a
    // logout with refresh-1, an exchange of refresh-1 is answered as reuse, while a token never
    // issued stays simply invalid.
    if (m_liveRefreshTokens.remove(refresh)) m_spentRefreshTokens.insert(refresh);
    return noContent();
  });
  // Each refresh token is good for one exchange; showing a spent one again is taken for a stolen token.
  routeContract("POST", QStringLiteral("/v1/auth/refresh"), [this](const Request& request) {
    if (const std::optional<QString> missing = missingString(request, {QStringLiteral("refreshToken")}))
      return validationFailed(*missing);
    const QString refresh = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("refreshToken")).toString();
    // Has to come before the live test. A spent token is no longer live, so with the order turned
    // round a reused token would get the plain 400 and a client could not tell reuse from a token
    // that never existed.
    if (m_spentRefreshTokens.contains(refresh)) {
      return Response::errorEnvelope(401, QStringLiteral("AUTH_REFRESH_REUSE_DETECTED"),
                                     QStringLiteral("This refresh token was already used"));
    }
    // Tests and takes the token in one step. Trace: refresh-1 is live, is removed here, noted as
    // spent below, and the answer carries access-2 and refresh-2; sending refresh-1 again stops at
    // the reuse check above.
    if (!m_liveRefreshTokens.remove(refresh)) {
      return Response::errorEnvelope(400, QStringLiteral("AUTH_REFRESH_INVALID"),
                                     QStringLiteral("The refresh token is not valid"));
    }
    m_spentRefreshTokens.insert(refresh);
    // The lookup uses the refresh token from the body and not the Authorization header, since an
    // exchange may come without one. The mapping made by issueTokenPair() is still there after the
    // token is spent.
    return tokenPairAnswer(200, m_tokenAccounts.value(refresh, QString::fromLatin1(kFirstAccountID)));
  });

  // The signed-in account's settings.
  auto authorised = [this](const QByteArray& method, const QString& path, Handler handler) {
    // Puts the token check in front of a handler. The wrapped handler is moved into the registered
    // one, which owns it from then on, so this local helper can go out of scope when the function
    // returns.
    routeContract(method, path, [handler = std::move(handler)](const Request& request) {
      if (!hasBearerToken(request)) return unauthorized();
      return handler(request);
    });
  };
  // One session has all its fields and the other just an id and a creation time, so a client has
  // to cope with a session that lacks a label, an address and a last use.
  authorised("GET", QStringLiteral("/v1/auth/sessions"), [](const Request&) {
    const QJsonObject current{{QStringLiteral("id"), QStringLiteral("ses_01")},
                              {QStringLiteral("deviceLabel"), QStringLiteral("Vorn Studio (Workstation)")},
                              {QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
                              {QStringLiteral("createdAt"), QStringLiteral("2026-05-01T09:00:00Z")},
                              {QStringLiteral("lastUsedAt"), QStringLiteral("2026-05-04T10:00:00Z")}};
    const QJsonObject other{{QStringLiteral("id"), QStringLiteral("ses_02")},
                            {QStringLiteral("createdAt"), QStringLiteral("2026-04-20T18:30:00Z")}};
    return Response::json(200, compact({{QStringLiteral("sessions"), QJsonArray{current, other}}}));
  });
  // No session is removed: the list above is fixed and still shows both afterwards.
  authorised("DELETE", QStringLiteral("/v1/auth/sessions/{id}"), [](const Request&) { return noContent(); });
  // The new name is checked and acknowledged but not stored, so GET /v1/me keeps the default one.
  authorised("PATCH", QStringLiteral("/v1/me"), [](const Request& request) {
    if (const std::optional<QString> missing = missingString(request, {QStringLiteral("displayName")}))
      return validationFailed(*missing);
    return noContent();
  });
  authorised("DELETE", QStringLiteral("/v1/me"), [](const Request&) { return noContent(); });
  // Echoes the two choices. One that is left out or is not a boolean comes back as its default,
  // true for transactional and false for marketing. Nothing is remembered between calls.
  authorised("PATCH", QStringLiteral("/v1/me/notifications"), [](const Request& request) {
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    return Response::json(
        200, compact({{QStringLiteral("transactional"), body.value(QStringLiteral("transactional")).toBool(true)},
                      {QStringLiteral("marketing"), body.value(QStringLiteral("marketing")).toBool(false)}}));
  });
  // Opens the stream without writing a first event, unlike a project's stream, which begins with a
  // sync frame.
  authorised("GET", QStringLiteral("/v1/me/events"), [](const Request&) { return Response::eventStream(); });
}

// The account's authenticator-app second factor. Setup hands out one fixed secret; a confirmation with six ASCII
// digits turns it on (the account's "mfaEnabled" follows) and anything else is refused, as a wrong code is; turning
// it off needs a proof (a code, a recovery code or a password).
void FakeBackend::routeTwoFactor() {
  // The same token check as in routeAccount(), in front of the second-factor routes.
  auto authorised = [this](const QByteArray& method, const QString& path, Handler handler) {
    routeContract(method, path, [handler = std::move(handler)](const Request& request) {
      if (!hasBearerToken(request)) return unauthorized();
      return handler(request);
    });
  };
  // Setup alone leaves m_mfaEnabled as it was; the factor counts as on after a confirmation.
  authorised("POST", QStringLiteral("/v1/auth/mfa/totp/setup"), [](const Request&) {
    return Response::json(
        200, compact({{QStringLiteral("provisioningUri"),
                       QStringLiteral("otpauth://totp/Vorn:ada@example.com?secret=JBFHX9CSUMMI2IFV&issuer=Vorn")},
                      {QStringLiteral("secretBase32"), QStringLiteral("JBFHX9CSUMMI2IFV")}}));
  });
  // Confirmation and regeneration share this answer, so regenerated codes equal the first ones. It
  // captures nothing and can be copied into both handlers.
  auto recoveryCodes = [] {
    return Response::json(200, compact({{QStringLiteral("recoveryCodes"),
                                         QJsonArray{QStringLiteral("k7f2-9xq4"), QStringLiteral("p3m8-2vd6"),
                                                    QStringLiteral("w5h1-8nc3")}}}));
  };
  // Two refusals are kept apart: a body without a code is VALIDATION_FAILED, a code of the wrong
  // form is MFA_CODE_INVALID.
  authorised("POST", QStringLiteral("/v1/auth/mfa/totp/confirm"), [this, recoveryCodes](const Request& request) {
    if (const std::optional<QString> missing = missingString(request, {QStringLiteral("code")}))
      return validationFailed(*missing);
    // Static, so the pattern is built on first use and kept. "123456" passes, "12345" and "12a456"
    // do not; the digits are not compared with the secret.
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    const QString code = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("code")).toString();
    if (!sixDigits.match(code).hasMatch()) {
      return Response::errorEnvelope(400, QStringLiteral("MFA_CODE_INVALID"), QStringLiteral("That code is not valid"));
    }
    // Shows up as "mfaEnabled": true in the next GET /v1/me.
    m_mfaEnabled = true;
    return recoveryCodes();
  });
  authorised("POST", QStringLiteral("/v1/auth/mfa/recovery-codes/regenerate"),
             [recoveryCodes](const Request&) { return recoveryCodes(); });
  authorised("DELETE", QStringLiteral("/v1/auth/mfa/totp"), [this](const Request& request) {
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // Any member at all serves as proof. An empty body, an empty object and text that is not a
    // JSON object are refused alike, because each of them parses to an empty object.
    if (body.isEmpty()) return validationFailed(QStringLiteral("code, recoveryCode or password"));
    m_mfaEnabled = false;
    return noContent();
  });
}

// Handles the project records themselves: list, reserve, delete, head and thumbnail. Revisions are
// written elsewhere, by the finalise route, addProjectWithHead() and pushFromElsewhere(), and the
// head is served from m_heads.
void FakeBackend::routeProjects() {
  auto authorised = [this](const QByteArray& method, const QString& path, Handler handler) {
    routeContract(method, path, [handler = std::move(handler)](const Request& request) {
      if (!hasBearerToken(request)) return unauthorized();
      return handler(request);
    });
  };
  auto notFound = [] { return Response::errorEnvelope(404, QStringLiteral("PROJECT_NOT_FOUND"), QStringLiteral("No such project")); };
  authorised("GET", QStringLiteral("/v1/projects"), [this](const Request& request) {
    QJsonArray list;
    const QString account = accountOf(request);
    // Goes through all records and keeps the asking account's. Deleted projects stay in the list
    // and can be told by their "deletedAt", so a client learns of a deletion instead of just
    // finding a project gone.
    for (auto project = m_projects.cbegin(); project != m_projects.cend(); ++project) {
      if (ownerOf(project.key()) == account) list.append(*project);
    }
    return Response::json(200, compact({{QStringLiteral("projects"), list}}));
  });
  authorised("POST", QStringLiteral("/v1/projects"), [this](const Request& request) {
    if (const std::optional<QString> missing = missingString(request, {QStringLiteral("id"), QStringLiteral("name")}))
      return validationFailed(*missing);
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // Ids are stored in lower case here, as addProjectWithHead() does too, so one id written in
    // two ways cannot become two projects.
    const QString id = body.value(QStringLiteral("id")).toString().toLower();
    // A deleted project's id (a freed reservation) can be reserved again.
    if (m_projects.contains(id) && !m_projects.value(id).contains(QStringLiteral("deletedAt"))) {
      return Response::errorEnvelope(409, QStringLiteral("PROJECT_ALREADY_EXISTS"), QStringLiteral("Exists"));
    }
    // The owner is recorded again on each reservation, so a freed id belongs to the account that
    // reserved it last.
    m_projectOwners.insert(id, accountOf(request));
    // Replaces the whole record, which also drops a former "deletedAt". The head starts as null,
    // the value a first push must name as its parent. "declaredBytes" may be left out and then
    // counts as 0.
    m_projects.insert(id, {{QStringLiteral("id"), id},
                           {QStringLiteral("name"), body.value(QStringLiteral("name"))},
                           {QStringLiteral("bytesUsed"), body.value(QStringLiteral("declaredBytes")).toInteger(0)},
                           {QStringLiteral("headRevisionId"), QJsonValue::Null},
                           {QStringLiteral("updatedAt"), QStringLiteral("2026-05-04T10:00:00Z")}});
    return Response::json(201, compact({{QStringLiteral("id"), id}}));
  });
  authorised("DELETE", QStringLiteral("/v1/projects/{id}"), [this, notFound](const Request& request) {
    const auto found = m_projects.find(request.parameters.value(QStringLiteral("id")));
    if (found == m_projects.end()) return notFound();
    // The record is marked and not erased: the list and the event stream can still report the
    // deletion, and the id can be reserved again.
    found->insert(QStringLiteral("deletedAt"), QStringLiteral("2026-05-04T11:00:00Z"));
    return noContent();
  });
  authorised("GET", QStringLiteral("/v1/projects/{id}/revisions/head"), [this, notFound](const Request& request) {
    const QString id = request.parameters.value(QStringLiteral("id"));
    // A deleted project answers like an unknown one here, although its record is still in the map.
    if (!m_projects.contains(id) || m_projects.value(id).contains(QStringLiteral("deletedAt"))) return notFound();
    // A code of its own for a project that exists but has no revision yet, so a client can tell
    // "nothing pushed so far" from "no such project".
    if (!m_heads.contains(id)) {
      return Response::errorEnvelope(404, QStringLiteral("PROJECT_HEAD_NOT_FOUND"), QStringLiteral("No head yet"));
    }
    return Response::json(200, m_heads.value(id));
  });
  authorised("PUT", QStringLiteral("/v1/projects/{id}/thumbnail"), [this, notFound](const Request& request) {
    const QString id = request.parameters.value(QStringLiteral("id"));
    if (!m_projects.contains(id)) return notFound();
    // The type must equal image/jpeg exactly, so one with a parameter behind it is refused. The
    // bytes are checked for being there, not for being a picture.
    if (request.headers.value("content-type") != "image/jpeg" || request.body.isEmpty()) {
      return Response::errorEnvelope(400, QStringLiteral("PROJECT_THUMBNAIL_INVALID"), QStringLiteral("Not a JPEG"));
    }
    // A later upload replaces the earlier one.
    m_thumbnails.insert(id, request.body);
    return noContent();
  });
}

// Registers and forgets devices. Ids come from a counter that does not go back on removal, so
// dev_1 is not handed out a second time.
void FakeBackend::routeDevices() {
  routeContract("POST", QStringLiteral("/v1/devices"), [this](const Request& request) {
    if (!hasBearerToken(request)) return unauthorized();
    const QStringList required{QStringLiteral("apnsToken"), QStringLiteral("apnsEnvironment"),
                               QStringLiteral("platform")};
    if (const std::optional<QString> missing = missingString(request, required)) return validationFailed(*missing);
    QJsonObject device = QJsonDocument::fromJson(request.body).object();
    const QString id = QStringLiteral("dev_%1").arg(++m_deviceCount);
    // The full record is stored before the push token is taken out below, so a test can look the
    // token up here while the answer to the client leaves it out.
    m_devices.insert(id, device);
    device.remove(QStringLiteral("apnsToken"));
    device.insert(QStringLiteral("id"), id);
    device.insert(QStringLiteral("disabled"), false);
    return Response::json(201, compact(device));
  });
  routeContract("DELETE", QStringLiteral("/v1/devices/{id}"), [this](const Request& request) {
    if (!hasBearerToken(request)) return unauthorized();
    // remove() reports how many entries went, so a second removal of the same device gets the 404.
    if (!m_devices.remove(request.parameters.value(QStringLiteral("id")))) {
      return Response::errorEnvelope(404, QStringLiteral("DEVICE_NOT_FOUND"), QStringLiteral("No such device"));
    }
    return noContent();
  });
}

namespace {

// The signature a link carries: only this server can make one for a method, a blob and an expiry.
QString blobSignature(const QByteArray& method, const QString& key, qint64 expiresAt) {
  // Method, key and expiry all go into the hash, so changing any one of them gives another
  // signature: a link made for GET does not work for PUT, and a later "expires" written into the
  // link no longer matches. The route's check recomputes this, so both sides must build the text
  // in the same way.
  return QString::fromLatin1(QCryptographicHash::hash(method + ' ' + key.toUtf8() + ' ' + QByteArray::number(expiresAt) +
                                                          " fake-presign-secret",
                                                      QCryptographicHash::Sha256)
                                 .toHex());
}

}  // namespace

// Makes a link that routeBlobs() will accept. Without `expiresAt` it lasts 3600 seconds from now.
// The same number goes into the query and the signature; were they taken from two clock readings,
// the check could fail.
QUrl FakeBackend::presignedURL(const QByteArray& method, const QString& key, std::optional<qint64> expiresAt) const {
  const qint64 expiry = expiresAt.value_or(QDateTime::currentSecsSinceEpoch() + 3600);
  QUrl link = url(QStringLiteral("/blobs/") + key);
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("expires"), QString::number(expiry));
  query.addQueryItem(QStringLiteral("token"), blobSignature(method, key, expiry));
  link.setQuery(query);
  return link;
}

// Plays the object store: its routes are reached by presigned links and not by a bearer token.
// m_blobs holds both project assets, keyed by their SHA-256, and generation files, keyed by
// prefixed ids.
void FakeBackend::routeBlobs() {
  // Storage answers carry no entitlements header: they are not the back end's.
  auto checked = [](const Request& request) -> std::optional<Response> {
    // Refusing the header outright makes a test fail when the client sends its access token along
    // to storage.
    if (request.headers.contains("authorization")) return Response{400, "text/plain", "A presigned link takes no Authorization"};
    const QUrlQuery query(QUrl(request.path).query());
    // An "expires" that is absent or not a number becomes 0, which lies in the past and is refused
    // below.
    const qint64 expiresAt = query.queryItemValue(QStringLiteral("expires")).toLongLong();
    const QString key = request.parameters.value(QStringLiteral("key"));
    // The signature is recomputed from the expiry in the link itself. A link still works during
    // the very second it names and is refused from the next one. Time comes from the machine's
    // clock, the one presignedURL() and linkExpiry use, and not from now().
    if (query.queryItemValue(QStringLiteral("token")) != blobSignature(request.method, key, expiresAt) ||
        expiresAt < QDateTime::currentSecsSinceEpoch()) {
      return Response{403, "application/xml", "<Error><Code>AccessDenied</Code></Error>"};
    }
    return std::nullopt;
  };
  // Serves a blob, if need be with a damaged first byte, so that a client's check of the download
  // can be tested.
  route("GET", QStringLiteral("/blobs/{key}"), [this, checked](const Request& request) {
    if (std::optional<Response> refused = checked(request)) return *refused;
    const auto found = m_blobs.constFind(request.parameters.value(QStringLiteral("key")));
    if (found == m_blobs.constEnd()) return Response{404, "application/xml", "<Error><Code>NoSuchKey</Code></Error>"};
    QByteArray bytes = *found;
    // A count per blob of reads still to be spoiled. operator[] creates a 0 entry for a blob
    // without one, which means no damage. With a count of 2 the first two reads are spoiled and
    // the third is right.
    if (int& corrupt = m_corruptReads[found.key()]; corrupt > 0) {
      --corrupt;
      // An empty blob has no byte to change, so it is given one first; otherwise bytes.at(0) would
      // be out of range.
      if (bytes.isEmpty()) bytes = "?";
      // XOR with a value other than zero always changes the byte, so the digest no longer fits
      // while the length stays the same. The change is made to a copy, and the stored blob keeps
      // its bytes.
      bytes[0] = static_cast<char>(bytes.at(0) ^ 0x5A);
    }
    return Response{200, "application/octet-stream", bytes};
  });
  // The link is checked first, then the rules for generation files, and the bytes are stored last,
  // so a refused upload leaves m_blobs as it was. Project assets are taken without a look at their
  // digest; the finalise route makes that check.
  route("PUT", QStringLiteral("/blobs/{key}"), [this, checked](const Request& request) {
    if (std::optional<Response> refused = checked(request)) return *refused;
    if (std::optional<Response> refused =
            refusedGenerationUpload(request.parameters.value(QStringLiteral("key")), request.body))
      return *refused;
    m_blobs.insert(request.parameters.value(QStringLiteral("key")), request.body);
    return Response{200, "application/xml", "<PutObjectResult/>"};
  });
}

// Stores the bytes under their lower-case hex SHA-256, the name by which manifests refer to them,
// and returns that key. Storing the same bytes twice leaves one blob.
QString FakeBackend::putAsset(const QByteArray& bytes) {
  const QString key = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
  m_blobs.insert(key, bytes);
  return key;
}

// Puts a project in place that already has one revision, without a request and without an event.
// The new revision id has to agree in three places: the project record, the revision list and the
// stored head.
QString FakeBackend::addProjectWithHead(const QString& projectID, const QString& name, const QJsonArray& manifest,
                                        const QString& documentGzipBase64) {
  const QString id = projectID.toLower();
  const QString revision = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
  const QJsonObject head{{QStringLiteral("revisionId"), revision},
                         {QStringLiteral("manifest"), manifest},
                         {QStringLiteral("documentGzipBase64"), documentGzipBase64}};
  // An existing record under the same id is replaced, and a "deletedAt" in it goes too.
  m_projects.insert(id, {{QStringLiteral("id"), id},
                         {QStringLiteral("name"), name},
                         {QStringLiteral("bytesUsed"), 0},
                         {QStringLiteral("headRevisionId"), revision},
                         {QStringLiteral("updatedAt"), QStringLiteral("2026-05-04T10:00:00Z")}});
  m_revisions[id].append(head);
  setHead(id, compact(head));
  return revision;
}

// Moves the head as a save from another computer would. It asks neither for a lease nor for a
// matching parent and writes no event; pushRevisionAsOtherDevice() adds the event. The project
// must already be known, since m_projects[id] would otherwise create a record holding just the two
// members set below.
QString FakeBackend::pushFromElsewhere(const QString& projectID, const QString& documentGzipBase64) {
  const QString id = projectID.toLower();
  const QString revision = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
  QJsonObject stored{{QStringLiteral("revisionId"), revision},
                     {QStringLiteral("manifest"), QJsonArray()},
                     {QStringLiteral("documentGzipBase64"), documentGzipBase64}};
  // Read before the record is changed further down, because the old head becomes the parent of the
  // new revision. A project without a head has null here, and then the revision carries no parent
  // at all.
  const QJsonValue parent = m_projects.value(id).value(QStringLiteral("headRevisionId"));
  if (parent.isString()) stored.insert(QStringLiteral("parentRevisionId"), parent);
  m_revisions[id].append(stored);
  setHead(id, compact(stored));
  m_projects[id].insert(QStringLiteral("headRevisionId"), revision);
  m_projects[id].insert(QStringLiteral("updatedAt"), now().toString(Qt::ISODateWithMs));
  return revision;
}

// Handles the three steps of moving a project's content: links for downloads, prepare with links
// for uploads, and finalise, which alone changes the project.
void FakeBackend::routeSync() {
  // Checks the token, then that the project is known, and passes the id on, so the handlers below
  // can take both as settled. A deleted project still counts as known, since its record stays in
  // the map.
  auto project = [this](const QByteArray& method, const QString& path,
                        std::function<Response(const Request&, const QString& id)> handler) {
    routeContract(method, path, [this, handler = std::move(handler)](const Request& request) {
      if (!hasBearerToken(request)) return unauthorized();
      const QString id = request.parameters.value(QStringLiteral("id"));
      if (!m_projects.contains(id)) {
        return Response::errorEnvelope(404, QStringLiteral("PROJECT_NOT_FOUND"), QStringLiteral("No such project"));
      }
      return handler(request, id);
    });
  };
  // Worked out at each call, so a link's lifetime starts with the request, and a changed
  // m_linkLifetimeSeconds counts from the next one.
  auto linkExpiry = [this] { return QDateTime::currentSecsSinceEpoch() + m_linkLifetimeSeconds; };
  // Hashes without a blob are left out of the answer instead of failing it: asked for two hashes
  // of which one is stored, it returns one link, and the client has to notice which is absent.
  project("POST", QStringLiteral("/v1/projects/{id}/assets/download-urls"),
          [this, linkExpiry](const Request& request, const QString&) {
            const QJsonValue hashes = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("sha256s"));
            if (!hashes.isArray()) return validationFailed(QStringLiteral("sha256s"));
            QJsonObject urls;
            for (const QJsonValue& hash : hashes.toArray()) {
              if (m_blobs.contains(hash.toString()))
                urls.insert(hash.toString(), presignedURL("GET", hash.toString(), linkExpiry()).toString());
            }
            return Response::json(200, compact({{QStringLiteral("urls"), urls}}));
          });
  // Tells the client which blobs to upload. Nothing is stored and the parent is not compared with
  // the head; that happens at finalise, because the head may move while the uploads run.
  project(
      "POST", QStringLiteral("/v1/projects/{id}/push/prepare"),
      [this, linkExpiry](const Request& request, const QString&) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // The member has to be there but may be null, which is how a first push says that it has
        // no parent.
        if (!body.contains(QStringLiteral("parentRevisionId")))
          return validationFailed(QStringLiteral("parentRevisionId"));
        if (!body.value(QStringLiteral("manifest")).isArray()) return validationFailed(QStringLiteral("manifest"));
        QJsonArray missing;
        QSet<QString> listed;
        for (const QJsonValue& entry : body.value(QStringLiteral("manifest")).toArray()) {
          const QString hash = entry.toObject().value(QStringLiteral("sha256")).toString();
          // Skips what storage has and what this answer already lists. A manifest that names hash
          // A twice and a stored hash B once yields a single link, for A.
          if (m_blobs.contains(hash) || listed.contains(hash)) continue;
          listed.insert(hash);
          missing.append(QJsonObject{{QStringLiteral("sha256"), hash},
                                     {QStringLiteral("uploadUrl"), presignedURL("PUT", hash, linkExpiry()).toString()},
                                     {QStringLiteral("copied"), false}});
        }
        const QString expiresAt = QDateTime::fromSecsSinceEpoch(linkExpiry(), Qt::UTC).toString(Qt::ISODate);
        return Response::json(
            200, compact({{QStringLiteral("missing"), missing}, {QStringLiteral("expiresAt"), expiresAt}}));
      });
  // Commits a revision. The order is: shape of the body, lease, parent against head, then blobs.
  // Nothing is written until all of them pass, so a refused finalise leaves the project as it was
  // and can be sent again.
  project(
      "PUT", QStringLiteral("/v1/projects/{id}/revisions/{revision}"),
      [this](const Request& request, const QString& id) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        if (!body.contains(QStringLiteral("parentRevisionId")))
          return validationFailed(QStringLiteral("parentRevisionId"));
        if (!body.value(QStringLiteral("manifest")).isArray()) return validationFailed(QStringLiteral("manifest"));
        if (const std::optional<QString> absent =
                missingString(request, {QStringLiteral("documentGzipBase64"), QStringLiteral("deviceName")}))
          return validationFailed(*absent);
        if (std::optional<Response> refused = refusedByLease(request, id)) return *refused;
        // The head as the record has it. A record without the member is treated like one with
        // null, so that a first push, whose parent is null, compares equal.
        QJsonValue head = m_projects.value(id).value(QStringLiteral("headRevisionId"));
        if (head.isUndefined()) head = QJsonValue::Null;
        const QJsonValue parent = body.value(QStringLiteral("parentRevisionId"));
        // The guard against overwriting someone else's save: if the head is r2 and the client
        // built on r1, it gets a 409 that names r2 and can catch up from there. Both being null
        // lets the first revision through.
        if (parent != head) {
          return Response::errorEnvelope(409, QStringLiteral("PROJECT_HEAD_CONFLICT"), QStringLiteral("Head moved"),
                                         compact({{QStringLiteral("currentHeadRevisionId"), head}}));
        }
        QJsonArray missing;
        for (const QJsonValue& value : body.value(QStringLiteral("manifest")).toArray()) {
          const QJsonObject entry = value.toObject();
          const QString hash = entry.value(QStringLiteral("sha256")).toString();
          const auto blob = m_blobs.constFind(hash);
          // A blob counts when it exists, has the size the manifest states and hashes to its own
          // name. An entry without a size gives -1, which no blob has, so it fails. The cheap size
          // test runs before the hash.
          const bool good = blob != m_blobs.constEnd() &&
                            blob->size() == entry.value(QStringLiteral("size")).toInteger(-1) &&
                            QCryptographicHash::hash(*blob, QCryptographicHash::Sha256).toHex() == hash.toLatin1();
          // A hash the manifest uses several times is reported once.
          if (!good && !missing.contains(hash)) missing.append(hash);
        }
        if (!missing.isEmpty()) {
          return Response::errorEnvelope(409, QStringLiteral("PROJECT_ASSETS_MISSING"), QStringLiteral("Upload first"),
                                         compact({{QStringLiteral("missingSha256s"), missing}}));
        }
        const QString revision = request.parameters.value(QStringLiteral("revision")).toLower();
        QJsonObject stored{{QStringLiteral("revisionId"), revision},
                           {QStringLiteral("manifest"), body.value(QStringLiteral("manifest"))},
                           {QStringLiteral("documentGzipBase64"), body.value(QStringLiteral("documentGzipBase64"))}};
        // A first revision has no parent member, the same form that pushFromElsewhere() stores.
        if (!parent.isNull()) stored.insert(QStringLiteral("parentRevisionId"), parent);
        // From here on the commit is real: the revision list, the served head and the project's
        // headRevisionId are brought to the new revision together, before any event or answer
        // speaks of it.
        m_revisions[id].append(stored);
        setHead(id, compact(stored));
        m_projects[id].insert(QStringLiteral("headRevisionId"), revision);
        // Stamped by the server's clock, as the back end stamps it.
        m_projects[id].insert(QStringLiteral("updatedAt"), now().toString(Qt::ISODateWithMs));
        // Every computer following the project hears of the new head, the one that made it included.
        QJsonObject moved{{QStringLiteral("type"), QStringLiteral("head-moved")},
                          {QStringLiteral("headRevisionId"), revision},
                          {QStringLiteral("deviceName"), body.value(QStringLiteral("deviceName"))}};
        const auto lease = m_leases.constFind(id);
        // The sender's device id is known just through its lease, so it is added when the lease
        // carries this request's token. A client can use it to recognise its own save in the
        // stream.
        if (lease != m_leases.constEnd() && request.headers.value("authorization") == "Bearer " + lease->token)
          moved.insert(QStringLiteral("deviceId"), lease->deviceId);
        // Goes to the streams of this project's events path, unlike the calls that name no path.
        writeToStreams(eventLine(moved), projectEventsPath(id));
        // Runs after the commit on purpose: the client is given a stalled or dropped answer
        // although the head has moved, which is the case its retry has to cope with. Each commit
        // takes one entry from the front; a refused finalise takes none.
        if (!m_committedFinalizeAnswers.empty()) {
          Response answer = m_committedFinalizeAnswers.front();
          m_committedFinalizeAnswers.pop_front();
          return answer;
        }
        return Response::json(200, compact({{QStringLiteral("headRevisionId"), revision}}));
      });
}

// What clients are shown of a lease. The token in the record is left out.
QJsonObject FakeBackend::leaseJson(const ProjectLease& lease) {
  return {{QStringLiteral("deviceId"), lease.deviceId},
          {QStringLiteral("deviceName"), lease.deviceName},
          {QStringLiteral("expiresAt"), lease.expiresAt.toUTC().toString(Qt::ISODateWithMs)}};
}

// An event on the wire: one data line and the empty line that ends it. Without the second newline
// a reader would go on waiting for the rest of the event.
QByteArray FakeBackend::eventLine(const QJsonObject& frame) { return "data: " + compact(frame) + "\n\n"; }

// Says whether a live lease stands in the way of this request, returning nothing when the way is
// free. The holder is known by its bearer token and not by a device id, so a client that changed
// its token since it took the lease is refused until it renews.
std::optional<FakeHttpServer::Response> FakeBackend::refusedByLease(const Request& request,
                                                                   const QString& projectID) const {
  const auto lease = m_leases.constFind(projectID);
  // A lease is over at the very moment it names: one that ends at 10:00:30 no longer blocks at
  // 10:00:30. Expired leases are not removed from the map, so readers of m_leases have to compare
  // the time, as here.
  if (lease == m_leases.constEnd() || lease->expiresAt <= now()) return std::nullopt;
  if (request.headers.value("authorization") == "Bearer " + lease->token) return std::nullopt;
  return Response::errorEnvelope(409, QStringLiteral("PROJECT_LEASE_HELD"), QStringLiteral("Another device edits"),
                                 compact(leaseJson(*lease)));
}

// Handles who may edit a project and the stream that tells other computers about it.
void FakeBackend::routeProjectLeaseAndEvents() {
  // The same two checks as in routeSync(): a token, then a known project.
  auto project = [this](const QByteArray& method, const QString& path,
                        std::function<Response(const Request&, const QString& id)> handler) {
    routeContract(method, path, [this, handler = std::move(handler)](const Request& request) {
      if (!hasBearerToken(request)) return unauthorized();
      const QString id = request.parameters.value(QStringLiteral("id"));
      if (!m_projects.contains(id)) {
        return Response::errorEnvelope(404, QStringLiteral("PROJECT_NOT_FOUND"), QStringLiteral("No such project"));
      }
      return handler(request, id);
    });
  };
  // Takes or renews the lease. Another device's live lease is refused with its details unless
  // "force" is true; the device's own lease is simply extended.
  project("POST", QStringLiteral("/v1/projects/{id}/lease"), [this](const Request& request, const QString& id) {
    if (const std::optional<QString> missing =
            missingString(request, {QStringLiteral("deviceId"), QStringLiteral("deviceName")}))
      return validationFailed(*missing);
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // Required even when false, so a client has to say whether it means to take over.
    if (!body.value(QStringLiteral("force")).isBool()) return validationFailed(QStringLiteral("force"));
    const QString device = body.value(QStringLiteral("deviceId")).toString();
    // One reading of the clock serves the whole handler, so the tests for expiry and the new end
    // agree on the moment. The local name hides the member function, hence the qualified call.
    const QDateTime now = FakeHttpServer::now();
    const auto held = m_leases.constFind(id);
    const bool heldElsewhere = held != m_leases.constEnd() && held->deviceId != device && held->expiresAt > now;
    if (heldElsewhere && !body.value(QStringLiteral("force")).toBool()) {
      return Response::errorEnvelope(409, QStringLiteral("PROJECT_LEASE_HELD"), QStringLiteral("Another device edits"),
                                     compact(leaseJson(*held)));
    }
    // Worked out before the insert below, which replaces the record `held` points to. True for a
    // first lease, a change of device or a lease that had run out; false for a renewal in time,
    // which therefore writes no event.
    const bool taken = held == m_leases.constEnd() || held->deviceId != device || held->expiresAt <= now;
    const QByteArray token = request.headers.value("authorization").mid(7);
    // A name known for this access token goes before the one in the body. The token is kept with
    // the lease, since refusedByLease() compares it at finalise.
    ProjectLease lease{device, m_deviceNamesByToken.value(token, body.value(QStringLiteral("deviceName")).toString()),
                       now.addSecs(m_leaseLifetimeSeconds), token};
    m_leases.insert(id, lease);
    if (taken) {
      QJsonObject frame = leaseJson(lease);
      frame.insert(QStringLiteral("type"), QStringLiteral("lease-taken"));
      writeToStreams(eventLine(frame));
    }
    return Response::json(200, compact(leaseJson(lease)));
  });
  // Releasing a lease that is held by another device, or that does not exist, changes nothing and
  // still answers 204, so a late release cannot take the lease from its new holder.
  project("DELETE", QStringLiteral("/v1/projects/{id}/lease"), [this](const Request& request, const QString& id) {
    if (const std::optional<QString> missing = missingString(request, {QStringLiteral("deviceId")}))
      return validationFailed(*missing);
    const QString device = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("deviceId")).toString();
    const auto held = m_leases.constFind(id);
    if (held != m_leases.constEnd() && held->deviceId == device) {
      m_leases.remove(id);
      writeToStreams(eventLine({{QStringLiteral("type"), QStringLiteral("lease-released")}}));
    }
    return noContent();
  });
  // Opens the stream with the state as it is now, so a client that reconnects needs no earlier
  // events: the head if there is one, the lease if it is still live, and the deletion if there was
  // one.
  project("GET", QStringLiteral("/v1/projects/{id}/events"), [this](const Request&, const QString& id) {
    QJsonObject sync{{QStringLiteral("type"), QStringLiteral("sync")}};
    const QJsonValue head = m_projects.value(id).value(QStringLiteral("headRevisionId"));
    if (head.isString()) sync.insert(QStringLiteral("headRevisionId"), head);
    const auto lease = m_leases.constFind(id);
    if (lease != m_leases.constEnd() && lease->expiresAt > now())
      sync.insert(QStringLiteral("lease"), leaseJson(*lease));
    if (m_projects.value(id).contains(QStringLiteral("deletedAt")))
      sync.insert(QStringLiteral("deletedAt"), m_projects.value(id).value(QStringLiteral("deletedAt")));
    Response response = Response::eventStream();
    response.body = eventLine(sync);
    // Lines a test has set go out after the sync frame with a single newline each. To end an
    // event, the list therefore needs an empty line of its own.
    for (const QByteArray& line : m_projectEventLines.value(id)) response.body += line + '\n';
    // Counted from this request, and aimed at testing reconnection. With `this` as the context
    // object the timer does not fire once the back end is destroyed.
    if (m_projectEventsCloseAfter) QTimer::singleShot(*m_projectEventsCloseAfter, this, [this] { closeStreams(); });
    return response;
  });
}

// Has to spell the path as the events route above does, as it names the streams that an event is
// meant for.
QString FakeBackend::projectEventsPath(const QString& projectID) {
  return QStringLiteral("/v1/projects/") + projectID.toLower() + QStringLiteral("/events");
}

// Lets a test in another process drive the fake over HTTP: push, take a lease or delete as a
// second computer, and script failing answers.
void FakeBackend::routeControls() {
  // Only a caller on this machine drives the fake; the server listens on the loopback address anyway, and says so
  // again here for a control call that arrives some other way.
  auto control = [this](const QByteArray& method, const QString& path, Handler handler) {
    // Uses route() and not routeContract(), so control calls need no token, are not tied to an
    // account and carry no entitlements header.
    route(method, path, [handler = std::move(handler)](const Request& request) {
      if (!request.peer.isLoopback()) {
        return Response::errorEnvelope(403, QStringLiteral("CONTROL_LOOPBACK_ONLY"),
                                       QStringLiteral("Control calls come from this machine only"));
      }
      const QJsonDocument body = QJsonDocument::fromJson(request.body);
      // An empty or blank body is fine, since the fields have defaults or are checked by the
      // handlers. Anything else has to be a JSON object; a broken one would otherwise pass for an
      // empty one and run with defaults unnoticed.
      if (!request.body.trimmed().isEmpty() && !body.isObject()) return validationFailed(QStringLiteral("body"));
      return handler(request);
    });
  };
  // Lower-cases the id before the lookup and returns that form, which the handlers then pass on as
  // the key.
  auto knownProject = [this](const Request& request) -> std::optional<QString> {
    const QString id = request.parameters.value(QStringLiteral("id")).toLower();
    if (!m_projects.contains(id)) return std::nullopt;
    return id;
  };
  const auto notFound = [] {
    return Response::errorEnvelope(404, QStringLiteral("PROJECT_NOT_FOUND"), QStringLiteral("No such project"));
  };
  control("POST", QStringLiteral("/control/projects/{id}/push"), [this, knownProject, notFound](const Request& request) {
    const std::optional<QString> id = knownProject(request);
    if (!id) return notFound();
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    QString document = body.value(QStringLiteral("documentGzipBase64")).toString();
    if (document.isEmpty()) {
      // The head's own document again: another computer saved without changing anything this one can see.
      document = QJsonDocument::fromJson(m_heads.value(*id)).object().value(QStringLiteral("documentGzipBase64")).toString();
    }
    // Reached with nothing when the request brings no document and the project has no head to take
    // one from.
    if (document.isEmpty()) return validationFailed(QStringLiteral("documentGzipBase64"));
    // The default is used when the name is absent or is not a string.
    const QString name = body.value(QStringLiteral("deviceName")).toString(QStringLiteral("Vorn Studio (Other Desk)"));
    const QString revision = pushRevisionAsOtherDevice(*id, document, name);
    return Response::json(200, compact({{QStringLiteral("headRevisionId"), revision}}));
  });
  // Takes the lease whoever holds it, with no "force" needed, and so can be used to take it away
  // from the client under test.
  control("POST", QStringLiteral("/control/projects/{id}/lease"), [this, knownProject, notFound](const Request& request) {
    const std::optional<QString> id = knownProject(request);
    if (!id) return notFound();
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const ProjectLease lease = takeLeaseAsOtherDevice(
        *id, body.value(QStringLiteral("deviceId")).toString(QStringLiteral("other-device")),
        body.value(QStringLiteral("deviceName")).toString(QStringLiteral("Vorn Studio (Other Desk)")));
    return Response::json(200, compact(leaseJson(lease)));
  });
  control("DELETE", QStringLiteral("/control/projects/{id}"), [this, knownProject, notFound](const Request& request) {
    const std::optional<QString> id = knownProject(request);
    if (!id) return notFound();
    deleteProjectAsOtherDevice(*id);
    return noContent();
  });
  // {"route": "<METHOD> <path as routed>", "fault": "stall" | "drop", "count": n (1 to 100, default 1)}, or "route"
  // "finalize-after-commit": the next finalisations that move a head do so, then lose their answer that way.
  control("POST", QStringLiteral("/control/answers"), [this](const Request& request) {
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString fault = body.value(QStringLiteral("fault")).toString();
    if (fault != QLatin1String("stall") && fault != QLatin1String("drop")) return validationFailed(QStringLiteral("fault"));
    const int count = body.value(QStringLiteral("count")).toInt(1);
    // Both ends are allowed: 1 and 100 pass, 0 and 101 are refused. Without a count it is 1.
    if (count < 1 || count > 100) return validationFailed(QStringLiteral("count"));
    const Response answer = fault == QLatin1String("stall") ? Response::stalled() : Response::dropped();
    const QString routeName = body.value(QStringLiteral("route")).toString();
    // Has to be handled before the text is split, because this name contains no space and would be
    // refused as a route.
    if (routeName == QLatin1String("finalize-after-commit")) {
      answerCommittedFinalizesWith(answer, count);
      return noContent();
    }
    // "GET /v1/me" has its space at 3 and gives "GET" and "/v1/me". Without a space the index is
    // -1, and the test below refuses the text before hasRoute() is asked.
    const qsizetype space = routeName.indexOf(QLatin1Char(' '));
    const QByteArray method = routeName.left(space).toLatin1();
    const QString path = routeName.mid(space + 1);
    // The path has to be written as it was registered, with {id} and not a real id. Control routes
    // cannot be scripted, so a test cannot stall the calls it needs to release the others.
    if (space < 1 || !hasRoute(method, path) || path.startsWith(QLatin1String("/control/")))
      return validationFailed(QStringLiteral("route"));
    script(method, path, answer, count);
    return noContent();
  });
  // Lets every held request go: each stalled connection is dropped. Answers {"released": n}.
  control("POST", QStringLiteral("/control/answers/release"), [this](const Request&) {
    // The number returned lets a test see whether the request it waited for was really being held.
    const int released = dropStalled();
    return Response::json(200, compact({{QStringLiteral("released"), released}}));
  });
}

QString FakeBackend::pushRevisionAsOtherDevice(const QString& projectID, const QString& documentGzipBase64,
                                               const QString& deviceName) {
  // The push comes first and the event second, so a client that fetches the head as soon as it
  // hears of it already finds the new revision.
  const QString revision = pushFromElsewhere(projectID, documentGzipBase64);
  writeToStreams(eventLine({{QStringLiteral("type"), QStringLiteral("head-moved")},
                            {QStringLiteral("headRevisionId"), revision},
                            {QStringLiteral("deviceId"), QStringLiteral("other-device")},
                            {QStringLiteral("deviceName"), deviceName}}));
  return revision;
}

FakeBackend::ProjectLease FakeBackend::takeLeaseAsOtherDevice(const QString& projectID, const QString& deviceId,
                                                              const QString& deviceName) {
  // The token is made up from the device id and was not issued to a client, so a client using an
  // issued token is refused at finalise until this lease runs out or is taken over by force. An
  // existing lease is replaced without a question.
  const ProjectLease lease{deviceId, deviceName, now().addSecs(m_leaseLifetimeSeconds),
                           "token-of-" + deviceId.toUtf8()};
  m_leases.insert(projectID.toLower(), lease);
  QJsonObject frame = leaseJson(lease);
  frame.insert(QStringLiteral("type"), QStringLiteral("lease-taken"));
  writeToStreams(eventLine(frame));
  return lease;
}

void FakeBackend::deleteProjectAsOtherDevice(const QString& projectID) {
  const QString id = projectID.toLower();
  // Marks the record and then tells the streams. As in the DELETE route the project stays in the
  // map, so a stream opened later still reports the deletion. The project must be known, as
  // m_projects[id] would create an empty record.
  m_projects[id].insert(QStringLiteral("deletedAt"), now().toString(Qt::ISODate));
  writeToStreams(eventLine({{QStringLiteral("type"), QStringLiteral("deleted")}}));
}

// The /v1/me handler patches this text by searching for exact pieces of it: the avatar address,
// "mfaEnabled":false, the id and the email. They have to stay written just so, without spaces
// after the colons.
QByteArray FakeBackend::defaultUserJSON() {
  return R"({"id":"usr_01","email":"ada@example.com","displayName":"Ada",)"
         R"("avatarUrl":"https://cdn.vorn.invalid/avatars/usr_01.png","emailVerified":true,)"
         R"("flags":["beta"],"mfaEnabled":false,"canSubmitFeedback":true,)"
         R"("tier":{"key":"pro","displayName":"Pro","maxConcurrentJobs":4,"monthlyCreditGrant":2000,)"
         R"("storageBytes":107374182400},"notifications":{"transactional":true,"marketing":false},)"
         R"("nextGrantAt":"2026-06-01T00:00:00Z","createdAt":"2025-11-02T08:15:30.250Z"})";
}

// Covers two cases a client has to handle: addresses relative to the server, and a document whose
// effective date is null.
QByteArray FakeBackend::defaultLegalJSON() {
  return R"([{"kind":"terms","version":"2026-01","effectiveDate":"January 1, 2026","url":"/legal/terms"},)"
         R"({"kind":"privacy","version":"2026-01","effectiveDate":"January 1, 2026","url":"/legal/privacy"},)"
         R"({"kind":"subprocessors","version":"3","effectiveDate":null,"url":"/legal/subprocessors"}])";
}

// Plays both ends of Google's authorization-code sign-in with PKCE. /google/auth checks the
// request and sends the browser back with a code; /google/token exchanges that code once, for the
// same client, redirect and verifier.
void FakeBackend::routeGoogle() {
  route("GET", QStringLiteral("/google/auth"), [this](const Request& request) {
    const QUrlQuery query(QUrl(request.path).query());
    const auto field = [&query](const char* key) { return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded); };
    const QUrl redirect(field("redirect_uri"));
    const bool loopback = redirect.scheme() == QLatin1String("http") &&
                          (redirect.host() == QLatin1String("127.0.0.1") || redirect.host() == QLatin1String("localhost"));
    // A challenge is 43 characters long because a SHA-256 digest has 32 bytes, 256 bits, and
    // base64url writes 6 bits a character without padding: 256 / 6 rounded up is 43.
    const bool good = !field("client_id").isEmpty() && field("response_type") == QLatin1String("code") && loopback &&
                      field("scope").split(QLatin1Char(' ')).contains(QLatin1String("openid")) &&
                      !field("state").isEmpty() && field("code_challenge_method") == QLatin1String("S256") &&
                      field("code_challenge").size() == 43;
    if (!good) return Response::html(400);
    QUrlQuery answer;
    // A refusal creates no grant and returns an error in place of the code. The state goes back in
    // this case too.
    if (m_googleConsent == GoogleConsent::refuse) {
      answer.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
    } else {
      const QString code = QStringLiteral("4/fake-code-%1").arg(m_googleGrants.size() + 1);
      // Remembers what the code was issued for; the token route compares these three values.
      m_googleGrants.insert(code, GoogleGrant{field("client_id"), field("redirect_uri"), field("code_challenge")});
      // The code contains a slash and the state may contain anything, so both are percent-encoded
      // first; an "&" in the state would otherwise start a new query item.
      answer.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(code)));
    }
    // With forgeState the code is good and just the state is wrong, so a client that skips the
    // comparison would go on to sign in, and a test can notice it.
    const QString state = m_googleConsent == GoogleConsent::forgeState ? QStringLiteral("forged") : field("state");
    answer.addQueryItem(QStringLiteral("state"), QString::fromLatin1(QUrl::toPercentEncoding(state)));
    QUrl location = redirect;
    location.setQuery(answer);
    Response response{302, QByteArray(), QByteArray()};
    return response.withHeader("Location", location.toEncoded());
  });
  // Checks in order: form encoding, grant type, code, then what the code was issued for. The
  // errors are the short OAuth names in a plain JSON object and not the back end's own envelope.
  route("POST", QStringLiteral("/google/token"), [this](const Request& request) {
    const auto refuse = [](const char* error) {
      return Response::json(400, compact({{QStringLiteral("error"), QString::fromLatin1(error)}}));
    };
    if (!request.headers.value("content-type").startsWith("application/x-www-form-urlencoded"))
      return refuse("invalid_request");
    // Form fields: '+' stands for a space.
    QByteArray body = request.body;
    // Done before any percent-decoding. A real plus sign arrives as %2B and is decoded later by
    // `field`, so it is not turned into a space.
    body.replace('+', ' ');
    const QUrlQuery form(QString::fromUtf8(body));
    const auto field = [&form](const char* key) { return form.queryItemValue(QLatin1String(key), QUrl::FullyDecoded); };
    if (field("grant_type") != QLatin1String("authorization_code")) return refuse("unsupported_grant_type");
    const auto grant = m_googleGrants.find(field("code"));
    // A code that was already exchanged gets the same answer as an unknown one.
    if (grant == m_googleGrants.end() || grant->spent) return refuse("invalid_grant");
    // Repeats what the client did for the first step: SHA-256 of the verifier, then base64url
    // without padding. The result must equal the stored challenge, which shows that both requests
    // come from the same program.
    const QByteArray digest = QCryptographicHash::hash(field("code_verifier").toLatin1(), QCryptographicHash::Sha256);
    const QString challenge =
        QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    if (grant->clientID != field("client_id") || grant->redirectURI != field("redirect_uri") ||
        grant->challenge != challenge) {
      return refuse("invalid_grant");
    }
    // Set after the comparison, so an attempt with a wrong verifier does not use the code up and a
    // right one still succeeds afterwards.
    grant->spent = true;
    // ID tokens are numbered and kept in order, so a test can check that the one sent to the back
    // end's sign-in is one that was issued here.
    m_issuedGoogleIDTokens.append(QStringLiteral("fake-google-id-token-%1").arg(m_issuedGoogleIDTokens.size() + 1));
    return Response::json(200, compact({{QStringLiteral("access_token"), QStringLiteral("ya29.fake")},
                                        {QStringLiteral("id_token"), m_issuedGoogleIDTokens.last()},
                                        {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                                        {QStringLiteral("expires_in"), 3599},
                                        {QStringLiteral("scope"), QStringLiteral("openid email profile")}}));
  });
}

// Three models of different shape: an image model with a schema, defaults and a field to show; a
// deprecated one with barely any members; and a video model that takes a start frame. A client has
// to cope with the absent members as well.
QByteArray FakeBackend::defaultModelsCatalogJSON() {
  return R"({"models":[)"
         R"({"publicId":"img-fast","displayName":"Fast Image","kind":"image","capabilities":{"refImage":true},)"
         R"("paramSchema":{"type":"object","properties":{"prompt":{"type":"string"},"aspectRatio":{"type":"string",)"
         R"("enum":["1:1","16:9"]}}},"defaultParams":{"aspectRatio":"1:1"},)"
         R"("fields":[{"key":"aspectRatio","label":"Aspect Ratio","type":"enum","options":["1:1","16:9"]}]},)"
         R"({"publicId":"img-old","displayName":"Old Image","kind":"image","deprecated":true},)"
         R"({"publicId":"vid-motion","displayName":"Motion","kind":"video","inputRoles":{"start_frame":{"min":0,)"
         R"("max":1,"mime":["image/png"]}},"paramSchema":{"type":"object","properties":{"prompt":{"type":"string"},)"
         R"("startFrameFileId":{"type":"string"}}}}]})";
}

// Takes the response by value, adds the header if a version is set, and returns it. With no
// version set the answer goes out without the header.
FakeHttpServer::Response FakeBackend::withEntitlements(Response response) const {
  // A seeded answer may carry its own version.
  for (const auto& [name, value] : response.headers) {
    // Header names are compared without regard to case, so a seeded "X-Vorn-Entitlements" is found
    // as well and no second one is added.
    if (name.compare("x-vorn-entitlements", Qt::CaseInsensitive) == 0) return response;
  }
  if (!m_entitlementsVersion.isEmpty()) response.withHeader("x-vorn-entitlements", m_entitlementsVersion);
  return response;
}

// The way into route() for the back end's own paths. It turns away requests for a project of
// another account and gives each answer, refusals included, the entitlements header.
void FakeBackend::routeContract(const QByteArray& method, const QString& path, Handler handler) {
  // Another account's project is one the asking account's back end does not know.
  const bool onOneProject = path.startsWith(QStringLiteral("/v1/projects/{id}"));
  // The owner is looked up at each request, since ownership can change when an id is reserved
  // again. Without a token the test is skipped, so the handler itself can answer 401.
  // m_refusesAnotherAccountsProjects chooses between a 403, which admits that the project exists,
  // and a 404, which does not.
  route(method, path, [this, onOneProject, handler = std::move(handler)](const Request& request) {
    if (onOneProject && hasBearerToken(request) &&
        ownerOf(request.parameters.value(QStringLiteral("id"))) != accountOf(request)) {
      if (m_refusesAnotherAccountsProjects) {
        return withEntitlements(Response::errorEnvelope(403, QStringLiteral("PROJECT_FORBIDDEN"),
                                                        QStringLiteral("Not this account's project")));
      }
      return withEntitlements(Response::errorEnvelope(404, QStringLiteral("PROJECT_NOT_FOUND"),
                                                      QStringLiteral("No such project")));
    }
    return withEntitlements(handler(request));
  });
}

// Registers fixed answers from a JSON object that maps "<METHOD> <path>" to status, body and
// headers. Returns nothing on success and otherwise a sentence saying what is wrong. It stops at
// the first bad entry, and the entries handled before that one stay registered.
std::optional<QString> FakeBackend::seed(const QByteArray& json) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject())
    return QStringLiteral("the seed is not a JSON object: %1").arg(error.errorString());
  const QJsonObject routes = document.object();
  for (auto it = routes.begin(); it != routes.end(); ++it) {
    // Exactly one space is allowed: "GET /v1/me" gives two parts, while a doubled space gives
    // three and is refused.
    const QStringList key = it.key().split(QLatin1Char(' '));
    if (key.size() != 2 || !key.at(1).startsWith(QLatin1Char('/')) || !it.value().isObject())
      return QStringLiteral("\"%1\" is not \"<METHOD> <path>\" with an object").arg(it.key());
    const QJsonObject answer = it.value().toObject();
    Response response;
    response.status = answer.value(QStringLiteral("status")).toInt(200);
    const QJsonValue body = answer.value(QStringLiteral("body"));
    // Objects and arrays are sent as JSON and a string as plain text. With another kind of value,
    // or none, the body stays empty and the status alone is sent.
    if (body.isObject()) {
      response = Response::json(response.status, QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact));
    } else if (body.isArray()) {
      response = Response::json(response.status, QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact));
    } else if (body.isString()) {
      response.contentType = "text/plain; charset=utf-8";
      response.body = body.toString().toUtf8();
    }
    // Added after the body, because the JSON cases replace the whole response and would lose
    // headers set earlier.
    const QJsonObject headers = answer.value(QStringLiteral("headers")).toObject();
    for (auto header = headers.begin(); header != headers.end(); ++header)
      response.withHeader(header.key().toUtf8(), header.value().toString().toUtf8());
    // The handler keeps its own copy and gives the same answer each time. It asks for no token, so
    // a seeded route answers 200 to an unsigned request too.
    routeContract(key.at(0).toUtf8(), key.at(1), [response](const Request&) { return response; });
  }
  return std::nullopt;
}

// --- Generation ------------------------------------------------------------------------------------------------

namespace {

// Keeps generation files apart from project assets in the shared m_blobs. Assets are keyed by 64
// hex digits, and no such key can start with this text.
const QString kGenerationUploadPrefix = QStringLiteral("generation-upload-");

// The one place that builds such a key; refusedGenerationUpload() takes it apart again by cutting
// off the prefix.
QString generationUploadKey(const QString& fileID) { return kGenerationUploadPrefix + fileID; }

// A job in one of these states can no longer be cancelled, and its event stream is not held open.
bool isTerminalJobStatus(const QString& status) {
  return status == QLatin1String("succeeded") || status == QLatin1String("failed") ||
         status == QLatin1String("cancelled");
}

// The status an event leaves its job in: its own "status", else the one its type names.
QString jobEventStatus(const QJsonObject& event) {
  // An explicit status goes before the type, so a test can send an event of type "progress" that
  // leaves the job "awaiting_provider".
  if (event.value(QStringLiteral("status")).isString()) return event.value(QStringLiteral("status")).toString();
  const QString type = event.value(QStringLiteral("type")).toString();
  if (type == QLatin1String("created") || type == QLatin1String("queued")) return QStringLiteral("queued");
  if (type == QLatin1String("awaiting_provider") || isTerminalJobStatus(type)) return type;
  // What remains, such as a progress report, means that the job is at work.
  return QStringLiteral("running");
}

}  // namespace

// Builds an event for a job's script. The time is derived from the id, so events come out in order
// without a clock: id 2 gives 10:00:02. The seconds start over at 60, so id 61 gives 10:00:01.
QJsonObject FakeBackend::jobEvent(qint64 id, const QString& type, const std::optional<QString>& status) {
  QJsonObject event{{QStringLiteral("id"), id},
                    {QStringLiteral("ts"), QStringLiteral("2026-05-04T10:00:%1Z").arg(id % 60, 2, 10, QLatin1Char('0'))},
                    {QStringLiteral("type"), type}};
  if (status) event.insert(QStringLiteral("status"), *status);
  return event;
}

// Checks an upload against what was announced for the file, and on success also marks the file as
// uploaded, which finalise waits for. A key without the prefix is a project asset and passes
// untouched. "generation-upload-file_1" leads to file_1.
std::optional<FakeHttpServer::Response> FakeBackend::refusedGenerationUpload(const QString& blobKey,
                                                                            const QByteArray& bytes) {
  if (!blobKey.startsWith(kGenerationUploadPrefix)) return std::nullopt;
  const auto file = m_generationFiles.find(blobKey.mid(kGenerationUploadPrefix.size()));
  if (file == m_generationFiles.end()) return Response{404, "application/xml", "<Error><Code>NoSuchUpload</Code></Error>"};
  const QString digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
  // Size and digest both have to match. On a mismatch the file stays not uploaded, and the client
  // can send the bytes again.
  if (bytes.size() != file->size || digest != file->sha256) {
    return Response{400, "application/xml", "<Error><Code>BadDigest</Code></Error>"};
  }
  file->uploaded = true;
  return std::nullopt;
}

// Handles the way to a generated result: announce a file, upload it by link, finalise it,
// estimate, submit a job that names the file, then follow the job's events or cancel it.
void FakeBackend::routeGeneration() {
  auto authorised = [this](const QByteArray& method, const QString& path, Handler handler) {
    routeContract(method, path, [handler = std::move(handler)](const Request& request) {
      if (!hasBearerToken(request)) return unauthorized();
      return handler(request);
    });
  };
  authorised("POST", QStringLiteral("/v1/files/upload-url"), [this](const Request& request) {
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    if (const std::optional<QString> missing = missingString(request, {QStringLiteral("mime"), QStringLiteral("sha256")}))
      return validationFailed(*missing);
    const QString sha256 = body.value(QStringLiteral("sha256")).toString();
    // A size that is absent or not a whole number becomes -1 and is refused below, while 0 is a
    // valid size.
    const qint64 size = body.value(QStringLiteral("size")).toInteger(-1);
    // Lower case is required because the digest is later compared as text with one written in
    // lower case; an upper-case hash could never match its own bytes.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    if (!hex.match(sha256).hasMatch()) return validationFailed(QStringLiteral("sha256 (lower-case hex)"));
    if (size < 0) return validationFailed(QStringLiteral("size"));
    // Bytes that were already finalised need no second upload, and the client is given the earlier
    // file. A file merely announced, or uploaded but not finalised, does not count and leads to a
    // new id.
    for (auto file = m_generationFiles.cbegin(); file != m_generationFiles.cend(); ++file) {
      if (file->finalized && file->sha256 == sha256) {
        return Response::json(200, compact({{QStringLiteral("alreadyReady"), true}, {QStringLiteral("fileId"), file.key()}}));
      }
    }
    // Numbered by the size of the map, which works because files are not removed from it here.
    const QString id = QStringLiteral("file_%1").arg(m_generationFiles.size() + 1);
    m_generationFiles.insert(id, GenerationFile{body.value(QStringLiteral("mime")).toString(), size, sha256});
    return Response::json(200, compact({{QStringLiteral("alreadyReady"), false},
                                        {QStringLiteral("fileId"), id},
                                        {QStringLiteral("uploadUrl"), presignedURL("PUT", generationUploadKey(id)).toString()},
                                        {QStringLiteral("expiresAt"), QStringLiteral("2026-05-04T11:00:00Z")}}));
  });
  // Allowed once the bytes have arrived. Finalising a second time gives the same answer again, so
  // a client may repeat the call after a lost reply.
  authorised("POST", QStringLiteral("/v1/files/{id}/finalize"), [this](const Request& request) {
    const QString id = request.parameters.value(QStringLiteral("id"));
    const auto file = m_generationFiles.find(id);
    if (file == m_generationFiles.end()) {
      return Response::errorEnvelope(404, QStringLiteral("FILE_NOT_FOUND"), QStringLiteral("No such file"));
    }
    if (!file->uploaded) {
      return Response::errorEnvelope(409, QStringLiteral("FILE_NOT_UPLOADED"), QStringLiteral("Upload the bytes first"));
    }
    file->finalized = true;
    return Response::json(200, compact({{QStringLiteral("id"), id},
                                        {QStringLiteral("mime"), file->mime},
                                        {QStringLiteral("sizeBytes"), file->size}}));
  });
  authorised("POST", QStringLiteral("/v1/jobs/estimate"), [this](const Request& request) {
    if (const std::optional<QString> missing = missingString(request, {QStringLiteral("modelId")}))
      return validationFailed(*missing);
    return Response::json(200, compact({{QStringLiteral("credits"), m_estimateCredits},
                                        {QStringLiteral("usd"), QStringLiteral("0.12")},
                                        {QStringLiteral("pricingRuleVersion"), 3},
                                        {QStringLiteral("validForSeconds"), 300}}));
  });
  // Takes a job. The idempotency key is looked for among the jobs that were created, so a
  // submission refused for a file that is not ready leaves its key free for another try.
  authorised("POST", QStringLiteral("/v1/jobs"), [this](const Request& request) {
    const QString key = QString::fromUtf8(request.headers.value("idempotency-key"));
    if (key.isEmpty()) return validationFailed(QStringLiteral("Idempotency-Key"));
    if (const std::optional<QString> missing = missingString(request, {QStringLiteral("modelPublicId")}))
      return validationFailed(*missing);
    for (const GenerationJob& job : std::as_const(m_generationJobs)) {
      if (job.idempotencyKey == key) {
        // A replay is answered with status 200 and an error object in the body, and without the
        // job's id. A client that looks at the status alone would take it for a new job.
        return Response::json(200, compact({{QStringLiteral("error"),
                                             QJsonObject{{QStringLiteral("code"), QStringLiteral("IDEMPOTENT_REPLAY")},
                                                         {QStringLiteral("message"), QStringLiteral("Already submitted")}}}}));
      }
    }
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // All inputs have to be finalised before the job exists; the message names the first one that
    // is not.
    for (const QJsonValue input : body.value(QStringLiteral("fileInputs")).toArray()) {
      const QString fileID = input.toObject().value(QStringLiteral("fileId")).toString();
      if (!m_generationFiles.value(fileID).finalized) {
        return Response::errorEnvelope(400, QStringLiteral("FILE_NOT_READY"), fileID + QStringLiteral(" is not finalised"));
      }
    }
    const QString id = QStringLiteral("job_%1").arg(m_generationJobs.size() + 1);
    GenerationJob job{key, body, QStringLiteral("queued"), {}};
    // The events the job will report. Without a script from the test a job is created and succeeds
    // at once with a single picture, out_1. With m_newJobEvents set, that list is used in its
    // place, as it stands.
    job.events = m_newJobEvents.isEmpty()
                     ? QList<QJsonObject>{jobEvent(1, QStringLiteral("created")),
                                          [] {
                                            QJsonObject done = jobEvent(2, QStringLiteral("succeeded"));
                                            done.insert(QStringLiteral("outputs"),
                                                        QJsonArray{QJsonObject{{QStringLiteral("fileId"), QStringLiteral("out_1")},
                                                                               {QStringLiteral("mime"), QStringLiteral("image/png")},
                                                                               {QStringLiteral("position"), 0}}});
                                            return done;
                                          }()}
                     : m_newJobEvents;
    m_generationJobs.insert(id, job);
    return Response::json(201, compact({{QStringLiteral("id"), id},
                                        {QStringLiteral("status"), job.status},
                                        {QStringLiteral("estimateCredits"), m_estimateCredits}}));
  });
  // Changes the status and leaves the list of events alone. A job that has already ended gets a
  // 409, so a cancellation sent twice fails the second time.
  authorised("POST", QStringLiteral("/v1/jobs/{id}/cancel"), [this](const Request& request) {
    const auto job = m_generationJobs.find(request.parameters.value(QStringLiteral("id")));
    if (job == m_generationJobs.end()) {
      return Response::errorEnvelope(404, QStringLiteral("JOB_NOT_FOUND"), QStringLiteral("No such job"));
    }
    if (isTerminalJobStatus(job->status)) {
      return Response::errorEnvelope(409, QStringLiteral("JOB_CANCEL_NOT_ALLOWED"), QStringLiteral("The job has ended"));
    }
    job->status = QStringLiteral("cancelled");
    return Response::json(200, "{}");
  });
  // Sends the events the client has not seen yet. Reading them is also what moves the job on: its
  // status stays "queued" until a stream has delivered a later event.
  authorised("GET", QStringLiteral("/v1/jobs/{id}/events"), [this](const Request& request) {
    const auto job = m_generationJobs.find(request.parameters.value(QStringLiteral("id")));
    if (job == m_generationJobs.end()) {
      return Response::errorEnvelope(404, QStringLiteral("JOB_NOT_FOUND"), QStringLiteral("No such job"));
    }
    // Without the header, or with text that is not a number, this is 0, and events with ids from 1
    // on are sent.
    const qint64 after = request.headers.value("last-event-id").toLongLong();
    Response response = Response::eventStream();
    for (const QJsonObject& event : std::as_const(job->events)) {
      // A client that reconnects with 1 gets event 2 next and not event 1 again, so ids in a
      // script have to rise.
      if (event.value(QStringLiteral("id")).toInteger() <= after) continue;
      job->status = jobEventStatus(event);
      response.body += "event: " + event.value(QStringLiteral("type")).toString().toUtf8() + "\ndata: " + compact(event) +
                       "\n\n";
    }
    // A job that has ended has nothing more to say.
    if (isTerminalJobStatus(job->status)) response.holdOpen = false;
    return response;
  });
}

// Builds the answer of GET /v1/jobs/{id}, for that route and for scripts in m_jobStatuses. The
// position is the number of files already in the array, so outputs are numbered 0, 1, 2 in the
// order given.
QJsonObject FakeBackend::jobStatus(const QString& jobID, const QString& status,
                                   const QList<std::pair<QString, QString>>& outputs) {
  QJsonArray files;
  for (const auto& [fileID, mime] : outputs) {
    files.append(QJsonObject{{QStringLiteral("fileId"), fileID}, {QStringLiteral("mime"), mime},
                             {QStringLiteral("position"), files.size()}});
  }
  return QJsonObject{{QStringLiteral("id"), jobID},
                     {QStringLiteral("status"), status},
                     {QStringLiteral("estimateCredits"), 4},
                     {QStringLiteral("createdAt"), QStringLiteral("2026-05-04T12:00:00Z")},
                     {QStringLiteral("outputs"), files}};
}

// Handles asking for a job's state and for links to its outputs, for clients that poll instead of
// reading events.
void FakeBackend::routeGenerationResults() {
  routeContract("GET", QStringLiteral("/v1/jobs/{id}"), [this](const Request& request) {
    if (!hasBearerToken(request)) return unauthorized();
    const QString id = request.parameters.value(QStringLiteral("id"));
    // Scripted states go before the real job, which need not even exist. Each request takes one
    // until a single state is left, and that one is repeated: with running and succeeded in the
    // list, three requests hear running, succeeded, succeeded.
    if (auto statuses = m_jobStatuses.find(id); statuses != m_jobStatuses.end() && !statuses->isEmpty()) {
      const QJsonObject next = statuses->size() > 1 ? statuses->takeFirst() : statuses->first();
      return Response::json(200, compact(next));
    }
    const auto job = m_generationJobs.constFind(id);
    if (job == m_generationJobs.cend()) {
      return Response::errorEnvelope(404, QStringLiteral("JOB_NOT_FOUND"), QStringLiteral("No such job"));
    }
    // Falls back on the submitted job's own status; this form carries an empty list of outputs.
    return Response::json(200, compact(jobStatus(id, job->status)));
  });
  routeContract("GET", QStringLiteral("/v1/files/{id}/download-url"), [this](const Request& request) {
    if (!hasBearerToken(request)) return unauthorized();
    const QString id = request.parameters.value(QStringLiteral("id"));
    QString url = m_generationOutputURLs.value(id);
    // Null means that no address was set for this file, so a test's own address is passed on as it
    // is. Without one, the file must be in storage under its output key, and a presigned link to
    // it is made.
    if (url.isNull()) {
      if (!m_blobs.contains(generationOutputKey(id))) {
        return Response::errorEnvelope(404, QStringLiteral("FILE_NOT_FOUND"), QStringLiteral("No such file"));
      }
      url = presignedURL("GET", generationOutputKey(id)).toString();
    }
    return Response::json(200, compact({{QStringLiteral("url"), url},
                                        {QStringLiteral("expiresAt"), QStringLiteral("2026-05-04T13:00:00Z")}}));
  });
}

// --- Starter asset pack ------------------------------------------------------------------------------------------

QJsonObject FakeBackend::assetPackRecord(const QUrl& downloadURL, const QByteArray& archive, qint64 version) {
  // Size and digest are taken from the archive itself, so the record fits the bytes it describes.
  // To test a damaged download, the archive served has to differ from the one passed here.
  const QByteArray digest = QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex();
  return QJsonObject{{QStringLiteral("id"), QStringLiteral("pack_starter")},
                     {QStringLiteral("slug"), QStringLiteral("starter")},
                     {QStringLiteral("name"), QStringLiteral("Vorn Starter Sounds")},
                     {QStringLiteral("description"), QStringLiteral("Sounds and loops to begin with.")},
                     {QStringLiteral("version"), version},
                     {QStringLiteral("zip"), QJsonObject{{QStringLiteral("downloadUrl"), downloadURL.toString()},
                                                         {QStringLiteral("sizeBytes"), archive.size()},
                                                         {QStringLiteral("sha256"), QString::fromLatin1(digest)}}}};
}

// The record and the archive are kept apart: m_defaultAssetPack is what the back end says,
// m_assetPackArchives what storage holds. A test can set one without the other, for example a
// record whose download ends in a 404.
void FakeBackend::routeAssetPacks() {
  routeContract("GET", QStringLiteral("/v1/asset-packs/default"), [this](const Request& request) {
    if (!hasBearerToken(request)) return unauthorized();
    if (!m_defaultAssetPack) {
      return Response::errorEnvelope(404, QStringLiteral("ASSET_PACK_NOT_FOUND"), QStringLiteral("No default pack"));
    }
    return Response::json(200, compact(*m_defaultAssetPack));
  });
  // Not the back end's own: the storage the record's download address points at.
  route("GET", QStringLiteral("/asset-packs/{file}"), [this](const Request& request) {
    const auto archive = m_assetPackArchives.constFind(request.parameters.value(QStringLiteral("file")));
    if (archive == m_assetPackArchives.cend()) return Response{404, "text/plain", "Not found"};
    return Response{200, "application/zip", *archive};
  });
}

// --- Credits ---------------------------------------------------------------------------------------------------

QJsonObject FakeBackend::creditLedgerEntry(const QString& id, const QString& type, qint64 delta,
                                           const QString& createdAt, const std::optional<QString>& jobId) {
  // "jobId" is left out when there is none, and not sent as null, since an entry such as a monthly
  // grant belongs to no job.
  QJsonObject entry{{QStringLiteral("id"), id},
                    {QStringLiteral("type"), type},
                    {QStringLiteral("delta"), delta},
                    {QStringLiteral("reason"), QStringLiteral("generation")},
                    {QStringLiteral("createdAt"), createdAt}};
  if (jobId) entry.insert(QStringLiteral("jobId"), *jobId);
  return entry;
}

// Serves the balance and the ledger as the test has set them. The two are independent: the balance
// is not worked out from the entries.
void FakeBackend::routeCredits() {
  routeContract("GET", QStringLiteral("/v1/credits/balance"), [this](const Request& request) {
    if (!hasBearerToken(request)) return unauthorized();
    return Response::json(200, compact({{QStringLiteral("balance"), m_creditBalance},
                                        {QStringLiteral("updatedAt"), QStringLiteral("2024-05-01T10:00:00Z")}}));
  });
  // Sends the ledger in pages. A cursor is "c" and the index of the next entry. With 5 entries and
  // a page size of 2, the first page holds entries 0 and 1 and the cursor c2, the second leads to
  // c4, and the third holds entry 4 and no cursor.
  routeContract("GET", QStringLiteral("/v1/credits/ledger"), [this](const Request& request) {
    if (!hasBearerToken(request)) return unauthorized();
    const QUrlQuery query(QUrl(request.path).query());
    const QString cursor = query.queryItemValue(QStringLiteral("cursor"), QUrl::FullyDecoded);
    qsizetype offset = 0;
    if (!cursor.isEmpty()) {
      bool numeric = false;
      // Without the leading "c", `numeric` stays false and the cursor is refused below, as is "c"
      // followed by something that is no number.
      offset = cursor.startsWith(QLatin1Char('c')) ? cursor.mid(1).toLongLong(&numeric) : -1;
      // An offset equal to the size is allowed and gives an empty last page; one beyond it is
      // refused.
      if (!numeric || offset < 0 || offset > m_creditLedger.size()) return validationFailed(QStringLiteral("cursor"));
    }
    // At least one entry a page: with a page size of 0 the next cursor would equal the present
    // one, and a client would ask for ever.
    const qsizetype end = std::min<qsizetype>(offset + std::max(m_creditLedgerPageSize, 1), m_creditLedger.size());
    QJsonArray entries;
    for (qsizetype i = offset; i < end; ++i) entries.append(m_creditLedger.at(i));
    QJsonObject page{{QStringLiteral("entries"), entries}};
    // The absence of a cursor is what tells the client that it has reached the end.
    if (end < m_creditLedger.size()) page.insert(QStringLiteral("nextCursor"), QStringLiteral("c%1").arg(end));
    return Response::json(200, compact(page));
  });
}

// Builds a tier from a few values. The display name is the key with a capital, "pro" becoming
// "Pro", and the price also serves as credit grant and sort order, so dearer tiers sort later.
QJsonObject FakeBackend::billingTier(const QString& key, std::optional<qint64> priceCents, bool isCurrent) {
  QJsonObject tier{{QStringLiteral("key"), key},
                   {QStringLiteral("displayName"), key.left(1).toUpper() + key.mid(1)},
                   {QStringLiteral("currency"), QStringLiteral("usd")},
                   {QStringLiteral("perks"), QJsonArray{QStringLiteral("Local editing")}},
                   {QStringLiteral("monthlyCreditGrant"), priceCents.value_or(0)},
                   {QStringLiteral("maxConcurrentJobs"), 2},
                   {QStringLiteral("sortOrder"), priceCents.value_or(0)},
                   {QStringLiteral("isCurrent"), isCurrent}};
  // Left out when no price is given, which is different from a price of 0, the free tier.
  if (priceCents) tier.insert(QStringLiteral("priceCents"), *priceCents);
  return tier;
}

// A running subscription with a fixed period. Nothing is scheduled in it, so it has no
// "scheduledTierKey"; the change route adds and removes that member.
QJsonObject FakeBackend::billingSubscriptionRecord(const QString& tierKey) {
  return {{QStringLiteral("tierKey"), tierKey},
          {QStringLiteral("status"), QStringLiteral("active")},
          {QStringLiteral("currentPeriodStart"), QStringLiteral("2026-05-01T00:00:00Z")},
          {QStringLiteral("currentPeriodEnd"), QStringLiteral("2026-06-01T00:00:00Z")},
          {QStringLiteral("cancelAtPeriodEnd"), false}};
}

// Without a subscription the member is still there and is null, so a client can tell "none" from
// an answer of the wrong shape.
QByteArray FakeBackend::billingSubscriptionAnswer(const std::optional<QJsonObject>& subscription) {
  return compact({{QStringLiteral("subscription"), subscription ? QJsonValue(*subscription) : QJsonValue()}});
}

// Sets the price list, then the routes. The lists are filled during construction, so a test
// replaces them afterwards, and the handlers read whatever is there when a request comes.
void FakeBackend::routeBilling() {
  m_billingTiers = {billingTier(QStringLiteral("free"), 0), billingTier(QStringLiteral("pro"), 2000),
                    billingTier(QStringLiteral("max"), 5000)};
  const auto pack = [](const QString& key, qint64 credits, qint64 priceCents) {
    return QJsonObject{{QStringLiteral("key"), key},
                       {QStringLiteral("displayName"), key},
                       {QStringLiteral("credits"), credits},
                       {QStringLiteral("priceCents"), priceCents},
                       {QStringLiteral("currency"), QStringLiteral("usd")},
                       {QStringLiteral("sortOrder"), credits}};
  };
  m_billingPacks = {pack(QStringLiteral("small"), 500, 900), pack(QStringLiteral("large"), 2000, 2900)};
  // As with jobs, a replay is status 200 with an error object in the body.
  const auto replay = [] {
    return Response::json(200,
                          compact({{QStringLiteral("error"),
                                    QJsonObject{{QStringLiteral("code"), QStringLiteral("IDEMPOTENT_REPLAY")},
                                                {QStringLiteral("message"), QStringLiteral("Already handled")}}}}));
  };
  // Nothing means that the tier does not exist; a tier without a price counts as 0. The callers
  // use the first to answer 404 and the second to recognise the free tier.
  const auto tierPrice = [this](const QString& key) -> std::optional<qint64> {
    for (const QJsonValue& tier : std::as_const(m_billingTiers)) {
      if (tier[QStringLiteral("key")].toString() == key) return tier[QStringLiteral("priceCents")].toInteger(0);
    }
    return std::nullopt;
  };
  // The key the request carries, or why it is refused; a key seen before is a replay.
  const auto idempotency = [this, replay](const Request& request) -> std::optional<Response> {
    const QString key = QString::fromUtf8(request.headers.value("idempotency-key"));
    if (key.isEmpty()) return validationFailed(QStringLiteral("Idempotency-Key"));
    if (m_billingIdempotencyKeys.contains(key)) return replay();
    // Noting the key is a side effect, so this check has to be the last before the work itself.
    // Called earlier, it would use the key up on a request that is then refused, and the corrected
    // one would pass for a replay. Checkouts and tier changes share the one set.
    m_billingIdempotencyKeys.insert(key);
    return std::nullopt;
  };

  routeContract("GET", QStringLiteral("/v1/billing/tiers"), [this](const Request& request) {
    if (!hasBearerToken(request)) return unauthorized();
    return Response::json(200, compact({{QStringLiteral("tiers"), m_billingTiers}}));
  });
  routeContract("GET", QStringLiteral("/v1/billing/packs"), [this](const Request& request) {
    if (!hasBearerToken(request)) return unauthorized();
    return Response::json(200, compact({{QStringLiteral("packs"), m_billingPacks}}));
  });
  routeContract("GET", QStringLiteral("/v1/billing/subscription"), [this](const Request& request) {
    if (!hasBearerToken(request)) return unauthorized();
    return Response::json(200, billingSubscriptionAnswer(m_billingSubscription));
  });
  // Makes the handler for both kinds of checkout, which differ in the field they read, the error
  // for an unknown key and the lookup. `member` and `notFound` are kept as bare pointers, so they
  // have to be string literals or live as long as the routes.
  const auto checkout = [this, idempotency](const char* member, const char* notFound,
                                            std::function<bool(const QString&)> known) {
    return [this, idempotency, member, notFound, known](const Request& request) {
      if (!hasBearerToken(request)) return unauthorized();
      const QString memberName = QString::fromLatin1(member);
      if (const std::optional<QString> missing = missingString(request, {memberName}))
        return validationFailed(*missing);
      const QString key = QJsonDocument::fromJson(request.body).object().value(memberName).toString();
      // Comes before the idempotency check, so a mistyped key can be corrected and sent again
      // under the same idempotency key.
      if (!known(key)) return Response::errorEnvelope(404, QString::fromLatin1(notFound));
      if (std::optional<Response> refused = idempotency(request)) return *refused;
      const QString session = QStringLiteral("cs_%1").arg(++m_billingCheckouts);
      // The session id is added to the default address alone; an address set by the test is sent
      // unchanged. Names under .invalid never resolve, so a client that opens the default one
      // reaches nobody.
      const QString url = m_billingCheckoutURL.value_or(QStringLiteral("https://checkout.stripe.invalid/c/") + session);
      return Response::json(200, compact({{QStringLiteral("sessionId"), session}, {QStringLiteral("url"), url}}));
    };
  };
  routeContract(
      "POST", QStringLiteral("/v1/billing/checkout/subscription"),
      checkout("tierKey", "TIER_NOT_FOUND", [tierPrice](const QString& key) { return tierPrice(key).has_value(); }));
  routeContract("POST", QStringLiteral("/v1/billing/checkout/pack"),
                checkout("packKey", "PACK_NOT_FOUND", [this](const QString& key) {
                  for (const QJsonValue& pack : std::as_const(m_billingPacks)) {
                    if (pack[QStringLiteral("key")].toString() == key) return true;
                  }
                  return false;
                }));
  routeContract("POST", QStringLiteral("/v1/billing/portal"), [this](const Request& request) {
    if (!hasBearerToken(request)) return unauthorized();
    return Response::json(200, compact({{QStringLiteral("url"), m_billingPortalURL}}));
  });
  // Ends the subscription. The end-of-period mark is set in both cases, and with "atPeriodEnd"
  // false the status becomes canceled at once as well. The record itself stays, so the
  // subscription can still be read.
  routeContract("POST", QStringLiteral("/v1/billing/subscription/cancel"), [this](const Request& request) {
    if (!hasBearerToken(request)) return unauthorized();
    const QJsonValue atPeriodEnd = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("atPeriodEnd"));
    if (!atPeriodEnd.isBool()) return validationFailed(QStringLiteral("atPeriodEnd"));
    if (!m_billingSubscription) return Response::errorEnvelope(404, QStringLiteral("BILLING_NO_SUBSCRIPTION"));
    m_billingSubscription->insert(QStringLiteral("cancelAtPeriodEnd"), true);
    if (!atPeriodEnd.toBool()) m_billingSubscription->insert(QStringLiteral("status"), QStringLiteral("canceled"));
    return Response::json(200, billingSubscriptionAnswer(m_billingSubscription));
  });
  // Changes the tier. From pro at 2000 to max at 5000 takes effect at once; from max to pro is
  // scheduled for the end of the period; to free, at 0, sets the subscription to end with its
  // period; and naming the present tier takes back a scheduled change or ending.
  routeContract("POST", QStringLiteral("/v1/billing/subscription/change"),
                [this, idempotency, tierPrice](const Request& request) {
                  if (!hasBearerToken(request)) return unauthorized();
                  if (const std::optional<QString> missing = missingString(request, {QStringLiteral("tierKey")})) {
                    return validationFailed(*missing);
                  }
                  const QString target =
                      QJsonDocument::fromJson(request.body).object().value(QStringLiteral("tierKey")).toString();
                  const std::optional<qint64> targetPrice = tierPrice(target);
                  if (!targetPrice) return Response::errorEnvelope(404, QStringLiteral("TIER_NOT_FOUND"));
                  if (!m_billingSubscription)
                    return Response::errorEnvelope(404, QStringLiteral("BILLING_NO_SUBSCRIPTION"));
                  // A reference into the member, so the edits below are the stored subscription's
                  // own and later reads show them.
                  QJsonObject& subscription = *m_billingSubscription;
                  const QString current = subscription.value(QStringLiteral("tierKey")).toString();
                  const bool scheduled = subscription.contains(QStringLiteral("scheduledTierKey"));
                  const bool ending = subscription.value(QStringLiteral("cancelAtPeriodEnd")).toBool();
                  // An error just when there is nothing to take back. With a change scheduled or
                  // an ending set, naming the present tier is how a client undoes it.
                  if (target == current && !scheduled && !ending) {
                    return Response::errorEnvelope(409, QStringLiteral("BILLING_SAME_TIER"));
                  }
                  if (std::optional<Response> refused = idempotency(request)) return *refused;
                  // Clears the earlier plan before the new one is written, so that a scheduled
                  // change and an ending cannot stand side by side.
                  subscription.remove(QStringLiteral("scheduledTierKey"));
                  subscription.remove(QStringLiteral("scheduledChangeAt"));
                  subscription.insert(QStringLiteral("cancelAtPeriodEnd"), false);
                  const QJsonValue periodEnd = subscription.value(QStringLiteral("currentPeriodEnd"));
                  if (target == current) {
                    // Removing what was scheduled is all.
                  } else if (*targetPrice <= 0) {
                    subscription.insert(QStringLiteral("cancelAtPeriodEnd"), true);
                  } else if (*targetPrice > tierPrice(current).value_or(0)) {
                    // A dearer tier replaces the present one straight away. A present tier that is
                    // no longer in the list counts as 0, so a paid target is then always taken for
                    // an upgrade.
                    subscription.insert(QStringLiteral("tierKey"), target);
                  } else {
                    // Cheaper, or equally dear: the present tier stays until the paid period is
                    // over, and the change is noted with that date.
                    subscription.insert(QStringLiteral("scheduledTierKey"), target);
                    subscription.insert(QStringLiteral("scheduledChangeAt"), periodEnd);
                  }
                  return Response::json(200, billingSubscriptionAnswer(subscription));
                });
}

}  // namespace vorn::test
