/*
 * Checks how a video card picks a thumbnail tier, how its media surface loads and repaints
 * posters, and which title and duration its face shows. The surface reads fidelity and the asset
 * URL from a CanvasEnvironment installed on the host widget, then asks an extractor for a poster,
 * which TierPosters supplies in place of real decoding. Tier changes run on a manual scheduler, so
 * the tests step through the delay exactly. A full decode blocks until release(), so a test that
 * starts one has to release it before waiting for its result.
 */
#include "canvas/cards/VideoCardMediaSurface.h"
#include "canvas/cards/VideoCardView.h"
#include "editor/CanvasEnvironment.h"

#include "support/ManualScheduler.h"

#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace vorn {
namespace {

TEST(VideoCardSurfaceTest, TierFollowsFidelityZoomAndStrainAndHoldsWhileMoving) {
  using Tier = VideoThumbnailTier;
  // The rows show that full fidelity wins over zoom and strain, that high fidelity reaches the
  // full tier only at full zoom without strain, and that standard fidelity stays at standard even
  // at full zoom.
  const struct {
    CanvasCardFidelity fidelity;
    ImageZoomBucket bucket;
    bool constrained;
    Tier tier;
  } cases[] = {
      {CanvasCardFidelity::full, ImageZoomBucket::low, true, Tier::full},
      {CanvasCardFidelity::full, ImageZoomBucket::standard, false, Tier::full},
      {CanvasCardFidelity::high, ImageZoomBucket::full, false, Tier::full},
      {CanvasCardFidelity::high, ImageZoomBucket::full, true, Tier::standard},
      {CanvasCardFidelity::high, ImageZoomBucket::standard, false, Tier::standard},
      {CanvasCardFidelity::high, ImageZoomBucket::low, false, Tier::standard},
      {CanvasCardFidelity::standard, ImageZoomBucket::full, false, Tier::standard},
  };
  for (const auto& c : cases) {
    // Both earlier tiers are tried for each row: at rest the answer must not depend on the last
    // tier, and while moving it must depend on nothing else.
    for (const Tier last : {Tier::standard, Tier::full}) {
      EXPECT_EQ(desiredVideoThumbnailTier(false, false, last, c.fidelity, c.bucket, c.constrained), c.tier);
      // Panning or zooming keeps whatever was loaded last.
      EXPECT_EQ(desiredVideoThumbnailTier(true, false, last, c.fidelity, c.bucket, c.constrained), last);
      EXPECT_EQ(desiredVideoThumbnailTier(false, true, last, c.fidelity, c.bucket, c.constrained), last);
    }
  }
  const QUuid card = QUuid::createUuid();
  // The stagger is derived from the card's id alone, so asking again gives the same delay, from 0
  // to 159 ms. The poster test below relies on this when it works out the exact moment of a tier
  // change.
  EXPECT_EQ(videoTierStaggerMilliseconds(card), videoTierStaggerMilliseconds(card));
  EXPECT_GE(videoTierStaggerMilliseconds(card), 0);
  EXPECT_LT(videoTierStaggerMilliseconds(card), 160);
}

// Standard posters come at once; full ones wait for the test and then fail. Decodes hold it shared, so a decode
// still waiting when a test ends early does not outlive it.
class TierPosters : public std::enable_shared_from_this<TierPosters> {
 public:
  // shared_from_this() needs an owning shared_ptr, so a TierPosters has to be made with
  // make_shared; on a plain local object this call would throw.
  VideoThumbnailExtractor::PosterDecoder decoder() {
    return [self = shared_from_this()](const QString&, QSize maxSize) { return self->decode(maxSize); };
  }
  // Returns once a full decode has been counted, which happens before that decode blocks, so the
  // caller knows that it is still in progress. There is no timeout: if no full decode begins, the
  // test hangs here.
  void waitForFull() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_full > 0; });
  }
  // The flag stays set, so a full decode that begins after the release fails at once instead of
  // blocking.
  void release() {
    std::lock_guard lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
  }
  int standard() {
    std::lock_guard lock(m_mutex);
    return m_standard;
  }
  int full() {
    std::lock_guard lock(m_mutex);
    return m_full;
  }

 private:
  // The tier is recognised only by the size limit passed in; a limit other than the standard one
  // takes the blocking path.
  std::optional<QImage> decode(QSize maxSize) {
    std::unique_lock lock(m_mutex);
    if (maxSize == videoThumbnailMaxSize(VideoThumbnailTier::standard)) {
      ++m_standard;
      QImage poster(320, 180, QImage::Format_RGBA8888);
      poster.fill(Qt::magenta);
      return poster;
    }
    ++m_full;
    m_changed.notify_all();
    // Waiting gives up the mutex, which lets waitForFull(), release() and the counters lock it
    // while the decode is held here.
    m_changed.wait(lock, [this] { return m_released; });
    return std::nullopt;
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_standard = 0;
  int m_full = 0;
  bool m_released = false;
};

CanvasEnvironment videoSurfaceEnvironment(CanvasCardFidelity fidelity) {
  CanvasEnvironment environment;
  environment.canvasCardFidelity = fidelity;
  environment.assetURLResolver = [](const QUuid&) {
    return std::optional<QUrl>(QUrl::fromLocalFile(QStringLiteral("/nowhere/clip.mp4")));
  };
  return environment;
}

TEST(VideoCardSurfaceTest, LoadsThePosterAndKeepsItWhenATierChangeFails) {
  const auto posters = std::make_shared<TierPosters>();
  // Runs on every way out, including the early return of a failed ASSERT, so a decode blocked on
  // m_released is let go.
  const auto releaseAtEnd = qScopeGuard([posters] { posters->release(); });
  VideoThumbnailExtractor::Options options;
  options.posterDecoder = posters->decoder();
  auto extractor = VideoThumbnailExtractor::create(std::move(options));
  auto scheduler = std::make_shared<test::ManualScheduler>();
  QWidget host;
  CanvasEnvironment::install(&host, videoSurfaceEnvironment(CanvasCardFidelity::standard));
  QList<QSizeF> reported;
  VideoCardMediaInputs inputs;
  inputs.card.id = QUuid::createUuid();
  inputs.card.assetID = QUuid::createUuid();
  inputs.onNaturalSize = [&reported](QSizeF size) { reported.append(size); };
  VideoCardMediaSurface surface(&host, inputs);
  surface.setScheduler(scheduler);
  surface.setExtractor(extractor);
  EXPECT_FALSE(surface.displayImage().has_value());

  // The spy has to be connected before refresh(), or a result that lands during that call would go
  // unseen.
  QSignalSpy changed(&surface, &VideoCardMediaSurface::changed);
  surface.refresh();  // a first load starts at once
  // A quick extraction may already have landed (its result arrives directly on this thread once finished).
  if (changed.isEmpty()) {
    // QSignalSpy::wait() returns true only for a further emission, so calling it after the signal
    // had already come would run into the 5000 ms limit and fail.
    ASSERT_TRUE(changed.wait(5000));
  }
  ASSERT_TRUE(surface.thumbnail().has_value());
  EXPECT_EQ(surface.displayImage()->size(), QSize(320, 180));
  EXPECT_EQ(reported, QList<QSizeF>{QSizeF(320, 180)});
  EXPECT_EQ(surface.lastLoadedTier(), VideoThumbnailTier::standard);

  // Full fidelity: a shown poster changes tier only after the wait and the card's stagger.
  CanvasEnvironment::install(&host, videoSurfaceEnvironment(CanvasCardFidelity::full));
  surface.refresh();
  // The whole delay is the fixed part plus this card's stagger. Advancing to one millisecond short
  // of it must start no full decode, and the last millisecond must start it.
  const int wait = VideoCardMediaSurface::kTierChangeDelayMilliseconds + videoTierStaggerMilliseconds(inputs.card.id);
  scheduler->advance(std::chrono::milliseconds(wait - 1));
  EXPECT_EQ(posters->full(), 0);
  scheduler->advance(std::chrono::milliseconds(1));
  posters->waitForFull();
  // Joins the surface's extraction, and finishes after it.
  auto joined = extractor->thumbnail(QUrl(), inputs.card.assetID, VideoThumbnailTier::full);
  posters->release();
  joined.waitForFinished();
  // Lets events queued for this thread run before the surface's state is checked.
  QCoreApplication::processEvents();
  EXPECT_FALSE(joined.result().has_value());
  EXPECT_EQ(surface.thumbnail()->size(), QSize(320, 180));
  EXPECT_EQ(surface.lastLoadedTier(), VideoThumbnailTier::standard);
  // The natural size was reported once, for the standard poster; the failed change neither reports
  // again nor decodes the standard poster a second time.
  EXPECT_EQ(reported.size(), 1);
  EXPECT_EQ(posters->standard(), 1);
}

TEST(VideoCardSurfaceTest, WithoutMediaPixelsNothingLoadsOrDraws) {
  const auto posters = std::make_shared<TierPosters>();
  const auto releaseAtEnd = qScopeGuard([posters] { posters->release(); });
  VideoThumbnailExtractor::Options options;
  options.posterDecoder = posters->decoder();
  auto extractor = VideoThumbnailExtractor::create(std::move(options));
  QWidget host;
  int resolved = 0;
  CanvasEnvironment environment = videoSurfaceEnvironment(CanvasCardFidelity::standard);
  // Replaces the helper's resolver with a counting one, to show that the surface does not even ask
  // for a URL.
  environment.assetURLResolver = [&resolved](const QUuid&) {
    ++resolved;
    return std::optional<QUrl>(QUrl::fromLocalFile(QStringLiteral("/nowhere/clip.mp4")));
  };
  CanvasEnvironment::install(&host, environment);
  VideoCardMediaInputs inputs;
  inputs.card.assetID = QUuid::createUuid();
  inputs.rendersMediaPixels = false;
  // RGB32 pixels are opaque, so if this snapshot were painted over the centre, the alpha read
  // there at the end would be 255 instead of 0.
  inputs.snapshotThumbnail = QImage(8, 8, QImage::Format_RGB32);
  VideoCardMediaSurface surface(&host, inputs);
  surface.setExtractor(extractor);
  surface.refresh();
  EXPECT_EQ(resolved, 0);
  EXPECT_EQ(extractor->activeExtractions(), 0);
  QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  surface.paint(painter, QRectF(0, 0, 40, 40));
  painter.end();
  EXPECT_EQ(qAlpha(canvas.pixel(20, 20)), 0);
}

TEST(VideoCardFaceTest, TitleAndDurationComeFromTheCardAndItsAsset) {
  QWidget host;
  CanvasEnvironment environment;
  const QUuid known = QUuid::createUuid();
  environment.assetResolver = [known](const QUuid& id) -> std::optional<Asset> {
    if (id != known) return std::nullopt;
    Asset asset;
    asset.name = QStringLiteral("harbour.mov");
    // 754 seconds is 12 × 60 + 34, shown as 12:34.
    asset.duration = 754;
    return asset;
  };
  CanvasEnvironment::install(&host, environment);
  // A label that is not empty wins, even if it holds only spaces; an empty one falls back to the
  // asset's name. The duration comes from the asset alone, so an asset that can't be resolved
  // leaves an empty title and no duration.
  const struct {
    QString label;
    bool resolvable;
    QString title;
    std::optional<QString> duration;
  } cases[] = {
      {QStringLiteral("Dawn"), true, QStringLiteral("Dawn"), QStringLiteral("12:34")},
      {QStringLiteral("  "), true, QStringLiteral("  "), QStringLiteral("12:34")},  // not trimmed
      {QString(), true, QStringLiteral("harbour.mov"), QStringLiteral("12:34")},
      {QString(), false, QString(), std::nullopt},
  };
  for (const auto& c : cases) {
    VideoCardFaceOptions options;
    options.card.kind = CardKind::video;
    options.card.label = c.label;
    // A fresh id never equals the known one, so the resolver answers nothing for it.
    options.card.assetID = c.resolvable ? known : QUuid::createUuid();
    VideoCardView view(std::move(options), &host);
    EXPECT_EQ(view.title(), c.title);
    EXPECT_EQ(view.durationText(), c.duration);
  }
}

}  // namespace
}  // namespace vorn
