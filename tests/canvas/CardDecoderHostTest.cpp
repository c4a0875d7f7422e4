/*
 * Runs the decoder host against real clips written to a temporary directory. A card is admitted
 * with a file and a role, which takes a slot in the shared DecoderPool and opens a decoder;
 * requestFrame then returns a future whose result carries a status and, when decoded, an image.
 * The tests follow that path for good, broken and cut off files, for cards pushed out by others
 * and for many threads at once. Frames are told apart by colour, so a test can check which frame
 * came back and not just that one did.
 */
#include "canvas/playback/CanvasFrameScheduler.h"
#include "canvas/playback/CardDecoderHost.h"
#include "canvas/playback/CardLifecycleController.h"

#include "mediasupport/TestClip.h"
#include "support/TempDir.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <thread>

namespace vorn {
namespace {

constexpr int kFps = 12;

// The centre pixel is enough to recognise a frame, as its colour stands for the index, and it
// stays the centre when the frame was scaled down.
int shownIndex(const VideoFrame& frame) {
  return test::testClipIndexOf(frame.image.pixelColor(frame.image.width() / 2, frame.image.height() / 2));
}

PlaybackCardID newCard() { return PlaybackCardID{QUuid::createUuid()}; }

class CardDecoderHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_clip = m_dir.path(QStringLiteral("clip.mp4"));
    test::TestClipRecipe desc;
    desc.framesPerSecond = kFps;
    // The writer reports its error as text, so a failure shows up here with its reason.
    ASSERT_EQ(test::writeTestClip(m_clip, desc), QString());
  }

  test::TempDir m_dir;
  QString m_clip;
};

// A card that the lifecycle makes play gets a playing slot and a decoder; the frame scheduler's
// ticks then ask for the frames at their presentation times and each arrives showing that time.
TEST_F(CardDecoderHostTest, PlaysACardFromItsFileAtTheTickTimes) {
  DecoderPool pool(PlaybackHardwareTier::mid);
  CardDecoderHost host(pool);
  CardLifecycleController lifecycle;
  const PlaybackCardID card = newCard();

  const auto transitions =
      lifecycle.evaluate({{card, PlaybackCardSignals{.visible = true, .explicitPlay = true}}}, 0, 100);
  ASSERT_EQ(transitions.size(), 1u);
  ASSERT_EQ(transitions[0].to, PlaybackCardState::playing);
  const CardDecoderAdmission admission = host.admit(card, m_clip, PlaybackSlotRole::playing, 100);
  ASSERT_TRUE(admission.isAdmitted());
  EXPECT_EQ(admission.result->cost, 1);
  EXPECT_EQ(pool.snapshot().front().asset->codec, PlaybackCodec::other);  // mpeg4
  EXPECT_EQ(pool.snapshot().front().asset->longEdge, 64);

  CanvasFrameScheduler scheduler;
  // Clip time zero is the moment of admission, so a tick's present time minus start is the
  // position in the clip.
  const double start = 100;
  std::vector<std::pair<RationalTime, QFuture<CardFrameResult>>> requests;
  scheduler.setHandler([&](const CanvasFrameTick& tick) {
    const RationalTime at = RationalTime::fromSeconds(tick.targetPresentTime - start);
    requests.emplace_back(at, host.requestFrame(card, at, QSize(32, 32), tick.hostTime));
  });
  // Sixty refreshes at 30 per second aim at 1/30 s up to 2 s after the start.
  for (int refresh = 0; refresh < 60; ++refresh) scheduler.tick(start + refresh / 30.0, start + (refresh + 1) / 30.0);

  for (auto& [at, future] : requests) {
    SCOPED_TRACE(at.seconds());
    const CardFrameResult result = future.result();
    ASSERT_EQ(result.status, CardFrameResult::Status::decoded);
    // The frame showing at a time is the one that began last: 0.5 s * 12 = frame 6. A target of 2
    // s would give 24, one past the last frame, so it is held at 23.
    const int expected = std::min(23, static_cast<int>(at.value * kFps / at.timescale));
    EXPECT_EQ(shownIndex(result.frame), expected);
    // The 4 by 3 picture is fitted into the 32 by 32 box without stretching.
    EXPECT_EQ(result.frame.image.size(), QSize(32, 24));
  }
  EXPECT_GT(pool.snapshot().front().lastUsed, 101);  // every request touched the slot
}

TEST_F(CardDecoderHostTest, DescribesFilesForThePool) {
  if (!test::hasEncoder(QStringLiteral("libx264"))) GTEST_SKIP() << "no H.264 encoder";
  const QString path = m_dir.path(QStringLiteral("tall.mov"));
  test::TestClipRecipe desc;
  desc.codec = QStringLiteral("libx264");
  desc.size = QSize(48, 96);
  desc.frameCount = 2;
  desc.withAudio = true;
  ASSERT_EQ(test::writeTestClip(path, desc), QString());
  const PlaybackAssetDescriptor asset = CardDecoderHost::describe(MediaFile::open(path).value());
  EXPECT_EQ(asset.codec, PlaybackCodec::h264);
  // The longer side counts whichever way the picture stands, here the height of 96.
  EXPECT_EQ(asset.longEdge, 96);
  EXPECT_TRUE(asset.hasAudio);
  EXPECT_EQ(asset.id, CardDecoderHost::describe(MediaFile::open(path).value()).id);  // one file, one asset
}

TEST_F(CardDecoderHostTest, BadMediaHoldsNoSlotAndNoDecoder) {
  DecoderPool pool(PlaybackHardwareTier::low);
  CardDecoderHost host(pool);
  QFile source(m_clip);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray bytes = source.readAll();

  struct Case {
    const char* name;
    QString path;
    MediaError::Kind expected;
  };
  // The files fail in different ways. The first third of the MP4 cannot be opened at all, unlike
  // the halved Matroska file in the next test.
  const Case cases[] = {
      {"missing", m_dir.path(QStringLiteral("gone.mp4")), MediaError::Kind::fileNotFound},
      {"not media", m_dir.write(QStringLiteral("notes.mov"), QByteArray("hello\n").repeated(100)),
       MediaError::Kind::notMedia},
      {"truncated", m_dir.write(QStringLiteral("cut.mp4"), bytes.left(bytes.size() / 3)), MediaError::Kind::notMedia},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlaybackCardID card = newCard();
    const CardDecoderAdmission admission = host.admit(card, c.path, PlaybackSlotRole::playing, 1);
    EXPECT_FALSE(admission.isAdmitted());
    ASSERT_TRUE(admission.failure.has_value());
    EXPECT_EQ(admission.failure->kind, c.expected);
    EXPECT_FALSE(host.hasDecoder(card));
    // Asking for a frame after a refused admission still yields a future that finishes, so waiting
    // on it here does not hang.
    EXPECT_EQ(host.requestFrame(card, RationalTime(0, 600), QSize(), 2).result().status,
              CardFrameResult::Status::noDecoder);
  }
  EXPECT_TRUE(pool.snapshot().empty());
  EXPECT_EQ(host.openDecoderCount(), 0);
}

// A Matroska file whose end is cut off opens, plays what is left and, when asked past the cut,
// either still shows a frame it has or fails and gives its slot back: never a stuck slot.
TEST_F(CardDecoderHostTest, MediaThatBreaksWhilePlayingGivesItsSlotBack) {
  const QString path = m_dir.path(QStringLiteral("clip.mkv"));
  test::TestClipRecipe desc;
  desc.framesPerSecond = kFps;
  desc.keyframeInterval = 24;
  ASSERT_EQ(test::writeTestClip(path, desc), QString());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.resize(file.size() / 2));
  file.close();

  DecoderPool pool(PlaybackHardwareTier::low);
  CardDecoderHost host(pool);
  const PlaybackCardID card = newCard();
  ASSERT_TRUE(host.admit(card, path, PlaybackSlotRole::warm, 1).isAdmitted());
  EXPECT_EQ(shownIndex(host.requestFrame(card, RationalTime(1, kFps), QSize(), 2).result().frame), 1);
  const CardFrameResult late = host.requestFrame(card, RationalTime(23, kFps), QSize(), 3).result();
  // How far reading gets in a cut file is not fixed, so both outcomes are accepted, each with its
  // own rule: a failure must free slot and decoder, a frame must be an earlier one than 23.
  if (late.status == CardFrameResult::Status::failed) {
    EXPECT_FALSE(host.hasDecoder(card));
    EXPECT_TRUE(pool.snapshot().empty());
  } else {
    ASSERT_EQ(late.status, CardFrameResult::Status::decoded);
    EXPECT_LT(shownIndex(late.frame), 23);
  }
}

TEST_F(CardDecoderHostTest, CardsThatLoseTheirSlotLoseTheirDecoder) {
  DecoderPool pool(PlaybackHardwareTier::low);  // two playing units
  CardDecoderHost host(pool);
  const PlaybackCardID a = newCard(), b = newCard(), c = newCard();
  ASSERT_TRUE(host.admit(a, m_clip, PlaybackSlotRole::playing, 1).isAdmitted());
  ASSERT_TRUE(host.admit(b, m_clip, PlaybackSlotRole::playing, 2).isAdmitted());
  const CardDecoderAdmission third = host.admit(c, m_clip, PlaybackSlotRole::playing, 3);
  ASSERT_TRUE(third.isAdmitted());
  // Both playing units are taken, so the third card displaces a, whose last use (1) is older than
  // b's (2).
  EXPECT_EQ(third.result->demoted, a);
  EXPECT_FALSE(host.hasDecoder(a));
  EXPECT_EQ(host.requestFrame(a, RationalTime(0, 600), QSize(), 4).result().status, CardFrameResult::Status::noDecoder);
  EXPECT_EQ(host.openDecoderCount(), 2);

  host.release(b);
  EXPECT_FALSE(host.hasDecoder(b));
  EXPECT_EQ(host.openDecoderCount(), 1);
  // A request that is wrong is refused without costing the card its decoder.
  EXPECT_EQ(host.requestFrame(c, RationalTime(-1, 600), QSize(), 5).result().status, CardFrameResult::Status::failed);
  EXPECT_TRUE(host.hasDecoder(c));
}

// Many cards asking for slots and frames from many threads at once: real decoders are never more
// than the pool's slots can hold, and every frame that arrives is the one asked for.
TEST_F(CardDecoderHostTest, OpenDecodersStayWithinThePoolUnderABurst) {
  DecoderPool pool(PlaybackHardwareTier::low);
  CardDecoderHost host(pool, 4);
  std::vector<PlaybackCardID> cards(16);
  for (auto& card : cards) card = newCard();
  std::atomic<int> wrongFrames{0};
  std::atomic<int> decoded{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      // Fixed seeds give each thread the same sequence of choices on every run; just the
      // interleaving differs.
      QRandomGenerator random(static_cast<quint32>(t + 7));
      std::vector<std::pair<int, QFuture<CardFrameResult>>> pending;
      for (int i = 0; i < 40; ++i) {
        const PlaybackCardID& card = cards[random.bounded(static_cast<int>(cards.size()))];
        // Thread 2, step 5 becomes 2005, so no two steps share a time.
        const double now = t * 1000 + i;
        const int action = random.bounded(10);
        // Of the ten possible draws, 0 to 3 admit, 4 releases and 5 to 9 ask for a frame.
        if (action < 4) {
          host.admit(card, m_clip, random.bounded(2) ? PlaybackSlotRole::playing : PlaybackSlotRole::warm, now);
        } else if (action < 5) {
          host.release(card);
        } else {
          const int index = random.bounded(24);
          pending.emplace_back(index, host.requestFrame(card, RationalTime(index, kFps), QSize(16, 16), now));
        }
      }
      for (auto& [index, future] : pending) {
        const CardFrameResult result = future.result();
        // Another thread may have taken the card's slot or released it, so a frame that did not
        // arrive is no error here.
        if (result.status != CardFrameResult::Status::decoded) continue;
        ++decoded;
        if (shownIndex(result.frame) != index) ++wrongFrames;
      }
    });
  }
  // The counts are read after all threads have ended, when every future has been waited for.
  for (auto& thread : threads) thread.join();
  EXPECT_LE(host.peakOpenDecoderCount(), pool.warmBudget() + pool.playingBudget());
  EXPECT_LE(host.openDecoderCount(), static_cast<int>(pool.snapshot().size()));
  EXPECT_EQ(wrongFrames.load(), 0);
  // Guards against a run in which no frame arrived and the check on wrong ones had nothing to
  // test.
  EXPECT_GT(decoded.load(), 0);
}

}  // namespace
}  // namespace vorn
