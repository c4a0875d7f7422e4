#pragma once

#include <QNetworkReply>
#include <QString>

#include <exception>

namespace vorn {

// The URL-loading error codes callers classify transport failures by, with the values the URL-loading system of
// the platform the back end's contract was written for gives them.
enum class URLErrorCode : int {
  unknown = -1,
  cancelled = -999,
  badURL = -1000,
  timedOut = -1001,
  unsupportedURL = -1002,
  cannotFindHost = -1003,
  cannotConnectToHost = -1004,
  networkConnectionLost = -1005,
  dnsLookupFailed = -1006,
  httpTooManyRedirects = -1007,
  resourceUnavailable = -1008,
  notConnectedToInternet = -1009,
  badServerResponse = -1011,
  userAuthenticationRequired = -1013,
  cannotDecodeContentData = -1016,
  dataLengthExceedsMaximum = -1103,
  secureConnectionFailed = -1200,
  serverCertificateUntrusted = -1202,
};

// The one transport error: an exchange that ended without an answer (no connection, a lost connection, a time-out,
// a cancellation, an answer that is not HTTP). It carries the URL-loading code that callers classify it by and the
// Qt error it came from. Thrown by the URL-session layer; the back-end client wraps it in `VornError::network`.
class NetworkFailure : public std::exception {
 public:
  NetworkFailure(URLErrorCode code, QNetworkReply::NetworkError qtError, QString description = {})
      : code(code), qtError(qtError), description(std::move(description)) {}
  // From what Qt reported; the code is the one its kind of failure has.
  explicit NetworkFailure(QNetworkReply::NetworkError qtError, QString description = {})
      : NetworkFailure(urlErrorCode(qtError), qtError, std::move(description)) {}

  const char* what() const noexcept override { return "network failure"; }

  // The URL-loading code of a Qt network error. Qt reports an aborted transfer (ours or a transfer time-out) as
  // OperationCanceledError; the session layer tells the two apart itself.
  static URLErrorCode urlErrorCode(QNetworkReply::NetworkError qtError);

  URLErrorCode code;
  QNetworkReply::NetworkError qtError;
  QString description;
};

}  // namespace vorn
