#include "canvas/cards/ImageCardMediaSurface.h"
#include "canvas/cards/ImageThumbnailCache.h"
#include "canvas/cards/VideoCardMediaSurface.h"
#include "canvas/cards/VideoThumbnailExtractor.h"
#include "editor/CanvasEnvironment.h"
#include "mediasupport/ChangingPicture.h"
#include "platform/image/PictureDecodeCache.h"
#include "support/FileChange.h"
#include "support/QuietClock.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <algorithm>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

constexpr QSize kPictureSize(128, 96);

// The thumbnails the cards' faces (and the inspector's preview, and the media browser) are drawn from: a picture's
// (ImageThumbnailCache) and a movie's poster (VideoThumbnailExtractor), through one watch of the files.
class CardPictures {
 public:
  explicit CardPictures(MediaFileWatch& watch) {
    ImageThumbnailCache::Options pictures;
    pictures.byteBudget = [] { return std::int64_t(64) * 1024 * 1024; };
    pictures.fileWatch = &watch;
    m_pictures = ImageThumbnailCache::create(std::move(pictures));
    VideoThumbnailExtractor::Options posters;
    posters.fileWatch = &watch;
    m_posters = VideoThumbnailExtractor::create(std::move(posters));
  }

  // What a card of the asset shows now.
  QImage face(test::ChangingPictureKind kind, const QString& path, const QUuid& asset) {
    const QUrl url = QUrl::fromLocalFile(path);
    QFuture<std::optional<QImage>> face = kind == test::ChangingPictureKind::movie
                                              ? m_posters->thumbnail(url, asset, VideoThumbnailTier::standard)
                                              : m_pictures->thumbnail(url, asset, std::nullopt, 256);
    if (!QTest::qWaitFor([&] { return face.isFinished(); }, test::kHangMilliseconds)) return {};
    return face.result() ? *face.result() : QImage();
  }
  std::int64_t heldBytes() const { return m_pictures->currentBytes() + m_posters->currentBytes(); }

 private:
  std::shared_ptr<ImageThumbnailCache> m_pictures;
  std::shared_ptr<VideoThumbnailExtractor> m_posters;
};

// A card's picture is of its file as it is now, whichever kind of file it is and however it changed: touched (the
// same picture, read again), another file renamed over it, written anew in place. Once the watch of the files has
// found the change, what the thumbnails held of the earlier state has gone back, before any card asks again; the card
// that asks then is shown the new picture, and the thumbnails hold that one alone. The thumbnails were kept by asset
// and size whatever became of the file: every face showed the picture the file held when it was first read.
TEST(CardPicturesFollowTheirFiles, EachKindOfFileShowsWhatItHoldsAfterEachKindOfChange) {
  for (const auto& kind : test::kChangingPictureKinds) {
    SCOPED_TRACE(kind.name);
    test::TempDir dir;
    const QString path = dir.write(QStringLiteral("picture.") + test::changingPictureSuffix(kind.kind),
                                   test::changingPictureBytes(kind.kind, kPictureSize, 0));
    test::QuietWatch w;
    CardPictures pictures(w.watch);
    const QUuid asset = QUuid::createUuid();
    ASSERT_EQ(test::shownPictureVersion(pictures.face(kind.kind, path, asset)), 0);
    const std::int64_t oneState = pictures.heldBytes();
    ASSERT_GT(oneState, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.watch.isLooking(); }, test::kHangMilliseconds));
    int version = 0;
    for (const auto& c : test::kEachFileChangeInTurn) {
      SCOPED_TRACE(c.name);
      if (c.change != test::FileChange::touched) ++version;
      ASSERT_EQ(test::changeFile(path, c.change, test::changingPictureBytes(kind.kind, kPictureSize, version), 10),
                QString());
      ASSERT_TRUE(w.heardWithin()) << "the change was not found";
      EXPECT_EQ(pictures.heldBytes(), 0) << "the earlier state's picture is still held";
      EXPECT_EQ(test::shownPictureVersion(pictures.face(kind.kind, path, asset)), version % 2);
      EXPECT_EQ(pictures.heldBytes(), oneState);
    }
  }
}

// Two cards of one file share one decode of each state of it, through the shared decodes (with the filmstrip and the
// monitor, which read the file through them too).
TEST(CardPicturesFollowTheirFiles, CardsOfOneFileShareOneDecodeOfEachState) {
  test::TempDir dir;
  const QString path = dir.write(QStringLiteral("shared.png"),
                                 test::changingPictureBytes(test::ChangingPictureKind::png, QSize(640, 480), 0));
  test::QuietWatch w;
  CardPictures pictures(w.watch);
  const QUuid first = QUuid::createUuid();
  const QUuid second = QUuid::createUuid();
  ASSERT_EQ(test::shownPictureVersion(pictures.face(test::ChangingPictureKind::png, path, first)), 0);
  ASSERT_EQ(test::shownPictureVersion(pictures.face(test::ChangingPictureKind::png, path, second)), 0);
  const auto decodes = [&] {
    const PictureDecodeCache::Counters counters = PictureDecodeCache::shared().countersOf(path);
    return counters.fullDecodes + counters.reducedReads + counters.halfSizeDevelops;
  };
  EXPECT_EQ(decodes(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.watch.isLooking(); }, test::kHangMilliseconds));
  ASSERT_EQ(test::changeFile(path, test::FileChange::rewrittenInPlace,
                             test::changingPictureBytes(test::ChangingPictureKind::png, QSize(640, 480), 1), 10),
            QString());
  ASSERT_TRUE(w.heardWithin());
  EXPECT_EQ(test::shownPictureVersion(pictures.face(test::ChangingPictureKind::png, path, first)), 1);
  EXPECT_EQ(test::shownPictureVersion(pictures.face(test::ChangingPictureKind::png, path, second)), 1);
  EXPECT_EQ(decodes(), 2) << "the new state was decoded more than once";
}

// A card drawn live on the canvas (hovered, selected, playing), a picture's or a movie's, loads its picture again by
// itself once its file has changed on disk, showing the earlier one until the new one comes. It kept the picture it
// first loaded.
TEST(CardPicturesFollowTheirFiles, ACardDrawnLiveLoadsItsPictureAgainWhenItsFileChanges) {
  for (const test::ChangingPictureKind kind : {test::ChangingPictureKind::jpeg, test::ChangingPictureKind::movie}) {
    SCOPED_TRACE(test::changingPictureSuffix(kind).toStdString());
    test::TempDir dir;
    const QString path = dir.write(QStringLiteral("live.") + test::changingPictureSuffix(kind),
                                   test::changingPictureBytes(kind, kPictureSize, 0));
    QWidget host;
    CanvasEnvironment environment;
    environment.assetURLResolver = [path](const QUuid&) { return std::optional<QUrl>(QUrl::fromLocalFile(path)); };
    CanvasEnvironment::install(&host, environment);
    CanvasCard card;
    card.id = QUuid::createUuid();
    card.assetID = QUuid::createUuid();
    std::unique_ptr<QObject> surface;
    std::function<std::optional<QImage>()> shown;
    if (kind == test::ChangingPictureKind::movie) {
      VideoCardMediaInputs inputs;
      inputs.card = card;
      auto* video = new VideoCardMediaSurface(&host, inputs);
      shown = [video] { return video->thumbnail(); };
      surface.reset(video);
      video->refresh();
    } else {
      ImageCardMediaInputs inputs;
      inputs.card = card;
      auto* image = new ImageCardMediaSurface(&host, inputs);
      shown = [image] { return image->thumbnail(); };
      surface.reset(image);
      image->refresh();
    }
    const auto version = [&] { return shown() ? test::shownPictureVersion(*shown()) : -1; };
    ASSERT_TRUE(QTest::qWaitFor([&] { return version() == 0; }, test::kHangMilliseconds));
    ASSERT_TRUE(QTest::qWaitFor([] { return !MediaFileWatch::shared().isLooking(); }, test::kHangMilliseconds));
    QSignalSpy told(&MediaFileWatch::shared(), &MediaFileWatch::fileChanged);
    ASSERT_EQ(test::changeFile(path, test::FileChange::rewrittenInPlace, test::changingPictureBytes(kind, kPictureSize, 1),
                               10),
              QString());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return std::any_of(told.cbegin(), told.cend(),
                             [&](const QList<QVariant>& one) { return one.at(0).toString() == path; });
        },
        test::kHangMilliseconds));
    EXPECT_TRUE(QTest::qWaitFor([&] { return version() == 1; }, test::kHangMilliseconds))
        << "the card shows version " << version();
    surface.reset();
  }
}

}  // namespace
}  // namespace vorn
