#pragma once

#include <QObject>

#include <functional>

class QNetworkReply;

namespace vorn {

// Reports how many bytes of one direct-to-storage transfer have moved so far: the presigned asset transfers attach
// one to each reply and forward the counts to their callers' progress. The count passed on is cumulative, never the
// increment: the presigned transfers' receivers know the size they expect. A receiver that does not (the starter
// pack's download) asks for the total the server announced as well, -1 when it announced none. No throttling; the
// action is called as often as the reply reports, on the reply's thread, and must be safe to call from there.
class DownloadProgressDelegate final : public QObject {
 public:
  explicit DownloadProgressDelegate(std::function<void(qint64)> onProgress) : m_onProgress(std::move(onProgress)) {}
  struct WithExpectedTotal {};
  DownloadProgressDelegate(WithExpectedTotal, std::function<void(qint64 received, qint64 expectedTotal)> onProgress)
      : m_onProgressOfTotal(std::move(onProgress)) {}

  // Follows the reply's download progress for as long as both live.
  void attach(QNetworkReply* reply);

 private:
  std::function<void(qint64)> m_onProgress;
  std::function<void(qint64, qint64)> m_onProgressOfTotal;
  qint64 m_lastReported = -1;
};

// The upload side: the bytes of the request body sent so far, also when the total is unknown.
class UploadProgressDelegate final : public QObject {
 public:
  explicit UploadProgressDelegate(std::function<void(qint64)> onProgress) : m_onProgress(std::move(onProgress)) {}

  void attach(QNetworkReply* reply);

 private:
  std::function<void(qint64)> m_onProgress;
  qint64 m_lastReported = -1;
};

}  // namespace vorn
