/*
 * Turns a media file into what a player needs: probe reads its streams once, and the item then
 * makes picture sources and audio readers from that stored result. Each picture source holds its
 * own copy of the path and modifiers and its own file reader, so sources share no decoding state.
 * Sound is wrapped in a composition with a single track that starts at zero, which lets the mix
 * apply the card's volume and audio tap.
 */
#include "canvas/preview/CardPlayerItem.h"

#include "model/MediaTime.h"
#include "platform/image/Image.h"
#include "platform/image/ImageContext.h"
#include "platform/media/MediaFile.h"
#include "platform/media/RationalTime.h"
#include "platform/media/VideoFrameReader.h"
#include "render/kernels/VideoModifierKernelRegistry.h"
#include "render/preview/AudioMix.h"
#include "render/preview/AudioMixReader.h"
#include "render/preview/Composition.h"

#include <QSizeF>

#include <cmath>
#include <utility>

namespace vorn {

namespace {

// Reduces an invalid, non-finite or negative time to 0, so callers need only one test for a
// missing length.
double finiteSeconds(const RationalTime& time) {
  if (!time.isValid()) return 0;
  const double seconds = time.seconds();
  return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

// Decodes the card's pictures on one decode thread and runs them through the modifiers captured
// when the item was made.
class CardFrameSource : public PlayerFrameSource {
 public:
  CardFrameSource(QString path, QList<Modifier> modifiers)
      : m_path(std::move(path)), m_modifiers(std::move(modifiers)) {}

  std::optional<QImage> frame(double seconds) override {
    // The file is opened at the first request, on the thread that asks for pictures. A failure is
    // remembered, so later requests return at once without trying the file again.
    if (!m_reader && !m_openFailed) {
      auto opened = VideoFrameReader::open(m_path);
      if (opened) {
        m_reader = opened.take();
      } else {
        m_openFailed = true;
      }
    }
    if (!m_reader) return std::nullopt;
    auto decoded = m_reader->frame(RationalTime::fromSeconds(std::max(0.0, seconds)));
    // A failed decode affects only this request; the reader is kept for the next one.
    if (!decoded) return std::nullopt;
    QImage picture = decoded.value().image;
    if (m_modifiers.isEmpty() || picture.isNull()) return picture;
    const QSet<QString> kinds = VideoModifierKernelRegistry::livePlaybackKindIDs();
    VideoModifierKernelContext context;
    context.image = Image::fromQImage(picture);
    // Remembered before the kernels run, because one that changes the picture's extent would
    // otherwise change the output size.
    const ImageRect extent = context.image.extent();
    context.time = MediaTime::fromSeconds(seconds);
    context.clipStartTime = 0;
    context.clipDuration = 0;
    for (const Modifier& modifier : m_modifiers) {
      if (!modifier.isEnabled || !kinds.contains(modifier.kindID)) continue;
      // Each kernel sees the current picture's own size, as a clip-less source has no render size.
      const ImageRect current = context.image.extent();
      context.renderSize = QSizeF(current.width, current.height);
      // Each result is the next kernel's input, so the order of the modifiers shapes the picture.
      context.image = VideoModifierKernelRegistry::apply(modifier, context);
    }
    QImage modified = m_context.createQImage(context.image.cropped(extent), extent);
    // If rendering gives nothing, the unmodified picture is shown rather than none.
    return modified.isNull() ? picture : modified;
  }

 private:
  QString m_path;
  QList<Modifier> m_modifiers;
  std::unique_ptr<VideoFrameReader> m_reader;
  bool m_openFailed = false;
  ImageContext m_context;
};

}  // namespace

std::variant<CardPlayerItem::Media, QString> CardPlayerItem::probe(const QString& path) {
  auto opened = MediaFile::open(path);
  if (!opened) return opened.error().description;
  const MediaFile& file = opened.value();
  Media media;
  media.path = path;
  media.duration = finiteSeconds(file.duration());
  if (const MediaStream* video = file.bestVideoStream()) {
    media.hasVideo = true;
    // A stream with a zero or non-finite rate leaves the default of 30 in place, as does a file
    // without video.
    if (std::isfinite(video->frameRate) && video->frameRate > 0) media.frameRate = video->frameRate;
  }
  for (const MediaStream& stream : file.streams()) {
    // The loop ends at the first audio stream; later ones are not looked at.
    if (stream.kind != MediaStream::Kind::audio) continue;
    media.audioStreamIndex = stream.index;
    media.audioChannelCount = stream.channelCount;
    media.audioDuration = finiteSeconds(stream.duration);
    // A stream without a usable length borrows the file's. If that is 0 as well, makeAudioReader
    // returns null.
    if (media.audioDuration <= 0) media.audioDuration = media.duration;
    break;
  }
  return media;
}

CardPlayerItem::CardPlayerItem(Media media, Processing processing)
    : m_media(std::move(media)), m_processing(std::move(processing)) {}

std::unique_ptr<PlayerFrameSource> CardPlayerItem::makeFrameSource() const {
  if (!m_media.hasVideo) return nullptr;
  return std::make_unique<CardFrameSource>(m_media.path, m_processing.videoModifiers);
}

std::unique_ptr<AudioMixReader> CardPlayerItem::makeAudioReader(int sampleRate) const {
  if (m_media.audioStreamIndex < 0 || m_media.audioDuration <= 0) return nullptr;
  auto composition = std::make_shared<Composition>();
  CompositionTrack* track = composition->addMutableTrack(CompositionMediaType::audio);
  CompositionSourceTrack source;
  source.path = m_media.path;
  source.streamIndex = m_media.audioStreamIndex;
  source.mediaType = CompositionMediaType::audio;
  source.duration = MediaTime::fromSeconds(m_media.audioDuration);
  source.channelCount = m_media.audioChannelCount;
  // Here a result that tests true means no reader is made, the reverse of the checks on opened
  // files above.
  if (track->insertTimeRange(MediaTimeRange::fromSeconds(0, m_media.audioDuration), source, MediaTime::zero())) {
    return nullptr;
  }
  auto mix = std::make_shared<AudioMix>();
  AudioMixInputParameters parameters(track->trackID());
  // Equal start and end values make the ramp a constant volume over the whole sound.
  parameters.setVolumeRamp(m_processing.mixVolume, m_processing.mixVolume,
                           MediaTimeRange::fromSeconds(0, m_media.audioDuration));
  parameters.setAudioTap(m_processing.audioTap);
  mix->inputParameters.push_back(parameters);
  return std::make_unique<AudioMixReader>(std::move(composition), std::move(mix), sampleRate);
}

}  // namespace vorn
