/*
 * Takes a preview button from a click through a fetch and playback, with no outside network or
 * sound device involved. The fetch is real and asynchronous against a loopback server, so tests
 * wait with the event loop running until the player state changes. Playback time and progress
 * ticks stand still until a test moves them, which keeps the progress numbers predictable. Results
 * are read from the button's accessibility texts and player state, the connections the server
 * holds open, the replies under the shared network manager and the timers left on the scheduler.
 * One further test compares decoding audio from memory with decoding it from a file.
 */
#include "design/ManualAnimationClock.h"
#include "editor/EditorStateFixture.h"
#include "generation/views/VoicePreviewButton.h"
#include "media/HardwareProfile.h"
#include "mediasupport/TestAudio.h"
#include "platform/audio/NullAudioOutput.h"
#include "platform/audio/PlayerClock.h"
#include "platform/media/AudioDecoder.h"
#include "support/FakeHttpServer.h"
#include "support/ManualScheduler.h"
#include "support/TempDir.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

using namespace std::chrono_literals;

// A clock the test moves by hand, under the null output.
class PreviewClock : public PlayerClock {
 public:
  double now() const override { return seconds; }
  // The fixture moves this only in run(), so playback does not advance while a test waits on the
  // event loop.
  double seconds = 0;
};

// A preview button whose sample comes from a loopback server (a half-second WAV, a 404 and a page that never
// answers), played on the null output, with progress ticks on a manual scheduler.
class VoicePreviewButtonTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests may rely on `wav` holding
  // the complete file, header included.
  void SetUp() override {
    const QString path = dir.path(QStringLiteral("sample.wav"));
    // 24000 mono samples at 48000 per second last 0.5 s; the progress checks rest on this length,
    // so 0.25 s is a fraction of 0.5.
    ASSERT_EQ(writeTestAudio(path, std::vector<float>(24000, 0.25f), 1, 48000), QString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    wav = file.readAll();
    server.route("GET", QStringLiteral("/voices/kore.wav"), FakeHttpServer::Response{200, "audio/wav", wav});
    server.route("GET", QStringLiteral("/voices/gone.wav"), FakeHttpServer::Response::html(404));
    // The request is accepted and then held until a test calls answerStalled(), which gives a
    // window in which the button is still fetching.
    server.route("GET", QStringLiteral("/voices/slow.wav"), FakeHttpServer::Response::stalled());
  }
  // Every call builds a new environment around the same network manager, scheduler and clock, so
  // fetchesRunning() and pendingTimers() cover all buttons of a test. The lambdas capture the
  // fixture, so a button must not outlive it.
  VoicePlayerState::Environment environment() {
    VoicePlayerState::Environment made;
    made.network = [this] { return &network; };
    made.playback.scheduler = scheduler;
    made.playback.makeOutput = [this] { return std::make_unique<NullAudioOutput>(clock); };
    return made;
  }
  // The button is shown before it is handed out, so that a later hide() is a real change of
  // visibility it can react to.
  std::unique_ptr<VoicePreviewButton> makeButton(const QString& path) {
    auto button = std::make_unique<VoicePreviewButton>(server.url(path).toString(), environment());
    button->show();
    return button;
  }
  // Press and release are delivered before this returns. What the button does directly can be
  // checked on the next line; what depends on the server needs a wait.
  static void click(VoicePreviewButton& button) {
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
  }
  // Lets the clock and the ticker run for `seconds`, a tick at a time.
  void run(double seconds) {
    // The small margin absorbs rounding in the repeated sum, which could otherwise fall a hair
    // short of `seconds` and add a step. run(0.25) makes five steps.
    for (double elapsed = 0; elapsed < seconds - 1e-9; elapsed += 0.05) {
      // The clock moves before the scheduler, so a tick fired by advance() reads the new position.
      // In the other order progress would lag one step behind.
      clock->seconds += 0.05;
      scheduler->advance(50ms);
    }
  }
  // The fetches of the previews still waiting for their answer; a given-up fetch counts no longer.
  int fetchesRunning() const {
    int running = 0;
    // An aborted or finished reply can remain a child until its deferred deletion, so being a
    // child is not enough and isRunning() decides.
    for (const QNetworkReply* reply : network.findChildren<QNetworkReply*>()) running += reply->isRunning() ? 1 : 0;
    return running;
  }

  TempDir dir;
  QByteArray wav;
  FakeHttpServer server;
  // Declared after the server and therefore destroyed before it, so replies still open at the end
  // of a test go while the server exists.
  QNetworkAccessManager network;
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  std::shared_ptr<PreviewClock> clock = std::make_shared<PreviewClock>();
};

TEST_F(VoicePreviewButtonTest, PlaysTheSampleAndReturnsToReadyAtItsEnd) {
  auto button = makeButton(QStringLiteral("/voices/kore.wav"));
  EXPECT_EQ(button->objectName(), QStringLiteral("generation-voice-preview"));
  EXPECT_EQ(button->accessibilityValue(), QStringLiteral("Ready"));
  EXPECT_EQ(button->accessibleName(), QStringLiteral("Play voice preview"));
  click(*button);
  ASSERT_TRUE(QTest::qWaitFor([&] { return button->playerState().isPlaying(); }));
  EXPECT_EQ(button->accessibilityValue(), QStringLiteral("Playing"));
  EXPECT_EQ(button->accessibleName(), QStringLiteral("Stop voice preview"));
  run(0.25);
  // 0.25 s of 0.5 s is a half. One step of 0.05 s is a tenth of the sample, so the tolerance lets
  // the reported progress be one tick off.
  EXPECT_NEAR(button->playerState().progress(), 0.5, 0.11);
  // The end of the half second is noticed by the next tick, without a click.
  run(0.3);
  // The clock now stands at about 0.55 s, just past the end of the sample.
  EXPECT_FALSE(button->playerState().isPlaying());
  EXPECT_EQ(button->playerState().progress(), 0.0);
  EXPECT_EQ(button->accessibilityValue(), QStringLiteral("Ready"));
  // A progress ticker that kept running after the sound would still have a timer pending here.
  EXPECT_EQ(scheduler->pendingTimers(), 0u);
}

TEST_F(VoicePreviewButtonTest, AClickWhilePlayingStopsAtOnce) {
  auto button = makeButton(QStringLiteral("/voices/kore.wav"));
  click(*button);
  ASSERT_TRUE(QTest::qWaitFor([&] { return button->playerState().isPlaying(); }));
  // Moves playback about a fifth of the way in, so the zero progress below shows a reset and not a
  // sample that had barely begun.
  run(0.1);
  click(*button);
  // There is no wait between the click and this check: stopping has to take effect within the
  // click itself.
  EXPECT_FALSE(button->playerState().isPlaying());
  EXPECT_EQ(button->playerState().progress(), 0.0);
  EXPECT_EQ(button->accessibilityValue(), QStringLiteral("Ready"));
  EXPECT_EQ(scheduler->pendingTimers(), 0u);
}

TEST_F(VoicePreviewButtonTest, ANotFoundSampleFailsAndTheNextClickRetries) {
  // Made before the click so that the failure's log line falls within its lifetime.
  LogCapture log;
  auto button = makeButton(QStringLiteral("/voices/gone.wav"));
  click(*button);
  ASSERT_TRUE(QTest::qWaitFor([&] { return button->playerState().failed(); }));
  // The failure shows in the accessibility value, while the name goes back to offering playback,
  // because the button can still be clicked.
  EXPECT_EQ(button->accessibilityValue(), QStringLiteral("Failed"));
  EXPECT_EQ(button->accessibleName(), QStringLiteral("Play voice preview"));
  EXPECT_FALSE(button->playerState().isPlaying());
  EXPECT_EQ(log.messages().filter(QStringLiteral("Voice preview failed: ")).size(), 1);
  // A new address clears the failure; its sample plays.
  button->setPreviewUrl(server.url(QStringLiteral("/voices/kore.wav")).toString());
  // Setting the address resets the state by itself; no click has happened yet.
  EXPECT_EQ(button->accessibilityValue(), QStringLiteral("Ready"));
  click(*button);
  EXPECT_FALSE(button->playerState().failed());
  ASSERT_TRUE(QTest::qWaitFor([&] { return button->playerState().isPlaying(); }));
}

// The sample is held whole to be decoded: an answer longer than any sample fails the preview, whether its head
// says so or the bytes just keep coming.
TEST_F(VoicePreviewButtonTest, AnAnswerLongerThanAnySampleFails) {
  // The padding makes this answer 4096 bytes longer than the sample, 3072 bytes over the cap of
  // sample size plus 1024 set below.
  server.route("GET", QStringLiteral("/voices/long.wav"),
               FakeHttpServer::Response{200, "audio/wav", wav + QByteArray(4096, '\0')});
  FakeHttpServer::Response endless{200, "audio/wav", wav + QByteArray(4096, '\0')};
  // The response is kept open after its bytes, so the failure has to come from what has arrived
  // and not from the end of the answer.
  endless.holdOpen = true;
  server.route("GET", QStringLiteral("/voices/endless.wav"), endless);
  for (const char* path : {"/voices/long.wav", "/voices/endless.wav"}) {
    SCOPED_TRACE(path);
    // A fresh capture for each address, so the count of one message below applies to that address
    // alone.
    LogCapture log;
    VoicePlayerState::Environment held = environment();
    held.maxSampleBytes = wav.size() + 1024;
    VoicePreviewButton button(server.url(QString::fromLatin1(path)).toString(), held);
    button.show();
    click(button);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button.playerState().failed(); }));
    EXPECT_FALSE(button.playerState().isPlaying());
    EXPECT_EQ(log.messages().filter(QStringLiteral("Voice preview failed: the sample is longer than ")).size(), 1);
  }
  // Under the cap the same sample plays.
  VoicePlayerState::Environment held = environment();
  // The same cap as above leaves the unpadded sample 1024 bytes to spare, which shows that the
  // length caused the failures.
  held.maxSampleBytes = wav.size() + 1024;
  VoicePreviewButton button(server.url(QStringLiteral("/voices/kore.wav")).toString(), held);
  button.show();
  click(button);
  ASSERT_TRUE(QTest::qWaitFor([&] { return button.playerState().isPlaying(); }));
}

TEST_F(VoicePreviewButtonTest, AClickWhileFetchingRestartsTheFetch) {
  auto button = makeButton(QStringLiteral("/voices/slow.wav"));
  click(*button);
  ASSERT_TRUE(server.waitForRequests(1));
  EXPECT_TRUE(button->playerState().isFetching());
  // Fetching has no text of its own: the button still reads as ready until sound starts.
  EXPECT_EQ(button->accessibilityValue(), QStringLiteral("Ready"));
  // A request that has arrived is not necessarily being held yet. Waiting for the held connection
  // makes sure the second click interrupts a fetch that is really waiting.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.stalledCount() == 1; }));
  click(*button);
  ASSERT_TRUE(server.waitForRequests(2));
  // The first request was given up: its connection closes, and only the second is still waited for.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    // One held connection would also be true before the second request arrived. The request total
    // and the single running reply together show that the one left is the second.
    return server.stalledCount() == 1 && server.requests().size() == 2 && fetchesRunning() == 1;
  }));
  // The return value counts the held connections that were answered, here just the restarted one.
  EXPECT_EQ(server.answerStalled(FakeHttpServer::Response{200, "audio/wav", wav}), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return button->playerState().isPlaying(); }));
}

TEST_F(VoicePreviewButtonTest, HidingCancelsTheFetchAndNothingPlaysLater) {
  auto button = makeButton(QStringLiteral("/voices/slow.wav"));
  click(*button);
  ASSERT_TRUE(server.waitForRequests(1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.stalledCount() == 1; }));
  button->hide();
  // Checked straight after hide(), so the fetch has to be dropped at once and not when the
  // connection closes.
  EXPECT_FALSE(button->playerState().isFetching());
  // The client let go: the server sees the connection close.
  EXPECT_TRUE(QTest::qWaitFor([&] { return server.stalledCount() == 0; }));
  EXPECT_EQ(server.answerStalled(FakeHttpServer::Response{200, "audio/wav", wav}), 0);
  // No fetch is left that an answer could still reach.
  ASSERT_TRUE(QTest::qWaitFor([&] { return fetchesRunning() == 0; }));
  // The waits above ran the event loop, so a late callback had its chance to start playback or
  // report a failure. A cancelled fetch counts as neither.
  EXPECT_FALSE(button->playerState().isPlaying());
  EXPECT_FALSE(button->playerState().failed());
}

TEST_F(VoicePreviewButtonTest, ADestroyedButtonLeavesItsFetchBehindUnanswered) {
  auto button = makeButton(QStringLiteral("/voices/slow.wav"));
  click(*button);
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.stalledCount() == 1; }));
  // The network manager belongs to the fixture and survives the button, so the reply does not end
  // with the button unless it is given up explicitly.
  button.reset();
  EXPECT_TRUE(QTest::qWaitFor([&] { return server.stalledCount() == 0; }));
  EXPECT_EQ(server.answerStalled(FakeHttpServer::Response{200, "audio/wav", wav}), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fetchesRunning() == 0; }));
  EXPECT_EQ(scheduler->pendingTimers(), 0u);
}

TEST_F(VoicePreviewButtonTest, OnlyWebAddressesAreFetched) {
  LogCapture log;
  // The cases are no address, two schemes other than web ones, text that is no URL, and a web
  // scheme without a host.
  for (const QString& address : {QString(), QStringLiteral("file:///etc/passwd"), QStringLiteral("ftp://example.com/a"),
                                 QStringLiteral("not a url"), QStringLiteral("http://")}) {
    SCOPED_TRACE(address.toStdString());
    VoicePreviewButton button(address, environment());
    button.show();
    click(button);
    // The address is turned down before any fetch begins. It leaves a log line but not the failed
    // state, unlike a sample the server could not deliver.
    EXPECT_FALSE(button.playerState().isFetching());
    EXPECT_FALSE(button.playerState().failed());
    EXPECT_TRUE(log.messages().contains(QStringLiteral("Voice preview: invalid URL \u2014 %1").arg(address)));
  }
  EXPECT_TRUE(server.requests().isEmpty());
}

// Opening from memory decodes the same samples as opening the file, and refuses what is not audio.
TEST(AudioDecoderBytesTest, DecodesTheBytesOfAFileAsTheFileItself) {
  TempDir dir;
  const QString path = dir.path(QStringLiteral("tone.wav"));
  std::vector<float> tone(4800);
  // A ramp from -0.5 to 0.49 that repeats every 100 samples, so samples shifted by less than a
  // period would not compare equal.
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>((i % 100) / 100.0 - 0.5);
  ASSERT_EQ(writeTestAudio(path, tone, 1, 48000), QString());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Two output channels are asked for from a mono file, so the buffers below need two floats per
  // frame.
  const AudioDecoder::Options options{48000, 2};
  auto fromFile = AudioDecoder::open(path, options);
  auto fromBytes = AudioDecoder::openBytes(file.readAll(), options, QStringLiteral("tone"));
  ASSERT_TRUE(fromFile.ok());
  ASSERT_TRUE(fromBytes.ok());
  // Bytes in memory have no file path, so the label given to openBytes() is reported instead.
  EXPECT_EQ(fromBytes.value()->path(), QStringLiteral("tone"));
  EXPECT_NEAR(fromBytes.value()->duration().seconds(), 0.1, 1e-6);
  // Room for 9600 frames is twice what the tone holds, so both reads must report the real 4800.
  // The unused tails start as zeros and compare equal.
  std::vector<float> a(9600 * 2), b(9600 * 2);
  const auto readA = fromFile.value()->read(a.data(), 9600);
  const auto readB = fromBytes.value()->read(b.data(), 9600);
  ASSERT_TRUE(readA.ok());
  ASSERT_TRUE(readB.ok());
  EXPECT_EQ(readA.value(), 4800);
  EXPECT_EQ(readB.value(), readA.value());
  EXPECT_EQ(a, b);
  // A seek back works on the bytes as on the file.
  EXPECT_EQ(fromBytes.value()->seek(RationalTime(24, 480)), std::nullopt);
  ASSERT_TRUE(fromBytes.value()->read(b.data(), 10).ok());
  // 24/480 is 0.05 s, which is frame 2400 at 48000 per second; b[0] is the first channel of that
  // frame.
  EXPECT_EQ(b[0], tone[2400]);

  // The cases are no data at all, a web page in place of a sample, and too few bytes to form an
  // audio file.
  for (const QByteArray& junk : {QByteArray(), QByteArray("<html>Not found</html>"), QByteArray(3, '\0')}) {
    EXPECT_FALSE(AudioDecoder::openBytes(junk, options, QStringLiteral("junk")).ok());
  }
}

// The glyphs cross-fade and the rings fade with playing over the effects-scaled 0.15 s, and the arc follows the
// played fraction linearly over 0.08 s; with effects off the glyph changes at once.
TEST_F(VoicePreviewButtonTest, TheGlyphAndTheRingsFadeAndTheArcFollowsSmoothly) {
  // Created before the button so that its animations run on this clock. It is separate from the
  // playback clock that run() moves.
  VornFoundation::ManualAnimationClock animations;
  // The profile is shared by the whole process, so the level is set explicitly and not assumed
  // from whatever ran before.
  HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal);
  auto button = makeButton(QStringLiteral("/voices/kore.wav"));
  EXPECT_EQ(button->glyph(), VoicePreviewButton::Glyph::speaker);
  click(*button);
  ASSERT_TRUE(QTest::qWaitFor([&] { return button->playerState().isPlaying(); }));
  EXPECT_EQ(button->glyph(), VoicePreviewButton::Glyph::stop);
  // 50 ms falls inside the 0.15 s fade, so both values are between their ends; with the next 200
  // ms the fade is over.
  animations.advanceBy(50);
  EXPECT_GT(button->glyphProgress(), 0.0);
  EXPECT_LT(button->glyphProgress(), 1.0);
  EXPECT_GT(button->ringsOpacity(), 0.0);
  EXPECT_LT(button->ringsOpacity(), 1.0);
  animations.advanceBy(200);
  EXPECT_EQ(button->glyphProgress(), 1.0);
  EXPECT_EQ(button->ringsOpacity(), 1.0);

  // Only playback time moves here. The played fraction jumps ahead while the drawn arc waits for
  // the animation clock.
  run(0.25);
  const double played = button->playerState().progress();
  ASSERT_GT(played, 0.0);
  // 40 ms is half of the 0.08 s the arc takes, so it is under way but short of its target; 60 ms
  // more carry it past the end.
  animations.advanceBy(40);
  EXPECT_GT(button->shownProgress(), 0.0);
  EXPECT_LT(button->shownProgress(), played);
  animations.advanceBy(60);
  EXPECT_DOUBLE_EQ(button->shownProgress(), played);

  // Critical memory pressure turns the effects off, so the change caused by the next click must be
  // complete without advancing the animation clock.
  HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical);
  click(*button);
  EXPECT_EQ(button->glyph(), VoicePreviewButton::Glyph::speaker);
  EXPECT_EQ(button->glyphProgress(), 1.0) << "effects off: at once";
  EXPECT_EQ(button->ringsOpacity(), 0.0);
  // Restores the shared profile for later tests. Only EXPECT checks stand between the two calls,
  // so a failed one does not skip this.
  HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal);
}

}  // namespace
}  // namespace vorn::test
