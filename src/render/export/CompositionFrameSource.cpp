#include "render/export/CompositionFrameSource.h"

#include "render/export/RepeatedFrames.h"
#include "render/export/VideoCompositionReader.h"

#include "platform/image/SourceImageNode.h"

#include <algorithm>

namespace vorn {

namespace {

ExportFrameSource::Frame failedFrame(const QString& error) {
  ExportFrameSource::Frame frame;
  frame.error = error;
  return frame;
}

}  // namespace

CompositionFrameSource::CompositionFrameSource(CompositionResult result,
                                               std::optional<MultiTrackCompositor::ExportRenderConfig> config)
    : m_result(std::move(result)), m_config(config), m_repeatedFrames(std::make_shared<RepeatedFrames>()) {}

std::optional<MultiTrackCompositor::ExportRenderConfig> CompositionFrameSource::renderConfig(
    const ExportOptions& options) {
  MultiTrackCompositor::ExportRenderConfig config;
  if (options.outputType == ExportOutputType::image) {
    // A still written deeper than 8 bits is drawn at 16 bits, as the player draws it otherwise, and one written with
    // a profile wider than sRGB's in that profile's primaries, its pictures and movies keeping the colours sRGB cannot
    // hold; either with no alpha. Any other is drawn as the player draws it, and the still's writer converts it to
    // its profile.
    const bool deep = options.image.format == ExportImageFormat::tiff16 ||
                      (options.image.format == ExportImageFormat::heif && options.bitDepth != ExportBitDepth::eight);
    const bool wide = options.image.colorProfile != ExportImageColorProfile::sRGB;
    if (!deep && !wide) return std::nullopt;
    config.includeAlpha = false;
    config.colorSpace = ExportColorSpace::sRGB;
    config.pixelFormat = deep ? MultiTrackCompositor::PixelFormat::rgba64 : MultiTrackCompositor::PixelFormat::bgra32;
    config.stillProfile = options.image.colorProfile;
    return config;
  }
  if (options.outputType != ExportOutputType::video) return std::nullopt;
  // Only ProRes 4444 carries alpha; every other movie is stacked on black.
  config.includeAlpha = options.includeAlpha && options.encoding == ExportEncoding::proRes4444;
  config.colorSpace = options.colorSpace;
  config.pixelFormat = options.bitDepth == ExportBitDepth::eight ? MultiTrackCompositor::PixelFormat::bgra32
                                                                 : MultiTrackCompositor::PixelFormat::rgba64;
  return config;
}

CompositionFrameSource::~CompositionFrameSource() { stopReadingAhead(); }

void CompositionFrameSource::stopReadingAhead() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_changed.notify_all();
  if (m_readAhead) m_readAhead->wait();
  m_readAhead.reset();
  std::lock_guard lock(m_mutex);
  m_stopping = false;
}

std::size_t CompositionFrameSource::decodedAhead() {
  std::lock_guard lock(m_mutex);
  return m_untaken;
}

bool CompositionFrameSource::readingAheadIsIdle() {
  // What readAhead() waits on: it decodes only while fewer than kDecodeAhead are untaken and times are left.
  std::lock_guard lock(m_mutex);
  return !m_decoding && (m_untaken >= kDecodeAhead || m_nextPlanned >= m_planned.size());
}

void CompositionFrameSource::plan(const std::vector<double>& times) {
  // A new plan starts over: the reader of the old one finishes its decode and stops first.
  stopReadingAhead();
  std::lock_guard lock(m_mutex);
  m_planned.clear();
  m_repeated.clear();
  m_decoded.clear();
  m_untaken = 0;
  m_lastAsked.clear();
  m_nextPlanned = 0;
  for (const double time : times) {
    if (!m_planned.empty() && time == m_planned.back()) {
      m_repeated.insert(time);
    } else if (m_planned.empty() || time > m_planned.back()) {
      m_planned.push_back(time);
    } else {
      // Not in order: every thread decodes for itself.
      m_planned.clear();
      m_repeated.clear();
      return;
    }
  }
  if (!m_decoder) {
    m_decoder = std::make_unique<VideoCompositionReader>(m_result, true);
    // The one decode every drawing thread waits on: a dissolve's two files are decoded side by side.
    m_decoder->setDecodesSourcesAtOnce(true);
    // A picture is converted on the drawing thread that reads it, and one that goes to the encoder unchanged
    // (most frames of a movie) never is.
    m_decoder->setConvertsWhenRead(true);
    // Every drawing thread and the encoder wait on it, and the encoder takes its first few dozen frames as fast as
    // they come: with twice the threads a decoder of its pictures is given, a 10 s 1080p export finished 1-3 %
    // sooner, for about 60 MB more at its peak.
    m_decoder->setDecoderThreadMultiple(2);
    m_decoder->setKeepsHdrLight(m_config && isHDR(m_config->colorSpace), hdrOutputPeakNits());
    m_decoder->setKeepsWideColour(m_config && m_config->keepsWideColour());
  }
  if (m_planned.empty()) return;
  m_readAhead.reset(QThread::create([this] { readAhead(); }));
  m_readAhead->setObjectName(QStringLiteral("studio.vorn.export.decode"));
  m_readAhead->start();
}

void CompositionFrameSource::decodeNext(std::unique_lock<std::mutex>& lock) {
  const double time = m_planned[m_nextPlanned++];
  m_decoding = true;
  lock.unlock();
  std::vector<VideoCompositionReader::DecodedPicture> pictures;
  VideoCompositionRequest request = m_decoder->request(MediaTime::fromSeconds(time, 60000), &pictures);
  lock.lock();
  m_decoded.insert_or_assign(time, Decoded{std::move(request), std::move(pictures), false});
  ++m_untaken;
  m_decoding = false;
  m_changed.notify_all();
}

void CompositionFrameSource::readAhead() {
  std::unique_lock lock(m_mutex);
  while (!m_stopping && m_nextPlanned < m_planned.size()) {
    if (m_decoding || m_untaken >= kDecodeAhead) {
      m_changed.wait(lock);
      continue;
    }
    decodeNext(lock);
  }
}

std::optional<CompositionFrameSource::Sources> CompositionFrameSource::sharedRequest(
    double seconds, std::unique_lock<std::mutex>& lock) {
  auto found = m_decoded.find(seconds);
  while (found == m_decoded.end()) {
    // Decodes every planned time up to this one, in order, so the sources are read straight through; the
    // read-ahead may be doing so already.
    const bool planned = (m_nextPlanned < m_planned.size() && m_planned[m_nextPlanned] <= seconds) ||
                         (m_decoding && m_planned[m_nextPlanned - 1] <= seconds);
    if (!planned) return std::nullopt;
    if (m_decoding) {
      m_changed.wait(lock);
    } else {
      decodeNext(lock);
    }
    found = m_decoded.find(seconds);
  }
  Decoded& decoded = found->second;
  Sources sources{decoded.request, decoded.pictures};
  if (!decoded.taken) {
    decoded.taken = true;
    --m_untaken;
    m_changed.notify_all();
  }
  m_lastAsked[std::this_thread::get_id()] = seconds;
  if (!m_repeated.contains(seconds)) {
    m_decoded.erase(found);
  } else if (m_lastAsked.size() >= static_cast<std::size_t>(concurrency())) {
    // A time shown by several frames may be asked for by several threads: it goes once every thread has
    // moved past it.
    double earliest = seconds;
    for (const auto& [thread, time] : m_lastAsked) earliest = std::min(earliest, time);
    for (auto it = m_decoded.begin(); it != m_decoded.end() && it->first < earliest;) {
      if (!it->second.taken) --m_untaken;
      it = m_decoded.erase(it);
    }
  }
  return sources;
}

ExportFrameSource::Frame CompositionFrameSource::frame(double seconds) {
  VideoCompositionReader* reader = nullptr;
  std::optional<Sources> sources;
  {
    std::unique_lock lock(m_mutex);
    auto& slot = m_readers[std::this_thread::get_id()];
    if (!slot) {
      slot = std::make_unique<VideoCompositionReader>(m_result, true);
      slot->compositor().setExportRenderConfig(m_config);
      slot->compositor().setRepeatedFrames(m_repeatedFrames);
      slot->setKeepsHdrLight(m_config && isHDR(m_config->colorSpace), hdrOutputPeakNits());
      slot->setKeepsWideColour(m_config && m_config->keepsWideColour());
    }
    reader = slot.get();
    if (m_decoder) sources = sharedRequest(seconds, lock);
  }
  if (!sources) {
    sources.emplace();
    sources->request = reader->request(MediaTime::fromSeconds(seconds, 60000), &sources->pictures);
  }
  Image shown;
  std::optional<QImage> image = reader->compositor().renderFrame(sources->request, &shown);
  const QString noFrame = QStringLiteral("the compositor gave no frame at %1 s").arg(seconds);
  if (!image) return failedFrame(noFrame);
  // A frame that is one source picture unchanged is that decoded picture, its pixels made only if the encoder
  // cannot take it as it was decoded.
  const VideoCompositionReader::DecodedPicture* picture = nullptr;
  for (const VideoCompositionReader::DecodedPicture& candidate : sources->pictures) {
    if (shown.node() && candidate.source.isSameRecipe(shown)) picture = &candidate;
  }
  Frame frame;
  frame.image = *image;
  if (shown.node()) {
    const auto* source = static_cast<const SourceImageNode*>(shown.node().get());
    if (picture) {
      frame.decoded = picture->decoded;
      frame.decodedMatrix = picture->matrix;
      frame.pixels = [node = shown.node()] {
        const auto* made = static_cast<const SourceImageNode*>(node.get());
        const QImage pixels = made->image();
        return made->pixelsFailed() ? QImage() : pixels;
      };
      // Pixels already there (every picture of a source that was not planned) come along.
      if (source->pixelsMade()) frame.image = source->image();
    } else {
      frame.image = source->image();
    }
  }
  // A source whose pixels could not be made drew black: the frame is not what the timeline shows.
  for (const VideoCompositionReader::DecodedPicture& candidate : sources->pictures) {
    const auto* source = static_cast<const SourceImageNode*>(candidate.source.node().get());
    if (source && source->pixelsFailed())
      return failedFrame(QStringLiteral("out of memory for the frame at %1 s").arg(seconds));
  }
  if (frame.image.isNull() && !frame.decoded) return failedFrame(noFrame);
  return frame;
}

}  // namespace vorn
