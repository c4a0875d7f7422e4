#pragma once

#include "platform/WorkStop.h"
#include "platform/media/MediaError.h"
#include "platform/media/MediaFile.h"
#include "platform/media/RationalTime.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

struct AVFrame;
struct SwsContext;

namespace vorn {

// One decoded picture: the frame shown at the requested time, converted to RGBA.
struct VideoFrame {
  QImage image;                                     // Format_RGBA8888
  RationalTime time = RationalTime::invalid();      // presentation time, from the stream's first frame
  RationalTime duration = RationalTime::invalid();  // how long it is shown, when the stream says
  bool opaque = false;                              // every alpha is 255: the stream carries no alpha
  // Asked for with Options::keepDecodedPicture: the decoder's own picture `image` was converted from, when
  // that is 8-bit 4:2:0 in limited range converted at its own size and orientation, its colours changed by
  // the matrix alone (else none). Only its planes are referenced, none of its side data. `decodedMatrix` is
  // the colour matrix (SWS_CS_*) `image` was made with.
  std::shared_ptr<const AVFrame> decoded;
  int decodedMatrix = 0;
  // Handed out hurried (see VideoFrameReader::frame): a frame before the one on screen at the asked time.
  bool beforeAskedTime = false;
};

// Makes the frame a reader would have given for a decoded picture it handed out unconverted
// (Options::convertLater): the same pixels, bit for bit. Not thread-safe: one per converting thread.
class DecodedPictureConverter {
 public:
  DecodedPictureConverter() = default;
  ~DecodedPictureConverter();
  DecodedPictureConverter(const DecodedPictureConverter&) = delete;
  DecodedPictureConverter& operator=(const DecodedPictureConverter&) = delete;

  // RGBA8888 at the picture's own size; null when memory runs out or `decoded` is not such a picture.
  QImage picture(const AVFrame& decoded, int matrix);

 private:
  SwsContext* m_scaler = nullptr;
};

// Decodes the main video stream of one file, a frame at a time, with exact seeking: `frame(at)`
// returns the frame on screen at `at` (the last frame whose presentation time is not after it),
// times counted from the stream's first frame and compared in the stream's own ticks, where a time
// within half a tick before a frame's stored start is that frame. Requests that move forward within
// the current group of pictures (or a little further) keep decoding without a seek, so playback in
// order stays cheap; containers without a keyframe index (MPEG transport streams) are sought by
// timestamp, falling back to earlier keyframes where that lands late. Pictures come out at their
// presentation size (non-square pixels stretched to the width players show), turned as the display
// matrix says, converted with the colour matrix and range the stream is tagged with (untagged:
// BT.601 below 720 lines, BT.709 from there, limited range), and taken to the working space's colours
// where the stream's primaries or transfer place them elsewhere (VideoColorMapper: other primaries
// are converted, PQ and HLG sources are tone-mapped to SDR; for a wide or HDR output, as its options say, their
// light or their wide colours kept in floats). Not thread-safe: one reader per decoding thread.
class VideoFrameReader {
 public:
  struct Options {
    // Decoder threads; 0 sizes them by the picture within the decoder thread budget.
    int threadCount = 0;
    // With threadCount 0: this many times the threads the picture is given, still within the budget, for a reader
    // whose frames are wanted as fast as they decode.
    int threadMultiple = 1;
    // Turn pictures as the stream's display matrix says (portrait phone video stands upright).
    bool applyRotation = true;
    // Hand out the decoded picture along with each converted frame (VideoFrame::decoded): an export that
    // writes a picture unchanged encodes it without converting it back. Holds decoder buffers while a
    // frame is kept, so only readers whose frames are let go soon ask for it.
    bool keepDecodedPicture = false;
    // With keepDecodedPicture: a frame that has such a decoded picture comes without `image` (null); the
    // caller makes it with a DecodedPictureConverter where it needs the pixels. An export that writes most
    // pictures unchanged then never converts them.
    bool convertLater = false;
    // PQ and HLG pictures keep their light, for an HDR export: floats in the working space's curve, extended past
    // SDR white (VideoColorMapper::mapKeepingLight), rather than tone-mapped to SDR.
    bool keepHdrLight = false;
    // With keepHdrLight, for an output that shows no more than this (an HLG export; 0 for no bound): a PQ picture's
    // light past it rolls off within it (VideoColorMapper::mapKeepingLight).
    double hdrOutputPeakNits = 0;
    // Pictures whose primaries reach outside BT.709's gamut (Display P3, BT.2020; SDR or HDR) keep those colours, for
    // an output wider than sRGB: floats in the working space's curve, mirrored below 0 and carried on past 1
    // (VideoColorMapper::mapKeepingGamut; an HDR picture whose light is kept holds them already), rather than cut
    // into BT.709's gamut.
    bool keepWideColour = false;
  };

  static MediaResult<std::unique_ptr<VideoFrameReader>> open(const QString& path, const Options& options);

  // The decoder threads a picture of this size is given: a thread per half a million pixels a frame, at
  // least two above 640x360 and one up to it (720p decodes on two, 1080p on four, 4K on sixteen), never more
  // than `budget` nor fewer than one. Threads beyond that only add their stacks and frame buffers: each frame thread
  // holds pictures of its own, and a small picture is decoded faster than the threads can be handed it.
  static int decoderThreadsFor(QSize picture, int budget);
  // The most threads one decoder is given, for every machine-sized reader opened from now on; the machine's
  // hardware tier sets it (and lowers it when the machine is strained). Until then, the processor count.
  // Thread-safe.
  static void setDecoderThreadBudget(int budget);
  static int decoderThreadBudget();
  static MediaResult<std::unique_ptr<VideoFrameReader>> open(const QString& path) { return open(path, Options()); }
  ~VideoFrameReader();

  VideoFrameReader(const VideoFrameReader&) = delete;
  VideoFrameReader& operator=(const VideoFrameReader&) = delete;

  const QString& path() const;
  const MediaStream& stream() const;
  // The stream's duration when known, else the container's; invalid when neither says.
  RationalTime duration() const;

  // The frame shown at `at`, scaled down (aspect kept) to fit `maxSize`; an empty `maxSize` keeps
  // the displayed size (MediaStream::displaySize). Times before the first frame give the first
  // frame, times past the end the last. `stop` stopped (its owner's cancel, or the end of the process's
  // work, which stops every decode with none given) stops the decode early with a decodeFailed error, before the next
  // packet the decoder would take in (the picture in hand finished, however many more it would take in before it
  // hands one out); the reader stays usable. Setting `hurried` (a newer frame is wanted) makes a decode that
  // has decoded a frame of its own at or before `at` stop there and hand out the latest such frame, marked
  // `beforeAskedTime` unless it is known to be the frame on screen at `at`; the reader stays where it stopped, so
  // a later request further on decodes on from there.
  MediaResult<VideoFrame> frame(RationalTime at, QSize maxSize = QSize(), const WorkStop& stop = {},
                                const std::atomic<bool>* hurried = nullptr);

  // A frame near `at`, cheap to reach, for a drag over the stream: where the reader stands before `at` in its group
  // of pictures, the frame `frame` gives (decoding on, stopped early when hurried); else, where a seek is needed, the
  // keyframe at or before `at` decoded alone (one picture, however long the group, and however many frame threads
  // the decoder has), marked `beforeAskedTime` unless it is the frame on screen at `at`, the reader left at that
  // group's start so that the next request in it decodes on from there. The last such keyframe is kept and given again
  // to a request in its group that would need a seek. A stream whose container has no keyframe index gives the exact
  // frame.
  MediaResult<VideoFrame> nearbyFrame(RationalTime at, QSize maxSize = QSize(), const WorkStop& stop = {},
                                      const std::atomic<bool>* hurried = nullptr);

  // Makes the decode running now, and every later one, stop early with a decodeFailed error, for
  // an owner dropping a reader that another thread may still be decoding with. Thread-safe.
  void abandon();

  // The frame after the one last returned (the first frame on a fresh reader), for reading a whole
  // stream in order; nothing after the last frame.
  MediaResult<std::optional<VideoFrame>> nextFrame(QSize maxSize = QSize());

 private:
  struct Decoder;
  explicit VideoFrameReader(std::unique_ptr<Decoder> decoder);
  std::unique_ptr<Decoder> m_decoder;
};

}  // namespace vorn
