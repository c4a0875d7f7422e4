#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <exception>

namespace vorn {

// A transfer link from the back end that is not an http or https URL. Presigned links are followed without
// question, so a "file:" link would copy a local file into a bundle (and the next push would upload it) or read one
// out: such a link is refused before anything is transferred. The text names the scheme only: the link itself
// carries its authorisation and is never shown or logged.
class TransferLinkRejected : public std::exception {
 public:
  TransferLinkRejected(const QString& purpose, const QUrl& link);
  const QString& description() const { return m_description; }
  const char* what() const noexcept override { return m_what.constData(); }

 private:
  QString m_description;
  QByteArray m_what;
};

// Throws TransferLinkRejected unless `link` is an absolute http or https URL with a host. `purpose` says what
// the link was for ("the download link of asset <sha256>").
void requireHTTPTransferLink(const QUrl& link, const QString& purpose);

}  // namespace vorn
