/*
 * Matches open video readers to the slots the decoder pool grants. Admission probes the file, asks
 * the pool, closes every reader whose card is no longer in the pool's snapshot, and only then
 * opens a new one. Frame requests look the card up under the host's mutex and decode on a worker
 * under the decoder's own mutex. A decoding failure travels back through the host to return the
 * slot, unless the card has moved on to another decoder meanwhile.
 */
#include "canvas/playback/CardDecoderHost.h"

#include "platform/Logging.h"

#include <QtConcurrent/QtConcurrentRun>

#include <unordered_set>

namespace vorn {

namespace {

// HEVC is split by bit depth because the two halves cost differently: 8 bits per component gives
// hevc8, 10 or 12 gives hevc10. Unlisted codec names fall to other, which is charged the base cost
// of 1.
PlaybackCodec codecFamily(const MediaStream& stream) {
  if (stream.codecName == QStringLiteral("h264")) return PlaybackCodec::h264;
  if (stream.codecName == QStringLiteral("hevc")) {
    return stream.bitsPerComponent > 8 ? PlaybackCodec::hevc10 : PlaybackCodec::hevc8;
  }
  if (stream.codecName == QStringLiteral("prores")) return PlaybackCodec::proRes;
  return PlaybackCodec::other;
}

// Assets are named by their file so that one file asked for by two cards is one asset.
const QUuid kAssetNamespace = QUuid::fromString(QStringLiteral("5c6b1e0c-63f4-4c51-9a51-2f0f7f3c8d11"));

}  // namespace

CardDecoderHost::CardDecoderHost(DecoderPool& pool, int workerThreads) : m_pool(pool) {
  m_workers.setMaxThreadCount(std::max(1, workerThreads));
}

// Waits for the jobs before taking m_mutex: a job that fails to decode takes that mutex in giveUp,
// so waiting with it held would deadlock.
CardDecoderHost::~CardDecoderHost() {
  m_workers.waitForDone();
  const std::lock_guard lock(m_mutex);
  for (auto& [card, decoder] : m_decoders) close(decoder);
  m_decoders.clear();
}

PlaybackAssetDescriptor CardDecoderHost::describe(const MediaFile& file) {
  PlaybackAssetDescriptor asset;
  // A version 5 UUID is a hash of namespace and name, so the same path text gives the same id on
  // every call, and two spellings of one path give two ids.
  asset.id = QUuid::createUuidV5(kAssetNamespace, file.path());
  asset.hasAudio = file.hasAudio();
  if (const MediaStream* video = file.bestVideoStream()) {
    asset.codec = codecFamily(*video);
    // The longer side makes orientation irrelevant: 3840x2160 and 2160x3840 both give 3840, which
    // counts as high resolution and doubles the decode cost.
    asset.longEdge = std::max(video->size.width(), video->size.height());
  }
  return asset;
}

CardDecoderAdmission CardDecoderHost::admit(const PlaybackCardID& card, const QString& path, PlaybackSlotRole role,
                                            double now) {
  // Probed before the lock is taken, so a slow file does not hold up other cards, and unreadable
  // media leaves the pool and any decoder the card already has untouched.
  auto probed = MediaFile::open(path);
  if (!probed) return CardDecoderAdmission{std::nullopt, probed.error()};
  if (!probed.value().bestVideoStream()) {
    MediaError error{MediaError::Kind::noVideoStream, QStringLiteral("%1 has no video stream").arg(path)};
    logNonFatal(logCanvas(), QStringLiteral("Card %1 cannot play").arg(card.description()), error.description);
    return CardDecoderAdmission{std::nullopt, error};
  }

  const std::lock_guard lock(m_mutex);
  const PlaybackAdmissionResult result = m_pool.admit(card, describe(probed.value()), role, now);
  // Demotions, evictions and a lost slot of the card's other role all end here, before any new
  // decoder opens.
  closeDecodersWithoutSlots();
  if (!result.isAdmitted()) return CardDecoderAdmission{result, std::nullopt};

  const auto existing = m_decoders.find(card);
  if (existing != m_decoders.end() && existing->second->path == path) return CardDecoderAdmission{result, std::nullopt};
  // The card kept its slot but changed file. The old reader closes before the new one opens, so
  // one slot never has two readers open.
  if (existing != m_decoders.end()) {
    close(existing->second);
    m_decoders.erase(existing);
  }

  auto opened = VideoFrameReader::open(path, VideoFrameReader::Options{1});
  if (!opened) {
    // Gives the slot back, since no decoder stands behind it. The result still carries the pool's
    // admission, but the failure beside it makes isAdmitted() false.
    m_pool.release(card);
    logNonFatal(logCanvas(), QStringLiteral("Card %1 cannot play").arg(card.description()), opened.error().description);
    return CardDecoderAdmission{result, opened.error()};
  }
  auto decoder = std::make_shared<CardDecoder>();
  decoder->path = path;
  decoder->reader = opened.take();
  const int open = ++m_openReaders;
  int peak = m_peakOpenReaders.load();
  // A failed exchange reloads peak, so the loop ends once this count is stored or a value at least
  // as high is there. With open 3 and peak 2 it stores 3; if another thread has stored 4
  // meanwhile, it stops.
  while (open > peak && !m_peakOpenReaders.compare_exchange_weak(peak, open)) {
  }
  m_decoders[card] = std::move(decoder);
  return CardDecoderAdmission{result, std::nullopt};
}

void CardDecoderHost::release(const PlaybackCardID& card) {
  const std::lock_guard lock(m_mutex);
  m_pool.release(card);
  closeDecodersWithoutSlots();
}

bool CardDecoderHost::hasDecoder(const PlaybackCardID& card) const {
  const std::lock_guard lock(m_mutex);
  return m_decoders.count(card) != 0;
}

// Compares the decoder map with a fresh pool snapshot instead of following single answers, so
// cards that lost slots by eviction, which the admission result does not name, are found too.
void CardDecoderHost::closeDecodersWithoutSlots() {
  std::unordered_set<PlaybackCardID> holders;
  for (const PlaybackSlotSnapshot& slot : m_pool.snapshot()) {
    if (slot.card) holders.insert(*slot.card);
  }
  for (auto it = m_decoders.begin(); it != m_decoders.end();) {
    if (holders.count(it->first) != 0) {
      ++it;
      continue;
    }
    close(it->second);
    it = m_decoders.erase(it);
  }
}

// Waits for a frame being decoded. The count drops only when a reader was present, so closing the
// same decoder twice counts once; queued jobs still share the object and find its reader null.
void CardDecoderHost::close(const std::shared_ptr<CardDecoder>& decoder) {
  const std::lock_guard lock(decoder->mutex);
  if (decoder->reader) {
    decoder->reader.reset();
    --m_openReaders;
  }
}

void CardDecoderHost::giveUp(const PlaybackCardID& card, const std::shared_ptr<CardDecoder>& decoder) {
  const std::lock_guard lock(m_mutex);
  const auto current = m_decoders.find(card);
  // Compares the decoder, not just the card: the card may have been admitted again with another
  // file since this job was queued, and its new slot must survive the old decoder's failure.
  if (current == m_decoders.end() || current->second != decoder) {
    close(decoder);  // already replaced or let go
    return;
  }
  m_pool.release(card);
  close(decoder);
  m_decoders.erase(current);
}

CardFrameResult CardDecoderHost::decode(const PlaybackCardID& card, const std::shared_ptr<CardDecoder>& decoder,
                                        RationalTime time, QSize maxSize) {
  CardFrameResult result;
  {
    const std::lock_guard lock(decoder->mutex);
    if (!decoder->reader) return result;  // closed while the request waited
    auto frame = decoder->reader->frame(time, maxSize);
    if (frame) {
      result.status = CardFrameResult::Status::decoded;
      result.frame = frame.take();
      return result;
    }
    result.status = CardFrameResult::Status::failed;
    result.error = frame.error();
  }
  if (result.error->kind == MediaError::Kind::invalidTime) return result;  // the request was wrong, not the media
  logNonFatal(logCanvas(), QStringLiteral("Card %1 stopped playing").arg(card.description()),
              result.error->description);
  giveUp(card, decoder);
  return result;
}

QFuture<CardFrameResult> CardDecoderHost::requestFrame(const PlaybackCardID& card, RationalTime time, QSize maxSize,
                                                       double now) {
  std::shared_ptr<CardDecoder> decoder;
  {
    const std::lock_guard lock(m_mutex);
    const auto found = m_decoders.find(card);
    if (found != m_decoders.end()) decoder = found->second;
  }
  if (!decoder) return QtFuture::makeReadyFuture(CardFrameResult());
  // Marks use when the frame is requested, not when it is decoded, so a card waiting in the queue
  // already counts as recent for eviction.
  m_pool.touch(card, now);
  QThreadPool* const workers = &m_workers;
  // The job holds its own share of the decoder, so the object outlives removal from the map.
  return QtConcurrent::run(workers,
                           [this, card, decoder, time, maxSize] { return decode(card, decoder, time, maxSize); });
}

}  // namespace vorn
