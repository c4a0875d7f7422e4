#pragma once

#include <QtGlobal>

class QNetworkReply;

namespace vorn {

// Holds the body of a reply read straight from QNetworkAccessManager (not through URLSession, which has caps
// of its own) to `maxBytes`: a reply whose head announces a longer body, or whose buffered bytes pass the cap,
// is aborted at once, and `exceededReplyBodyLimit` then tells that failure from any other. Call it right after
// the request is sent and check it first when the reply finishes: an aborted reply may still carry the
// answer's status. Main thread, like the reply.
void limitReplyBody(QNetworkReply* reply, qint64 maxBytes);

// Whether `reply` was ended by `limitReplyBody`.
bool exceededReplyBodyLimit(const QNetworkReply* reply);

}  // namespace vorn
