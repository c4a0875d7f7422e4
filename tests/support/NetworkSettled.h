#pragma once

#include <QCoreApplication>
#include <QList>
#include <QNetworkReply>
#include <QObject>

#include <algorithm>

namespace vorn::test {

// Whether no request made under `root` (the process-wide session's manager is the application's child) is still
// waiting for its answer. A request that has been made is either still running or has been answered, so a test that
// sees none running after the point where a request would have been made knows every answer has been taken in.
inline bool noRequestRunning(const QObject* root = QCoreApplication::instance()) {
  const QList<QNetworkReply*> replies = root->findChildren<QNetworkReply*>();
  return std::none_of(replies.begin(), replies.end(), [](const QNetworkReply* reply) { return reply->isRunning(); });
}

// How many requests made under `root` are still waiting for their answer.
inline qsizetype requestsRunning(const QObject* root = QCoreApplication::instance()) {
  const QList<QNetworkReply*> replies = root->findChildren<QNetworkReply*>();
  return std::count_if(replies.begin(), replies.end(), [](const QNetworkReply* reply) { return reply->isRunning(); });
}

}  // namespace vorn::test
