/*
 * Runs one check whenever a reply's head or bytes arrive, and keeps the verdict as a dynamic
 * property on the reply itself, so it lasts as long as the reply.
 */
#include "platform/network/ReplyBodyLimit.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QVariant>

namespace vorn {
namespace {

constexpr char kBodyLimitExceededProperty[] = "vornBodyLimitExceeded";

void checkReplyBody(QNetworkReply* reply, qint64 maxBytes) {
  // A finished reply is left alone, so a late signal cannot mark a complete answer as too long.
  if (!reply || !reply->isRunning() || exceededReplyBodyLimit(reply)) return;
  const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
  bool known = false;
  const qint64 length = announced.toLongLong(&known);
  // With a cap of 1000, 1000 bytes pass and 1001 abort. Without a usable announced length only the
  // unread bytes count.
  if ((announced.isValid() && known && length > maxBytes) || reply->bytesAvailable() > maxBytes) {
    // Marked before the abort: aborting finishes the reply at once, and its handler reads the mark.
    reply->setProperty(kBodyLimitExceededProperty, true);
    reply->abort();
  }
}

}  // namespace

void limitReplyBody(QNetworkReply* reply, qint64 maxBytes) {
  if (!reply) return;
  const QPointer<QNetworkReply> guarded(reply);
  const auto check = [guarded, maxBytes] { checkReplyBody(guarded.data(), maxBytes); };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
  QObject::connect(reply, &QIODevice::readyRead, reply, check);
}

bool exceededReplyBodyLimit(const QNetworkReply* reply) {
  return reply && reply->property(kBodyLimitExceededProperty).toBool();
}

}  // namespace vorn
