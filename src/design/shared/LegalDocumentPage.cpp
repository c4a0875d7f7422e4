/*
 * Turns legal documents into pages: an address is formed, put to the decider and fetched, and the
 * finished reply is decoded into m_html and m_contentURL. Document loads and followed links take
 * separate paths. The first matches its reply by load id and sets the ready and failed flags; the
 * second matches by reply pointer and leaves the flags alone. Both paths check the scheme before
 * the request and again on the reply's final address.
 */
#include "design/shared/LegalDocumentPage.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/network/ReplyBodyLimit.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

namespace vorn::VornFoundation {
namespace {

bool isLegalWebScheme(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Redirects may go from http to https but not back, so an https page that redirects to http ends
// with an error and counts as a failed load.
QNetworkRequest legalPageRequest(const QUrl& url) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setRawHeader("Accept", "text/html");
  return request;
}

// The reply's body as text, in the charset its Content-Type names (UTF-8 when it names none or an unknown one).
QString decodeLegalBody(QNetworkReply* reply) {
  // readAll() drains the reply, so this can be done only once per reply.
  const QByteArray body = reply->readAll();
  const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
  const int at = type.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
  if (at >= 0) {
    // The 8 is the length of "charset=". From text/html; charset="ISO-8859-1"; x=y this cuts at
    // the next semicolon, then drops spaces and quotes, leaving ISO-8859-1.
    const QString name = type.mid(at + 8).section(QLatin1Char(';'), 0, 0).trimmed().remove(QLatin1Char('"'));
    QStringDecoder decoder(name.toLatin1().constData());
    if (decoder.isValid()) return decoder(body);
  }
  return QString::fromUtf8(body);
}

// A reply whose redirects led off the web (to a file: address, say) is not shown.
bool legalReplyEndedOnTheWeb(QNetworkReply* reply) { return isLegalWebScheme(reply->url()); }

QString legalTooLongText(qint64 maxBytes) {
  return QStringLiteral("the page is longer than %1 bytes").arg(maxBytes);
}

}  // namespace

LegalDocumentNavigationDecider::LegalDocumentNavigationDecider(OpenExternal openExternal)
    : m_openExternal(std::move(openExternal)) {
  // An empty function is replaced here because decide() calls m_openExternal without testing it,
  // and calling an empty std::function throws.
  if (!m_openExternal) m_openExternal = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

bool LegalDocumentNavigationDecider::mayOpenExternally(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !scheme.isEmpty() && scheme != QLatin1String("file");
}

LegalDocumentNavigationDecider::Policy LegalDocumentNavigationDecider::decide(const QUrl& url,
                                                                              bool isLinkActivation) const {
  if (url.isEmpty()) return Policy::cancel;
  if (isLegalWebScheme(url)) return Policy::allow;
  // Handing the link on still returns cancel: the result only tells the caller whether to load the
  // address in the page. Without a click nothing reaches the system, so a document's own address
  // can't start another application.
  if (isLinkActivation && mayOpenExternally(url)) m_openExternal(url);
  return Policy::cancel;
}

// An absolute `url` keeps its own host; a relative one takes webHost's, so "/legal/../terms"
// becomes "/terms" on that host. The scheme is not judged here: a mailto: address passes and is
// refused later by startLoading().
QUrl LegalDocumentPage::documentURL(const QString& url, const QUrl& webHost) {
  const QUrl reference(url, QUrl::StrictMode);
  if (!reference.isValid() || url.trimmed().isEmpty()) return {};
  const QUrl resolved = webHost.resolved(reference);
  if (!resolved.isValid() || resolved.isRelative()) return {};
  return resolved.adjusted(QUrl::NormalizePathSegments);
}

std::shared_ptr<LegalDocumentPage> LegalDocumentPage::create(const LegalDocumentDTO& document, const QUrl& webHost,
                                                             QNetworkAccessManager* network,
                                                             LegalDocumentNavigationDecider decider) {
  QUrl url = documentURL(document.url, webHost);
  if (!url.isValid()) return nullptr;
  return std::shared_ptr<LegalDocumentPage>(
      new LegalDocumentPage(document, std::move(url), network, std::move(decider)));
}

std::map<QString, std::shared_ptr<LegalDocumentPage>> LegalDocumentPage::pages(
    const QList<LegalDocumentDTO>& documents, const QUrl& webHost, QNetworkAccessManager* network,
    const LegalDocumentNavigationDecider& decider) {
  std::map<QString, std::shared_ptr<LegalDocumentPage>> result;
  for (const LegalDocumentDTO& document : documents) {
    std::shared_ptr<LegalDocumentPage> page = create(document, webHost, network, decider);
    if (!page) continue;
    // When a kind repeats, this assignment drops the map's hold on the earlier page, whose
    // destructor then aborts its load.
    result[document.kind] = page;
    if (!page->isReady() && !page->isLoading()) page->startLoading();
  }
  return result;
}

LegalDocumentPage::LegalDocumentPage(LegalDocumentDTO document, QUrl documentURL, QNetworkAccessManager* network,
                                     LegalDocumentNavigationDecider decider)
    : m_document(std::move(document)),
      m_documentURL(std::move(documentURL)),
      m_network(network),
      m_decider(std::move(decider)) {}

LegalDocumentPage::~LegalDocumentPage() {
  // The replies outlive nothing of ours: abandoning them keeps their late answers from reaching a dead page.
  m_activeLoadID = 0;
  // abort() emits finished at once, while the connections still stand. Load ids start at 1, so
  // none matches 0 and finishLoad() only schedules the reply's deletion.
  if (m_reply) m_reply->abort();
  if (m_navigation) m_navigation->abort();
}

// The field changes before the signal, so a slot that reads isReady() sees the new value; setting
// the same value again emits nothing.
void LegalDocumentPage::setReady(bool ready) {
  if (m_isReady == ready) return;
  m_isReady = ready;
  Q_EMIT isReadyChanged(ready);
}

void LegalDocumentPage::setFailed(bool failed) {
  if (m_loadFailed == failed) return;
  m_loadFailed = failed;
  Q_EMIT loadFailedChanged(failed);
}

void LegalDocumentPage::startLoading() {
  assertMainThread();
  const quint64 loadID = m_nextLoadID++;
  m_activeLoadID = loadID;
  // The first load goes through the same policy as every later navigation: a document address that is not on the
  // web is refused and shows as a failed load.
  if (m_decider.decide(m_documentURL, false) != LegalDocumentNavigationDecider::Policy::allow) {
    setFailed(true);
    logNonFatal(
        logNetwork(), [&] { return QStringLiteral("Could not display legal document kind=") + m_document.kind; },
        QStringLiteral("navigation to %1 was cancelled").arg(m_documentURL.scheme()));
    return;
  }
  if (!m_network) return;
  QNetworkReply* reply = m_network->get(legalPageRequest(m_documentURL));
  limitReplyBody(reply, m_maxDocumentBytes);
  m_reply = reply;
  // The id is captured by value, so the reply keeps the identity it started with even after
  // m_activeLoadID has moved on.
  connect(reply, &QNetworkReply::finished, this, [this, reply, loadID] { finishLoad(reply, loadID); });
}

void LegalDocumentPage::finishLoad(QNetworkReply* reply, quint64 loadID) {
  // The reply is still emitting finished here, so it is deleted later, from the event loop. This
  // comes before the early returns so that abandoned replies are freed too.
  reply->deleteLater();
  const bool active = loadID == m_activeLoadID;
  // An abandoned load must leave m_reply alone, since by now it may point to a newer one.
  if (active) m_reply = nullptr;
  if (!active) return;
  const QNetworkReply::NetworkError error = reply->error();
  // Cut off for its length, the load was aborted: a failure, unlike an abandoned load.
  const bool tooLong = exceededReplyBodyLimit(reply);
  if (error == QNetworkReply::OperationCanceledError && !tooLong) return;
  if (!tooLong && error == QNetworkReply::NoError && legalReplyEndedOnTheWeb(reply)) {
    m_html = decodeLegalBody(reply);
    m_contentURL = reply->url();
    // The content goes out before the ready flag, so a viewer has filled its browser by the time
    // it makes it visible.
    Q_EMIT contentChanged();
    setReady(true);
    return;
  }
  setFailed(true);
  // Length is tested first because a cut-off reply also carries an abort error. NoError gets this
  // far only when the final address was not http or https.
  const QString description = tooLong                           ? legalTooLongText(m_maxDocumentBytes)
                              : error == QNetworkReply::NoError ? QStringLiteral("redirected off the web")
                                                                : reply->errorString();
  logNonFatal(
      logNetwork(), [&] { return QStringLiteral("Could not display legal document kind=") + m_document.kind; },
      description);
}

void LegalDocumentPage::retry() {
  assertMainThread();
  // Moving the identity on first makes the abandoned load's own ending (abort() finishes it at once) a no-op.
  m_activeLoadID = 0;
  if (QNetworkReply* old = m_reply.data()) {
    m_reply = nullptr;
    old->abort();
  }
  // Both flags are lowered before the new load, because startLoading() may raise the failed flag
  // at once for a refused address. Lowering it afterwards would hide that failure.
  setReady(false);
  setFailed(false);
  startLoading();
}

void LegalDocumentPage::followLink(const QUrl& link) {
  assertMainThread();
  // A link "privacy" in a page shown from /legal/terms leads to /legal/privacy. The base is the
  // page on show, which after a followed link is no longer the document's own address.
  const QUrl target = m_contentURL.isValid() ? m_contentURL.resolved(link) : m_documentURL.resolved(link);
  if (m_decider.decide(target, true) != LegalDocumentNavigationDecider::Policy::allow || !m_network) return;
  // Only the newest followed link counts, so one that is still loading is given up.
  if (m_navigation) m_navigation->abort();
  QNetworkReply* reply = m_network->get(legalPageRequest(target));
  limitReplyBody(reply, m_maxDocumentBytes);
  m_navigation = reply;
  connect(reply, &QNetworkReply::finished, this, [this, reply] { finishNavigation(reply); });
}

void LegalDocumentPage::finishNavigation(QNetworkReply* reply) {
  reply->deleteLater();
  if (reply != m_navigation) return;
  m_navigation = nullptr;
  // A link that fails to load leaves the document where it was; the flags describe the document's own load.
  if (exceededReplyBodyLimit(reply) || reply->error() != QNetworkReply::NoError || !legalReplyEndedOnTheWeb(reply)) {
    logNonFatal(logNetwork(), QStringLiteral("Could not follow a link in legal document kind=") + m_document.kind,
                exceededReplyBodyLimit(reply) ? legalTooLongText(m_maxDocumentBytes) : reply->errorString());
    return;
  }
  m_html = decodeLegalBody(reply);
  // The address after redirects is stored, so later relative links resolve against the place the
  // page really came from.
  m_contentURL = reply->url();
  Q_EMIT contentChanged();
}

}  // namespace vorn::VornFoundation
