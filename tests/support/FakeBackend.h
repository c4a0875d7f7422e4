#pragma once

#include "support/FakeHttpServer.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <deque>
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
//    /v1/auth/mfa/totp/setup, /mfa/totp/confirm (six digits turn two-factor on, so GET /v1/me then says
//    "mfaEnabled": true; anything else is 400 "MFA_CODE_INVALID"), /mfa/recovery-codes/regenerate, DELETE
//    /v1/auth/mfa/totp (turns it off; 400 without any proof), PATCH and DELETE /v1/me, PATCH /v1/me/notifications, and
//    GET /v1/me/events, an event stream held open (see FakeHttpServer::writeToStreams).
// Cloud projects (bearer token required): GET and POST /v1/projects (409 "PROJECT_ALREADY_EXISTS" for a known id
// that was not deleted;
// a new project uses its "declaredBytes" and has a null "headRevisionId"), DELETE /v1/projects/{id} (leaves a
// tombstone: the list answers it with "deletedAt"), GET /v1/projects/{id}/revisions/head (404 "PROJECT_NOT_FOUND" or
// "PROJECT_HEAD_NOT_FOUND"), PUT /v1/projects/{id}/thumbnail (400 "PROJECT_THUMBNAIL_INVALID" unless non-empty
// "image/jpeg"). Push devices: POST /v1/devices (201 with the device record), DELETE /v1/devices/{id}.
// Presigned links (presignedURL()) reach a blob store on the same server: GET and PUT /blobs/{key} with the link's
// token and expiry in the query; a wrong token, another method or an expired link is 403, a link that also carries
// "Authorization" is 400, an unknown blob 404.
// A body without the members the back end requires is answered 400 "VALIDATION_FAILED".
// The sync API (bearer token required; 404 "PROJECT_NOT_FOUND" for an unknown project): POST
// /v1/projects/{id}/assets/download-urls answers a presigned GET link for each asked hash the blob store holds;
// POST /v1/projects/{id}/push/prepare answers a presigned PUT link for each manifest hash it lacks; PUT
// /v1/projects/{id}/revisions/{revision} makes the revision the head, unless its parent is not the head (409
// "PROJECT_HEAD_CONFLICT" with "currentHeadRevisionId") or a manifest hash was never uploaded with that size and
// SHA-256 (409 "PROJECT_ASSETS_MISSING" with "missingSha256s"). Asset blobs are stored under their SHA-256.
// Google's sign-in, as a browser and a desktop client reach it (not the back end's own, so no entitlements header):
//  - GET /google/auth, the authorization page: a request without "client_id", response_type "code", a loopback
//    http "redirect_uri", the "openid" scope, "state" and an S256 "code_challenge" is answered 400 with a page; a good
//    one is answered as setGoogleConsent() says, with a 302 to the redirect carrying a new code (codes hold a "/", as
//    Google's do) and the state, "error=access_denied" and the state, or a code and another state;
//  - POST /google/token, form fields: a known, unspent code for the client and redirect it was issued to, whose
//    "code_verifier" hashes (SHA-256, base64url) to the challenge, is answered with {"access_token", "id_token",
//    "token_type", "expires_in", "scope"}; anything else 400 {"error": "invalid_grant"} (or "invalid_request").
// GET /v1/models (the model catalog set with setModelsCatalogJSON; 401 without a token) and PUT /presigned/{object}
// (a storage bucket's presigned upload: 200, no token needed, the bytes are not kept; script it for 403 and the like).
class FakeBackend : public FakeHttpServer {
 public:
  explicit FakeBackend(quint16 port = 0);

  // What GET /v1/me and GET /v1/legal answer, as JSON text: a complete account record and the three legal documents,
  // in the forms the client's UserDTO and LegalDocumentsResponse decode.
  static QByteArray defaultUserJSON();
  static QByteArray defaultLegalJSON();
  // What GET /v1/models answers until replaced: an image model, a deprecated image model and a video model that
  // takes a start frame, in that order.
  static QByteArray defaultModelsCatalogJSON();
  // The whole answer of GET /v1/models, sent as it is (so a test can send a malformed one).
  void setModelsCatalogJSON(QByteArray json) { m_modelsCatalogJSON = std::move(json); }

  // The "x-vorn-entitlements" value every contract answer carries; empty sends none.
  void setEntitlementsVersion(QByteArray version) { m_entitlementsVersion = std::move(version); }
  const QByteArray& entitlementsVersion() const { return m_entitlementsVersion; }

  // A new token pair, as a sign-in would issue it: "access-<n>" and "refresh-<n>", for the account `accountID`.
  std::pair<QString, QString> issueTokenPair(const QString& accountID = QString::fromLatin1(kFirstAccountID));

  // Accounts. Every token belongs to one account (by default the first, "usr_01" at "ada@example.com", whose
  // record GET /v1/me answers); another added here signs in with its address (POST /v1/auth/login), and its tokens'
  // GET /v1/me answers its id and address. Each cloud project belongs to the account that made it (addProjectWithHead
  // makes the first account's): GET /v1/projects lists only the asking account's, and any other request on a project
  // of another account is answered 404 "PROJECT_NOT_FOUND", as the back end answers it.
  static constexpr char kFirstAccountID[] = "usr_01";
  void addAccount(const QString& accountID, const QString& email) { m_accountsByEmail.insert(email, accountID); }
  // Makes the stored project `projectID` the account's, as if that account had made it.
  void giveProjectTo(const QString& projectID, const QString& accountID) {
    m_projectOwners.insert(projectID.toLower(), accountID);
  }
  // A back end that tells another account's project apart answers it 403 "PROJECT_FORBIDDEN" instead.
  void setRefusesAnotherAccountsProjects(bool refuses) { m_refusesAnotherAccountsProjects = refuses; }
  // The account a request's bearer token belongs to.
  QString accountOf(const Request& request) const;
  // Refresh tokens already exchanged (or signed out).
  const QSet<QString>& spentRefreshTokens() const { return m_spentRefreshTokens; }

  // The projects as stored, by lower-case id, in the JSON the list answers with.
  QMap<QString, QJsonObject>& projects() { return m_projects; }
  // What GET …/revisions/head answers for a project, as JSON; a project without one answers "PROJECT_HEAD_NOT_FOUND".
  void setHead(const QString& projectID, QByteArray headJSON) { m_heads.insert(projectID, std::move(headJSON)); }
  // The last thumbnail PUT for each project.
  const QMap<QString, QByteArray>& thumbnails() const { return m_thumbnails; }
  // Registered push devices by id, as the POST sent them.
  const QMap<QString, QJsonObject>& devices() const { return m_devices; }

  // The blob store behind the presigned links.
  QMap<QString, QByteArray>& blobs() { return m_blobs; }
  // A link that lets `method` ("GET" or "PUT") reach the blob `key` until `expiresAt` (seconds since the epoch;
  // the default is an hour from now).
  QUrl presignedURL(const QByteArray& method, const QString& key, std::optional<qint64> expiresAt = std::nullopt) const;

  // Stores `bytes` as an asset blob under its lower-case SHA-256, which it returns.
  QString putAsset(const QByteArray& bytes);
  // The next `count` reads of the blob `key` through a link answer its bytes with one byte changed.
  void corruptNextReads(const QString& key, int count = 1) { m_corruptReads[key] += count; }
  // How long the links that download-urls and prepare hand out live, in seconds from the request; a negative value
  // hands out links that have already expired.
  void setLinkLifetimeSeconds(qint64 seconds) { m_linkLifetimeSeconds = seconds; }
  // A project with a head revision: `manifest` as {"path", "sha256", "size"} entries and the document as the head
  // carries it. Returns the revision id (lower case).
  QString addProjectWithHead(const QString& projectID, const QString& name, const QJsonArray& manifest,
                             const QString& documentGzipBase64);
  // Every revision a project's head has been, oldest first, as the head request answers them.
  QList<QJsonObject> revisions(const QString& projectID) const { return m_revisions.value(projectID); }
  // Push faults and other devices. The next `count` finalisations that move a head do move it and are then answered
  // with `answer` (a stall, a dropped connection) instead of their own answer: the client never learns they landed.
  void answerCommittedFinalizesWith(const Response& answer, int count = 1) {
    for (int i = 0; i < count; ++i) m_committedFinalizeAnswers.push_back(answer);
  }
  // Another device's revision on top of the project's head, with an empty manifest; the head moves to it. Returns
  // its id (lower case).
  QString pushFromElsewhere(const QString& projectID, const QString& documentGzipBase64);
  // What the fake Google authorization page does for a good request: the user approves, refuses, or the redirect is
  // forged with another state.
  enum class GoogleConsent { approve, refuse, forgeState };
  void setGoogleConsent(GoogleConsent consent) { m_googleConsent = consent; }
  // Where GET /v1/me says the account's picture is (this back end answers it with a not-found).
  QUrl defaultAvatarURL() const { return url(QStringLiteral("/avatars/usr_01.png")); }
  QUrl googleAuthorizationURL() const { return url(QStringLiteral("/google/auth")); }
  QUrl googleTokenURL() const { return url(QStringLiteral("/google/token")); }
  // ID tokens the token endpoint handed out, in order.
  const QStringList& issuedGoogleIDTokens() const { return m_issuedGoogleIDTokens; }

  // Generation (bearer token required): POST /v1/files/upload-url ({"mime", "size", "sha256"}; bytes already
  // finalised under the same SHA-256 answer {"alreadyReady": true} and need no upload, others get a pending file and a
  // presigned PUT link whose upload must carry exactly the declared size and hash, else 400 "BadDigest"), POST
  // /v1/files/{id}/finalize (409 "FILE_NOT_UPLOADED" before the bytes arrived), POST /v1/jobs/estimate, POST /v1/jobs
  // (the "Idempotency-Key" header required; a key seen before answers the "IDEMPOTENT_REPLAY" body; every file input
  // must name a finalised file), POST /v1/jobs/{id}/cancel (409 "JOB_CANCEL_NOT_ALLOWED" once the job ended) and GET
  // /v1/jobs/{id}/events: the job's events after "Last-Event-ID" as "data:" lines, the stream closed after a terminal
  // one and held open otherwise (script the route for heartbeats, closes, 401 or 429).
  struct GenerationFile {
    QString mime;
    qint64 size = 0;
    QString sha256;
    bool uploaded = false;
    bool finalized = false;
  };
  struct GenerationJob {
    QString idempotencyKey;
    QJsonObject body;
    QString status = QStringLiteral("queued");
    // Each event's JSON, in order.
    QList<QJsonObject> events;
  };
  // By file id ("file_<n>") and job id ("job_<n>").
  QMap<QString, GenerationFile>& generationFiles() { return m_generationFiles; }
  QMap<QString, GenerationJob>& generationJobs() { return m_generationJobs; }
  // The events a new job gets; by default it is created and then succeeds with one PNG output.
  void setNewJobEvents(QList<QJsonObject> events) { m_newJobEvents = std::move(events); }
  // One job event: {"id", "ts", "type"} and "status" when given.
  static QJsonObject jobEvent(qint64 id, const QString& type, const std::optional<QString>& status = std::nullopt);
  // What POST /v1/jobs/estimate answers as "credits" (and each new job's "estimateCredits").
  void setEstimateCredits(qint64 credits) { m_estimateCredits = credits; }

  // Generation outputs: GET /v1/files/{id}/download-url (bearer token) answers {"url", "expiresAt"} with a presigned
  // GET link of the output's bytes in the blob store, or the address set for the file (a "file:" URL, a dead link,
  // text that is no URL); 404 "FILE_NOT_FOUND" for a file that has neither. Script "GET /blobs/{key}" for bodies
  // that come slowly or without a length.
  void putGenerationOutput(const QString& fileID, QByteArray bytes) { m_blobs.insert(generationOutputKey(fileID), std::move(bytes)); }
  void setGenerationOutputURL(const QString& fileID, const QString& url) { m_generationOutputURLs.insert(fileID, url); }
  static QString generationOutputKey(const QString& fileID) { return QStringLiteral("generation-output-") + fileID; }
  // GET /v1/jobs/{id} (bearer token) answers these statuses in turn, the last one again and again; a job without
  // any answers its stored status with no outputs, an unknown job 404 "JOB_NOT_FOUND".
  void setJobStatuses(const QString& jobID, QList<QJsonObject> statuses) { m_jobStatuses.insert(jobID, std::move(statuses)); }
  // One status answer: {"id", "status", "estimateCredits": 4, "createdAt"} and "outputs" as fileId:mime pairs.
  static QJsonObject jobStatus(const QString& jobID, const QString& status,
                               const QList<std::pair<QString, QString>>& outputs = {});

  // The starter asset pack (bearer token required for the record): GET /v1/asset-packs/default answers the record set
  // here, or 404 "ASSET_PACK_NOT_FOUND" while none is; GET /asset-packs/{file} (no token) serves the archives put
  // here with their length, 404 for an unknown one.
  void setDefaultAssetPack(std::optional<QJsonObject> record) { m_defaultAssetPack = std::move(record); }
  void putAssetPackArchive(const QString& file, QByteArray bytes) { m_assetPackArchives.insert(file, std::move(bytes)); }
  QUrl assetPackArchiveURL(const QString& file) const { return url(QStringLiteral("/asset-packs/") + file); }
  // A complete record of the default pack whose archive is `archive`, its size and lower-case digest.
  static QJsonObject assetPackRecord(const QUrl& downloadURL, const QByteArray& archive, qint64 version = 1);
  // Credits (bearer token required, 401 without): GET /v1/credits/balance answers {"balance", "updatedAt"} with the
  // balance set here; GET /v1/credits/ledger answers the ledger set here a page at a time, newest first as given,
  // with "nextCursor" naming the offset of the following page ("c<offset>", absent on the last page), starting at
  // the offset its "cursor" names (the first page without one; 400 "VALIDATION_FAILED" for a cursor it never gave).
  void setCreditBalance(qint64 balance) { m_creditBalance = balance; }
  void setCreditLedger(QList<QJsonObject> entries, int pageSize = 2) {
    m_creditLedger = std::move(entries);
    m_creditLedgerPageSize = pageSize;
  }
  // One ledger entry: {"id", "type", "delta", "reason", "createdAt"} and "jobId" when given.
  static QJsonObject creditLedgerEntry(const QString& id, const QString& type, qint64 delta, const QString& createdAt,
                                       const std::optional<QString>& jobId = std::nullopt);

  // Edit leases and project events (bearer token required; 404 "PROJECT_NOT_FOUND" for an unknown project). POST
  // /v1/projects/{id}/lease ({"deviceId", "deviceName", "force"}) grants or renews the lease for leaseLifetime
  // seconds and answers the holder; while another device holds a lease that has not run out it answers 409
  // "PROJECT_LEASE_HELD" with that holder as the details, unless "force" is true. DELETE /v1/projects/{id}/lease
  // ({"deviceId"}) ends the device's lease (204 either way). Each access token stands for one device: while a live
  // lease belongs to a device whose token is not the finalising request's, PUT …/revisions/{revision} is refused
  // with "PROJECT_LEASE_HELD" too. GET /v1/projects/{id}/events opens the project's event stream: a "sync" frame
  // with the head and lease, then the lines set with setProjectEventLines(), held open until closeStreams() or until
  // the time set with setProjectEventsCloseAfter() (which closes every open stream); script the route for 401.
  // Lease changes and the control calls below write their frames to every open stream. Each finalisation that
  // moves a head sends "head-moved" (the head, the finalising request's "deviceName", and "deviceId" when it came
  // from the lease's holder) to the project's open streams, the finalising computer's own included.
  struct ProjectLease {
    QString deviceId;
    QString deviceName;
    QDateTime expiresAt;
    // The access token of the device that took it.
    QByteArray token;
  };
  const QMap<QString, ProjectLease>& leases() const { return m_leases; }
  void setLeaseLifetimeSeconds(qint64 seconds) { m_leaseLifetimeSeconds = seconds; }
  // The name the leases of the device that signs in with `accessToken` carry, in place of the name its requests
  // give: computers started on one machine all give that machine's name, and a test tells them apart this way.
  void nameDeviceOfToken(const QString& accessToken, const QString& deviceName) {
    m_deviceNamesByToken.insert(accessToken.toUtf8(), deviceName);
  }
  // Lines the project's stream sends after its "sync" frame, each as it stands ("data: {...}", ": comment", "").
  void setProjectEventLines(const QString& projectID, QList<QByteArray> lines) {
    m_projectEventLines.insert(projectID.toLower(), std::move(lines));
  }
  void setProjectEventsCloseAfter(std::optional<int> milliseconds) { m_projectEventsCloseAfter = milliseconds; }
  // One frame as its stream line: "data: <json>" and a blank line.
  static QByteArray eventLine(const QJsonObject& frame);
  // Another device at work on the project: it finalises a revision (the head moves; "head-moved" is sent), takes
  // the lease (over any holder; "lease-taken"), or deletes the project (its head reads "PROJECT_NOT_FOUND" from
  // then on; "deleted"). The revision id is returned in lower case.
  QString pushRevisionAsOtherDevice(const QString& projectID, const QString& documentGzipBase64,
                                    const QString& deviceName = QStringLiteral("Vorn Studio (Other Desk)"));
  ProjectLease takeLeaseAsOtherDevice(const QString& projectID, const QString& deviceId = QStringLiteral("other-device"),
                                      const QString& deviceName = QStringLiteral("Vorn Studio (Other Desk)"));
  void deleteProjectAsOtherDevice(const QString& projectID);
  // "/v1/projects/<id>/events", the target of the project's event streams.
  static QString projectEventsPath(const QString& projectID);
  // Billing (bearer token required, 401 without): GET /v1/billing/tiers and /packs answer the catalogues set here (by
  // default the tiers "free", "pro" at 2000 and "max" at 5000 cents, and the packs "small" and "large"); GET
  // /v1/billing/subscription answers {"subscription": …}, null while none is set. POST
  // /v1/billing/checkout/subscription
  // ("tierKey") and /checkout/pack ("packKey") need the "Idempotency-Key" header (400 "VALIDATION_FAILED" without it):
  // a key seen before is answered with the "IDEMPOTENT_REPLAY" body, a new one with {"sessionId": "cs_<n>", "url"},
  // the address set with setBillingCheckoutURL (by default "https://checkout.stripe.invalid/c/cs_<n>"); an unknown
  // tier or pack is 404 "TIER_NOT_FOUND" / "PACK_NOT_FOUND". POST /v1/billing/portal answers {"url"}. POST
  // /v1/billing/subscription/cancel ({"atPeriodEnd"}) sets the subscription to end with its period (404
  // "BILLING_NO_SUBSCRIPTION" without one). POST /v1/billing/subscription/change ({"tierKey"} and the header, a key
  // seen before replays) puts a pricier tier in force at once, schedules a cheaper paid one for the period's end,
  // sets the subscription to end with its period for a free one, and for its own tier removes a scheduled change or
  // cancellation, or answers 409 "BILLING_SAME_TIER" when there is none. Script the routes for other answers and
  // delays.
  void setBillingTiers(QJsonArray tiers) { m_billingTiers = std::move(tiers); }
  void setBillingPacks(QJsonArray packs) { m_billingPacks = std::move(packs); }
  void setBillingSubscription(std::optional<QJsonObject> subscription) {
    m_billingSubscription = std::move(subscription);
  }
  const std::optional<QJsonObject>& billingSubscription() const { return m_billingSubscription; }
  // None hands out the default address.
  void setBillingCheckoutURL(std::optional<QString> url) { m_billingCheckoutURL = std::move(url); }
  void setBillingPortalURL(QString url) { m_billingPortalURL = std::move(url); }
  // One tier of the catalogue, complete: {"key", "displayName", "currency": "usd", "perks": [], …, "isCurrent"}, and
  // "priceCents" when given.
  static QJsonObject billingTier(const QString& key, std::optional<qint64> priceCents, bool isCurrent = false);
  // An active subscription on `tierKey` for May 2026, not set to end.
  static QJsonObject billingSubscriptionRecord(const QString& tierKey);
  // The subscription answer's body, {"subscription": …} (null for none), for scripting.
  static QByteArray billingSubscriptionAnswer(const std::optional<QJsonObject>& subscription);

  // Control calls (no token; refused 403 "CONTROL_LOOPBACK_ONLY" unless the caller is on the loopback address), so
  // that a person or a test driving the vorn-fake-backend program can act as another computer and break answers:
  //  - POST /control/projects/{id}/push ({"documentGzipBase64"?, "deviceName"?}): another device's revision on top
  //    of the head (the head's own document again without one), as pushRevisionAsOtherDevice; answers
  //    {"headRevisionId"};
  //  - POST /control/projects/{id}/lease ({"deviceId"?, "deviceName"?}): another device takes the lease over any
  //    holder, as takeLeaseAsOtherDevice; answers the lease;
  //  - DELETE /control/projects/{id}: another device deletes the project, as deleteProjectAsOtherDevice (204);
  //  - POST /control/answers ({"route": "<METHOD> <path>", "fault": "stall" | "drop", "count"?: 1 to 100}): the
  //    route's next requests get no answer, or their connection dropped, without the route running; the route
  //    "finalize-after-commit" instead lets the next finalisations move the head and then loses their answers;
  //  - POST /control/answers/release: drops every stalled request's connection; answers {"released": n}.
  // An unknown project is 404 "PROJECT_NOT_FOUND", a body the call cannot use 400 "VALIDATION_FAILED".
  // Replaces routes from seed JSON: an object whose members are "<METHOD> <path>" with {"status": 200,
  // "body": <any JSON>, "headers": {"name": "value"}}. Returns what is wrong with the text, or none.
  std::optional<QString> seed(const QByteArray& json);

 private:
  Response withEntitlements(Response response) const;
  void routeContract(const QByteArray& method, const QString& path, Handler handler);

  void routeAccount();
  void routeTwoFactor();
  void routeProjects();
  void routeDevices();
  void routeBlobs();
  void routeSync();
  void routeGoogle();
  void routeGeneration();
  void routeGenerationResults();
  void routeAssetPacks();
  void routeCredits();
  void routeProjectLeaseAndEvents();
  void routeControls();
  // A finalisation from a device other than the live lease's holder.
  std::optional<Response> refusedByLease(const Request& request, const QString& projectID) const;
  static QJsonObject leaseJson(const ProjectLease& lease);
  void routeBilling();
  // A presigned upload of a generation file that does not carry the bytes the upload slot was asked for.
  std::optional<Response> refusedGenerationUpload(const QString& blobKey, const QByteArray& bytes);
  Response tokenPairAnswer(int status = 200, const QString& accountID = QString::fromLatin1(kFirstAccountID));
  // The project's account, as the project routes check it.
  QString ownerOf(const QString& projectID) const {
    return m_projectOwners.value(projectID.toLower(), QString::fromLatin1(kFirstAccountID));
  }

  QByteArray m_entitlementsVersion = "ent-1";
  bool m_mfaEnabled = false;
  int m_feedbackCount = 0;
  int m_issuedPairs = 0;
  QSet<QString> m_liveRefreshTokens;
  QMap<QString, QString> m_accountsByEmail;
  QMap<QString, QString> m_tokenAccounts;
  QMap<QString, QString> m_projectOwners;
  bool m_refusesAnotherAccountsProjects = false;
  QSet<QString> m_spentRefreshTokens;
  QMap<QString, QJsonObject> m_projects;
  QMap<QString, QByteArray> m_heads;
  QMap<QString, QByteArray> m_thumbnails;
  QMap<QString, QJsonObject> m_devices;
  int m_deviceCount = 0;
  QMap<QString, QByteArray> m_blobs;
  QMap<QString, int> m_corruptReads;
  qint64 m_linkLifetimeSeconds = 3600;
  QMap<QString, QList<QJsonObject>> m_revisions;
  std::deque<Response> m_committedFinalizeAnswers;
  struct GoogleGrant {
    QString clientID;
    QString redirectURI;
    QString challenge;
    bool spent = false;
  };
  GoogleConsent m_googleConsent = GoogleConsent::approve;
  QMap<QString, GoogleGrant> m_googleGrants;
  QStringList m_issuedGoogleIDTokens;
  QByteArray m_modelsCatalogJSON = defaultModelsCatalogJSON();
  QMap<QString, GenerationFile> m_generationFiles;
  QMap<QString, GenerationJob> m_generationJobs;
  QList<QJsonObject> m_newJobEvents;
  QMap<QString, QString> m_generationOutputURLs;
  QMap<QString, QList<QJsonObject>> m_jobStatuses;
  qint64 m_estimateCredits = 12;
  std::optional<QJsonObject> m_defaultAssetPack;
  QMap<QString, QByteArray> m_assetPackArchives;
  qint64 m_creditBalance = 1200;
  QList<QJsonObject> m_creditLedger;
  int m_creditLedgerPageSize = 2;
  QMap<QString, ProjectLease> m_leases;
  QMap<QByteArray, QString> m_deviceNamesByToken;
  qint64 m_leaseLifetimeSeconds = 120;
  QMap<QString, QList<QByteArray>> m_projectEventLines;
  std::optional<int> m_projectEventsCloseAfter;
  QJsonArray m_billingTiers;
  QJsonArray m_billingPacks;
  std::optional<QJsonObject> m_billingSubscription;
  std::optional<QString> m_billingCheckoutURL;
  QString m_billingPortalURL = QStringLiteral("https://billing.stripe.invalid/p/session");
  QSet<QString> m_billingIdempotencyKeys;
  int m_billingCheckouts = 0;
};

}  // namespace vorn::test
