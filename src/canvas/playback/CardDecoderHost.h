#pragma once

#include "canvas/playback/DecoderPool.h"
#include "canvas/playback/PlaybackCardID.h"
#include "canvas/playback/PlaybackSlotRole.h"
#include "platform/WorkPools.h"
#include "platform/media/MediaError.h"
#include "platform/media/MediaFile.h"
#include "platform/media/RationalTime.h"
#include "platform/media/VideoFrameReader.h"

#include <QFuture>
#include <QSize>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace vorn {

// What becomes of a card's request to hold a decoder.
struct CardDecoderAdmission {
  // The pool's answer; absent when the card's media could not be read, so the pool was not asked.
  std::optional<PlaybackAdmissionResult> result;
  std::optional<MediaError> failure;

  bool isAdmitted() const { return result && result->isAdmitted() && !failure; }
};

// One decoded frame for a card, or why there is none.
struct CardFrameResult {
  enum class Status {
    decoded,    // `frame` is the card's picture at the requested time
    noDecoder,  // the card holds no decoder (never admitted, released, demoted or evicted)
    failed,     // the media could not be decoded; the card's slot and decoder are given up
  };

  Status status = Status::noDecoder;
  VideoFrame frame;
  std::optional<MediaError> error;
};

// Runs the real decoders of canvas cards by the decoder pool's answers: an admitted card gets a
// decoder for its file, a card that loses its slot (released, demoted, evicted or after a decoding
// failure) loses its decoder at once, so the open decoders never outnumber the pool's slots.
// Frames are decoded on the host's worker threads, one at a time per card. Admission and release
// read files and may wait for a frame in flight: call them off the main thread when that matters.
// Callable from any thread.
class CardDecoderHost {
 public:
  // `pool` must outlive the host; the host is its only writer.
  explicit CardDecoderHost(DecoderPool& pool, int workerThreads = 4);
  ~CardDecoderHost();

  CardDecoderHost(const CardDecoderHost&) = delete;
  CardDecoderHost& operator=(const CardDecoderHost&) = delete;

  // Reads `path` for its decode cost, asks the pool for a `role` slot and opens the card's decoder
  // when admitted (keeping it when the card already had one). Decoders of cards the pool let go to
  // make room are closed. Unreadable media is refused with a logged error and holds nothing.
  CardDecoderAdmission admit(const PlaybackCardID& card, const QString& path, PlaybackSlotRole role, double now);
  void release(const PlaybackCardID& card);

  // Decodes the card's frame shown at `time`, scaled to fit `maxSize`, and marks the card used at
  // `now`. The future finishes on a worker thread.
  QFuture<CardFrameResult> requestFrame(const PlaybackCardID& card, RationalTime time, QSize maxSize, double now);

  bool hasDecoder(const PlaybackCardID& card) const;
  // Real decoders open right now, and the most that were ever open at once.
  int openDecoderCount() const { return m_openReaders.load(); }
  int peakOpenDecoderCount() const { return m_peakOpenReaders.load(); }

  // The pool's view of a file: codec family, long edge and audio.
  static PlaybackAssetDescriptor describe(const MediaFile& file);

 private:
  struct CardDecoder {
    QString path;
    std::mutex mutex;  // one frame at a time; held while decoding
    std::unique_ptr<VideoFrameReader> reader;
  };

  // With m_mutex held: closes the decoders of cards that no longer hold a slot.
  void closeDecodersWithoutSlots();
  // With m_mutex held.
  void close(const std::shared_ptr<CardDecoder>& decoder);
  void giveUp(const PlaybackCardID& card, const std::shared_ptr<CardDecoder>& decoder);
  CardFrameResult decode(const PlaybackCardID& card, const std::shared_ptr<CardDecoder>& decoder, RationalTime time,
                         QSize maxSize);

  DecoderPool& m_pool;
  mutable std::mutex m_mutex;  // taken before any decoder's own mutex, never after
  std::unordered_map<PlaybackCardID, std::shared_ptr<CardDecoder>> m_decoders;
  std::atomic<int> m_openReaders{0};
  std::atomic<int> m_peakOpenReaders{0};
  workpools::OwnPool m_workers;  // last: destroyed (and drained) before what its jobs use
};

}  // namespace vorn
