#pragma once

#include "platform/CancellationToken.h"
#include "platform/network/LineStream.h"
#include "platform/network/URLRequest.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

class QIODevice;
class QNetworkAccessManager;

namespace vorn {

struct DownloadDigest;
class DownloadProgressDelegate;
class UploadProgressDelegate;

// Our URL-loading session on QNetworkAccessManager: one awaitable exchange per request that finishes with the
// whole body and the response, or throws `NetworkFailure` with the URL-loading code of what went wrong.
// - Redirects are never followed: a 3xx answer is returned as it came, and callers treat it as an error status.
// - A request's time-out is an idle time-out; running out of it fails as `timedOut`.
// - Cancelling the token aborts the exchange, which fails as `cancelled`.
// - An answer whose body breaks off (the connection closes or resets mid-body) is a transport failure, never a
//   short body; so is one Qt could not decode (cannotDecodeContentData), whatever its status said.
// - A body longer than the request's maxBodyBytes (or the default of its kind of exchange) fails as
//   dataLengthExceedsMaximum, as soon as its head announces more or the bytes pass the cap.
// - lines() reads an answer as it arrives, for server-sent events.
// - download() and upload() move a body between a device (a file) and the network as it goes, for transfers too
//   large to hold in memory.
// Main thread only: the exchange starts there and resumes there (QNetworkAccessManager moves the bytes on its own
// thread). The application's back-end client uses shared().
class URLSession {
 public:
  // `network` is borrowed; a session whose manager is gone fails every exchange.
  explicit URLSession(QNetworkAccessManager* network);

  // The application's session, with its own manager owned by the application object.
  static URLSession& shared();

  QCoro::Task<URLDataResult> data(URLRequest request, CancellationToken cancel = {}) const;
  // The request as a stream of lines (a server-sent event stream): resumes once the answer's head has arrived, with
  // the body read line by line as it comes in. Fails like data() when no answer comes; a transfer that breaks off
  // later (a lost connection, the idle time-out, the token's cancellation, a line longer than `maxLineBytes`) fails
  // the next line read once the lines before it are read.
  QCoro::Task<OpenedLineStream> lines(URLRequest request, CancellationToken cancel = {},
                                      qsizetype maxLineBytes = LineSplitter::kMaxLineBytes) const;
  // The answer's body written to `sink` (open for writing) as it arrives, whatever the status; resumes with the
  // response once the exchange has ended. Fails like data(); what reached `sink` before a failure stays there for
  // the caller to discard. A write that `sink` refuses ends the exchange with std::filesystem::filesystem_error.
  // `sink` is written from a pool thread while the exchange runs (see DownloadWriter) and is left alone from the
  // moment it resumes; nothing else may use it in between. With `digest`, the body is hashed as it is written and
  // `*digest` holds its size and SHA-256 once the exchange has ended without a failure.
  QCoro::Task<URLResponse> download(URLRequest request, QIODevice& sink, DownloadProgressDelegate* progress = nullptr,
                                    CancellationToken cancel = {}, DownloadDigest* digest = nullptr) const;
  // The request's body streamed from `body` (open for reading; the request's headers say its length); the answer's
  // body is discarded unread. Fails like data().
  QCoro::Task<URLResponse> upload(URLRequest request, QIODevice& body, UploadProgressDelegate* progress = nullptr,
                                  CancellationToken cancel = {}) const;

 private:
  QPointer<QNetworkAccessManager> m_network;
};

}  // namespace vorn
