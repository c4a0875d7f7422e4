#pragma once

#include "render/color/ExportColorEncoding.h"
#include "render/export/ExportFrameSource.h"
#include "render/export/MultiTrackCompositor.h"
#include "render/export/VideoCompositionReader.h"
#include "render/preview/CompositionResult.h"

#include <QThread>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vorn {

// The pictures of a built composition for an export, drawn by the multi-track compositor through a
// composition reader with the export's render configuration (colour space, alpha, pixel depth). Each
// reading thread gets a compositor of its own, made on its first frame. Once told the movie's times,
// the source pictures are decoded once, in time order, by one shared reader, and each thread takes the
// decoded pictures of its own frames: threads drawing alternate frames would otherwise each decode every
// frame of the sources. A thread of its own decodes a few times ahead of the drawing threads, so opening a
// source and seeking in it happen before its first frame is wanted.
class CompositionFrameSource : public ExportFrameSource {
 public:
  // Planned times decoded ahead of every thread's asking: each holds a decoded picture per source.
  static constexpr std::size_t kDecodeAhead = 3;

  CompositionFrameSource(CompositionResult result, std::optional<MultiTrackCompositor::ExportRenderConfig> config);
  // The render configuration of an export with these (normalised) options: a movie's colour space,
  // alpha and depth; none for an 8-bit still, which is drawn as the player draws it, and 16 bits with no
  // colour conversion for a deeper one.
  static std::optional<MultiTrackCompositor::ExportRenderConfig> renderConfig(const ExportOptions& options);
  ~CompositionFrameSource() override;

  Frame frame(double seconds) override;
  int concurrency() const override { return 2; }
  void plan(const std::vector<double>& times) override;

  // Planned times decoded that no thread has taken yet.
  std::size_t decodedAhead();
  // No decode runs and the read-ahead has no more to do until a thread takes a frame: it holds kDecodeAhead
  // times, or the plan is decoded (or was never read ahead). Until a frame is taken or the source is planned
  // again, decodedAhead() stays as it is.
  bool readingAheadIsIdle();

 private:
  CompositionResult m_result;
  std::optional<MultiTrackCompositor::ExportRenderConfig> m_config;
  // The frames its drawing threads drew last, which a frame drawing the same pixels (a still held on screen) reuses.
  std::shared_ptr<RepeatedFrames> m_repeatedFrames;
  // The most light the export shows, which its sources' light is kept up to (ExportColorEncoding::outputPeakNits).
  double hdrOutputPeakNits() const { return m_config ? ExportColorEncoding::outputPeakNits(m_config->colorSpace) : 0; }
  std::mutex m_mutex;
  std::unordered_map<std::thread::id, std::unique_ptr<VideoCompositionReader>> m_readers;

  struct Decoded {
    VideoCompositionRequest request;
    std::vector<VideoCompositionReader::DecodedPicture> pictures;
    bool taken = false;
  };
  struct Sources {
    VideoCompositionRequest request;
    std::vector<VideoCompositionReader::DecodedPicture> pictures;
  };

  // The decoded pictures at `seconds`, from the shared reader; nothing when that time was not planned
  // or has gone by. Called with `lock` (of m_mutex) held; waits while another decode runs.
  std::optional<Sources> sharedRequest(double seconds, std::unique_lock<std::mutex>& lock);
  // Decodes the next planned time with the shared reader, outside the lock. Called with `lock` held and
  // no decode running.
  void decodeNext(std::unique_lock<std::mutex>& lock);
  // The read-ahead thread's loop, until the plan is decoded or the source goes.
  void readAhead();
  void stopReadingAhead();

  std::unique_ptr<VideoCompositionReader> m_decoder;
  // The planned times, each once and in order, the next one to decode, and those planned more than once.
  std::vector<double> m_planned;
  std::size_t m_nextPlanned = 0;
  std::set<double> m_repeated;
  // Decoded and not yet taken by every thread that will ask for them.
  std::map<double, Decoded> m_decoded;
  // Decoded times no thread has taken yet: the read-ahead waits while there are kDecodeAhead of them.
  std::size_t m_untaken = 0;
  // The shared reader is decoding (outside the lock); one decode runs at a time, in time order.
  bool m_decoding = false;
  bool m_stopping = false;
  std::condition_variable m_changed;
  std::unique_ptr<QThread> m_readAhead;
  // The latest time each thread asked for: no thread asks for an earlier one again.
  std::unordered_map<std::thread::id, double> m_lastAsked;
};

}  // namespace vorn
