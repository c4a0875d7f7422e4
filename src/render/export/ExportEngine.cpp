#include "render/export/ExportEngine.h"

#include "model/Timeline.h"
#include "platform/FrameTime.h"
#include "platform/FreedMemory.h"
#include "platform/Logging.h"
#include "platform/WorkStop.h"
#include "render/export/ExportError.h"
#include "render/export/ExportLoudness.h"
#include "render/export/ExportMediaWriter.h"
#include "render/export/ExportOutputFile.h"
#include "render/export/ExportSettings.h"
#include "render/export/ImageExporter.h"

#include <QFileInfo>
#include <QLocale>
#include <QThread>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <variant>

namespace vorn {

namespace {

using namespace std::chrono_literals;

// The export's cancel, or the end of the process's work: its frames and blocks stop at either.
bool isCancelled(const ExportRequest& request) { return WorkStop::joining(request.cancelled).stopRequested(); }

QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

// Frames per second as an exact fraction: the NTSC rates as n×1000/1001, others to a thousandth.
std::pair<int, int> rateFraction(double fps) {
  for (const int base : {24, 30, 48, 60, 120}) {
    if (std::abs(fps - base * 1000.0 / 1001.0) < 1e-3) return {base * 1000, 1001};
  }
  if (std::abs(fps - std::round(fps)) < 1e-3) return {static_cast<int>(std::lround(fps)), 1};
  return {static_cast<int>(std::lround(fps * 1000.0)), 1000};
}

// A queue between a producing thread and the encoding thread that holds at most `capacity` items.
template <typename T>
class HandOff {
 public:
  explicit HandOff(std::size_t capacity) : m_capacity(capacity) {}

  // False when the consumer gave up.
  bool push(T item, const ExportRequest& request) {
    std::unique_lock lock(m_mutex);
    while (m_items.size() >= m_capacity && !m_closed) {
      if (isCancelled(request)) return false;
      m_space.wait_for(lock, 20ms);
    }
    if (m_closed) return false;
    m_items.push_back(std::move(item));
    m_ready.notify_one();
    return true;
  }
  // Nothing when cancelled.
  std::optional<T> pop(const ExportRequest& request) {
    std::unique_lock lock(m_mutex);
    while (m_items.empty()) {
      if (isCancelled(request)) return std::nullopt;
      m_ready.wait_for(lock, 20ms);
    }
    T item = std::move(m_items.front());
    m_items.pop_front();
    m_space.notify_one();
    return item;
  }
  void close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_space.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::condition_variable m_space;
  std::deque<T> m_items;
  std::size_t m_capacity;
  bool m_closed = false;
};

// Runs `body` on a thread of its own carrying `name`, and joins it on the way out.
class NamedThread {
 public:
  NamedThread(const QString& name, std::function<void()> body) : m_thread(QThread::create(std::move(body))) {
    m_thread->setObjectName(name);
    m_thread->start();
  }
  ~NamedThread() { m_thread->wait(); }

 private:
  std::unique_ptr<QThread> m_thread;
};

class ProgressReporter {
 public:
  explicit ProgressReporter(const ExportRequest& request) : m_callback(request.onProgress) {}
  void report(double value) {
    if (!m_callback) return;
    if (!std::isfinite(value) || value < 0) value = 0;
    value = std::min(value, 1.0);
    if (value < 1.0 && value - m_last < 0.01) return;
    if (value >= 1.0 && m_last >= 1.0) return;
    m_last = value;
    m_callback(value);
  }

 private:
  std::function<void(double)> m_callback;
  double m_last = -1;
};

[[noreturn]] void fail(const QString& text, const QString& logPrefix) {
  qCCritical(logMedia).noquote() << logPrefix << "failed →" << text;
  throw ExportError::exportFailed(text);
}

[[noreturn]] void cancelled(const ExportRequest& request, const QString& logPrefix) {
  qCInfo(logMedia).noquote() << logPrefix << "cancelled →" << fileName(request.outputPath);
  throw ExportError::cancelled();
}

void commitOrFail(ExportOutputFile& output, const QString& logPrefix) {
  if (auto error = output.commit()) fail(*error, logPrefix);
}

struct VideoItem {
  ExportMediaWriter::VideoPicture picture;
  // Why there is no picture: the frame could not be drawn, or not converted for the encoder.
  QString error;
};

void exportMovie(const ExportRequest& request, const ExportOptions& options) {
  const QString logPrefix = QStringLiteral("Export");
  if (!request.frames || request.renderSize.isEmpty()) throw ExportError(ExportError::Kind::noVideoComposition);
  const ExportEngine::FramePlan plan = ExportEngine::framePlan(options, request.duration);
  if (exportNeedsFrameRateResample(options)) {
    qCInfo(logMedia).noquote() << QStringLiteral(
                                      "Export FPS (%1) differs from project FPS (%2) — duplicating/dropping frames.")
                                      .arg(*exportFramesPerSecond(options.frameRate))
                                      .arg(*options.projectFrameRate);
  }
  qCInfo(logMedia).noquote() << QStringLiteral("Export start → %1 duration=%2s codec=%3 container=%4")
                                    .arg(fileName(request.outputPath))
                                    .arg(request.duration)
                                    .arg(encodingLabel(options.encoding), containerLabel(options.container));

  const bool withAudio = request.audio && request.audio->sourceChannelCount() > 0;
  ExportMediaWriter::Audio audioFormat{exportAudioSampleRate(options.audio.sampleRate),
                                       exportAudioChannelCount(options.audio.channels)};
  // The frame source may start decoding while the encoder starts up.
  request.frames->plan(plan.sourceTimes);
  ExportOutputFile output(request.outputPath);
  ExportMediaWriter writer;
  const ExportMediaWriter::Video videoFormat{request.renderSize.width(), request.renderSize.height(), plan.rateNum,
                                             plan.rateDen};
  if (auto error = writer.openMovie(output.temporaryPath(), options, videoFormat,
                                    withAudio ? std::optional(audioFormat) : std::nullopt)) {
    throw ExportError::writerInitFailed(*error);
  }

  const std::int64_t expectedFrames = static_cast<std::int64_t>(plan.sourceTimes.size());
  const double movieSeconds = static_cast<double>(expectedFrames) * plan.rateDen / plan.rateNum;
  const std::int64_t audioTotal =
      withAudio ? static_cast<std::int64_t>(std::llround(movieSeconds * audioFormat.sampleRate)) : 0;
  constexpr int kAudioBlock = 1024;

  // Pictures are drawn a few frames ahead of the encoder, by as many threads as the source allows:
  // thread w draws frames w, w + n, w + 2n, ... into a queue of its own, converted to the encoder's layout
  // there, so the encoding thread only hands them on.
  const int workers = std::clamp(request.frames->concurrency(), 1, 4);
  std::vector<std::unique_ptr<HandOff<VideoItem>>> videoQueues;
  for (int w = 0; w < workers; ++w)
    videoQueues.push_back(std::make_unique<HandOff<VideoItem>>(ExportEngine::kRenderAhead));
  HandOff<std::vector<float>> audioQueue(16);
  std::vector<std::unique_ptr<NamedThread>> videoThreads;
  std::optional<NamedThread> audioThread;
  for (int w = 0; w < workers; ++w) {
    videoThreads.push_back(std::make_unique<NamedThread>(QStringLiteral("studio.vorn.export.video"), [&, w] {
      HandOff<VideoItem>& queue = *videoQueues[static_cast<std::size_t>(w)];
      ExportMediaWriter::VideoConverter converter(writer);
      double lastTime = -1;
      ExportMediaWriter::VideoPicture last;
      for (std::size_t k = static_cast<std::size_t>(w); k < plan.sourceTimes.size(); k += workers) {
        if (isCancelled(request)) break;
        const double time = plan.sourceTimes[k];
        VideoItem item;
        if (time == lastTime && !last.isNull()) {
          item.picture = last;
        } else {
          ExportFrameSource::Frame frame = request.frames->frame(time);
          const bool asDecoded = frame.decoded && converter.takesAsItIs(*frame.decoded, frame.decodedMatrix);
          // A frame that came as its decoded picture only, for a movie that does not take that picture.
          if (frame.image.isNull() && !asDecoded && frame.decoded && frame.pixels) {
            frame.image = frame.pixels();
            if (frame.image.isNull()) frame.error = QStringLiteral("out of memory for the frame at %1 s").arg(time);
          }
          if (frame.image.isNull() && !asDecoded) {
            item.error = QStringLiteral("the frame could not be drawn: %1")
                             .arg(frame.error.isEmpty() ? QStringLiteral("no frame at %1 s").arg(time) : frame.error);
          } else {
            std::variant<ExportMediaWriter::VideoPicture, QString> converted =
                converter.convert(frame.image, frame.decoded, frame.decodedMatrix);
            if (const QString* error = std::get_if<QString>(&converted)) {
              item.error = *error;
            } else {
              item.picture = std::get<ExportMediaWriter::VideoPicture>(std::move(converted));
            }
          }
          last = item.picture;
          lastTime = time;
        }
        const bool failed = item.picture.isNull();
        if (!queue.push(std::move(item), request) || failed) break;
      }
    }));
  }
  if (withAudio) {
    audioThread.emplace(QStringLiteral("studio.vorn.export.audio"), [&] {
      request.audio->start(audioFormat.sampleRate, audioFormat.channelCount, 0);
      for (std::int64_t done = 0; done < audioTotal;) {
        if (isCancelled(request)) break;
        const int frames = static_cast<int>(std::min<std::int64_t>(kAudioBlock, audioTotal - done));
        std::vector<float> block(static_cast<std::size_t>(frames) * audioFormat.channelCount);
        request.audio->read(block.data(), frames);
        if (!audioQueue.push(std::move(block), request)) break;
        done += frames;
      }
    });
  }
  // Whatever way the pump ends, the producers must stop before their queues go away.
  struct Stopper {
    std::vector<std::unique_ptr<HandOff<VideoItem>>>& video;
    HandOff<std::vector<float>>& audio;
    std::vector<std::unique_ptr<NamedThread>>& videoThreads;
    std::optional<NamedThread>& audioThread;
    ~Stopper() {
      for (auto& queue : video) queue->close();
      audio.close();
      videoThreads.clear();
      audioThread.reset();
    }
  } stopper{videoQueues, audioQueue, videoThreads, audioThread};

  ProgressReporter progress(request);
  std::int64_t audioWritten = 0;
  const auto writeAudioUpTo = [&](std::int64_t until) {
    while (audioWritten < std::min(until, audioTotal)) {
      std::optional<std::vector<float>> block = audioQueue.pop(request);
      if (!block) cancelled(request, logPrefix);
      if (auto error = writer.writeAudio(block->data(), static_cast<int>(block->size() / audioFormat.channelCount))) {
        fail(*error, logPrefix);
      }
      audioWritten += static_cast<std::int64_t>(block->size() / audioFormat.channelCount);
    }
  };
  for (std::int64_t k = 0; k < expectedFrames; ++k) {
    std::optional<VideoItem> item = videoQueues[static_cast<std::size_t>(k % workers)]->pop(request);
    if (!item || isCancelled(request)) cancelled(request, logPrefix);
    if (!item->error.isEmpty()) fail(item->error, logPrefix);
    if (auto error = writer.writeVideo(item->picture)) fail(*error, logPrefix);
    // Sound follows the pictures by time, a frame's worth ahead, so the file interleaves evenly.
    const double frameEnd = static_cast<double>(k + 1) * plan.rateDen / plan.rateNum;
    writeAudioUpTo(static_cast<std::int64_t>(std::ceil(frameEnd * audioFormat.sampleRate)));
    progress.report(static_cast<double>(k + 1) / static_cast<double>(expectedFrames) * 0.999);
  }
  writeAudioUpTo(audioTotal);
  if (isCancelled(request)) cancelled(request, logPrefix);
  if (auto error = writer.finish()) fail(*error, logPrefix);
  if (writer.videoFramesWritten() != expectedFrames) {
    fail(QStringLiteral("%1 of %2 frames were written").arg(writer.videoFramesWritten()).arg(expectedFrames),
         logPrefix);
  }
  if (withAudio && writer.audioFramesWritten() < audioTotal) {
    fail(QStringLiteral("%1 of %2 sound frames were written").arg(writer.audioFramesWritten()).arg(audioTotal),
         logPrefix);
  }
  commitOrFail(output, logPrefix);
  progress.report(1.0);
  qCInfo(logMedia).noquote() << "Export complete →" << fileName(request.outputPath);
}

// How often a normalised sound file may be written again, and how far below the ceiling a rewrite aims:
// a lossy encoder's overshoot is not exactly proportional to the gain; a lossless file's samples are the
// mix's, rounded to the file's own resolution.
constexpr int kPeakRewrites = 3;
constexpr double kLossyPeakMarginDB = 0.2;
constexpr double kLosslessPeakMarginDB = 0.01;
// How far from the target a written file's loudness may land before it is written again.
constexpr double kLoudnessToleranceLU = 0.1;

// Writes the mix from `startFrame` on, `frameCount` frames of it times `gain`, to a new sound file at
// `path`, on the audio pump's own thread. Throws ExportError.
void writeSoundFile(const ExportRequest& request, const ExportOptions& options, const ExportMediaWriter::Audio& format,
                    std::int64_t startFrame, std::int64_t frameCount, double gain, const QString& path,
                    ProgressReporter& progress) {
  const QString logPrefix = QStringLiteral("Audio export");
  ExportMediaWriter writer;
  if (auto error = writer.openAudio(path, options, format)) throw ExportError::writerInitFailed(*error);
  std::optional<ExportError> failure;
  {
    NamedThread pump(QStringLiteral("studio.vorn.export.audio.pump"), [&] {
      try {
        request.audio->start(format.sampleRate, format.channelCount, startFrame);
        constexpr int kBlock = 4096;
        std::vector<float> block(static_cast<std::size_t>(kBlock) * format.channelCount);
        const bool scale = std::abs(gain - 1) > 1e-6;
        for (std::int64_t done = 0; done < frameCount;) {
          if (isCancelled(request)) cancelled(request, logPrefix);
          const int frames = static_cast<int>(std::min<std::int64_t>(kBlock, frameCount - done));
          request.audio->read(block.data(), frames);
          if (scale) {
            const float factor = static_cast<float>(gain);
            for (std::size_t i = 0; i < static_cast<std::size_t>(frames) * format.channelCount; ++i) {
              block[i] *= factor;
            }
          }
          if (auto error = writer.writeAudio(block.data(), frames)) fail(*error, logPrefix);
          done += frames;
          progress.report(static_cast<double>(done) / static_cast<double>(frameCount) * 0.999);
        }
        if (auto error = writer.finish()) fail(*error, logPrefix);
        if (writer.audioFramesWritten() != frameCount) {
          fail(QStringLiteral("%1 of %2 sound frames were written").arg(writer.audioFramesWritten()).arg(frameCount),
               logPrefix);
        }
      } catch (const ExportError& error) {
        failure = error;
      }
    });
  }
  if (failure) throw *failure;
}

// A sound file's span on the timeline: a custom range clamped into it, else all of it.
std::pair<double, double> audioSpan(const ExportOptions& options, double duration) {
  const double total = std::max(std::isfinite(duration) ? duration : 0.0, 0.001);
  if (options.range.kind != ExportRangeKind::custom) return {0.0, total};
  const double start = std::clamp(options.range.startTime, 0.0, total);
  return {start, std::clamp(options.range.endTime, start, total)};
}

void exportAudio(const ExportRequest& request, const ExportOptions& options) {
  const QString logPrefix = QStringLiteral("Audio export");
  const int sourceChannels = request.audio ? request.audio->sourceChannelCount() : 0;
  if (sourceChannels <= 0) throw ExportError::exportFailed(QStringLiteral("Project has no audio to export."));
  if (options.audio.channels == ExportAudioChannels::surround51 && sourceChannels < 6) {
    qCInfo(logMedia) << "Audio export: 5.1 requested on stereo source — falling back to stereo.";
  }
  const ExportMediaWriter::Audio format{exportAudioSampleRate(options.audio.sampleRate),
                                        audioOnlyChannelCount(sourceChannels, options)};
  const auto [start, end] = audioSpan(options, request.duration);
  const double length = std::max(end - start, 0.001);
  const std::int64_t startFrame = std::llround(start * format.sampleRate);
  const std::int64_t frameCount = std::max<std::int64_t>(1, std::llround(length * format.sampleRate));

  double gain = 1;
  // Whether the gain was set by the target (not held back by the ±20 dB limit or the ceiling): only then
  // is the file's loudness brought to the target after it is written.
  bool aimsAtTarget = false;
  if (options.audio.normalizeLoudness) {
    if (auto result =
            ExportLoudnessAnalyzer::analyze(*request.audio, format.sampleRate, format.channelCount, startFrame,
                                            frameCount, options.audio.loudnessTargetLUFS, request.cancelled)) {
      qCInfo(logMedia).noquote()
          << QStringLiteral("Audio export: normalize → integratedLUFS=%1 gainDB=%2 clamped=%3 peakLimited=%4")
                 .arg(result->integratedLUFS)
                 .arg(result->gainDB)
                 .arg(result->clamped)
                 .arg(result->peakLimited);
      gain = result->gainLinear;
      aimsAtTarget = !result->clamped && !result->peakLimited;
    }
    if (isCancelled(request)) cancelled(request, logPrefix);
  }

  ExportOutputFile output(request.outputPath);
  ProgressReporter progress(request);
  writeSoundFile(request, options, format, startFrame, frameCount, gain, output.temporaryPath(), progress);
  // What a normalised export promises is checked on what was written, and the file written again with the
  // gain corrected where it missed: a lossy encoder's output overshoots the peaks it was given (AAC by a dB
  // or more), and its low-pass takes energy away, so a file the mix's gain brought to the target plays
  // quieter (by half a loudness unit or more at low bitrates); the samples of a PCM or lossless file are the
  // mix's, rounded to the file's resolution, read again as the file's player will. The ceiling wins over
  // the target.
  if (options.audio.normalizeLoudness) {
    const bool lossy = options.audio.codec == ExportAudioCodec::aac;
    const double target = options.audio.loudnessTargetLUFS;
    for (int rewrite = 0;; ++rewrite) {
      const std::optional<ExportLoudnessAnalyzer::FileMeasure> written = ExportLoudnessAnalyzer::measureFile(
          output.temporaryPath(), format.sampleRate, format.channelCount, request.cancelled);
      if (isCancelled(request)) cancelled(request, logPrefix);
      if (!written || !(written->truePeak > 0)) break;
      const double peakDB = 20.0 * std::log10(written->truePeak);
      const double margin = lossy ? kLossyPeakMarginDB : kLosslessPeakMarginDB;
      const bool overCeiling = peakDB > ExportLoudnessAnalyzer::kTruePeakCeilingDBTP;
      const double missedLU = std::isfinite(written->integratedLUFS) ? target - written->integratedLUFS : 0.0;
      const bool missedTarget = aimsAtTarget && std::abs(missedLU) > kLoudnessToleranceLU;
      if (!overCeiling && !missedTarget) break;
      // Towards the target where it was missed, never above the ceiling less the margin.
      const double ceilingRoomDB = ExportLoudnessAnalyzer::kTruePeakCeilingDBTP - margin - peakDB;
      double correctionDB = 0;
      if (overCeiling) {
        correctionDB = missedTarget ? std::min(missedLU, ceilingRoomDB) : ceilingRoomDB;
      } else {
        correctionDB = missedLU > 0 ? std::min(missedLU, std::max(0.0, ceilingRoomDB)) : missedLU;
      }
      if (!overCeiling && std::abs(correctionDB) <= kLoudnessToleranceLU / 2) break;
      if (rewrite == kPeakRewrites) {
        qCWarning(logMedia).noquote() << QStringLiteral(
                                             "Audio export: encoded file still at %1 LUFS / %2 dBTP after %3 rewrites")
                                             .arg(written->integratedLUFS)
                                             .arg(peakDB)
                                             .arg(rewrite);
        break;
      }
      gain *= std::pow(10.0, correctionDB / 20.0);
      qCInfo(logMedia).noquote() << QStringLiteral(
                                        "Audio export: encoded file at %1 LUFS / %2 dBTP — writing again at gain %3 dB")
                                        .arg(written->integratedLUFS)
                                        .arg(peakDB)
                                        .arg(20.0 * std::log10(gain));
      writeSoundFile(request, options, format, startFrame, frameCount, gain, output.temporaryPath(), progress);
    }
  }
  commitOrFail(output, logPrefix);
  if (request.onProgress) request.onProgress(1.0);
  qCInfo(logMedia).noquote() << "Audio export complete →" << fileName(request.outputPath);
}

void exportStill(const ExportRequest& request, const ExportOptions& options) {
  if (!request.frames) throw ExportError(ExportError::Kind::noVideoComposition);
  if (!options.playheadTime && options.range.kind != ExportRangeKind::custom) {
    qCWarning(logMedia) << "Image export: no playhead hint — falling back to t=0.";
  }
  const double time = ExportEngine::stillTime(options, request.duration);
  qCInfo(logMedia).noquote()
      << QStringLiteral("Image export start → %1 time=%2s").arg(fileName(request.outputPath)).arg(time);
  if (request.onProgress) request.onProgress(0.1);
  ExportFrameSource::Frame frame = request.frames->frame(time);
  if (frame.image.isNull()) {
    const QString text = frame.error.isEmpty() ? QStringLiteral("image generator returned no frame") : frame.error;
    qCCritical(logMedia).noquote() << "Image export render failed →" << text;
    throw ExportError::exportFailed(text);
  }
  if (request.onProgress) request.onProgress(0.75);
  try {
    ImageExporter::write(frame.image, request.outputPath, options);
  } catch (const ExportError& error) {
    qCCritical(logMedia).noquote() << "Image export write failed →" << error.description();
    throw;
  }
  if (request.onProgress) request.onProgress(1.0);
  qCInfo(logMedia).noquote() << "Image export complete →" << fileName(request.outputPath);
}

}  // namespace

ExportEngine::FramePlan ExportEngine::framePlan(const ExportOptions& options, double duration) {
  FramePlan plan;
  if (!std::isfinite(duration) || duration < 0) duration = 0;
  const std::optional<double> exportFps = exportFramesPerSecond(options.frameRate);
  const double sourceFps = options.projectFrameRate.value_or(exportFps.value_or(30.0));
  const double outputFps = exportFps.value_or(sourceFps);
  std::tie(plan.rateNum, plan.rateDen) = rateFraction(outputFps);
  const double frameRate = static_cast<double>(plan.rateNum) / plan.rateDen;
  if (!exportNeedsFrameRateResample(options)) {
    const auto count = std::max<std::int64_t>(1, frameIndexAtOrAfter(duration, frameRate));
    plan.sourceTimes.reserve(static_cast<std::size_t>(count));
    for (std::int64_t k = 0; k < count; ++k) plan.sourceTimes.push_back(frameStartTime(k, frameRate));
    return plan;
  }
  const auto sourceCount = std::max<std::int64_t>(1, frameIndexAtOrAfter(duration, sourceFps));
  const std::int64_t count = frameIndexAt(duration, frameRate) + 1;
  for (std::int64_t k = 0; k < count; ++k) {
    const std::int64_t nearest = std::min(nearestFrameIndex(frameStartTime(k, frameRate), sourceFps), sourceCount - 1);
    plan.sourceTimes.push_back(frameStartTime(nearest, sourceFps));
  }
  return plan;
}

double ExportEngine::stillTime(const ExportOptions& options, double duration) {
  if (!std::isfinite(duration) || duration < 0) duration = 0;
  double time = 0;
  if (options.playheadTime && std::isfinite(*options.playheadTime)) {
    time = *options.playheadTime;
  } else if (options.range.kind == ExportRangeKind::custom && std::isfinite(options.range.startTime)) {
    time = options.range.startTime;
  }
  // A still shows the frame the monitor shows for the time: the start of the frame it falls in. The
  // instant at the duration is past the last frame and would draw black: the last frame stands for
  // everything from its start on.
  const double given = options.projectFrameRate.value_or(30.0);
  const double fps = given > 0 ? given : 30.0;
  const double lastFrame = frameStartTime(std::max<std::int64_t>(0, frameIndexAtOrAfter(duration, fps) - 1), fps);
  return std::min(frameFloorTime(std::max(time, 0.0), fps), lastFrame);
}

namespace {

// The export's span and what of it the missing media could leave out.
struct MissingMediaReach {
  double from = 0;
  double to = 0;
  bool pictures = true;
  bool sound = true;
};

MissingMediaReach missingMediaReach(const ExportOptions& options, double duration) {
  MissingMediaReach reach;
  reach.to = std::isfinite(duration) ? std::max(duration, 0.0) : 0.0;
  switch (exportBackend(options)) {
    case ExportBackend::image:
      reach.from = ExportEngine::stillTime(options, duration);
      reach.to = reach.from + 1.0 / std::max(options.projectFrameRate.value_or(30.0), 1.0);
      reach.sound = false;
      break;
    case ExportBackend::audio:
      std::tie(reach.from, reach.to) = audioSpan(options, duration);
      reach.pictures = false;
      break;
    case ExportBackend::writer:
      // A timeline an export has cut to its range starts at 0; the live one is cut by the range.
      std::tie(reach.from, reach.to) = audioSpan(options, duration);
      break;
  }
  return reach;
}

// The names of the clips within reach, each once; with why its file does not read, where it is there and one of the
// clip's entries says, when `withReasons`.
QStringList missingNamesWithin(const MissingMediaReach& reach, const std::vector<ExportMissingMedia>& missing,
                               bool withReasons = false) {
  QStringList names;
  QStringList reasons;
  for (const ExportMissingMedia& item : missing) {
    if (!((reach.pictures && item.visible) || (reach.sound && item.audible))) continue;
    // A clip that ends where the span starts (or starts where it ends) is not in it.
    if (item.end <= reach.from || item.start >= reach.to) continue;
    const qsizetype named = names.indexOf(item.name);
    if (named < 0) {
      names.append(item.name);
      reasons.append(item.reason);
    } else if (reasons[named].isEmpty()) {
      reasons[named] = item.reason;
    }
  }
  if (withReasons) {
    for (qsizetype i = 0; i < names.size(); ++i) {
      if (!reasons[i].isEmpty()) names[i] = QStringLiteral("%1 (%2)").arg(names[i], reasons[i]);
    }
  }
  return names;
}

}  // namespace

std::optional<QString> ExportEngine::missingMediaProblem(const ExportOptions& options, const ExportRequest& request) {
  MissingMediaReach reach = missingMediaReach(options, request.duration);
  switch (exportBackend(options)) {
    case ExportBackend::image:
      break;
    case ExportBackend::audio:
      // Gaps in the sound are silence; only a span with nothing else to hear is refused.
      if (request.audio && request.audio->sourceChannelCount() > 0) return std::nullopt;
      break;
    case ExportBackend::writer:
      // Gaps in the picture are black; only a movie with nothing else to draw is refused.
      if (request.frames && !request.renderSize.isEmpty()) return std::nullopt;
      reach.sound = false;
      break;
  }
  const QStringList names = missingNamesWithin(reach, request.missingMedia, true);
  if (names.isEmpty()) return std::nullopt;
  const bool one = names.size() == 1;
  return QStringLiteral("Missing media: %1. Locate %2 or remove %3, then export again.")
      .arg(names.join(QStringLiteral(", ")), one ? QStringLiteral("the file") : QStringLiteral("the files"),
           one ? QStringLiteral("its clip") : QStringLiteral("their clips"));
}

QStringList ExportEngine::missingMediaGaps(const ExportOptions& options, double duration,
                                           const std::vector<ExportMissingMedia>& missing) {
  return missingNamesWithin(missingMediaReach(options, duration), missing);
}

QString ExportEngine::missingMediaWarning(const QStringList& names) {
  if (names.isEmpty()) return {};
  const bool one = names.size() == 1;
  return QStringLiteral("Missing media: %1. The export is black and silent where %2.")
      .arg(names.join(QStringLiteral(", ")), one ? QStringLiteral("its clip is") : QStringLiteral("their clips are"));
}

QString ExportEngine::narrowedColoursWarning(const QStringList& names) {
  if (names.isEmpty()) return {};
  const bool one = names.size() == 1;
  return QStringLiteral(
             "Colours cut to sRGB's: %1. %2 too large to keep %3 wide colours and HDR light in memory at "
             "the size the export draws %4, so %5 taken as SDR.")
      .arg(names.join(QStringLiteral(", ")),
           one ? QStringLiteral("The picture is") : QStringLiteral("The pictures are"),
           one ? QStringLiteral("its") : QStringLiteral("their"), one ? QStringLiteral("it") : QStringLiteral("them"),
           one ? QStringLiteral("it is") : QStringLiteral("they are"));
}

std::optional<QString> ExportEngine::tooLongProblem(const ExportOptions& options, double duration) {
  // A still is one frame, whatever the timeline's length.
  if (exportBackend(options) == ExportBackend::image || !(duration > Timeline::kLatestTime)) return std::nullopt;
  const double hours = duration / 3600;
  const QString length = std::isfinite(hours) && hours < 1e15 ? QLocale::c().toString(std::ceil(hours), 'f', 0)
                                                              : QStringLiteral("more than a million billion");
  return QStringLiteral(
             "the timeline lasts %1 hours, and an export lasts at most %2 hours. Shorten the clips that "
             "run past that, then export again.")
      .arg(length)
      .arg(Timeline::kLatestTime / 3600);
}

void ExportEngine::run(const ExportRequest& request) {
  const ExportOptions options = request.options.normalized();
  if (options != request.options) {
    qCInfo(logMedia) << "Export options auto-adjusted for compatibility before render.";
  }
  if (auto problem = missingMediaProblem(options, request)) {
    qCCritical(logMedia).noquote() << "Export failed →" << *problem;
    throw ExportError::exportFailed(*problem);
  }
  const QStringList gaps = missingMediaGaps(options, request.duration, request.missingMedia);
  if (!gaps.isEmpty()) {
    qCWarning(logMedia).noquote()
        << QStringLiteral("Export leaves gaps for missing media → %1").arg(gaps.join(QStringLiteral(", ")));
  }
  if (auto problem = ExportOutputFile::checkTarget(request.outputPath, request.sourcePaths)) {
    throw ExportError::writerInitFailed(*problem);
  }
  if (auto problem = tooLongProblem(options, request.duration)) {
    qCCritical(logMedia).noquote() << "Export failed →" << *problem;
    throw ExportError::exportFailed(*problem);
  }
  // However it ends, the frames, decoders and encoder buffers its threads freed go back to the system
  // rather than staying resident in their arenas until the next export.
  struct ReleaseWhenDone {
    ~ReleaseWhenDone() { releaseFreedMemory(); }
  } releaseWhenDone;
  switch (exportBackend(options)) {
    case ExportBackend::image:
      exportStill(request, options);
      return;
    case ExportBackend::audio:
      exportAudio(request, options);
      return;
    case ExportBackend::writer:
      exportMovie(request, options);
      return;
  }
}

}  // namespace vorn
