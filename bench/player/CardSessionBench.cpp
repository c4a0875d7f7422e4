/*
 * Measures floating preview sessions from the main thread and sets them beside plain decoding on
 * worker threads. The clips are encoded once into a temporary directory and reused by all
 * benchmarks. The session benchmarks run the Qt event loop themselves, first until the player is
 * ready with no seek in flight and then through the measured part, while the decoding benchmark
 * uses neither session nor event loop.
 */
#include "canvas/preview/FloatingPreviewCardSession.h"
#include "mediasupport/TestClip.h"
#include "platform/audio/NullAudioOutput.h"
#include "platform/media/VideoFrameReader.h"
#include "timeline/monitor/PlayerController.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace vorn {
namespace {

// Card previews playing together: 1, 2 and 4 floating preview sessions on 1080p30 H.264 clips for
// 10 s each (null audio output, looping), against VideoFrameReader decoding the same clips on as many
// threads; and a burst of 100 seeks in one second, timed from the last request to its picture.

constexpr int kClipFrames = 60;
// Also the number of clips written. The benchmarks use their argument to index the paths, so an
// Arg above this would read past the end.
constexpr int kMaxSessions = 4;
constexpr double kPlaySeconds = 10;

// QCoreApplication keeps references to argc and argv, so they are static and outlive it. An
// application that already exists is reused, since a process may hold only one.
QCoreApplication& benchApplication() {
  static int argc = 1;
  static char name[] = "bench_player_card";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app =
      QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
  return *app;
}

// The directory removes its files when it is destroyed, so this object must live as long as
// anything reads the clips. 60 frames at 30 a second make two seconds, so ten seconds of play go
// round about five times.
struct Clips {
  QTemporaryDir dir;
  std::vector<QString> paths;

  Clips() {
    for (int i = 0; i < kMaxSessions; ++i) {
      const QString path = dir.filePath(QStringLiteral("card%1.mp4").arg(i));
      test::TestClipRecipe desc;
      desc.codec = QStringLiteral("libx264");
      desc.size = QSize(1920, 1080);
      desc.frameCount = kClipFrames;
      desc.framesPerSecond = 30;
      desc.keyframeInterval = 30;
      desc.texture = true;
      // An empty string means success. On failure the process ends, as every benchmark here needs
      // the clips.
      if (const QString error = test::writeTestClip(path, desc); !error.isEmpty()) qFatal("%s", qPrintable(error));
      paths.push_back(path);
    }
  }
};

// The first call encodes all the clips and takes long. It can come from several decoding threads
// at once; initialisation of a local static lets one thread build while the others wait.
Clips& clips() {
  static Clips made;
  return made;
}

// Counts the calling thread only, so work done on other threads does not show, and time spent
// asleep adds nothing.
double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The player and its audio output get the same clock, and the lambda's copy of the pointer keeps
// it alive. Each call makes a new clock, so sessions do not share one.
FloatingPreviewCardSession::Options nullOutputOptions() {
  FloatingPreviewCardSession::Options options;
  auto clock = std::make_shared<SteadyPlayerClock>();
  options.player.clock = clock;
  options.player.audioOutput = [clock](const std::optional<QString>&) {
    return std::make_unique<NullAudioOutput>(clock);
  };
  return options;
}

CanvasCard videoCard() {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.kind = CardKind::video;
  return card;
}

void BM_CardSessionsPlaying(benchmark::State& state) {
  QCoreApplication& app = benchApplication();
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::vector<std::unique_ptr<FloatingPreviewCardSession>> sessions;
    std::vector<CanvasCard> cards;
    for (int i = 0; i < count; ++i) {
      sessions.push_back(std::make_unique<FloatingPreviewCardSession>(nullOutputOptions()));
      cards.push_back(videoCard());
      sessions.back()->configure(cards.back(), QUrl::fromLocalFile(clips().paths[static_cast<std::size_t>(i)]));
    }
    auto ready = [&] {
      for (const auto& session : sessions) {
        if (!session->player()->isReady() || session->player()->isSeekInFlight()) return false;
      }
      return true;
    };
    while (!ready()) app.processEvents(QEventLoop::AllEvents, 5);
    // Frames presented before play would inflate the rate, so the count at this point is
    // subtracted later.
    std::vector<std::int64_t> before;
    for (const auto& session : sessions) before.push_back(session->player()->presentedFrames());
    for (int i = 0; i < count; ++i) sessions[static_cast<std::size_t>(i)]->play(cards[static_cast<std::size_t>(i)]);
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = threadCpuSeconds();
    // An event loop that sleeps between events, so the main thread's time is the players' alone.
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(kPlaySeconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = threadCpuSeconds() - cpuStart;
    const double seconds = timer.nsecsElapsed() / 1e9;
    double shown = 0;
    // Starts above any possible rate, so the first session always replaces it.
    double slowest = 1e9;
    for (int i = 0; i < count; ++i) {
      const double frames = static_cast<double>(sessions[static_cast<std::size_t>(i)]->player()->presentedFrames() -
                                                before[static_cast<std::size_t>(i)]);
      shown += frames;
      slowest = std::min(slowest, frames / seconds);
    }
    // Four sessions showing 1,200 frames together in 10 s give 1200 / 4 / 10 = 30.
    state.counters["fps_per_session"] = shown / count / seconds;
    state.counters["slowest_session_fps"] = slowest;
    // Main thread time per shown frame: 0.6 s over 1,200 frames is 0.5 ms. Without any frame it is
    // 0 instead of a division by zero.
    state.counters["main_ms_per_frame"] = shown > 0 ? cpu * 1000 / shown : 0;
    for (auto& session : sessions) session->teardown();
  }
}
BENCHMARK(BM_CardSessionsPlaying)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The floor: each clip decoded in order, looping, on its own thread for a second.
void BM_DecodeStreams(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // Sized before the threads start, so each writes its own element without a lock and the vector
    // never moves.
    std::vector<double> rates(static_cast<std::size_t>(count));
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
      // The index is copied because the loop variable moves on; the reference to rates holds
      // because all threads are joined before it goes out of scope.
      threads.emplace_back([i, &rates] {
        auto reader = VideoFrameReader::open(clips().paths[static_cast<std::size_t>(i)]);
        if (!reader) qFatal("cannot open the bench clip");
        QElapsedTimer timer;
        timer.start();
        int frames = 0;
        while (timer.nsecsElapsed() < 1e9) {
          // The frame number wraps at the clip's end: count 75 asks for frame 15, at 0.5 s, and
          // count 60 jumps back to the start.
          benchmark::DoNotOptimize(reader.value()->frame(RationalTime(frames % kClipFrames, 30)));
          ++frames;
        }
        // Divides by the time really taken, as the last frame can end after the second is over.
        rates[static_cast<std::size_t>(i)] = frames / (timer.nsecsElapsed() / 1e9);
      });
    }
    for (auto& thread : threads) thread.join();
    state.counters["floor_fps_per_stream"] = *std::min_element(rates.begin(), rates.end());
  }
}
BENCHMARK(BM_DecodeStreams)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// 100 seeks spread over a second; the time from the last request until the session's player stands
// on its target with its picture in.
void BM_SeekBurst(benchmark::State& state) {
  QCoreApplication& app = benchApplication();
  for (auto _ : state) {
    FloatingPreviewCardSession session(nullOutputOptions());
    const CanvasCard card = videoCard();
    session.configure(card, QUrl::fromLocalFile(clips().paths[0]));
    // Waits for the opening picture, so that loading the clip is not counted in the burst.
    while (!session.player()->isReady() || session.player()->isSeekInFlight()) {
      app.processEvents(QEventLoop::AllEvents, 5);
    }
    double target = 0;
    QElapsedTimer burst;
    burst.start();
    // Request i is held back until i times 10 ms, the last one until 990 ms. Events are processed
    // meanwhile, so earlier seeks can make progress between requests.
    for (int i = 0; i < 100; ++i) {
      while (burst.nsecsElapsed() < i * 10e6) app.processEvents(QEventLoop::AllEvents, 1);
      // 37 and 60 share no factor, so the targets leap about the clip (frames 0, 37, 14, 51) and
      // 60 requests pass before one repeats. The last is 99 * 37 % 60 = 3, at 0.1 s.
      target = ((i * 37) % kClipFrames) / 30.0;
      session.seek(target);
    }
    // Starts once the last seek call has returned. The wait below needs both the session and its
    // player to be free of seeks.
    QElapsedTimer settle;
    settle.start();
    while (session.isSeekInFlight() || session.player()->isSeekInFlight()) app.processEvents(QEventLoop::AllEvents, 1);
    state.counters["last_seek_ms"] = settle.nsecsElapsed() / 1e6;
    // An exact comparison of doubles: 1 only if the player reports the very value that was
    // requested.
    state.counters["on_target"] = session.player()->currentTime() == target ? 1 : 0;
  }
}
BENCHMARK(BM_SeekBurst)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace vorn
