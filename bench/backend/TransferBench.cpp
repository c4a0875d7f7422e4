// Two transfers side by side with their floors.
// - A 128-pixel profile thumbnail of a 24-megapixel JPEG through ProfileImageLoader (a loopback download, the MIME
//   check and the scaled decode), beside a full QImage decode of the same bytes followed by a scale. Goal: at most
//   0.35 times the full decode's time.
// - A 500 MB presigned download to a file, beside a bare QNetworkAccessManager download written to a file as it
//   arrives, both from a loopback server that streams the body from a small buffer. Goal: at least 0.9 times the bare
//   throughput, and memory growth (resident set, sampled on a thread of its own while the bytes arrive) under 32 MB.
//   The presigned side also syncs the file to disk before renaming it into place; the bare side leaves its file in
//   the page cache.
// Run: bench_backend_transfers

#include "BenchEventLoop.h"
#include "backend/PresignedTransfer.h"
#include "backend/ProfileImageLoader.h"
#include "support/FakeHttpServer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <unistd.h>

namespace vorn {
namespace {

constexpr qint64 kDownloadBytes = 500LL * 1000 * 1000;

QGuiApplication& benchApplication() { return bench::benchApplication<QGuiApplication>("bench_backend_transfers"); }
using bench::spinUntil;

qint64 residentBytes() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// A 6000 × 4000 photograph-like JPEG: gradients and shapes, so it compresses as a real picture does.
const QByteArray& largeJpeg() {
  static const QByteArray bytes = [] {
    QImage image(6000, 4000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 6000, 4000);
    gradient.setColorAt(0, QColor(30, 80, 140));
    gradient.setColorAt(1, QColor(220, 170, 90));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 400; ++i) {
      painter.setBrush(QColor::fromHsv((i * 37) % 360, 160, 200));
      painter.drawEllipse((i * 173) % 6000, (i * 311) % 4000, 120 + i % 300, 90 + i % 200);
    }
    painter.end();
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return encoded;
  }();
  return bytes;
}

void BM_ProfileThumbnailThroughLoader(benchmark::State& state) {
  benchApplication();
  test::FakeHttpServer server;
  server.route(QStringLiteral("/photo.jpg"), {200, "image/jpeg", largeJpeg(), false});
  QNetworkAccessManager network;
  for (auto _ : state) {
    // A fresh loader each time: the cache would answer every ask after the first.
    ProfileImageLoader loader(&network);
    std::optional<ProfileImageLoader::Result> result;
    loader.image(server.url(QStringLiteral("/photo.jpg")), 128,
                 [&result](const ProfileImageLoader::Result& answer) { result = answer; });
    spinUntil([&result] { return result.has_value(); });
    if (!result || result->image.isNull()) state.SkipWithError("the thumbnail did not load");
  }
}
BENCHMARK(BM_ProfileThumbnailThroughLoader)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_FullDecodeThenScale(benchmark::State& state) {
  benchApplication();
  const QByteArray& bytes = largeJpeg();
  for (auto _ : state) {
    const QImage full = QImage::fromData(bytes, "JPEG");
    const QImage small = full.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    benchmark::DoNotOptimize(small.constBits());
  }
}
// The loader's scaled decode alone, on the calling thread: what is left of the loader's time is the download, the hop
// to the decoding thread and back.
void BM_ScaledDecodeAlone(benchmark::State& state) {
  benchApplication();
  const QByteArray& bytes = largeJpeg();
  for (auto _ : state) {
    const QImage small = ProfileImageLoader::decodeThumbnail(bytes, 128);
    benchmark::DoNotOptimize(small.constBits());
  }
}
BENCHMARK(BM_ScaledDecodeAlone)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullDecodeThenScale)->Iterations(10)->Unit(benchmark::kMillisecond);

// Answers every GET with kDownloadBytes of body written from a 1 MiB buffer, on its own thread with blocking sockets,
// so the server holds nothing in the measured process's memory beyond that buffer.
class StreamingServer {
 public:
  StreamingServer() {
    std::atomic<quint16> port{0};
    m_thread = std::thread([this, &port] {
      QTcpServer server;
      server.listen(QHostAddress::LocalHost);
      port = server.serverPort();
      const QByteArray chunk(1 << 20, 'x');
      while (!m_stop) {
        if (!server.waitForNewConnection(100)) continue;
        QTcpSocket* socket = server.nextPendingConnection();
        QByteArray head;
        while (!head.contains("\r\n\r\n") && socket->waitForReadyRead(5000)) head += socket->readAll();
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                      QByteArray::number(kDownloadBytes) + "\r\nConnection: close\r\n\r\n");
        for (qint64 sent = 0; sent < kDownloadBytes && socket->state() == QAbstractSocket::ConnectedState;) {
          const qint64 size = std::min<qint64>(chunk.size(), kDownloadBytes - sent);
          socket->write(chunk.constData(), size);
          sent += size;
          while (socket->bytesToWrite() > 4 * chunk.size()) socket->waitForBytesWritten(5000);
        }
        while (socket->bytesToWrite() > 0 && socket->waitForBytesWritten(5000)) {
        }
        socket->disconnectFromHost();
        delete socket;
      }
    });
    while (port == 0) std::this_thread::yield();
    m_url = QUrl(QStringLiteral("http://127.0.0.1:%1/blob").arg(port.load()));
  }
  ~StreamingServer() {
    m_stop = true;
    m_thread.join();
  }
  const QUrl& url() const { return m_url; }

 private:
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  QUrl m_url;
};

// The peak resident set while a transfer runs, sampled on a thread of its own every few milliseconds, so that the
// measuring costs neither side anything on the thread that moves the bytes.
class PeakResidentSampler {
 public:
  PeakResidentSampler() : m_before(residentBytes()), m_peak(m_before) {
    m_thread = std::thread([this] {
      while (!m_stop) {
        m_peak = std::max(m_peak.load(), residentBytes());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~PeakResidentSampler() { stop(); }
  // The growth over the resident set at the start.
  qint64 stop() {
    if (m_thread.joinable()) {
      m_stop = true;
      m_thread.join();
      m_peak = std::max(m_peak.load(), residentBytes());
    }
    return m_peak - m_before;
  }

 private:
  const qint64 m_before;
  std::atomic<qint64> m_peak;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

void reportThroughput(benchmark::State& state, qint64 growth) {
  state.SetBytesProcessed(state.iterations() * kDownloadBytes);
  state.counters["rss_growth_MB"] = static_cast<double>(growth) / (1024.0 * 1024.0);
}

void BM_PresignedDownload500MB(benchmark::State& state) {
  benchApplication();
  StreamingServer server;
  QTemporaryDir dir;
  const QString destination = dir.filePath(QStringLiteral("blob.bin"));
  qint64 growth = 0;
  for (auto _ : state) {
    PeakResidentSampler memory;
    bool finished = false;
    bool failed = false;
    qint64 reported = 0;
    auto run = [&]() -> QCoro::Task<void> {
      try {
        QCoro::Task<DownloadDigest> transfer =
            presignedDownload(server.url(), destination, [&reported](qint64 bytes) { reported = bytes; });
        co_await transfer;
      } catch (...) {
        failed = true;
      }
      finished = true;
    };
    run();
    spinUntil([&finished] { return finished; });
    growth = std::max(growth, memory.stop());
    if (failed || reported != kDownloadBytes || QFileInfo(destination).size() != kDownloadBytes)
      state.SkipWithError("the download failed");
    QFile::remove(destination);
  }
  reportThroughput(state, growth);
}
BENCHMARK(BM_PresignedDownload500MB)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain way to fetch a body into a file with Qt: everything that arrives is written out at each readyRead.
void BM_BareDownloadToFile500MB(benchmark::State& state) {
  benchApplication();
  StreamingServer server;
  QTemporaryDir dir;
  QNetworkAccessManager network;
  qint64 growth = 0;
  for (auto _ : state) {
    PeakResidentSampler memory;
    QFile file(dir.filePath(QStringLiteral("bare.bin")));
    file.open(QIODevice::WriteOnly);
    QNetworkReply* reply = network.get(QNetworkRequest(server.url()));
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] { file.write(reply->readAll()); });
    spinUntil([reply] { return reply->isFinished(); });
    file.write(reply->readAll());
    file.close();
    growth = std::max(growth, memory.stop());
    if (reply->error() != QNetworkReply::NoError || file.size() != kDownloadBytes)
      state.SkipWithError("the download failed");
    reply->deleteLater();
    QFile::remove(file.fileName());
  }
  reportThroughput(state, growth);
}
BENCHMARK(BM_BareDownloadToFile500MB)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vorn
