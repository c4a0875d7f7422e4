#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace vorn {

// Why a profile picture could not be had.
struct ProfileImageLoadingError {
  enum class Kind {
    httpStatus,              // the answer's status is outside 200–299
    unsupportedContentType,  // the answer is not an image/* type
    invalidResponse,         // not an HTTP answer (a URL off the web is refused as one, before any request)
    decodingFailed,          // the bytes are no picture
    transport,               // the request itself failed (network, time-out)
    tooLarge,                // the answer is longer than any profile picture (maxImageBytes)
  };
  Kind kind = Kind::invalidResponse;
  int httpStatus = 0;                  // for httpStatus
  std::optional<QString> contentType;  // for unsupportedContentType, as sent
  int transportCode = 0;               // for transport: QNetworkReply::NetworkError
  QString transportDescription;        // for transport

  // The category of the failure log line: "http-404", "unsupported-content-type", "transport-<domain>-<code>", ...
  QString logCategory() const;
  friend bool operator==(const ProfileImageLoadingError&, const ProfileImageLoadingError&) = default;
};

// Loads account pictures for avatars: downloads one, decodes it straight to a thumbnail no larger than the size
// asked for, and keeps the results in a memory cache bounded by bytes with least-recently-used eviction (the same
// picture at two sizes is cached twice). Requests for a picture that is already loading join that load. Main
// thread only; decoding runs on a worker.
class ProfileImageLoader : public QObject {
 public:
  static constexpr qint64 kDefaultCacheLimitBytes = 8 * 1024 * 1024;
  // What one picture's download may hold: a camera's full-size photo is well under it, and the bytes are held
  // whole until decoded.
  static constexpr qint64 kDefaultMaxImageBytes = 16 * 1024 * 1024;

  struct Result {
    QImage image;  // null on failure
    std::optional<ProfileImageLoadingError> error;
  };
  using Completion = std::function<void(const Result&)>;

  struct CacheKey {
    QUrl url;
    int maxPixelSize = 1;
    friend bool operator==(const CacheKey&, const CacheKey&) = default;
  };

  // `network` is borrowed and must outlive the loader.
  explicit ProfileImageLoader(QNetworkAccessManager* network, qint64 cacheLimitBytes = kDefaultCacheLimitBytes,
                              QObject* parent = nullptr);
  ~ProfileImageLoader() override;

  // The process's loader, made on first use over its own network access manager.
  static ProfileImageLoader& shared();

  // Answers later on the main thread with the picture at `url`, at most `maxPixelSize` pixels on its longer side
  // (values below 1 count as 1), from the cache, a running load or a new one. The returned function cancels this
  // request: its answer then never comes. The download itself runs on for any other request waiting on it and
  // still fills the cache.
  std::function<void()> image(const QUrl& url, int maxPixelSize, Completion done);

  // Drops what is held of the picture at `url`, at every size, so that the next ask downloads it again; a load of it
  // that is running still answers its waiters but caches nothing. The application state calls it when the account
  // whose picture it is signs out or is read again from the back end.
  void forget(const QUrl& url);
  // How many times the picture at `url` was forgotten; what shows it loads it again when this moves.
  quint64 forgetCount(const QUrl& url) const;

  qint64 cacheLimitBytes() const { return m_cacheLimitBytes; }
  // A longer answer fails as tooLarge. For loads started later.
  void setMaxImageBytes(qint64 bytes) { m_maxImageBytes = bytes; }
  qint64 cacheCostBytes() const { return m_cacheCostBytes; }
  bool isCached(const CacheKey& key) const;
  int cachedCount() const { return int(m_cache.size()); }
  int inFlightCount() const { return int(m_inFlight.size()); }

  // Decodes `bytes` to an image whose longer side is at most `maxPixelSize`, the file's orientation applied; null
  // when they are no picture.
  static QImage decodeThumbnail(const QByteArray& bytes, int maxPixelSize);

 private:
  struct Load {
    QPointer<QNetworkReply> reply;
    QList<Completion> waiters;  // each already guarded by its request's cancellation
    // Forgotten while it ran: its picture may be one the address no longer serves.
    bool caches = true;
  };

  void startLoad(const CacheKey& key);
  void finishDownload(const CacheKey& key, QNetworkReply* reply);
  void complete(const CacheKey& key, const Result& result);
  void store(const CacheKey& key, const QImage& image);
  void touch(const CacheKey& key);

  QPointer<QNetworkAccessManager> m_network;
  qint64 m_cacheLimitBytes;
  qint64 m_maxImageBytes = kDefaultMaxImageBytes;
  qint64 m_cacheCostBytes = 0;
  QHash<QString, QImage> m_cache;  // by cacheID(key)
  QList<QString> m_recency;        // oldest use first
  QHash<QString, Load> m_inFlight;
  // By address; one entry for each address ever forgotten (an account's pictures, a handful a run).
  QHash<QString, quint64> m_forgetCounts;
  bool m_destroying = false;
};

}  // namespace vorn
