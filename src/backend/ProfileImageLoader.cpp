/*
 * Turns a picture address and a size into a thumbnail delivered on the main thread. A request is
 * answered from the memory cache, joins a running load of the same address and size, or starts a
 * download. A finished download is checked for length, status and content type, decoded on a
 * worker and passed to complete(), which takes the load out of the in-flight table, stores the
 * picture and then calls the waiters. Cache, recency list and byte count have to change together,
 * and all of them use the same text id as the in-flight table.
 */
#include "backend/ProfileImageLoader.h"

#include "backend/APIClient.h"
#include "platform/FutureHandOff.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/WorkPools.h"
#include "platform/image/PictureReader.h"
#include "platform/network/ReplyBodyLimit.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>

namespace vorn {
namespace {

// The time allowed without any byte moving, not for the whole download: a slow answer that keeps
// arriving is not cut off.
constexpr int kProfileImageTimeoutMilliseconds = 15000;

// Size 64 gives "64 " followed by the encoded address. The number holds no space, so the first
// space in an id ends the size; forget() depends on that.
QString profileCacheID(const ProfileImageLoader::CacheKey& key) {
  return QString::number(key.maxPixelSize) + QLatin1Char(' ') + key.url.toString(QUrl::FullyEncoded);
}

bool isProfileWebURL(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Sets the kind alone; the caller fills in the status, content type or transport fields that go
// with it.
ProfileImageLoadingError profileLoadingError(ProfileImageLoadingError::Kind kind) {
  ProfileImageLoadingError error;
  error.kind = kind;
  return error;
}

}  // namespace

// Only numbers are added to the fixed words, so code 3 gives "transport-QNetworkReply-3"; the
// content type and the transport description stay out of the category.
QString ProfileImageLoadingError::logCategory() const {
  switch (kind) {
    case Kind::httpStatus:
      return QStringLiteral("http-") + QString::number(httpStatus);
    case Kind::unsupportedContentType:
      return QStringLiteral("unsupported-content-type");
    case Kind::invalidResponse:
      return QStringLiteral("invalid-response");
    case Kind::decodingFailed:
      return QStringLiteral("decoding-failed");
    case Kind::transport:
      return QStringLiteral("transport-QNetworkReply-") + QString::number(transportCode);
    case Kind::tooLarge:
      return QStringLiteral("too-large");
  }
  return QStringLiteral("unknown");
}

ProfileImageLoader::ProfileImageLoader(QNetworkAccessManager* network, qint64 cacheLimitBytes, QObject* parent)
    : QObject(parent), m_network(network), m_cacheLimitBytes(cacheLimitBytes) {}

ProfileImageLoader::~ProfileImageLoader() {
  // Nobody waits for an answer from a loader that is gone.
  m_destroying = true;
  // abort() emits finished at once, which runs finishDownload() inside this loop. With
  // m_destroying already set it returns before complete(), which would otherwise remove entries
  // from the table being walked.
  for (Load& load : m_inFlight) {
    load.waiters.clear();
    if (load.reply) load.reply->abort();
  }
}

// The application object owns the manager and the manager owns the loader, so both go when the
// application object does. The first call therefore has to come after that object is made.
ProfileImageLoader& ProfileImageLoader::shared() {
  assertMainThread();
  static QNetworkAccessManager* network = new QNetworkAccessManager(QCoreApplication::instance());
  static ProfileImageLoader* loader = new ProfileImageLoader(network, kDefaultCacheLimitBytes, network);
  return *loader;
}

std::function<void()> ProfileImageLoader::image(const QUrl& url, int maxPixelSize, Completion done) {
  assertMainThread();
  // One flag shared by the guarded callback and the cancel function. It is read when the answer is
  // delivered, so cancelling still works after the answer has been queued.
  auto live = std::make_shared<bool>(true);
  Completion guarded = [live, done = std::move(done)](const Result& result) {
    if (*live && done) done(result);
  };
  const std::function<void()> cancel = [live] { *live = false; };
  // Clamped before the id is made, so sizes 0 and -5 both become 1 and share one cache entry and
  // one load.
  const CacheKey key{url, std::max(1, maxPixelSize)};
  const QString id = profileCacheID(key);

  if (const auto cached = m_cache.constFind(id); cached != m_cache.constEnd()) {
    // Changes only the recency list, so the iterator into m_cache stays valid. The queued call
    // below holds its own copy of the image and is unaffected if the entry is evicted or forgotten
    // first.
    touch(key);
    // Answered from the event loop like every other answer, so a caller never sees its callback run inside image().
    QMetaObject::invokeMethod(
        this,
        [guarded, image = *cached] {
          guarded({image, std::nullopt});
        },
        Qt::QueuedConnection);
    return cancel;
  }
  if (auto running = m_inFlight.find(id); running != m_inFlight.end()) {
    running->waiters.append(std::move(guarded));
    return cancel;
  }
  // The entry has to exist before startLoad(), which puts the reply into it.
  m_inFlight.insert(id, Load{{}, {std::move(guarded)}});
  startLoad(key);
  return cancel;
}

void ProfileImageLoader::startLoad(const CacheKey& key) {
  const QString id = profileCacheID(key);
  // Only web addresses are fetched: the network manager would read a file: or qrc: address from this machine.
  if (!isProfileWebURL(key.url) || !m_network) {
    // Queued rather than called directly, so image() returns before its callback runs. The entry
    // stays in flight until then, and further requests for the same key join it and get the same
    // error.
    QMetaObject::invokeMethod(
        this,
        [this, key] {
          complete(key, {QImage(), profileLoadingError(ProfileImageLoadingError::Kind::invalidResponse)});
        },
        Qt::QueuedConnection);
    return;
  }
  QNetworkRequest request(key.url);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
  request.setTransferTimeout(kProfileImageTimeoutMilliseconds);
  request.setRawHeader("Accept", "image/*");
  request.setRawHeader("User-Agent", APIClient::userAgent());
  QNetworkReply* reply = m_network->get(request);
  limitReplyBody(reply, m_maxImageBytes);
  m_inFlight[id].reply = reply;
  connect(reply, &QNetworkReply::finished, this, [this, key, reply] { finishDownload(key, reply); });
}

// Each path reports through complete() exactly once, except during destruction. The tests run from
// the most general failure to the most specific, and the first that applies decides the error
// kind.
void ProfileImageLoader::finishDownload(const CacheKey& key, QNetworkReply* reply) {
  reply->deleteLater();
  if (m_destroying) return;
  // Tested before status and network error, so that an overlong answer is reported as tooLarge
  // whatever else the reply says.
  if (exceededReplyBodyLimit(reply)) {
    complete(key, {QImage(), profileLoadingError(ProfileImageLoadingError::Kind::tooLarge)});
    return;
  }
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // No status means no HTTP answer came. A network error then makes it a transport failure;
  // without one, the reply was simply not HTTP.
  if (!status.isValid()) {
    if (reply->error() != QNetworkReply::NoError) {
      ProfileImageLoadingError error = profileLoadingError(ProfileImageLoadingError::Kind::transport);
      error.transportCode = int(reply->error());
      error.transportDescription = reply->errorString();
      complete(key, {QImage(), error});
    } else {
      complete(key, {QImage(), profileLoadingError(ProfileImageLoadingError::Kind::invalidResponse)});
    }
    return;
  }
  const int code = status.toInt();
  if (code < 200 || code > 299) {
    ProfileImageLoadingError error = profileLoadingError(ProfileImageLoadingError::Kind::httpStatus);
    error.httpStatus = code;
    complete(key, {QImage(), error});
    return;
  }
  const QVariant type = reply->header(QNetworkRequest::ContentTypeHeader);
  // Cuts off parameters: "text/html; charset=utf-8" becomes "text/html". Lower case is used just
  // for the comparison, so the error keeps the spelling as sent; a missing header leaves
  // contentType unset.
  const QString mime = type.toString().section(QLatin1Char(';'), 0, 0).trimmed();
  if (!type.isValid() || !mime.toLower().startsWith(QLatin1String("image/"))) {
    ProfileImageLoadingError error = profileLoadingError(ProfileImageLoadingError::Kind::unsupportedContentType);
    if (type.isValid()) error.contentType = mime;
    complete(key, {QImage(), error});
    return;
  }
  const QByteArray bytes = reply->readAll();
  const int maxPixelSize = key.maxPixelSize;
  // The worker gets its own handle on the bytes and the size, and decodeThumbnail() is static, so
  // it touches neither the loader nor the reply. The load stays in flight while decoding: requests
  // can still join it and forget() can still stop it from being cached.
  const QFuture<QImage> decoded = QtConcurrent::run(
      &workpools::quickJobs(), [bytes, maxPixelSize] { return decodeThumbnail(bytes, maxPixelSize); });
  thenOnMainThread(decoded, this, [this, key](const QImage& image) {
    if (image.isNull()) {
      complete(key, {QImage(), profileLoadingError(ProfileImageLoadingError::Kind::decodingFailed)});
    } else {
      complete(key, {image, std::nullopt});
    }
  });
}

// Zero for an address that was never forgotten.
quint64 ProfileImageLoader::forgetCount(const QUrl& url) const {
  return m_forgetCounts.value(url.toString(QUrl::FullyEncoded));
}

void ProfileImageLoader::forget(const QUrl& url) {
  assertMainThread();
  // Counted even when nothing is cached or loading, so that whoever compares counts sees each
  // call.
  ++m_forgetCounts[url.toString(QUrl::FullyEncoded)];
  const QString address = QLatin1Char(' ') + url.toString(QUrl::FullyEncoded);
  // Keys read "<size> <address>".
  const auto ofAddress = [&address](const QString& id) {
    // Matching the end alone could also accept a longer id. The second test requires the match to
    // begin at the first space, right after the size, so the whole address has to be equal.
    return id.endsWith(address) && id.indexOf(QLatin1Char(' ')) == id.size() - address.size();
  };
  for (auto entry = m_cache.begin(); entry != m_cache.end();) {
    if (ofAddress(entry.key())) {
      m_cacheCostBytes -= entry->sizeInBytes();
      m_recency.removeAll(entry.key());
      entry = m_cache.erase(entry);
    } else {
      ++entry;
    }
  }
  for (auto load = m_inFlight.begin(); load != m_inFlight.end(); ++load) {
    if (ofAddress(load.key())) load->caches = false;
  }
}

void ProfileImageLoader::complete(const CacheKey& key, const Result& result) {
  // Taken out before any waiter runs. A waiter that asks for the same picture again after a
  // failure starts a new load instead of joining the finished one, and the loop below walks a
  // local list that such a call can't change.
  const Load load = m_inFlight.take(profileCacheID(key));
  if (result.error) {
    logNonFatal(
        logNetwork(),
        [&] {
          const QString host = key.url.host().isEmpty() ? QStringLiteral("unknown") : key.url.host();
          return QStringLiteral("Profile image load failed host=%1 category=%2").arg(host, result.error->logCategory());
        },
        result.error->transportDescription);
  } else if (load.caches) {
    // Stored before the waiters are called, so one that asks again at once finds the picture if it
    // fits the budget. Failures are not stored, so the next request tries anew.
    store(key, result.image);
  }
  for (const Completion& waiter : load.waiters) waiter(result);
}

bool ProfileImageLoader::isCached(const CacheKey& key) const { return m_cache.contains(profileCacheID(key)); }

// Keeps two rules: m_cacheCostBytes is the sum of the cached images' sizes, and m_recency lists
// each cached id once. With the 8 MiB default, eight 512 by 512 pictures at 4 bytes a pixel (1 MiB
// each) just fit; a ninth evicts the one used longest ago.
void ProfileImageLoader::store(const CacheKey& key, const QImage& image) {
  const qint64 cost = image.sizeInBytes();
  // A picture larger than the whole budget is handed out but never cached.
  if (cost > m_cacheLimitBytes) return;
  const QString id = profileCacheID(key);
  // A replaced picture's cost comes off first, or it would be counted twice.
  if (const auto old = m_cache.constFind(id); old != m_cache.constEnd()) m_cacheCostBytes -= old->sizeInBytes();
  m_recency.removeAll(id);
  m_cache.insert(id, image);
  m_cacheCostBytes += cost;
  m_recency.append(id);
  // The new id is last in the list and fits the budget by itself, so the loop ends before it would
  // evict the picture just stored.
  while (m_cacheCostBytes > m_cacheLimitBytes && !m_recency.isEmpty()) {
    const QString oldest = m_recency.takeFirst();
    if (const auto evicted = m_cache.constFind(oldest); evicted != m_cache.constEnd()) {
      m_cacheCostBytes -= evicted->sizeInBytes();
      m_cache.erase(evicted);
    }
  }
}

void ProfileImageLoader::touch(const CacheKey& key) {
  const QString id = profileCacheID(key);
  m_recency.removeAll(id);
  m_recency.append(id);
}

QImage ProfileImageLoader::decodeThumbnail(const QByteArray& bytes, int maxPixelSize) {
  QBuffer buffer;
  // The data has to be set while the buffer is still closed.
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  // Read as every picture is: an SVG avatar draws only what it holds, nothing it names on this computer.
  PictureReader reader(&buffer);
  reader.setAutoTransform(true);
  // Clamped here too, because this function is public and can be called without going through
  // image().
  const int limit = std::max(1, maxPixelSize);
  // With a limit of 128, 4000 by 3000 is decoded at 128 by 96. A strip of 4000 by 10 would scale
  // to a height of 0, which expandedTo raises to 1. The limit box is square, so a quarter turn
  // from the orientation doesn't matter.
  const QSize size = reader.size();
  // Decoding at the scaled size keeps a large upload from ever being held at full resolution. A format that can't
  // tell its size up front is decoded first and scaled after.
  if (size.isValid() && std::max(size.width(), size.height()) > limit)
    reader.setScaledSize(size.scaled(limit, limit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  QImage image = reader.read();
  if (image.isNull()) return {};
  // Also catches a decoder that did not honour the requested size. Smaller pictures are never
  // enlarged.
  if (std::max(image.width(), image.height()) > limit)
    image = image.scaled(limit, limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image;
}

}  // namespace vorn
