/*
 * Refuses a transfer link unless it is valid, names a host and uses http or https, throwing an
 * error built from the purpose and the scheme.
 */
#include "cloud/sync/api/TransferLinkCheck.h"

namespace vorn {

TransferLinkRejected::TransferLinkRejected(const QString& purpose, const QUrl& link)
    : m_description(QStringLiteral("%1 is not an http or https link (scheme \"%2\"); it was not followed")
                        .arg(purpose, link.scheme().isEmpty() ? QStringLiteral("none") : link.scheme())),
      m_what(m_description.toUtf8()) {}

void requireHTTPTransferLink(const QUrl& link, const QString& purpose) {
  const QString scheme = link.scheme().toLower();
  if (!link.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
      link.host().isEmpty()) {
    throw TransferLinkRejected(purpose, link);
  }
}

}  // namespace vorn
