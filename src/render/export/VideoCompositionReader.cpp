#include "render/export/VideoCompositionReader.h"

#include "platform/media/VideoFrameReader.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>

extern "C" {
#include <libavutil/frame.h>
}

namespace vorn {

VideoCompositionReader::VideoCompositionReader(const CompositionResult& result, bool keepDecodedPictures)
    : m_composition(result.composition), m_video(result.videoComposition), m_keepDecodedPictures(keepDecodedPictures) {
  if (result.compositorConfig) m_compositor.configure(*result.compositorConfig);
}

VideoCompositionReader::~VideoCompositionReader() = default;

VideoFrameReader* VideoCompositionReader::reader(const QString& path) {
  auto it = m_readers.find(path);
  if (it == m_readers.end()) {
    VideoFrameReader::Options options;
    options.keepDecodedPicture = m_keepDecodedPictures;
    options.convertLater = m_keepDecodedPictures && m_convertsWhenRead;
    options.threadMultiple = m_decoderThreadMultiple;
    options.keepHdrLight = m_keepsHdrLight;
    options.hdrOutputPeakNits = m_hdrOutputPeakNits;
    options.keepWideColour = m_keepsWideColour;
    auto opened = VideoFrameReader::open(path, options);
    // A file that cannot be opened is remembered as such and not tried on every frame.
    it = m_readers.insert(path, opened ? std::shared_ptr<VideoFrameReader>(opened.take()) : nullptr);
  }
  return it->get();
}

std::optional<Image> VideoCompositionReader::decode(VideoFrameReader& reader, double sourceSeconds,
                                                    std::vector<DecodedPicture>* decoded) {
  // A source larger than the frame is scaled down by the decoder's own scaler, as the paused preview's
  // decoder does: the frame's resampling would alias where the scaler filters, and the two would differ.
  const QSizeF renderSize = m_compositor.renderSize();
  const QSize limit(int(std::lround(renderSize.width())), int(std::lround(renderSize.height())));
  auto frame = reader.frame(RationalTime::fromSeconds(sourceSeconds), limit);
  if (!frame) return std::nullopt;
  if (frame.value().image.isNull()) {
    // Handed out unconverted: converted where its pixels are first read, as the reader would have.
    std::shared_ptr<const AVFrame> planes = frame.value().decoded;
    if (!planes) return std::nullopt;
    const int matrix = frame.value().decodedMatrix;
    Image picture = Image::madeWhenRead(QSize(planes->width, planes->height), [planes, matrix] {
      DecodedPictureConverter converter;
      return converter.picture(*planes, matrix);
    });
    if (decoded && !picture.isEmpty()) decoded->push_back({picture, planes, matrix});
    if (picture.isEmpty()) return std::nullopt;
    return picture;
  }
  QImage picture = std::move(frame.value().image);
  // An opaque picture says so in its format: it is then drawn from as it is, premultiplied without a
  // pass over its pixels, and an export frame that shows it unchanged goes to the encoder without a copy.
  if (frame.value().opaque && picture.format() == QImage::Format_RGBA8888)
    picture.reinterpretAsFormat(QImage::Format_RGBX8888);
  Image source = Image::fromQImage(picture);
  if (decoded && frame.value().decoded && !source.isEmpty())
    decoded->push_back({source, frame.value().decoded, frame.value().decodedMatrix});
  return source;
}

VideoCompositionRequest VideoCompositionReader::request(const MediaTime& time, std::vector<DecodedPicture>* decoded) {
  VideoCompositionRequest request;
  request.compositionTime = time;
  if (!m_video || !m_composition) return request;
  const MultiTrackInstruction* instruction = m_video->instruction(time);
  if (!instruction) return request;
  const double t = time.seconds();
  struct Wanted {
    std::int32_t trackID;
    VideoFrameReader* reader;
    double sourceSeconds;
    std::optional<Image> image;
    std::vector<DecodedPicture> pictures;
  };
  std::vector<Wanted> wanted;
  for (const std::int32_t trackID : instruction->requiredSourceTrackIDs()) {
    const CompositionTrack* track = m_composition->track(trackID);
    if (!track) continue;
    const CompositionTrackSegment* segment = track->segmentAt(t);
    if (!segment || !segment->source) continue;
    const double sourceSeconds =
        segment->sourceRange.start.seconds() + (t - segment->targetRange.start.seconds()) * segment->rate();
    if (VideoFrameReader* opened = reader(segment->source->path))
      wanted.push_back({trackID, opened, sourceSeconds, {}, {}});
  }
  const auto decodeWanted = [&](Wanted& item) {
    item.image = decode(*item.reader, item.sourceSeconds, decoded ? &item.pictures : nullptr);
  };
  // At once, a thread for each file: a file that several tracks show (one movie stacked on itself, or a stack of
  // hard links decoded as one) is asked for its pictures in order on one thread, since one decoder serves them.
  std::vector<std::vector<std::size_t>> byReader;
  if (m_decodesSourcesAtOnce && wanted.size() > 1) {
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      auto same = std::find_if(byReader.begin(), byReader.end(), [&](const std::vector<std::size_t>& group) {
        return wanted[group.front()].reader == wanted[i].reader;
      });
      if (same == byReader.end()) {
        byReader.push_back({i});
      } else {
        same->push_back(i);
      }
    }
  }
  if (byReader.size() > 1) {
    std::vector<std::exception_ptr> failures(byReader.size());
    std::vector<std::thread> threads;
    threads.reserve(byReader.size() - 1);
    const auto decodeKeepingFailure = [&](std::size_t group) {
      try {
        for (const std::size_t i : byReader[group]) decodeWanted(wanted[i]);
      } catch (...) {
        failures[group] = std::current_exception();
      }
    };
    for (std::size_t group = 1; group < byReader.size(); ++group) {
      // A thread that cannot be started leaves its pictures, and those after it, to this one.
      try {
        threads.emplace_back(decodeKeepingFailure, group);
      } catch (...) {
        break;
      }
    }
    decodeKeepingFailure(0);
    for (std::size_t group = threads.size() + 1; group < byReader.size(); ++group) decodeKeepingFailure(group);
    for (std::thread& thread : threads) thread.join();
    for (const std::exception_ptr& failure : failures) {
      if (failure) std::rethrow_exception(failure);
    }
  } else {
    for (Wanted& item : wanted) decodeWanted(item);
  }
  for (Wanted& item : wanted) {
    if (!item.image) continue;
    request.sourceFrames.insert(item.trackID, *item.image);
    if (decoded) decoded->insert(decoded->end(), item.pictures.begin(), item.pictures.end());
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
