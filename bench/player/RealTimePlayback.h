#pragma once

// One playback of a timeline through the program monitor's player, start to end in real time with no sound
// device, as the player benchmarks and the playback probe time it.

#include "ProcessCpuTime.h"
#include "model/Timeline.h"
#include "platform/audio/NullAudioOutput.h"
#include "timeline/monitor/PlayerController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorn::bench {

struct RealTimePlayback {
  std::int64_t shown = 0;    // frames presented while playing
  std::int64_t dropped = 0;  // frames the player dropped
  double seconds = 0;        // wall time from play to the end
  double cores = 0;          // process CPU seconds over those wall seconds
};

inline RealTimePlayback playInRealTime(QCoreApplication& app, const Timeline& timeline,
                                       const std::function<std::optional<QUrl>(const QUuid&)>& resolver) {
  auto clock = std::make_shared<SteadyPlayerClock>();
  PlayerController::Options options;
  options.clock = clock;
  options.audioOutput = [clock](const std::optional<QString>&) { return std::make_unique<NullAudioOutput>(clock); };
  PlayerController player(options);
  bool ended = false;
  player.onPlaybackEnd = [&] { ended = true; };
  bool built = false;
  player.rebuild(timeline, resolver, [&] { built = true; });
  // Let the decoder fill its queue as it would while the person presses play.
  while (!built || player.isSeekInFlight()) app.processEvents(QEventLoop::AllEvents, 5);
  const std::int64_t shownBefore = player.presentedFrames();
  const double cpuBefore = processCpuSeconds();
  QElapsedTimer timer;
  timer.start();
  player.play(1);
  // Blocks until the next event: processEvents with a time limit never waits and would spin a core.
  while (!ended) app.processEvents(QEventLoop::WaitForMoreEvents);
  RealTimePlayback run;
  run.seconds = timer.nsecsElapsed() / 1e9;
  run.cores = (processCpuSeconds() - cpuBefore) / run.seconds;
  run.shown = player.presentedFrames() - shownBefore;
  run.dropped = player.droppedFrames();
  return run;
}

}  // namespace vorn::bench
