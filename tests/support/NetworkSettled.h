#pragma once

#include <QCoreApplication>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace vorn::test {

// Whether no request made under `root` (the process-wide session's manager is the application's child) is still
// waiting for its answer. A request that has been made is either still running or has been answered, so a test that
// sees none running after the point where a request would have been made knows every answer has been taken in.
inline bool noRequestRunning(const QObject* root = QCoreApplication::instance()) {
  const QList<QNetworkReply*> replies = root->findChildren<QNetworkReply*>();
  return std::none_of(replies.begin(), replies.end(), [](const QNetworkReply* reply) { return reply->isRunning(); });
}

// The requests made under `root` still waiting for their answer, by method and address, for a failure's message.
inline QString runningRequests(const QObject* root = QCoreApplication::instance()) {
  QStringList running;
  for (const QNetworkReply* reply : root->findChildren<QNetworkReply*>()) {
    if (!reply->isRunning()) continue;
    static const char* const kVerbs[] = {"?", "HEAD", "GET", "PUT", "POST", "DELETE"};
    const int operation = int(reply->operation());
    const QString verb = operation >= 0 && operation < 6
                             ? QString::fromLatin1(kVerbs[operation])
                             : reply->request().attribute(QNetworkRequest::CustomVerbAttribute).toString();
    running << QStringLiteral("%1 %2").arg(verb, reply->url().toString());
  }
  return running.join(QStringLiteral(", "));
}

// How many requests made under `root` are still waiting for their answer.
inline qsizetype requestsRunning(const QObject* root = QCoreApplication::instance()) {
  const QList<QNetworkReply*> replies = root->findChildren<QNetworkReply*>();
  return std::count_if(replies.begin(), replies.end(), [](const QNetworkReply* reply) { return reply->isRunning(); });
}

}  // namespace vorn::test
