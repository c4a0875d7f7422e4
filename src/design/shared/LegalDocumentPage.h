#pragma once

#include "backend/records/LegalRecords.h"

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>

class QNetworkAccessManager;

namespace vorn::VornFoundation {

// The navigation policy of legal document pages: only http and https load inside the viewer (links to other sites
// included); anything else is cancelled, and a link the user clicked is handed to the system, so a mail link opens
// the mail application. A file: address (or one without a scheme, which the system opener reads as a path) is
// never handed on: the system opener would start whatever local program or document it names.
class LegalDocumentNavigationDecider {
 public:
  enum class Policy { allow, cancel };
  using OpenExternal = std::function<void(const QUrl&)>;

  // `openExternal` receives the clicked links meant for the system; by default QDesktopServices opens them.
  LegalDocumentNavigationDecider() : LegalDocumentNavigationDecider(OpenExternal()) {}
  explicit LegalDocumentNavigationDecider(OpenExternal openExternal);

  Policy decide(const QUrl& url, bool isLinkActivation) const;
  // Whether a cancelled, clicked link of this address may go to the system opener.
  static bool mayOpenExternally(const QUrl& url);

 private:
  OpenExternal m_openExternal;
};

// One legal document as a page of the viewer: forms the document's address against the web host, loads the page
// once over the network and records whether that load finished or failed. The presenting screen builds the pages
// for the whole list as soon as it arrives (pages()), so a document usually shows at once when opened. Only the
// newest load may change the flags; an abandoned one ends without effect. Main thread only.
//
// The page is HTML that the viewer renders with Qt's rich-text engine: no script runs and only Qt's subset of HTML
// and CSS draws.
class LegalDocumentPage : public QObject {
  Q_OBJECT

 public:
  // A page for `document`, or null when no address can be formed from its url. It does not start loading.
  static std::shared_ptr<LegalDocumentPage> create(
      const LegalDocumentDTO& document, const QUrl& webHost, QNetworkAccessManager* network,
      LegalDocumentNavigationDecider decider = LegalDocumentNavigationDecider());
  // A page per kind, every one already loading; a later document of a kind replaces an earlier one, and a
  // document without a usable address is left out.
  static std::map<QString, std::shared_ptr<LegalDocumentPage>> pages(
      const QList<LegalDocumentDTO>& documents, const QUrl& webHost, QNetworkAccessManager* network,
      const LegalDocumentNavigationDecider& decider = LegalDocumentNavigationDecider());
  // The document's absolute address: `url` resolved against the web host; invalid when it can't be formed.
  static QUrl documentURL(const QString& url, const QUrl& webHost);

  ~LegalDocumentPage() override;

  // What one page may hold: a long set of terms is a few hundred KiB of HTML. A longer answer fails the load
  // (or the link) as too long.
  static constexpr qint64 kDefaultMaxDocumentBytes = 4 * 1024 * 1024;
  // For loads and links started later.
  void setMaxDocumentBytes(qint64 bytes) { m_maxDocumentBytes = bytes; }

  const LegalDocumentDTO& document() const { return m_document; }
  const QUrl& documentURL() const { return m_documentURL; }
  bool isReady() const { return m_isReady; }
  bool loadFailed() const { return m_loadFailed; }
  bool isLoading() const { return m_reply != nullptr; }
  // What the page shows and where it came from (links inside it resolve against that address).
  const QString& html() const { return m_html; }
  const QUrl& contentURL() const { return m_contentURL; }

  // Starts a load of the document under a new load identity.
  void startLoading();
  // Abandons the current load and starts again from a clean state (the failure view's "Try again").
  void retry();
  // A link the user clicked in the page: resolved against the shown address and put to the decider. An http(s)
  // link loads inside the page without touching the flags; others are cancelled (and perhaps opened elsewhere).
  void followLink(const QUrl& link);

 Q_SIGNALS:
  void isReadyChanged(bool ready);
  void loadFailedChanged(bool failed);
  void contentChanged();

 private:
  LegalDocumentPage(LegalDocumentDTO document, QUrl documentURL, QNetworkAccessManager* network,
                    LegalDocumentNavigationDecider decider);
  void setReady(bool ready);
  void setFailed(bool failed);
  void finishLoad(QNetworkReply* reply, quint64 loadID);
  void finishNavigation(QNetworkReply* reply);

  LegalDocumentDTO m_document;
  QUrl m_documentURL;
  QPointer<QNetworkAccessManager> m_network;
  qint64 m_maxDocumentBytes = kDefaultMaxDocumentBytes;
  LegalDocumentNavigationDecider m_decider;
  bool m_isReady = false;
  bool m_loadFailed = false;
  QString m_html;
  QUrl m_contentURL;
  QPointer<QNetworkReply> m_reply;       // the running document load
  QPointer<QNetworkReply> m_navigation;  // a link the user followed inside the page
  quint64 m_activeLoadID = 0;            // 0: no load yet
  quint64 m_nextLoadID = 1;
};

}  // namespace vorn::VornFoundation
