#pragma once

#include "model/MediaTime.h"
#include "render/export/MultiTrackCompositor.h"
#include "render/preview/CompositionResult.h"

#include <QHash>
#include <QImage>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct AVFrame;

namespace vorn {

class VideoFrameReader;

// Reads the pictures of a built composition: for each asked time it finds the covering
// instruction, decodes the frame of every track it names from the source file that plays there,
// and hands them to its own multi-track compositor, configured from the build. Keeps one decoder
// per source file, so reading in order stays cheap. Not thread-safe: one reader per thread.
class VideoCompositionReader {
 public:
  // A source picture of a request together with the decoder's own picture it was converted from.
  struct DecodedPicture {
    // The picture the compositor is handed (the request's own).
    Image source;
    std::shared_ptr<const AVFrame> decoded;
    // The colour matrix (SWS_CS_*) `source` is made with.
    int matrix = 0;
  };

  // With `keepDecodedPictures`, requests can tell the decoder's own pictures of their sources (see
  // request()); the decoders then hold each such picture's buffers while it is kept.
  explicit VideoCompositionReader(const CompositionResult& result, bool keepDecodedPictures = false);
  ~VideoCompositionReader();
  VideoCompositionReader(const VideoCompositionReader&) = delete;
  VideoCompositionReader& operator=(const VideoCompositionReader&) = delete;

  // The frame at `time` in the render size (premultiplied 32-bit ARGB); nothing when the
  // composition has no video.
  std::optional<QImage> frame(const MediaTime& time);
  // The frame of a request made by this reader or another one over the same build.
  std::optional<QImage> frame(const VideoCompositionRequest& request);
  // The request the compositor gets at `time`: the decoded frames of the required tracks.
  // With `decoded` (and a reader that keeps decoded pictures), the decoder's own pictures of the sources
  // that have one are added to it.
  VideoCompositionRequest request(const MediaTime& time, std::vector<DecodedPicture>* decoded = nullptr);

  MultiTrackCompositor& compositor() { return m_compositor; }

  // Whether a request that needs pictures from several source files (a dissolve's two clips) decodes them at once,
  // each file's on a thread of its own, rather than one after the other; each file's decoder is still asked for its
  // pictures in order, so the pictures are the same either way. Off by default.
  void setDecodesSourcesAtOnce(bool atOnce) { m_decodesSourcesAtOnce = atOnce; }
  // For a reader that keeps decoded pictures, set before its first request: a source picture that has a decoded
  // picture is converted only when something reads its pixels (Image::madeWhenRead), on the thread that reads
  // them first. An export frame that shows it unchanged is then encoded from the decoded picture without ever
  // converting it. Off by default.
  void setConvertsWhenRead(bool whenRead) { m_convertsWhenRead = whenRead; }
  // Set before its first request: the decoders it opens get this many times the threads their pictures' size gives
  // (VideoFrameReader::Options::threadMultiple).
  void setDecoderThreadMultiple(int multiple) { m_decoderThreadMultiple = multiple; }
  // Set before its first request, for an HDR export: PQ and HLG sources keep their light above SDR white
  // (VideoFrameReader::Options::keepHdrLight) instead of being tone-mapped to SDR, up to what the output shows
  // (`outputPeakNits`, 0 for no bound; Options::hdrOutputPeakNits).
  void setKeepsHdrLight(bool keeps, double outputPeakNits = 0) {
    m_keepsHdrLight = keeps;
    m_hdrOutputPeakNits = keeps ? outputPeakNits : 0;
  }
  // Set before its first request, for an export wider than sRGB: sources whose primaries reach outside BT.709's gamut
  // keep those colours (VideoFrameReader::Options::keepWideColour).
  void setKeepsWideColour(bool keeps) { m_keepsWideColour = keeps; }

 private:
  // The file's decoder, opened when first asked for; null when it cannot be opened.
  VideoFrameReader* reader(const QString& path);
  std::optional<Image> decode(VideoFrameReader& reader, double sourceSeconds, std::vector<DecodedPicture>* decoded);

  std::shared_ptr<const Composition> m_composition;
  std::shared_ptr<const VideoComposition> m_video;
  MultiTrackCompositor m_compositor;
  QHash<QString, std::shared_ptr<VideoFrameReader>> m_readers;
  bool m_keepDecodedPictures = false;
  bool m_decodesSourcesAtOnce = false;
  bool m_convertsWhenRead = false;
  int m_decoderThreadMultiple = 1;
  bool m_keepsHdrLight = false;
  double m_hdrOutputPeakNits = 0;
  bool m_keepsWideColour = false;
};

}  // namespace vorn
