#include "platform/network/TransferProgressDelegate.h"

#include <QNetworkReply>

namespace vorn {

void DownloadProgressDelegate::attach(QNetworkReply* reply) {
  connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
    // Counts only grow: Qt repeats the last count when a transfer ends, and a receiver hears each count once.
    if ((!m_onProgress && !m_onProgressOfTotal) || received <= m_lastReported) return;
    m_lastReported = received;
    if (m_onProgress) m_onProgress(received);
    if (m_onProgressOfTotal) m_onProgressOfTotal(received, total);
  });
}

void UploadProgressDelegate::attach(QNetworkReply* reply) {
  connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
    // Qt reports 0 of 0 once an upload is done; that is no step back.
    if (!m_onProgress || sent <= m_lastReported) return;
    m_lastReported = sent;
    m_onProgress(sent);
  });
}

}  // namespace vorn
