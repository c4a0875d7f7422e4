/*
 * Drives the preview of one canvas card, as a player for video and sound or as a still with its
 * modifiers rendered in. configure builds or drops the player, while stills are requested
 * separately through loadCardImage and rebuildFilteredImage. Files are read and pictures rendered
 * on worker threads, and results are posted back to the main thread, where the session's state
 * lives. Since a result can arrive late, each job carries a number taken when it began, and the
 * result is dropped if that number is no longer current.
 */
#include "canvas/preview/FloatingPreviewCardSession.h"

#include "canvas/preview/CardPlayerItem.h"
#include "editor/CardPlaybackActivityRegistry.h"
#include "editor/ContentHash.h"
#include "model/Hasher.h"
#include "platform/MainThread.h"
#include "platform/MediaFileWatch.h"
#include "platform/WorkPools.h"
#include "platform/image/PictureReader.h"
#include "render/preview/AudioEnvironmentTap.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorn {

namespace {

const QString kSpeedKind = QStringLiteral("audio.speed");
const QString kGainKind = QStringLiteral("audio.gain");

bool hasSound(CardKind kind) { return kind == CardKind::video || kind == CardKind::audio || kind == CardKind::music; }

// The first enabled modifier of the kind decides, even when it lacks the parameter: the search
// does not go on to a later one.
std::optional<double> enabledDouble(const CanvasCard& card, const QString& kindID, const QString& parameter) {
  for (const Modifier& modifier : card.modifiers) {
    if (modifier.kindID != kindID || !modifier.isEnabled) continue;
    const std::optional<ModifierValue> value = modifier.parameters.value(parameter);
    return value ? value->doubleValue() : std::nullopt;
  }
  return std::nullopt;
}

CardPlayerItem::Processing processingFor(const CanvasCard& card) {
  CardPlayerItem::Processing processing;
  // Picture modifiers go to video cards only, and volume and tap only to cards with sound; the
  // rest keep volume 1 and no tap.
  if (card.kind == CardKind::video)
    processing.videoModifiers = ModifierPreviewPipeline::playbackModifiers(card.modifiers);
  if (hasSound(card.kind)) {
    processing.mixVolume = FloatingPreviewCardSession::audioMixVolume(card);
    processing.audioTap = AudioEnvironmentTap::tapConfiguration(card.modifiers, {});
  }
  return processing;
}

// The default item loader, run on a worker thread. It returns probe's error text in place of an
// item when the file cannot be opened.
FloatingPreviewCardSession::ItemResult loadCardItem(const QString& path, const CanvasCard& card) {
  auto probed = CardPlayerItem::probe(path);
  if (auto* error = std::get_if<QString>(&probed)) return *error;
  return std::shared_ptr<const PlayerItem>(
      std::make_shared<CardPlayerItem>(std::get<CardPlayerItem::Media>(std::move(probed)), processingFor(card)));
}

// Posts `work` to the main thread; it runs only if the session still exists.
void postToSession(const QPointer<FloatingPreviewCardSession>& session, std::function<void()> work) {
  // Queued on the application object, so the work runs on that object's thread and never inside
  // the caller's stack. The pointer is tested when the call runs, not when it is posted, since the
  // session can go away while it waits.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [session, work = std::move(work)] {
        if (session) work();
      },
      Qt::QueuedConnection);
}

// Compares cache keys rather than pixels, which is cheap, but a fresh decode of an unchanged file
// counts as a different image.
bool sameImage(const std::optional<QImage>& a, const std::optional<QImage>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || a->cacheKey() == b->cacheKey();
}

}  // namespace

FloatingPreviewCardSession::FloatingPreviewCardSession() : FloatingPreviewCardSession(Options{}) {}

FloatingPreviewCardSession::FloatingPreviewCardSession(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)) {
  m_registry = m_options.registry ? m_options.registry : &CardPlaybackActivityRegistry::shared();
  if (!m_options.itemLoader) m_options.itemLoader = &loadCardItem;
  m_tick.setInterval(kTickIntervalMs);
  connect(&m_tick, &QTimer::timeout, this, &FloatingPreviewCardSession::tick);
  connect(&MediaFileWatch::shared(), &MediaFileWatch::fileChanged, this, &FloatingPreviewCardSession::fileChanged);
}

void FloatingPreviewCardSession::fileChanged(const QString& path) {
  assertMainThread();
  // The watch is shared, so it can report paths that this session never asked for.
  if (!m_configuredURL || MediaFileWatch::pathOf(*m_configuredURL) != path) return;
  // The still shown stays until the new decode replaces it.
  if (m_stillCard && m_stillURL == m_configuredURL) loadCardImage(CanvasCard(*m_stillCard), QUrl(*m_stillURL));
  // The player keeps its place and its play state, and is handed the file as it is now once it is open.
  if (m_player && m_playedCard) loadItem(m_playerGeneration, CanvasCard(*m_playedCard), QUrl(*m_configuredURL));
}

FloatingPreviewCardSession::~FloatingPreviewCardSession() = default;

// --- Fields ---

void FloatingPreviewCardSession::setSeeking(bool seeking) {
  if (m_isSeeking == seeking) return;
  m_isSeeking = seeking;
  Q_EMIT changed();
}

void FloatingPreviewCardSession::setLooping(bool looping) {
  if (m_isLooping == looping) return;
  m_isLooping = looping;
  Q_EMIT changed();
}

void FloatingPreviewCardSession::setPlaybackSpeed(float speed) {
  if (m_playbackSpeed == speed) return;
  m_playbackSpeed = speed;
  Q_EMIT changed();
}

void FloatingPreviewCardSession::setPlayingState(bool playing) {
  if (m_isPlaying == playing) return;
  m_isPlaying = playing;
  // The registry is told before the listeners, so it already agrees with the session when they
  // react. The early return above means it hears of real changes only.
  m_registry->setPlaying(playing, this);
  Q_EMIT changed();
}

void FloatingPreviewCardSession::setCurrentTime(double seconds) {
  if (m_currentTime == seconds) return;
  m_currentTime = seconds;
  Q_EMIT changed();
}

void FloatingPreviewCardSession::setDuration(double seconds) {
  if (m_duration == seconds) return;
  m_duration = seconds;
  Q_EMIT changed();
}

void FloatingPreviewCardSession::setCardImageSource(std::optional<QImage> image, std::uint64_t state) {
  const bool sourceChanged = !sameImage(m_cardImageSource, image);
  // A filter render under way compares this number when it finishes and discards its picture if
  // the source has been replaced.
  if (sourceChanged) ++m_cardImageSourceGeneration;
  m_cardImageSource = std::move(image);
  // State 0 stands for unknown, and filterKey leaves it out of the hash.
  m_cardImageSourceState = m_cardImageSource ? state : 0;
  // The filtered copy belongs to the source it was made from.
  setFilteredImage(std::nullopt, std::nullopt);
  if (sourceChanged) Q_EMIT changed();
}

void FloatingPreviewCardSession::setFilteredImage(std::optional<QImage> image,
                                                  std::optional<ModifierPreviewPipeline::Key> key) {
  const bool differs = !sameImage(m_filteredCardImage, image) || m_lastFilterKey != key;
  m_filteredCardImage = std::move(image);
  m_lastFilterKey = std::move(key);
  if (differs) Q_EMIT changed();
}

void FloatingPreviewCardSession::clearStills() { setCardImageSource(std::nullopt); }

// --- Rules ---

float FloatingPreviewCardSession::cardRateFactor(const std::optional<CanvasCard>& card) {
  if (!card || (card->kind != CardKind::audio && card->kind != CardKind::music)) return 1.0f;
  const std::optional<double> speed = enabledDouble(*card, kSpeedKind, QStringLiteral("speed"));
  // NaN is caught here because std::max and std::min, called in this order, would pass it through
  // the clamp.
  if (!speed || std::isnan(*speed)) return 1.0f;
  // A speed of 0 becomes 0.05 and a speed of 20 becomes 8.
  return static_cast<float>(std::min(std::max(*speed, 0.05), 8.0));
}

float FloatingPreviewCardSession::audioMixVolume(const CanvasCard& card) {
  const std::optional<double> gain = enabledDouble(card, kGainKind, QStringLiteral("gain"));
  if (!gain) return 1.0f;
  // Converts decibels to an amplitude factor: -20 gives 0.1, 0 gives 1 and +6 gives about 2,
  // before the cap.
  const double linear = std::pow(10.0, *gain / 20.0);
  // Written as a negation so that a NaN gain ends in silence too, like one so low that the power
  // underflows to 0.
  if (!(linear > 0)) return 0.0f;
  return static_cast<float>(std::min(linear, kMaximumMixVolume));
}

ModifierPreviewPipeline::Key FloatingPreviewCardSession::filterKey(const CanvasCard& card, const QSize& sourceSize,
                                                                   std::uint64_t sourceState) {
  Hasher hasher;
  ContentHash(card).hash(hasher);
  // The file's state joins the card's content, so an unchanged card gets a new key once its file
  // has changed.
  if (sourceState != 0) hasher.addWord(sourceState);
  return ModifierPreviewPipeline::Key{card.id, hasher.finalize(), sourceSize.width(), sourceSize.height()};
}

float FloatingPreviewCardSession::rateFor(const std::optional<CanvasCard>& card) const {
  // A playback speed of 2 on a music card whose own speed is 1.5 plays at 3.
  return m_playbackSpeed * cardRateFactor(card);
}

// --- Configuring ---

void FloatingPreviewCardSession::configure(const std::optional<CanvasCard>& card, const std::optional<QUrl>& url) {
  assertMainThread();
  if (!card) {
    teardown();
    clearStills();
    m_configuredCardID.reset();
    m_configuredURL.reset();
    Q_EMIT changed();
    return;
  }
  // An image card needs no player, only its identity recorded. The stills are left alone, as
  // loadCardImage manages them.
  if (card->kind == CardKind::image) {
    teardown();
    m_configuredCardID = card->id;
    m_configuredURL = url;
    Q_EMIT changed();
    return;
  }
  // For the same card and file with a live player, only the modifiers can matter, so the place and
  // play state are kept. Without a player, the full rebuild below runs.
  if (m_configuredCardID == card->id && m_configuredURL == url && m_player) {
    applyCardModifiers(card);
    return;
  }
  m_playedCard = card;
  teardown();
  m_configuredCardID = card->id;
  m_configuredURL = url;
  Q_EMIT changed();
  if (url) makePlayer(*card, *url);
}

void FloatingPreviewCardSession::makePlayer(const CanvasCard& card, const QUrl& url) {
  m_player = std::make_unique<PlayerController>(m_options.player);
  // The mute setting belongs to the session and outlasts each player, so a new one has to be given
  // it.
  m_player->setMuted(m_isMuted);
  // The end callback and the load both carry this number, which makes either of them void once the
  // player is replaced.
  const std::uint64_t generation = ++m_playerGeneration;
  const QPointer<FloatingPreviewCardSession> self(this);
  // Only seeks the session tracks are followed up; those sent straight to the player, as in
  // endOfItem, do not raise the flag.
  connect(m_player.get(), &PlayerController::seekFinished, this, [this] {
    if (m_isSeekInFlight) finishSeek();
  });
  m_player->onPlaybackEnd = [self, generation, card] {
    postToSession(self, [self, generation, card] {
      if (self->m_playerGeneration == generation) self->endOfItem(card);
    });
  };
  loadItem(generation, card, url);
  m_tick.start();
  setPlayingState(false);
  Q_EMIT changed();
}

void FloatingPreviewCardSession::loadItem(std::uint64_t generation, const CanvasCard& card, const QUrl& url) {
  // The file is opened off the main thread; what it holds arrives as the item and its duration.
  const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
  const QPointer<FloatingPreviewCardSession> self(this);
  // The job works on copies, the loader included, and touches no session member from the worker
  // thread, as the session may be gone before it ends.
  workpools::quickJobs().start([self, generation, card, path, loader = m_options.itemLoader] {
    // Followed from the state the open begins from, so that a change while it runs is heard too.
    const std::optional<MediaFileWatch::FileState> read = MediaFileWatch::FileState::at(path);
    ItemResult result = loader(path, card);
    MediaFileWatch::shared().watch(path, read);
    postToSession(self, [self, generation, card, result = std::move(result)]() mutable {
      self->itemDidLoad(generation, card, std::move(result));
    });
  });
}

void FloatingPreviewCardSession::itemDidLoad(std::uint64_t generation, const CanvasCard& card, ItemResult result) {
  // A load for a player the session has since dropped must not touch the current one's duration.
  if (generation != m_playerGeneration || !m_player) return;
  auto* item = std::get_if<std::shared_ptr<const PlayerItem>>(&result);
  // A failed load changes nothing: after a file change, the item already in the player stays
  // there.
  if (!item || !*item) return;
  m_item = *item;
  const double length = m_item->duration();
  // An unusable length becomes 0, which seek reads as having no known upper limit.
  setDuration(std::isfinite(length) && length > 0 ? length : 0);
  m_player->setItem(m_item);
  // Seeks asked for while the file opened landed on the player's time; the item starts there.
  if (m_isPlaying) m_player->play(rateFor(card));
}

void FloatingPreviewCardSession::teardown() {
  assertMainThread();
  m_tick.stop();
  if (m_player) {
    // The callback and signals are cut before the player is paused and destroyed, so nothing it
    // reports while stopping reaches the session.
    m_player->onPlaybackEnd = nullptr;
    m_player->disconnect(this);
    m_player->pause();
    m_player.reset();
    m_item.reset();
    // Loads and end callbacks still queued for the old player now hold an outdated number and are
    // ignored.
    ++m_playerGeneration;
    Q_EMIT changed();
  }
  // These resets run without a player too, because seek can move the current time when there is
  // none.
  setPlayingState(false);
  setCurrentTime(0);
  setDuration(0);
  m_pendingSeekTime.reset();
  m_isSeekInFlight = false;
}

void FloatingPreviewCardSession::applyCardModifiers(const std::optional<CanvasCard>& card) {
  assertMainThread();
  if (!card || !m_player) return;
  m_playedCard = card;
  // Our player swaps items without losing its own place; a new item carries the new processing.
  if (auto current = std::dynamic_pointer_cast<const CardPlayerItem>(m_item)) {
    // Reached only for a CardPlayerItem; an item of another type from a custom loader stays, and
    // gets just the mute and rate below. A changed processing reuses the media already probed, so
    // the file is not probed again.
    const CardPlayerItem::Processing processing = processingFor(*card);
    const CardPlayerItem::Processing& old = current->processing();
    if (processing.videoModifiers != old.videoModifiers || processing.mixVolume != old.mixVolume ||
        processing.audioTap != old.audioTap) {
      m_item = std::make_shared<CardPlayerItem>(current->media(), processing);
      // The new item starts where the latest seek asked to be; the player drops the seek under way.
      const bool seeking = m_isSeekInFlight || m_pendingSeekTime;
      m_isSeekInFlight = false;
      m_pendingSeekTime.reset();
      if (seeking) m_player->seek(m_currentTime, PreviewSeekPrecision::exact);
      m_player->setItem(m_item);
    }
  }
  m_player->setMuted(m_isMuted);
  // Called on a player that is already playing because the card's speed may have changed with its
  // modifiers.
  if (m_isPlaying) m_player->play(rateFor(card));
}

// --- Playing ---

void FloatingPreviewCardSession::play(const std::optional<CanvasCard>& card) {
  assertMainThread();
  if (!m_player || m_isPlaying) return;
  // A time at or just short of the end starts over; otherwise only the last instant would play. An
  // unknown duration of 0 skips the test.
  if (m_duration > 0 && m_currentTime >= m_duration - kRewindMargin) seek(0);
  m_player->play(rateFor(card));
  setPlayingState(true);
}

void FloatingPreviewCardSession::pause() {
  assertMainThread();
  if (!m_isPlaying) return;
  if (m_player) m_player->pause();
  setPlayingState(false);
}

void FloatingPreviewCardSession::togglePlayPause(const std::optional<CanvasCard>& card) {
  assertMainThread();
  if (!m_player) return;
  if (m_isPlaying) {
    m_player->pause();
  } else {
    m_player->play(rateFor(card));
  }
  setPlayingState(!m_isPlaying);
}

void FloatingPreviewCardSession::applyRate(const std::optional<CanvasCard>& card) {
  assertMainThread();
  // Nothing is sent while paused, since play works out the rate afresh.
  if (m_player && m_isPlaying) m_player->setSpeed(rateFor(card));
}

void FloatingPreviewCardSession::step(int frames) {
  assertMainThread();
  if (m_player) m_player->pause();
  setPlayingState(false);
  // Frames are converted with the fixed kFramesPerSecond, not the item's own rate. A negative
  // count steps back, and seek keeps the result from falling below 0.
  seek(m_currentTime + frames / kFramesPerSecond);
}

void FloatingPreviewCardSession::setMuted(bool muted) {
  assertMainThread();
  if (m_isMuted != muted) {
    m_isMuted = muted;
    Q_EMIT changed();
  }
  if (m_player) m_player->setMuted(muted);
}

void FloatingPreviewCardSession::endOfItem(const CanvasCard& card) {
  // The player goes back to 0 before a loop plays again. Without looping, the session rests at 0
  // and the next play starts there.
  if (m_player) m_player->seek(0, PreviewSeekPrecision::exact);
  setCurrentTime(0);
  if (m_isLooping) {
    if (m_player) m_player->play(rateFor(card));
    setPlayingState(true);
  } else {
    setPlayingState(false);
  }
}

// --- Seeking ---

void FloatingPreviewCardSession::seek(double seconds) {
  assertMainThread();
  // With no known duration the request is its own upper bound, so only the lower limit applies.
  // For a duration of 10, 12 becomes 10 and -1 becomes 0.
  const double upper = m_duration > 0 ? m_duration : seconds;
  double target = seconds < upper ? seconds : upper;
  // The negated test also catches NaN, which gets this far when no duration is known.
  if (!(target >= 0)) target = 0;
  // The shown time moves at once, ahead of the player, and does so even without one.
  setCurrentTime(target);
  if (!m_player) return;
  if (!m_player->isReady()) {
    // The file is still opening: the player keeps the time and starts its item there.
    m_player->seek(target, PreviewSeekPrecision::exact);
    return;
  }
  if (m_isSeekInFlight) {
    // One tracked seek runs at a time and later requests overwrite a single slot. If 1, 2 and 3
    // are asked for during the first seek's run, the player goes to 1 and then straight to 3.
    m_pendingSeekTime = target;
    Q_EMIT changed();
    return;
  }
  // Raised before the player is called, as a seekFinished emitted within that call would otherwise
  // be ignored.
  m_isSeekInFlight = true;
  Q_EMIT changed();
  m_player->seek(target, PreviewSeekPrecision::exact);
}

void FloatingPreviewCardSession::finishSeek() {
  // Lowered before the pending target is sent, or seek would only queue it again.
  m_isSeekInFlight = false;
  Q_EMIT changed();
  // The exchange empties the slot first, so each waiting target is sent once.
  if (const std::optional<double> next = std::exchange(m_pendingSeekTime, std::nullopt)) seek(*next);
}

void FloatingPreviewCardSession::tick() {
  // While seeking is set, the player's time is not copied, which would pull the shown time away
  // from the one being chosen.
  if (!m_player || m_isSeeking) return;
  setCurrentTime(m_player->currentTime());
}

// --- Stills ---

void FloatingPreviewCardSession::cancelImageWork() {
  // Forgetting the still keeps a later file change from loading it again. Jobs under way are not
  // stopped; raising both tokens makes their results void, and their done callbacks are not
  // called.
  m_stillCard.reset();
  m_stillURL.reset();
  ++m_imageLoadToken;
  ++m_filterToken;
}

void FloatingPreviewCardSession::loadCardImage(const std::optional<CanvasCard>& card, const std::optional<QUrl>& url,
                                               std::function<void()> done) {
  assertMainThread();
  // Taken before the checks, so a call that only clears the still also voids a load under way.
  const std::uint64_t token = ++m_imageLoadToken;
  if (!card || card->kind != CardKind::image || !url) {
    m_stillCard.reset();
    m_stillURL.reset();
    clearStills();
    if (done) done();
    return;
  }
  m_stillCard = card;
  m_stillURL = url;
  const QString path = url->isLocalFile() ? url->toLocalFile() : url->toString();
  const QPointer<FloatingPreviewCardSession> self(this);
  workpools::quickJobs().start([self, token, path, done = std::move(done)] {
    // Followed from the state the decode begins from, so that a change while it runs is heard too.
    const std::optional<MediaFileWatch::FileState> read = MediaFileWatch::FileState::at(path);
    PictureReader reader(path);
    reader.setAutoTransform(true);
    QImage decoded = reader.read();
    // None when the file changed meanwhile: the load made again at the change reads it as it is now.
    const std::uint64_t state = MediaFileWatch::shared().watch(path, read).value_or(0);
    postToSession(self, [self, token, state, decoded = std::move(decoded), done] {
      // A superseded load returns without calling done; only the latest request reports back.
      if (token != self->m_imageLoadToken) return;
      // A file that cannot be decoded clears the still instead of leaving the previous picture in
      // place.
      self->setCardImageSource(decoded.isNull() ? std::nullopt : std::optional<QImage>(decoded), state);
      if (done) done();
    });
  });
}

void FloatingPreviewCardSession::rebuildFilteredImage(const std::optional<CanvasCard>& card,
                                                      std::function<void()> done) {
  assertMainThread();
  const std::uint64_t token = ++m_filterToken;
  if (!card || card->kind != CardKind::image || !m_cardImageSource) {
    if (done) done();
    return;
  }
  const QList<Modifier> previewable = ModifierPreviewPipeline::previewableModifiers(card->modifiers);
  const ModifierPreviewPipeline::Key key = filterKey(*card, m_cardImageSource->size(), m_cardImageSourceState);
  // With nothing to render the source itself is shown, so a filtered copy left from earlier
  // modifiers has to go.
  if (previewable.isEmpty()) {
    setFilteredImage(std::nullopt, std::nullopt);
    if (done) done();
    return;
  }
  // The picture for this key is already held. The token was raised above, so an older render still
  // under way cannot replace it.
  if (m_lastFilterKey == key && m_filteredCardImage) {
    if (done) done();
    return;
  }
  const QPointer<FloatingPreviewCardSession> self(this);
  const std::uint64_t generation = m_cardImageSourceGeneration;
  // The job holds its own QImage, which shares pixels until written to, so the session can replace
  // its source while the render reads.
  workpools::quickJobs().start([self, token, generation, key, previewable, source = *m_cardImageSource, done] {
    QImage rendered = ModifierPreviewPipeline::render(source, previewable, key.cardID, key.content);
    postToSession(self, [self, token, generation, key, rendered = std::move(rendered), done] {
      // A still replaced meanwhile (same size, same card) would otherwise take this picture as its own.
      if (token != self->m_filterToken || generation != self->m_cardImageSourceGeneration) return;
      self->setFilteredImage(rendered, key);
      if (done) done();
    });
  });
}

// Chooses a picture without starting a render: the session's filtered copy if its key matches,
// then the pipeline's cached preview, then the plain source.
QImage FloatingPreviewCardSession::displayedImage(const QImage& source, const std::optional<CanvasCard>& card) const {
  if (!card) return source;
  const QList<Modifier> previewable = ModifierPreviewPipeline::previewableModifiers(card->modifiers);
  if (previewable.isEmpty()) return source;
  // Built the same way as in rebuildFilteredImage, since the stored copy is found only by an equal
  // key; a source of another size does not match.
  const ModifierPreviewPipeline::Key key = filterKey(*card, source.size(), m_cardImageSourceState);
  if (m_filteredCardImage && m_lastFilterKey == key) return *m_filteredCardImage;
  if (auto cached = ModifierPreviewPipeline::cachedPreview(source, previewable, key.cardID, key.content))
    return *cached;
  return source;
}

}  // namespace vorn
