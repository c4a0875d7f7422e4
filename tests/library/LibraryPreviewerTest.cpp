/*
 * Drives the library's audio and video previewers against fake players and a hand-advanced
 * scheduler, so that starting, progress, ending and mutual stopping can be checked without real
 * time passing. A test toggles an item, alters the fake state filed under that item's path,
 * advances the scheduler by a progress interval and reads the previewer back. The state maps, the
 * scheduler and the service come from the shared fixture. The last test differs: it opens real
 * files through the FFmpeg players.
 */
#include "LibraryServiceFixture.h"

#include "mediasupport/TestAudio.h"

#include <QCoreApplication>
#include <QSignalSpy>

namespace vorn::test {
namespace {

using Kind = LibraryItem::Kind;

class LibraryPreviewers : public LibraryServiceFixture {
 protected:
  void SetUp() override {
    LibraryServiceFixture::SetUp();
    make();
  }
  // Gives the item a file URL under media/, whose local path is also the key to audioStates,
  // videoStates, unplayable and refusingPlay. pathOf dereferences the URL unchecked, so it suits
  // only items that have one.
  LibraryItem playable(const QString& name, Kind kind = Kind::audio) {
    LibraryItem made = item(name, kind);
    made.url = libraryFileAt(QStringLiteral("media/") + name);
    return made;
  }
  QString pathOf(const LibraryItem& made) const { return made.url->toLocalFile(); }
  LibraryAudioPreviewer& audio() { return service->previewer(); }
  LibraryVideoPreviewer& video() { return service->videoPreviewer(); }
  // Idle means that item, progress, player and timer are all gone together; a timer left behind
  // would keep polling after the stop.
  void expectAudioIdle() {
    EXPECT_FALSE(audio().playingItemID().has_value());
    EXPECT_EQ(audio().progress(), 0);
    EXPECT_EQ(audio().player(), nullptr);
    EXPECT_FALSE(audio().hasProgressTimer());
  }
  void expectVideoIdle() {
    EXPECT_FALSE(video().playingItemID().has_value());
    EXPECT_EQ(video().progress(), 0);
    EXPECT_EQ(video().player(), nullptr);
    EXPECT_FALSE(video().hasProgressTimer());
    EXPECT_FALSE(video().hasEndObserver());
  }
  static constexpr auto kTick = LibraryAudioPreviewer::kProgressInterval;
};

TEST_F(LibraryPreviewers, TogglingThePlayingItemStopsItAndAgainStartsFromTheBeginning) {
  const LibraryItem a = playable(QStringLiteral("a.wav"));
  audio().toggle(a);
  EXPECT_EQ(audio().playingItemID(), a.id);
  EXPECT_TRUE(audioStates[pathOf(a)]->played);
  // Progress is position over duration, sampled on a tick: 5 of 10 seconds gives 0.5, visible only
  // once the scheduler has advanced.
  audioStates[pathOf(a)]->currentTime = 5;
  scheduler->advance(kTick);
  EXPECT_EQ(audio().progress(), 0.5);
  audio().toggle(a);
  expectAudioIdle();
  EXPECT_TRUE(audioStates[pathOf(a)]->stopped);
  EXPECT_EQ(scheduler->pendingTimers(), 0u);
  audio().toggle(a);
  EXPECT_EQ(audio().playingItemID(), a.id);
  EXPECT_EQ(audio().progress(), 0);
  // The state is looked up afresh after the restart, and the flag that was true after the stop
  // must now be false.
  EXPECT_FALSE(audioStates[pathOf(a)]->stopped);
}

TEST_F(LibraryPreviewers, AnotherItemReplacesThePlayingOneAndAMissingFileChangesNothing) {
  const LibraryItem a = playable(QStringLiteral("a.wav"));
  const LibraryItem b = playable(QStringLiteral("b.wav"));
  LibraryItem gone = playable(QStringLiteral("gone.wav"));
  // The item keeps its URL and only the file disappears, so the previewers have to notice the
  // missing file themselves.
  QFile::remove(pathOf(gone));
  audio().toggle(a);
  audioStates[pathOf(a)]->currentTime = 4;
  scheduler->advance(kTick);
  audio().toggle(b);
  EXPECT_TRUE(audioStates[pathOf(a)]->stopped);
  EXPECT_EQ(audio().playingItemID(), b.id);
  // The first item had already moved on to position 4; none of that may carry over to its
  // replacement.
  EXPECT_EQ(audio().progress(), 0);

  LibraryLogCapture log;
  audio().toggle(gone);
  video().toggle(gone);
  EXPECT_EQ(log.count(QStringLiteral("Library audio item has no resolvable URL")), 1);
  EXPECT_EQ(log.count(QStringLiteral("Library video item has no resolvable URL")), 1);
  EXPECT_EQ(audio().playingItemID(), b.id);
  EXPECT_FALSE(audioStates[pathOf(b)]->stopped);
  expectVideoIdle();
}

TEST_F(LibraryPreviewers, AudioAndVideoStopEachOther) {
  const LibraryItem sound = playable(QStringLiteral("a.wav"));
  const LibraryItem movie = playable(QStringLiteral("m.mov"), Kind::video);
  audio().toggle(sound);
  video().toggle(movie);
  expectAudioIdle();
  EXPECT_TRUE(audioStates[pathOf(sound)]->stopped);
  EXPECT_EQ(video().playingItemID(), movie.id);
  EXPECT_TRUE(videoStates[pathOf(movie)]->played);
  EXPECT_TRUE(video().hasEndObserver());
  // The video's start has already stopped this sound, so the toggle starts it again instead of
  // switching it off.
  audio().toggle(sound);
  expectVideoIdle();
  EXPECT_TRUE(videoStates[pathOf(movie)]->paused);
  EXPECT_TRUE(videoStates[pathOf(movie)]->cleared);
  EXPECT_EQ(audio().playingItemID(), sound.id);
}

// Players that cannot be made or started: the audio preview of another item goes on when the file
// cannot be opened (the video preview has stopped all the same); a refused start leaves all idle.
TEST_F(LibraryPreviewers, AudioThatCannotPlayIsLoggedWithTheRightOutcome) {
  const LibraryItem a = playable(QStringLiteral("a.wav"));
  const LibraryItem notAudio = playable(QStringLiteral("notes.txt"));
  const LibraryItem refusing = playable(QStringLiteral("r.wav"));
  const LibraryItem movie = playable(QStringLiteral("m.mov"), Kind::video);
  unplayable.insert(pathOf(notAudio));
  refusingPlay.insert(pathOf(refusing));
  LibraryLogCapture log;
  audio().toggle(a);
  audio().toggle(notAudio);
  EXPECT_EQ(log.count(QStringLiteral("Could not init AVAudioPlayer for library item — not audio")), 1);
  EXPECT_EQ(audio().playingItemID(), a.id);

  video().toggle(movie);
  audio().toggle(notAudio);
  expectVideoIdle();

  // Starting the video stopped this item, so the toggle plays it again. The refused start that
  // follows then has something to replace, and the idle check shows that the replaced item does
  // not resume.
  audio().toggle(a);
  audio().toggle(refusing);
  EXPECT_EQ(log.count(QStringLiteral("AVAudioPlayer.play() returned false")), 1);
  expectAudioIdle();
}

TEST_F(LibraryPreviewers, ProgressIsRefreshedOnlyWhilePlayingAndTheEndReturnsToIdleWithinATick) {
  const LibraryItem a = playable(QStringLiteral("a.wav"));
  QSignalSpy progress(&audio(), &LibraryAudioPreviewer::progressChanged);
  audio().toggle(a);
  // Taken after the toggle and valid for the whole test, because no second toggle follows.
  FakeAudioState& state = *audioStates[pathOf(a)];
  state.duration = 0;
  state.currentTime = 3;
  // With a duration of 0 there is no usable fraction, so progress stays 0 over three ticks, and an
  // unchanged value emits no signal.
  scheduler->advance(kTick * 3);
  EXPECT_EQ(audio().progress(), 0);
  EXPECT_EQ(progress.count(), 0);
  state.duration = 10;
  // 12 of 10 would be 1.2 and is held to 1; the position of -1 below would be -0.1 and is held to
  // 0.
  state.currentTime = 12;
  scheduler->advance(kTick);
  EXPECT_EQ(audio().progress(), 1);
  state.currentTime = -1;
  scheduler->advance(kTick);
  EXPECT_EQ(audio().progress(), 0);
  EXPECT_EQ(scheduler->pendingTimers(), 1u);
  // The audio end is found by polling: the timer still pending sees on its next tick that playback
  // has stopped, and then removes itself.
  state.playing = false;
  scheduler->advance(kTick);
  expectAudioIdle();
  EXPECT_EQ(scheduler->pendingTimers(), 0u);
}

TEST_F(LibraryPreviewers, VideoEndsAtItsEndOnAFailureOrWithoutAnItem) {
  const LibraryItem movie = playable(QStringLiteral("m.mov"), Kind::video);
  video().toggle(movie);
  FakeVideoState& state = *videoStates[pathOf(movie)];
  // 2 divided by NaN is NaN, which slips through ordinary range comparisons, so an unknown
  // duration has to yield 0. With a duration of 4 the same position gives 0.5.
  state.duration = std::numeric_limits<double>::quiet_NaN();
  state.currentTime = 2;
  scheduler->advance(LibraryVideoPreviewer::kProgressInterval);
  EXPECT_EQ(video().progress(), 0);
  state.duration = 4;
  scheduler->advance(LibraryVideoPreviewer::kProgressInterval);
  EXPECT_EQ(video().progress(), 0.5);
  // The end is handled as a task of its own.
  static_cast<FakeVideoPlayback*>(video().player())->finish();
  // Still playing here, because the end takes effect only when the event loop runs.
  EXPECT_EQ(video().playingItemID(), movie.id);
  QCoreApplication::processEvents();
  expectVideoIdle();
  EXPECT_EQ(scheduler->pendingTimers(), 0u);

  video().toggle(movie);
  // Neither this failure nor the cleared item below sends an end notice; the next progress tick
  // has to discover them.
  videoStates[pathOf(movie)]->failed = true;
  scheduler->advance(LibraryVideoPreviewer::kProgressInterval);
  expectVideoIdle();
  video().toggle(movie);
  videoStates[pathOf(movie)]->cleared = true;
  scheduler->advance(LibraryVideoPreviewer::kProgressInterval);
  expectVideoIdle();
}

TEST_F(LibraryPreviewers, StoppingWhenIdleTellsNobody) {
  QSignalSpy id(&video(), &LibraryVideoPreviewer::playingItemIDChanged);
  QSignalSpy progress(&video(), &LibraryVideoPreviewer::progressChanged);
  QSignalSpy player(&audio(), &LibraryAudioPreviewer::playerChanged);
  // Stopping both previewers before anything was started must emit none of the watched signals, so
  // the three counts add up to 0.
  video().stop();
  audio().stop();
  EXPECT_EQ(id.count() + progress.count() + player.count(), 0);
}

// The application's own players over FFmpeg: a sound file has its length and plays; a file that is not
// sound cannot be made into an audio player.
TEST_F(LibraryPreviewers, TheFfmpegAudioPlayerPlaysSoundFilesAndRefusesOthers) {
  const QString sound = dir.path(QStringLiteral("tone.wav"));
  // 96000 samples over 2 channels at 48000 per second make one second of sound, the length
  // expected below.
  ASSERT_EQ(writeTestAudio(sound, std::vector<float>(48000 * 2, 0.25f), 2, 48000), QString());
  const LibraryPreviewPlayers players = LibraryPreviewPlayers::ffmpeg();
  std::unique_ptr<LibraryAudioPlayback> player = players.makeAudio(sound);
  EXPECT_NEAR(player->duration(), 1.0, 0.01);
  EXPECT_TRUE(player->prepareToPlay());
  EXPECT_TRUE(player->play());
  EXPECT_TRUE(player->isPlaying());
  // This player runs in real time, so the position is only bounded by the length, not compared
  // with an exact value.
  EXPECT_LT(player->currentTime(), 1.0);
  player->stop();
  const QString text = dir.write(QStringLiteral("notes.txt"), "not sound");
  // Failure arrives as an exception, not as a null player.
  EXPECT_ANY_THROW(players.makeAudio(text));
}

}  // namespace
}  // namespace vorn::test
