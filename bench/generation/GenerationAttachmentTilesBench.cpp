// 24 attachment tiles of 6000 × 4000 JPEG pictures: the time from making the grid until every tile has drawn its
// picture, with the tiles' scaled reads through the shared thumbnail cache (emptied each round), beside the same
// files read whole and decoded at full size off the main thread, then drawn scaled into the same tiles. Both report
// the longest main-thread stall seen meanwhile, measured by a 1 ms timer. Goals: the scaled reads at least 4 times
// faster than the full-size decodes, and no stall over 16 ms.
// Run: QT_QPA_PLATFORM=offscreen bench_generation_attachments
#include "BenchEventLoop.h"
#include "canvas/cards/ImageThumbnailCache.h"
#include "generation/views/GenerationAttachmentTile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace vorn {
namespace {

constexpr int kTiles = 24;
constexpr int kGridWidth = 4 * GenerationAttachmentTileGrid::kMaximumColumn + 3 * GenerationAttachmentTileGrid::kSpacing;

QApplication& attachmentsApp() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  return bench::benchApplication<QApplication>("bench_generation_attachments");
}

struct TilePictures {
  QTemporaryDir dir;
  QHash<QUuid, QString> files;
  QList<CanvasCard> cards;

  TilePictures() {
    QImage picture(6000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
      for (int x = 0; x < picture.width(); ++x) row[x] = qRgb((x * 7) & 0xff, (y * 3) & 0xff, ((x ^ y) * 5) & 0xff);
    }
    for (int i = 0; i < kTiles; ++i) {
      CanvasCard card;
      card.id = QUuid::createUuid();
      card.assetID = QUuid::createUuid();
      card.kind = CardKind::image;
      card.label = QStringLiteral("Picture %1").arg(i);
      const QString path = dir.filePath(QStringLiteral("picture-%1.jpg").arg(i));
      picture.setPixel(i, i, qRgb(i, 255 - i, 0));
      picture.save(path, "JPEG", 85);
      files.insert(card.assetID, path);
      cards.append(card);
    }
  }
  QList<QUuid> ids() const {
    QList<QUuid> list;
    for (const CanvasCard& card : cards) list.append(card.id);
    return list;
  }
};

const TilePictures& tilePictures() {
  static const TilePictures set;
  return set;
}

// The longest gap between two ticks of a 1 ms timer, less the millisecond itself: how long the main thread went
// without turning its event loop.
class StallMeter {
 public:
  StallMeter() {
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      const qint64 now = m_clock.nsecsElapsed();
      if (m_last >= 0) m_longest = std::max(m_longest, now - m_last);
      m_last = now;
    });
    m_clock.start();
    m_timer.start(1);
  }
  double longestMs() const { return std::max<qint64>(0, m_longest - 1'000'000) / 1e6; }

 private:
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_last = -1;
  qint64 m_longest = 0;
};

void BM_AttachmentTilesScaledReads(benchmark::State& state) {
  attachmentsApp();
  const TilePictures& set = tilePictures();
  const GenerationAssetResolver resolve = [&set](const QUuid& asset) -> std::optional<QUrl> {
    return QUrl::fromLocalFile(set.files.value(asset));
  };
  double stall = 0;
  for (auto _ : state) {
    ImageThumbnailCache::shared().removeAll();
    StallMeter meter;
    auto grid = std::make_unique<GenerationAttachmentTileGrid>(resolve);
    grid->resize(kGridWidth, grid->heightForWidth(kGridWidth));
    grid->set(set.ids(), set.cards, {});
    grid->show();
    bench::spinUntil([&] {
      for (GenerationAttachmentTile* tile : grid->tiles()) {
        if (!tile->hasPicture()) return false;
      }
      return true;
    });
    benchmark::DoNotOptimize(grid->grab());
    stall = std::max(stall, meter.longestMs());
  }
  state.counters["longest_stall_ms"] = stall;
}
BENCHMARK(BM_AttachmentTilesScaledReads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same tiles fed by whole-file reads decoded at full size, each picture drawn scaled into its tile.
class FullSizeTile : public QWidget {
 public:
  explicit FullSizeTile(QWidget* parent) : QWidget(parent) {}
  void setPicture(QImage picture) {
    m_picture = std::move(picture);
    update();
  }
  bool hasPicture() const { return !m_picture.isNull(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (m_picture.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double scale = std::max(double(width()) / m_picture.width(), double(height()) / m_picture.height());
    const QSizeF drawn = QSizeF(m_picture.size()) * scale;
    painter.drawImage(QRectF(QPointF(width() - drawn.width(), height() - drawn.height()) / 2, drawn), m_picture);
  }

 private:
  QImage m_picture;
};

void BM_AttachmentTilesFullSizeDecodes(benchmark::State& state) {
  attachmentsApp();
  const TilePictures& set = tilePictures();
  double stall = 0;
  for (auto _ : state) {
    StallMeter meter;
    QWidget grid;
    grid.resize(kGridWidth, 6 * (GenerationAttachmentTileGrid::kMaximumColumn + GenerationAttachmentTileGrid::kSpacing));
    std::vector<FullSizeTile*> tiles;
    std::vector<std::unique_ptr<QFutureWatcher<QImage>>> watchers;
    for (int i = 0; i < kTiles; ++i) {
      auto* tile = new FullSizeTile(&grid);
      const int side = GenerationAttachmentTileGrid::kMaximumColumn;
      tile->setGeometry((i % 4) * (side + 6), (i / 4) * (side + 6), side, side);
      tiles.push_back(tile);
      auto watcher = std::make_unique<QFutureWatcher<QImage>>();
      QObject::connect(watcher.get(), &QFutureWatcherBase::finished, tile,
                       [tile, w = watcher.get()] { tile->setPicture(w->result()); });
      const QString path = set.files.value(set.cards.at(i).assetID);
      watcher->setFuture(QtConcurrent::run([path] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return QImage();
        return QImage::fromData(file.readAll());
      }));
      watchers.push_back(std::move(watcher));
    }
    grid.show();
    bench::spinUntil([&] {
      for (FullSizeTile* tile : tiles) {
        if (!tile->hasPicture()) return false;
      }
      return true;
    });
    benchmark::DoNotOptimize(grid.grab());
    stall = std::max(stall, meter.longestMs());
  }
  state.counters["longest_stall_ms"] = stall;
}
BENCHMARK(BM_AttachmentTilesFullSizeDecodes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace vorn
