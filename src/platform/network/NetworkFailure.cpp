/*
 * Folds Qt's reply errors into the smaller set of URL error codes, with several Qt errors sharing
 * one result. Most proxy failures are reported like the same failure of the host itself.
 */
#include "platform/network/NetworkFailure.h"

namespace vorn {

URLErrorCode NetworkFailure::urlErrorCode(QNetworkReply::NetworkError qtError) {
  using E = QNetworkReply::NetworkError;
  switch (qtError) {
    case E::ConnectionRefusedError:
    case E::ProxyConnectionRefusedError:
      return URLErrorCode::cannotConnectToHost;
    case E::RemoteHostClosedError:
    case E::ProxyConnectionClosedError:
      return URLErrorCode::networkConnectionLost;
    case E::HostNotFoundError:
    case E::ProxyNotFoundError:
      return URLErrorCode::cannotFindHost;
    case E::TimeoutError:
    case E::ProxyTimeoutError:
      return URLErrorCode::timedOut;
    // QNetworkReply reports abort() with this error, so a stopped request stays distinct from a
    // lost connection.
    case E::OperationCanceledError:
      return URLErrorCode::cancelled;
    case E::SslHandshakeFailedError:
      return URLErrorCode::secureConnectionFailed;
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::BackgroundRequestNotAllowedError:
      return URLErrorCode::notConnectedToInternet;
    case E::TooManyRedirectsError:
    case E::InsecureRedirectError:
      return URLErrorCode::httpTooManyRedirects;
    case E::ProtocolUnknownError:
      return URLErrorCode::unsupportedURL;
    case E::ProtocolInvalidOperationError:
    case E::ProtocolFailure:
      return URLErrorCode::badServerResponse;
    case E::ProxyAuthenticationRequiredError:
      return URLErrorCode::userAuthenticationRequired;
    // Everything not listed ends here, including Qt's errors for HTTP statuses such as
    // ContentNotFoundError, and NoError too, so unknown does not prove that the transfer failed.
    default:
      return URLErrorCode::unknown;
  }
}

}  // namespace vorn
