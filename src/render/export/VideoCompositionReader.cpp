#include "render/export/VideoCompositionReader.h"

#include "platform/media/VideoFrameReader.h"

#include <cmath>

namespace vorn {

VideoCompositionReader::VideoCompositionReader(const CompositionResult& result, bool keepDecodedPictures)
    : m_composition(result.composition), m_video(result.videoComposition), m_keepDecodedPictures(keepDecodedPictures) {
  if (result.compositorConfig) m_compositor.configure(*result.compositorConfig);
}

VideoCompositionReader::~VideoCompositionReader() = default;

std::optional<Image> VideoCompositionReader::decode(const QString& path, double sourceSeconds,
                                                    std::vector<DecodedPicture>* decoded) {
  auto it = m_readers.find(path);
  if (it == m_readers.end()) {
    VideoFrameReader::Options options;
    options.keepDecodedPicture = m_keepDecodedPictures;
    auto opened = VideoFrameReader::open(path, options);
    // A file that cannot be opened is remembered as such and not tried on every frame.
    it = m_readers.insert(path, opened ? std::shared_ptr<VideoFrameReader>(opened.take()) : nullptr);
  }
  if (!*it) return std::nullopt;
  // A source larger than the frame is scaled down by the decoder's own scaler, as the paused preview's
  // decoder does: the frame's resampling would alias where the scaler filters, and the two would differ.
  const QSizeF renderSize = m_compositor.renderSize();
  const QSize limit(int(std::lround(renderSize.width())), int(std::lround(renderSize.height())));
  auto frame = (*it)->frame(RationalTime::fromSeconds(sourceSeconds), limit);
  if (!frame || frame.value().image.isNull()) return std::nullopt;
  QImage picture = std::move(frame.value().image);
  // An opaque picture says so in its format: it is then drawn from as it is, premultiplied without a
  // pass over its pixels, and an export frame that shows it unchanged goes to the encoder without a copy.
  if (frame.value().opaque) picture.reinterpretAsFormat(QImage::Format_RGBX8888);
  if (decoded && frame.value().decoded) decoded->push_back({picture, frame.value().decoded, frame.value().decodedMatrix});
  return Image::fromQImage(picture);
}

VideoCompositionRequest VideoCompositionReader::request(const MediaTime& time, std::vector<DecodedPicture>* decoded) {
  VideoCompositionRequest request;
  request.compositionTime = time;
  if (!m_video || !m_composition) return request;
  const MultiTrackInstruction* instruction = m_video->instruction(time);
  if (!instruction) return request;
  const double t = time.seconds();
  for (const std::int32_t trackID : instruction->requiredSourceTrackIDs()) {
    const CompositionTrack* track = m_composition->track(trackID);
    if (!track) continue;
    const CompositionTrackSegment* segment = track->segmentAt(t);
    if (!segment || !segment->source) continue;
    const double sourceSeconds =
        segment->sourceRange.start.seconds() + (t - segment->targetRange.start.seconds()) * segment->rate();
    if (auto image = decode(segment->source->path, sourceSeconds, decoded)) request.sourceFrames.insert(trackID, *image);
  }
  return request;
}

std::optional<QImage> VideoCompositionReader::frame(const MediaTime& time) {
  if (!m_video) return std::nullopt;
  return m_compositor.renderFrame(request(time));
}

std::optional<QImage> VideoCompositionReader::frame(const VideoCompositionRequest& request) {
  if (!m_video) return std::nullopt;
  return m_compositor.renderFrame(request);
}

}  // namespace vorn
