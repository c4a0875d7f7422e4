/*
 * Plays at most one library item per previewer, sound in one class and video in the other, and
 * publishes which item plays and how far it has got. toggle() looks for the file, calls the
 * callback that silences the other previewer, replaces its own player and starts a timer. That
 * timer is treated as firing once: it reads the position as a fraction from 0 to 1 and is armed
 * again while a player exists. stop() leads back to idle, clearing player, item id, progress and
 * timer together. Both toggle() and stop() must be called on the main thread.
 */
#include "library/service/LibraryPreviewers.h"

#include "library/service/LibraryService.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace vorn {

namespace {

// The exception is thrown again to find its type, so error must not be null.
QString previewErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

// A played fraction kept within 0 to 1; what cannot be a fraction counts as the start.
double clampedFraction(double ratio) {
  // NaN needs its own test because comparisons with it are false and std::min would hand it on. So
  // -0.2 gives 0, 0.25 stays and 1.01 gives 1.
  if (std::isnan(ratio) || ratio < 0) return 0;
  return std::min(ratio, 1.0);
}

}  // namespace

// ---- Audio

LibraryAudioPreviewer::LibraryAudioPreviewer(
    std::shared_ptr<SaveScheduler> scheduler,
    std::function<std::unique_ptr<LibraryAudioPlayback>(const QString&)> makePlayer, QObject* parent)
    : QObject(parent), m_scheduler(std::move(scheduler)), m_makePlayer(std::move(makePlayer)) {}

// The scheduler is shared and may outlive this object, so the pending timer is cancelled here; the
// player goes with its unique_ptr.
LibraryAudioPreviewer::~LibraryAudioPreviewer() { stopProgressTimer(); }

void LibraryAudioPreviewer::toggle(const LibraryItem& item) {
  assertMainThread();
  if (m_playingItemID && *m_playingItemID == item.id) {
    stop();
    return;
  }
  const std::optional<QUrl> url = existingFileURL(item);
  if (!url) {
    qCDebug(logLibrary).noquote() << "Library audio item has no resolvable URL";
    return;
  }
  if (m_stopOther) m_stopOther();
  std::unique_ptr<LibraryAudioPlayback> player;
  try {
    // Made before stop(): if this throws, the item already playing here goes on undisturbed.
    player = m_makePlayer(url->toLocalFile());
  } catch (...) {
    logNonFatal(logLibrary(), QStringLiteral("Could not init AVAudioPlayer for library item"),
                previewErrorText(std::current_exception()));
    return;
  }
  stop();
  // Tried on the local pointer, so m_player never holds a player that did not start; a refusal
  // leaves the previewer idle.
  if (!player || !player->prepareToPlay() || !player->play()) {
    qCDebug(logLibrary).noquote() << "AVAudioPlayer.play() returned false";
    return;
  }
  m_player = std::move(player);
  Q_EMIT playerChanged();
  m_playingItemID = item.id;
  Q_EMIT playingItemIDChanged();
  setProgress(0);
  startProgressTimer();
}

void LibraryAudioPreviewer::stop() {
  assertMainThread();
  if (m_player) {
    m_player->stop();
    m_player.reset();
    Q_EMIT playerChanged();
  }
  if (m_playingItemID) {
    m_playingItemID.reset();
    Q_EMIT playingItemIDChanged();
  }
  setProgress(0);
  stopProgressTimer();
}

void LibraryAudioPreviewer::startProgressTimer() {
  stopProgressTimer();
  QPointer<LibraryAudioPreviewer> self(this);
  m_progressTimer = m_scheduler->startTimer(kProgressInterval, [self] {
    if (!self) return;
    // The fired id is spent, so it is forgotten first. An id found after updateProgress() then
    // means that a slot started another preview, whose timer must not be doubled.
    self->m_progressTimer.reset();
    self->updateProgress();
    // The timer repeats while a preview runs; every stop leaves it unscheduled.
    if (self->m_player && !self->m_progressTimer) self->startProgressTimer();
  });
}

void LibraryAudioPreviewer::stopProgressTimer() {
  if (!m_progressTimer) return;
  m_scheduler->cancelTimer(*m_progressTimer);
  m_progressTimer.reset();
}

void LibraryAudioPreviewer::updateProgress() {
  if (!m_player) {
    stop();
    return;
  }
  const double duration = m_player->duration();
  // At 2 s of an 8 s file this gives 0.25; while the duration is 0 the last progress stays.
  if (duration > 0) setProgress(clampedFraction(m_player->currentTime() / duration));
  // The end of the file is seen here: the first tick after it finds the player no longer playing.
  if (!m_player->isPlaying()) stop();
}

void LibraryAudioPreviewer::setProgress(double progress) {
  // A position that has not moved sends no signal, so views are not redrawn for nothing.
  if (progress == m_progress) return;
  m_progress = progress;
  Q_EMIT progressChanged();
}

// ---- Video

LibraryVideoPreviewer::LibraryVideoPreviewer(
    std::shared_ptr<SaveScheduler> scheduler,
    std::function<std::unique_ptr<LibraryVideoPlayback>(const QString&)> makePlayer, QObject* parent)
    : QObject(parent), m_scheduler(std::move(scheduler)), m_makePlayer(std::move(makePlayer)) {}

LibraryVideoPreviewer::~LibraryVideoPreviewer() {
  QObject::disconnect(m_endObserver);
  stopProgressTimer();
}

void LibraryVideoPreviewer::toggle(const LibraryItem& item) {
  assertMainThread();
  if (m_playingItemID && *m_playingItemID == item.id) {
    stop();
    return;
  }
  const std::optional<QUrl> url = existingFileURL(item);
  if (!url) {
    qCDebug(logLibrary).noquote() << "Library video item has no resolvable URL";
    return;
  }
  if (m_stopOther) m_stopOther();
  stop();
  // The earlier video is already stopped here, unlike in the audio previewer, since making a video
  // player does not fail; a bad file shows up later through hasFailed().
  m_player = m_makePlayer(url->toLocalFile());
  Q_EMIT playerChanged();
  m_playingItemID = item.id;
  Q_EMIT playingItemIDChanged();
  setProgress(0);
  startProgressTimer();
  // Queued: the end is handled as a task of its own, never inside the player's own call.
  QPointer<LibraryVideoPreviewer> self(this);
  m_endObserver = connect(
      m_player.get(), &LibraryVideoPlayback::reachedEnd, this,
      [self] {
        if (self) self->stop();
      },
      Qt::QueuedConnection);
  // Started last, so the end observer is connected before the player can reach its end.
  m_player->play();
}

void LibraryVideoPreviewer::stop() {
  assertMainThread();
  if (m_endObserver) {
    // Disconnected before pause() and clearItem(), so a reachedEnd() emitted during them is not
    // picked up.
    QObject::disconnect(m_endObserver);
    m_endObserver = {};
  }
  stopProgressTimer();
  if (m_player) {
    m_player->pause();
    m_player->clearItem();
    m_player.reset();
    Q_EMIT playerChanged();
  }
  if (m_playingItemID) {
    m_playingItemID.reset();
    Q_EMIT playingItemIDChanged();
  }
  setProgress(0);
}

void LibraryVideoPreviewer::startProgressTimer() {
  stopProgressTimer();
  QPointer<LibraryVideoPreviewer> self(this);
  m_progressTimer = m_scheduler->startTimer(kProgressInterval, [self] {
    if (!self) return;
    self->m_progressTimer.reset();
    self->updateProgress();
    if (self->m_player && !self->m_progressTimer) self->startProgressTimer();
  });
}

void LibraryVideoPreviewer::stopProgressTimer() {
  if (!m_progressTimer) return;
  m_scheduler->cancelTimer(*m_progressTimer);
  m_progressTimer.reset();
}

void LibraryVideoPreviewer::updateProgress() {
  if (!m_player || !m_player->hasCurrentItem()) {
    stop();
    return;
  }
  const double duration = m_player->duration();
  const double current = m_player->currentTime();
  // An unknown duration may be NaN, infinite or 0; progress then keeps its last value.
  if (std::isfinite(duration) && duration > 0 && std::isfinite(current))
    setProgress(clampedFraction(current / duration));
  // The player has no signal for a failure, so this poll is what notices it and ends the preview.
  if (m_player->hasFailed()) stop();
}

void LibraryVideoPreviewer::setProgress(double progress) {
  if (progress == m_progress) return;
  m_progress = progress;
  Q_EMIT progressChanged();
}

}  // namespace vorn
