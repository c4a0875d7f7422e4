/*
 * Covers the preview session's playback, its rate and volume rules, its still images, and the
 * player item made from real clips. Playback tests replace the file loader and the audio output,
 * so lengths come from file names and time moves when a test advances the shared clock. Still and
 * clip tests work on files written to a temporary folder. Loads and filters finish away from the
 * test's thread and are handed over through event processing, so a test waits for a condition, or
 * drains the work pools and then processes events, before it checks a result.
 */
#include "FloatingPreviewTestSupport.h"
#include "canvas/preview/CardPlayerItem.h"
#include "canvas/preview/FloatingPreviewCardSession.h"
#include "editor/CardPlaybackActivityRegistry.h"
#include "mediasupport/ChangingPicture.h"
#include "mediasupport/TestClip.h"
#include "modifiers/clip/OpacityModifier.h"
#include "platform/MediaFileWatch.h"
#include "platform/WorkPools.h"
#include "platform/audio/NullAudioOutput.h"
#include "support/FileChange.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace vorn {
namespace {

// Without a value the parameter stays unset, which lets a test see what the code falls back to
// when a modifier is present but says nothing.
Modifier modifier(const QString& kindID, const QString& parameter, std::optional<double> value, bool enabled = true) {
  Modifier made;
  made.id = QUuid::createUuid();
  made.kindID = kindID;
  made.isEnabled = enabled;
  if (value) made.parameters.setValue(parameter, ModifierValue::makeDouble(*value));
  return made;
}

// A new id is made on each call, so two calls stand for two different cards even with the same
// kind and modifiers. To configure the same card again, a test has to keep the one it got.
CanvasCard cardOf(CardKind kind, QList<Modifier> modifiers = {}) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.assetID = QUuid::createUuid();
  card.kind = kind;
  card.label = QStringLiteral("Card");
  card.modifiers = std::move(modifiers);
  return card;
}

// Holds the session together with everything its options refer to. The session is declared last
// and so destroyed first, while the registry, the lock and the held paths that its loader and
// player use still exist.
class FloatingPreviewCardSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { makeSession(); }

  void makeSession() {
    FloatingPreviewCardSession::Options options;
    options.player.clock = clock;
    // The output is given the same clock as the player, so sound and pictures share one time and
    // cannot drift apart in a test.
    options.player.audioOutput = [this](const std::optional<QString>&) {
      return std::make_unique<NullAudioOutput>(clock);
    };
    options.registry = &registry;
    // Each file is an item whose length its name gives ("10.mov" lasts 10 s); a path listed in
    // `heldLoads` waits until released.
    options.itemLoader = [this](const QString& path, const CanvasCard&) -> FloatingPreviewCardSession::ItemResult {
      {
        std::unique_lock lock(loadMutex);
        // Waiting gives up the mutex, so releaseLoad can take it to erase the path. The condition
        // looks at this load's own path, so a wake-up meant for another load sends it back to
        // waiting.
        loadReleased.wait(lock, [&] { return !heldLoads.count(path); });
      }
      // Atomic because a load runs off the test's thread, while the test reads the count.
      ++loads;
      // The complete base name keeps everything before the last dot, so "0.5.mov" gives 0.5. The
      // plain base name would stop at the first dot and give 0.
      const double length = QFileInfo(path).completeBaseName().toDouble();
      return std::shared_ptr<const PlayerItem>(std::make_shared<FixedItem>(length, gate));
    };
    session = std::make_unique<FloatingPreviewCardSession>(options);
  }

  // The path is erased under the lock, so a loader cannot check the set and fall asleep between
  // the erase and the wake-up. All waiters are woken because loads of different paths share the
  // one condition variable.
  void releaseLoad(const QString& path) {
    {
      std::lock_guard lock(loadMutex);
      heldLoads.erase(path);
    }
    loadReleased.notify_all();
  }

  // The file need not exist, since the replaced loader looks at nothing but the name.
  static QUrl fileNamed(const QString& name) { return QUrl::fromLocalFile(QStringLiteral("/media/") + name); }

  // Configures a video card on a file of the given length and waits until its first picture is in.
  CanvasCard configureVideo(double length) {
    CanvasCard card = cardOf(CardKind::video);
    session->configure(card, fileNamed(QString::number(length) + QStringLiteral(".mov")));
    // Configuring returns before the load is done. A player exists early but is of no use for
    // exact checks until it is ready and its first seek has ended.
    EXPECT_TRUE(waitFor([&] { return session->player() && session->player()->isReady(); }));
    settle();
    return card;
  }

  // Two levels of seeking have to come to rest: the session holds back later targets while one is
  // under way, and the player has its own seek. Without a player the session's state alone
  // decides.
  void settle() {
    EXPECT_TRUE(waitFor(
        [&] { return !session->isSeekInFlight() && !(session->player() && session->player()->isSeekInFlight()); }));
  }

  std::shared_ptr<SessionClock> clock = std::make_shared<SessionClock>();
  std::shared_ptr<StillGate> gate = std::make_shared<StillGate>();
  CardPlaybackActivityRegistry registry;
  std::mutex loadMutex;
  std::condition_variable loadReleased;
  // Paths whose loads are held back. A path has to be in here before the configure call that loads
  // it, or the load may already have passed the check.
  std::set<QString> heldLoads;
  std::atomic<int> loads{0};
  std::unique_ptr<FloatingPreviewCardSession> session;
};

// Changes the file at `path` as another program saves it and waits until the watch has told of it.
bool changeAndHear(const QString& path, const QByteArray& bytes) {
  bool told = false;
  // Listens before the file is changed, so the signal cannot be missed. As the connection's
  // context it also ends the connection on return, before the captured flag goes out of scope.
  QObject hearing;
  QObject::connect(&MediaFileWatch::shared(), &MediaFileWatch::fileChanged, &hearing,
                   [&](const QString& changed) { told = told || changed == path; });
  EXPECT_EQ(test::changeFile(path, test::FileChange::renamedOver, bytes, 10), QString());
  return waitFor([&] { return told; }, test::kHangMilliseconds);
}

TEST_F(FloatingPreviewCardSessionTest, StartsEmptyLoopingAtNormalSpeed) {
  EXPECT_EQ(session->player(), nullptr);
  EXPECT_FALSE(session->isPlaying());
  EXPECT_EQ(session->currentTime(), 0);
  EXPECT_EQ(session->duration(), 0);
  EXPECT_FALSE(session->isSeeking());
  EXPECT_TRUE(session->isLooping());
  EXPECT_EQ(session->playbackSpeed(), 1.0f);
  EXPECT_FALSE(session->isMuted());
  EXPECT_FALSE(session->cardImageSource());
  EXPECT_FALSE(session->filteredCardImage());
  EXPECT_FALSE(session->lastCardImageFilterKey());
  EXPECT_FALSE(session->configuredCardID());
  EXPECT_FALSE(session->configuredURL());
  EXPECT_FALSE(session->pendingSeekTime());
  EXPECT_FALSE(session->isSeekInFlight());

  // Setting what a field already holds tells nobody.
  QSignalSpy changes(session.get(), &FloatingPreviewCardSession::changed);
  session->setLooping(true);
  session->setPlaybackSpeed(1.0f);
  session->setSeeking(false);
  EXPECT_EQ(changes.count(), 0);
  // The counterpart to the silent calls above: a value that differs is told exactly once.
  session->setPlaybackSpeed(2.0f);
  EXPECT_EQ(changes.count(), 1);
}

TEST_F(FloatingPreviewCardSessionTest, TheSameCardAndFileKeepThePlayerAndAnotherFileStartsAfresh) {
  const CanvasCard card = configureVideo(10);
  // The address is kept to tell a player that was carried over from one that was built again.
  PlayerController* first = session->player();
  EXPECT_EQ(session->duration(), 10);
  session->seek(4);
  settle();
  session->play(card);

  session->configure(card, fileNamed(QStringLiteral("10.mov")));
  EXPECT_EQ(session->player(), first);
  EXPECT_TRUE(session->isPlaying());
  EXPECT_EQ(session->currentTime(), 4);
  EXPECT_EQ(registry.playingCount(), 1);

  // Holding the load opens the gap between a new player and a known length, so the checks below
  // can see the session stopped, at 0 and without a duration.
  heldLoads.insert(QStringLiteral("/media/6.mov"));
  session->configure(card, fileNamed(QStringLiteral("6.mov")));
  ASSERT_NE(session->player(), nullptr);
  EXPECT_FALSE(session->isPlaying());
  EXPECT_EQ(registry.playingCount(), 0);
  EXPECT_EQ(session->currentTime(), 0);
  // No length until the file has been read.
  EXPECT_EQ(session->duration(), 0);
  releaseLoad(QStringLiteral("/media/6.mov"));
  ASSERT_TRUE(waitFor([&] { return session->duration() == 6; }));

  // An image card has no player; no card clears the ids.
  const CanvasCard image = cardOf(CardKind::image);
  session->configure(image, fileNamed(QStringLiteral("still.png")));
  EXPECT_EQ(session->player(), nullptr);
  // The card's id is recorded although no player is made for it.
  EXPECT_EQ(session->configuredCardID(), image.id);
  session->configure(std::nullopt, std::nullopt);
  EXPECT_FALSE(session->configuredCardID());
  EXPECT_FALSE(session->configuredURL());
}

// A played card's file changed on disk: the player is handed the file as it is now, opened anew, and keeps its place,
// its play state and its player. It played the file first opened until another card was shown.
TEST_F(FloatingPreviewCardSessionTest, AChangedFileIsOpenedAgainAndThePlayerKeepsItsPlace) {
  test::TempDir dir;
  // This test needs a file on disk for the watch to notice. Its bytes do not matter, as the length
  // still comes from the name, which is why the duration stays 10 after the change.
  const QString path = dir.write(QStringLiteral("10.mov"), QByteArray("first"));
  CanvasCard card = cardOf(CardKind::video);
  session->configure(card, QUrl::fromLocalFile(path));
  ASSERT_TRUE(waitFor([&] { return session->player() && session->player()->isReady(); }));
  settle();
  PlayerController* player = session->player();
  session->seek(4);
  settle();
  session->play(card);
  // Taken before the change, so that only a load started by the change can raise the count above
  // it.
  const int before = loads;
  ASSERT_TRUE(changeAndHear(path, QByteArray("second")));
  EXPECT_TRUE(waitFor([&] { return loads > before; }, test::kHangMilliseconds))
      << "the changed file was not opened again";
  EXPECT_EQ(session->player(), player);
  EXPECT_TRUE(session->isPlaying());
  EXPECT_GE(session->currentTime(), 4);
  EXPECT_EQ(session->duration(), 10);
}

TEST_F(FloatingPreviewCardSessionTest, ALengthReadForACardLeftBehindIsDropped) {
  // The 30 second file is asked for first but kept from finishing, so its length arrives after the
  // 5 second card has taken over. Accepting it would turn the duration from 5 into 30.
  heldLoads.insert(QStringLiteral("/media/30.mov"));
  const CanvasCard slow = cardOf(CardKind::video);
  session->configure(slow, fileNamed(QStringLiteral("30.mov")));
  configureVideo(5);
  ASSERT_EQ(session->duration(), 5);
  PlayerController* current = session->player();

  releaseLoad(QStringLiteral("/media/30.mov"));
  // Let the late load arrive and be handled.
  vorn::workpools::waitForDone();
  // Draining the pools ends the load itself; its result then still has to be handled on this
  // thread. Checking without both steps could pass simply because the late length had not come
  // yet.
  QCoreApplication::processEvents();
  EXPECT_EQ(session->duration(), 5);
  EXPECT_EQ(session->player(), current);
  EXPECT_DOUBLE_EQ(session->player()->duration(), 5);
}

TEST_F(FloatingPreviewCardSessionTest, SeeksClampToTheLengthOnceItIsKnown) {
  struct Case {
    double length;  // 0: no file, so no length
    double target;
    double expected;
  };
  // With a length of 10 the target is held between 0 and 10. Without a file there is no upper
  // bound, so 12 stays 12, while negative targets still become 0.
  const Case cases[] = {
      {10, 12, 10}, {10, -3, 0}, {10, 4.5, 4.5}, {0, 12, 12}, {0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " " << c.target);
    if (c.length > 0) {
      configureVideo(c.length);
    } else {
      session->configure(cardOf(CardKind::video), std::nullopt);
      ASSERT_EQ(session->player(), nullptr);
    }
    session->seek(c.target);
    // Checked before settling, because the session shows the target at once. The player follows
    // when its own seek has ended.
    EXPECT_EQ(session->currentTime(), c.expected);
    settle();
    if (session->player()) {
      EXPECT_DOUBLE_EQ(session->player()->currentTime(), c.expected);
    }
  }
}

TEST_F(FloatingPreviewCardSessionTest, SeeksDuringASeekReachThePlayerAsTheLatestOnly) {
  configureVideo(10);
  // Configuring already recorded stills of its own, so the comparison at the end starts from this
  // count.
  const std::size_t before = gate->recorded().size();
  gate->setClosed(true);
  session->seek(1);
  // The first seek has to have reached the closed gate before the next ones are made. Otherwise 2
  // or 3 could replace it and the recorded list would not begin with 1.
  ASSERT_TRUE(waitFor([&] { return gate->recorded().size() > before; }));
  session->seek(2);
  EXPECT_EQ(session->currentTime(), 2);
  session->seek(3);
  EXPECT_EQ(session->currentTime(), 3);
  EXPECT_TRUE(session->isSeekInFlight());
  EXPECT_EQ(session->pendingSeekTime(), 3.0);
  gate->setClosed(false);
  settle();

  const std::vector<double> stills = gate->recorded();
  // While 1 was held, 3 took the place of 2 as the pending target, so the player is asked for 1
  // and 3 and never for 2.
  EXPECT_EQ(std::vector<double>(stills.begin() + before, stills.end()), (std::vector<double>{1, 3}));
  EXPECT_FALSE(session->pendingSeekTime());
  EXPECT_DOUBLE_EQ(session->player()->currentTime(), 3);
}

TEST_F(FloatingPreviewCardSessionTest, PlayRewindsFromTheEndButToggleStartsWhereItStands) {
  struct Case {
    bool toggle;
    double from;
    double expected;
  };
  // Play starts over when the position is close to the end: 9.96 leaves 0.04 s and rewinds, 9.9
  // leaves 0.1 s and does not. Toggling from 9.96 plays on from there.
  const Case cases[] = {{false, 9.96, 0}, {false, 9.9, 9.9}, {true, 9.96, 9.96}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.toggle << " " << c.from);
    const CanvasCard card = configureVideo(10);
    session->seek(c.from);
    settle();
    if (c.toggle) {
      session->togglePlayPause(card);
    } else {
      session->play(card);
    }
    EXPECT_TRUE(session->isPlaying());
    // The clock is not advanced in this test, so the position after starting can be compared
    // exactly.
    EXPECT_DOUBLE_EQ(session->currentTime(), c.expected);
    EXPECT_EQ(registry.playingCount(), 1);
    session->pause();
    EXPECT_FALSE(session->isPlaying());
    EXPECT_EQ(registry.playingCount(), 0);
    session->teardown();
  }
}

TEST_F(FloatingPreviewCardSessionTest, StepsPauseAndMoveByThirtiethsOfASecond) {
  const CanvasCard card = configureVideo(10);
  session->seek(1.0);
  settle();
  session->play(card);
  // Three steps of a thirtieth are 0.1 s, which takes 1.0 to 1.1. The step also stops both the
  // session and its player.
  session->step(3);
  EXPECT_FALSE(session->isPlaying());
  EXPECT_FALSE(session->player()->isPlaying());
  EXPECT_NEAR(session->currentTime(), 1.1, 1e-9);
  settle();
  session->seek(0);
  settle();
  // One step back from 0 would be about -0.033, and the session holds it at 0.
  session->step(-1);
  EXPECT_EQ(session->currentTime(), 0);
}

TEST_F(FloatingPreviewCardSessionTest, TheEndReturnsToTheStartAndLoopsOnlyWhenAsked) {
  for (const bool looping : {true, false}) {
    SCOPED_TRACE(looping);
    const CanvasCard card = configureVideo(0.5);
    session->setLooping(looping);
    session->play(card);
    // The session may count as playing before its player runs, so this waits for the player before
    // the clock is moved.
    ASSERT_TRUE(waitFor([&] { return session->player()->isPlaying(); }));
    // Move the player's clock past the end, then wait for the session to handle it.
    ASSERT_TRUE(waitFor([&] {
      clock->advance(0.1);
      return session->currentTime() == 0 && session->player()->currentTime() < 0.5 && session->isPlaying() == looping &&
             !session->player()->isSeekInFlight() && session->player()->isPlaying() == looping;
    }));
    EXPECT_EQ(registry.playingCount(), looping ? 1 : 0);
    session->teardown();
  }
}

TEST_F(FloatingPreviewCardSessionTest, TeardownKeepsTheUsersChoices) {
  const CanvasCard card = configureVideo(10);
  session->setLooping(false);
  session->setPlaybackSpeed(1.5f);
  session->setMuted(true);
  // Muting reaches the existing player at once, and the session remembers it beyond that player's
  // life.
  EXPECT_TRUE(session->player()->isMuted());
  session->play(card);
  // Tearing down drops the player, the length and the entry in the registry, but looping, speed
  // and mute belong to the session and are left as set.
  session->teardown();
  EXPECT_EQ(session->player(), nullptr);
  EXPECT_FALSE(session->isPlaying());
  EXPECT_EQ(session->duration(), 0);
  EXPECT_FALSE(session->isLooping());
  EXPECT_EQ(session->playbackSpeed(), 1.5f);
  EXPECT_TRUE(session->isMuted());
  EXPECT_EQ(registry.playingCount(), 0);
}

TEST(FloatingPreviewCardRules, RateFactorComesFromTheSpeedOfSoundCardsOnly) {
  const QString speed = QStringLiteral("audio.speed");
  const QString parameter = QStringLiteral("speed");
  struct Case {
    CardKind kind;
    QList<Modifier> modifiers;
    float expected;
  };
  // The rate is held between 0.05 and 8, so 10 becomes 8 and 0.01 becomes 0.05. A modifier that is
  // off, one without a value, and a video card all leave it at 1.
  const Case cases[] = {
      {CardKind::audio, {modifier(speed, parameter, 10)}, 8.0f},
      {CardKind::audio, {modifier(speed, parameter, 0.01)}, 0.05f},
      {CardKind::music, {modifier(speed, parameter, 1.5)}, 1.5f},
      {CardKind::audio, {modifier(speed, parameter, 3, false)}, 1.0f},
      {CardKind::audio, {modifier(speed, parameter, std::nullopt)}, 1.0f},
      {CardKind::video, {modifier(speed, parameter, 3)}, 1.0f},
      {CardKind::audio, {}, 1.0f},
      // The first enabled one counts.
      {CardKind::music, {modifier(speed, parameter, 4, false), modifier(speed, parameter, 2)}, 2.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(FloatingPreviewCardSession::cardRateFactor(cardOf(c.kind, c.modifiers)), c.expected);
  }
  EXPECT_EQ(FloatingPreviewCardSession::cardRateFactor(std::nullopt), 1.0f);
}

TEST(FloatingPreviewCardRules, MixVolumeIsTheGainInDecibelsCappedAtThirtySix) {
  const QString gain = QStringLiteral("audio.gain");
  const QString parameter = QStringLiteral("gain");
  struct Case {
    QList<Modifier> modifiers;
    double expected;
    double tolerance;
  };
  // The factor is 10 to the power of gain / 20. A gain of 40 is cut to 36 and gives 10^1.8, about
  // 63.1, and -6 gives about 0.501. The row for -2000 has no tolerance, so it must come out as
  // exactly 0.
  const Case cases[] = {
      {{modifier(gain, parameter, 40)}, 63.09573444801933, 1e-5},
      {{modifier(gain, parameter, -6)}, 0.501, 1e-3},
      {{modifier(gain, parameter, 0)}, 1, 0},
      {{modifier(gain, parameter, -2000)}, 0, 0},
      {{modifier(gain, parameter, 12, false)}, 1, 0},
      {{}, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(FloatingPreviewCardSession::audioMixVolume(cardOf(CardKind::audio, c.modifiers)), c.expected,
                c.tolerance);
  }
}

// Runs a session with default options on real image files. The folder is declared before the
// session, so the files are still there while the session is destroyed.
class FloatingPreviewStillTest : public ::testing::Test {
 protected:
  // A 6 × 4 still written as a PNG.
  QUrl writeStill() {
    QImage image(6, 4, QImage::Format_ARGB32);
    image.fill(QColor(200, 40, 40));
    const QString path = dir.path(QStringLiteral("still.png"));
    EXPECT_TRUE(image.save(path));
    return QUrl::fromLocalFile(path);
  }

  // Configures first, as the session is then asked to load for the card it shows. The callback is
  // awaited for missing files and video cards too, so it has to come even when no image results.
  void load(const std::optional<CanvasCard>& card, const std::optional<QUrl>& url) {
    bool done = false;
    session.configure(card, url);
    session.loadCardImage(card, url, [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
  }

  void rebuild(const CanvasCard& card) {
    bool done = false;
    session.rebuildFilteredImage(card, [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
  }

  // The parameter is left unset at first and then written by the modifier's own helper, so the
  // test does not depend on how opacity is stored.
  static Modifier halfOpacity(bool enabled = true) {
    Modifier base = modifier(QStringLiteral("video.opacity"), QStringLiteral("opacity"), std::nullopt, enabled);
    return OpacityModifier::settingOpacity(base, 0.5);
  }

  test::TempDir dir;
  FloatingPreviewCardSession session;
};

TEST_F(FloatingPreviewStillTest, AnImageCardsStillIsDecodedFilteredAndShownByItsKey) {
  const QUrl url = writeStill();
  CanvasCard card = cardOf(CardKind::image, {halfOpacity()});
  load(card, url);
  ASSERT_TRUE(session.cardImageSource());
  EXPECT_EQ(session.cardImageSource()->size(), QSize(6, 4));
  // Copies of a QImage share their cache key until one is changed, so comparing keys tells which
  // picture is shown, not merely whether two look alike.
  const QImage source = *session.cardImageSource();
  // Before the filtered copy exists the source shows.
  EXPECT_EQ(session.displayedImage(source, card).cacheKey(), source.cacheKey());

  rebuild(card);
  ASSERT_TRUE(session.filteredCardImage());
  // Keyed by the state of the file too, so that a copy made from the file's earlier state is never taken for it.
  EXPECT_NE(session.cardImageSourceState(), 0u);
  EXPECT_EQ(session.lastCardImageFilterKey(),
            FloatingPreviewCardSession::filterKey(card, QSize(6, 4), session.cardImageSourceState()));
  // The source is opaque, with alpha 255, and half opacity brings it to about 128. Staying below
  // 200 shows that the filter was applied.
  EXPECT_LT(qAlpha(session.filteredCardImage()->pixel(0, 0)), 200);
  EXPECT_EQ(session.displayedImage(source, card).cacheKey(), session.filteredCardImage()->cacheKey());

  // A new label is new content: the key no longer matches, and nothing is cached for it yet.
  CanvasCard renamed = card;
  renamed.label = QStringLiteral("Renamed");
  EXPECT_EQ(session.displayedImage(source, renamed).cacheKey(), source.cacheKey());
  // Once something rendered the new content, the shared cache serves it.
  const QImage rendered = ModifierPreviewPipeline::render(
      source, renamed.modifiers, renamed.id,
      FloatingPreviewCardSession::filterKey(renamed, source.size(), session.cardImageSourceState()).content);
  EXPECT_EQ(session.displayedImage(source, renamed).cacheKey(), rendered.cacheKey());

  // A card whose modifiers are all off gets no filtered still.
  CanvasCard plain = card;
  plain.modifiers = {halfOpacity(false)};
  // Rebuilding with nothing to apply also removes the earlier copy and its key. If they stayed,
  // the faded picture could still be shown for a card without effects.
  rebuild(plain);
  EXPECT_FALSE(session.filteredCardImage());
  EXPECT_FALSE(session.lastCardImageFilterKey());
  EXPECT_EQ(session.displayedImage(source, plain).cacheKey(), source.cacheKey());
}

// An image card's file changed on disk: the still is decoded again by itself, the earlier one shown until the new one
// is there, and its filtered copy is made of the new still, never taken from the earlier one's. The session kept the
// still first decoded, and a new still of the same size would have been shown through the earlier one's copy.
TEST_F(FloatingPreviewStillTest, AChangedFilesStillIsDecodedAgainAndFilteredAnew) {
  const QSize size(64, 48);
  const QString path =
      dir.write(QStringLiteral("changing.png"), test::changingPictureBytes(test::ChangingPictureKind::png, size, 0));
  const CanvasCard card = cardOf(CardKind::image, {halfOpacity()});
  load(card, QUrl::fromLocalFile(path));
  const auto shown = [&] {
    // The pictures carry a version that can be read back from their pixels; -1 stands for no still
    // at all, so a gap between the two versions cannot pass for either.
    return session.cardImageSource() ? test::shownPictureVersion(*session.cardImageSource()) : -1;
  };
  ASSERT_EQ(shown(), 0);
  rebuild(card);
  ASSERT_TRUE(session.filteredCardImage());
  const qint64 earlierCopy = session.filteredCardImage()->cacheKey();
  std::optional<int> shownAtTheTell;
  QObject hearing;
  QObject::connect(&MediaFileWatch::shared(), &MediaFileWatch::fileChanged, &hearing, [&](const QString& changed) {
    // Keeps what was shown at the first signal and ignores later ones, by which time the new still
    // may have come.
    if (changed == path && !shownAtTheTell) shownAtTheTell = shown();
  });
  ASSERT_TRUE(changeAndHear(path, test::changingPictureBytes(test::ChangingPictureKind::png, size, 1)));
  ASSERT_TRUE(shownAtTheTell);
  EXPECT_EQ(*shownAtTheTell, 0) << "the earlier still went before the new one came";
  ASSERT_TRUE(waitFor([&] { return shown() == 1; }, test::kHangMilliseconds)) << "shows " << shown();
  rebuild(card);
  ASSERT_TRUE(session.filteredCardImage());
  EXPECT_NE(session.filteredCardImage()->cacheKey(), earlierCopy);
  EXPECT_NE(session.displayedImage(*session.cardImageSource(), card).cacheKey(), earlierCopy);
}

TEST_F(FloatingPreviewStillTest, MissingOrUnreadableStillsLeaveNoImageAndSupersededLoadsAreDropped) {
  const QUrl url = writeStill();
  const CanvasCard card = cardOf(CardKind::image);
  load(card, url);
  ASSERT_TRUE(session.cardImageSource());
  // A failed load takes the earlier still away, so a card is not left showing another file's
  // picture.
  load(card, QUrl::fromLocalFile(dir.path(QStringLiteral("missing.png"))));
  EXPECT_FALSE(session.cardImageSource());

  load(card, url);
  ASSERT_TRUE(session.cardImageSource());
  // A load superseded before it finished changes nothing.
  bool firstDone = false;
  session.loadCardImage(card, QUrl::fromLocalFile(dir.path(QStringLiteral("missing.png"))), [&] { firstDone = true; });
  // Cancelled before events are processed, so the load's result has not been handled yet. Its
  // callback must then not run, and the still from the load before stays.
  session.cancelImageWork();
  vorn::workpools::waitForDone();
  QCoreApplication::processEvents();
  EXPECT_FALSE(firstDone);
  EXPECT_TRUE(session.cardImageSource());

  load(cardOf(CardKind::video), url);
  EXPECT_FALSE(session.cardImageSource());
}

TEST_F(FloatingPreviewStillTest, AFilteredStillArrivingAfterItsSourceWasReplacedIsDropped) {
  const QUrl first = writeStill();
  // Same size as the first, another colour: only the source's identity tells them apart.
  QImage blue(6, 4, QImage::Format_ARGB32);
  blue.fill(QColor(40, 40, 200));
  const QString secondPath = dir.path(QStringLiteral("second.png"));
  ASSERT_TRUE(blue.save(secondPath));
  const CanvasCard card = cardOf(CardKind::image, {halfOpacity()});
  load(card, first);
  const std::uint64_t firstGeneration = session.cardImageSourceGeneration();

  // The second still lands before the first one's filtered copy: the copy is for a still that is gone.
  bool secondLoaded = false;
  session.loadCardImage(card, QUrl::fromLocalFile(secondPath), [&] { secondLoaded = true; });
  vorn::workpools::waitForDone();
  // The second still has been read, but its result waits for event processing, so the first one is
  // still the source when this filter starts. Both results are handled in one go below: the second
  // still becomes the source, and the copy of the first no longer belongs to it.
  bool filtered = false;
  session.rebuildFilteredImage(card, [&] { filtered = true; });
  vorn::workpools::waitForDone();
  QCoreApplication::processEvents();
  ASSERT_TRUE(secondLoaded);
  EXPECT_NE(session.cardImageSourceGeneration(), firstGeneration);
  EXPECT_FALSE(filtered);
  EXPECT_FALSE(session.filteredCardImage()) << "the first still's picture would pass for the second's";

  // Filtering the current still works as before; clearing the source is a replacement too.
  rebuild(card);
  EXPECT_TRUE(session.filteredCardImage());
  const std::uint64_t loaded = session.cardImageSourceGeneration();
  // A video card has no still, so the source is cleared. That moves the generation on as well, so
  // a filter still running for the old source would be dropped.
  load(cardOf(CardKind::video), first);
  EXPECT_NE(session.cardImageSourceGeneration(), loaded);
}

TEST(CardPlayerItemTest, PlaysATestClipsPicturesAndSound) {
  test::TempDir dir;
  const QString path = dir.path(QStringLiteral("clip.mov"));
  test::TestClipRecipe desc;
  desc.frameCount = 12;
  desc.framesPerSecond = 12;
  desc.withAudio = true;
  ASSERT_EQ(test::writeTestClip(path, desc), QString());
  auto probed = CardPlayerItem::probe(path);
  // Probing gives either the media or a text, so the kind is checked before the media is taken
  // out.
  ASSERT_TRUE(std::holds_alternative<CardPlayerItem::Media>(probed));
  CardPlayerItem item(std::get<CardPlayerItem::Media>(probed), {});
  // Twelve pictures at 12 per second last one second; the tolerance of 0.1 leaves room for a
  // little more than one picture.
  EXPECT_NEAR(item.duration(), 1.0, 0.1);
  EXPECT_DOUBLE_EQ(item.frameRate(), 12);
  auto frames = item.makeFrameSource();
  ASSERT_TRUE(frames);
  const std::optional<QImage> frame = frames->frame(0.5);
  ASSERT_TRUE(frame);
  // The time 0.5 falls on picture 0.5 * 12 = 6, whose index is read back from the colour at this
  // pixel.
  EXPECT_EQ(test::testClipIndexOf(frame->pixelColor(32, 24)), 6);
  EXPECT_TRUE(item.makeAudioReader(48000));

  EXPECT_TRUE(std::holds_alternative<QString>(CardPlayerItem::probe(dir.path(QStringLiteral("none.mov")))));
}

TEST(CardPlayerItemTest, PicturesRunThroughTheCardsPlaybackModifiersAndSilentFilesHaveNoSound) {
  test::TempDir dir;
  const QString path = dir.path(QStringLiteral("silent.mov"));
  // The default recipe writes no sound, so the check at the end can expect no audio reader at all,
  // rather than one that delivers silence.
  ASSERT_EQ(test::writeTestClip(path, test::TestClipRecipe{}), QString());
  auto probed = CardPlayerItem::probe(path);
  ASSERT_TRUE(std::holds_alternative<CardPlayerItem::Media>(probed));
  const CardPlayerItem::Media media = std::get<CardPlayerItem::Media>(probed);

  Modifier opacity;
  opacity.id = QUuid::createUuid();
  opacity.kindID = QStringLiteral("video.opacity");
  CardPlayerItem::Processing processing;
  processing.videoModifiers = {OpacityModifier::settingOpacity(opacity, 0.5)};
  const CardPlayerItem faded(media, processing);
  const std::optional<QImage> frame = faded.makeFrameSource()->frame(0.2);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->size(), QSize(64, 48));
  // Half of 255 is 127.5, and the tolerance of 2 allows for rounding. The check shows that
  // modifiers act on played pictures and not just on stills.
  EXPECT_NEAR(qAlpha(frame->pixel(32, 24)), 128, 2);
  EXPECT_EQ(faded.makeAudioReader(48000), nullptr);
}

}  // namespace
}  // namespace vorn
