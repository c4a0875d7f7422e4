#include "render/export/CompositionFrameSource.h"

#include "render/export/VideoCompositionReader.h"

#include <algorithm>

namespace vorn {

CompositionFrameSource::CompositionFrameSource(CompositionResult result,
                                               std::optional<MultiTrackCompositor::ExportRenderConfig> config)
    : m_result(std::move(result)), m_config(config) {}

std::optional<MultiTrackCompositor::ExportRenderConfig> CompositionFrameSource::renderConfig(
    const ExportOptions& options) {
  MultiTrackCompositor::ExportRenderConfig config;
  if (options.outputType == ExportOutputType::image) {
    // A still written deeper than 8 bits is drawn at 16 bits, as the player draws it otherwise: no colour
    // conversion (the still's writer converts it to its profile) and no alpha.
    const bool deep = options.image.format == ExportImageFormat::tiff16 ||
                      (options.image.format == ExportImageFormat::heif && options.bitDepth != ExportBitDepth::eight);
    if (!deep) return std::nullopt;
    config.includeAlpha = false;
    config.colorSpace = ExportColorSpace::sRGB;
    config.pixelFormat = MultiTrackCompositor::PixelFormat::rgba64;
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
    }
    reader = slot.get();
    if (m_decoder) sources = sharedRequest(seconds, lock);
  }
  if (!sources) {
    sources.emplace();
    sources->request = reader->request(MediaTime::fromSeconds(seconds, 60000), &sources->pictures);
  }
  std::optional<QImage> image = reader->frame(sources->request);
  if (!image || image->isNull()) return {QImage(), QStringLiteral("the compositor gave no frame at %1 s").arg(seconds)};
  Frame frame{*image, {}};
  // A frame that is one source picture as it was decoded shares that picture's pixels (the request still
  // holds them, so the match cannot be a later picture in the same memory).
  for (const VideoCompositionReader::DecodedPicture& picture : sources->pictures) {
    if (picture.image.constBits() == frame.image.constBits() && picture.image.size() == frame.image.size()) {
      frame.decoded = picture.decoded;
      frame.decodedMatrix = picture.matrix;
      break;
    }
  }
  return frame;
}

}  // namespace vorn
