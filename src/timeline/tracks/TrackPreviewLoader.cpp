/*
 * Feeds a track's waveforms and filmstrips to the lane through two independent runs, one for audio
 * and one for video. Each run walks a list of clips one at a time: it asks the services for a
 * preview, stores the answer, emits previewsChanged and only then moves to the next clip. Starting
 * or stopping a run gives it a fresh generation number, and an answer carrying an older number is
 * dropped. Results are kept by clip ID across runs, so an earlier preview stays available until a
 * new one replaces it.
 */
#include "timeline/tracks/TrackPreviewLoader.h"

#include "editor/TimelineLayoutState.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/MediaFileWatch.h"
#include "timeline/tracks/TrackRowServices.h"

#include <QPointer>

#include <algorithm>

namespace vorn {

TrackPreviewLoader::TrackPreviewLoader(const TimelineLayoutState& layout, TrackRowServices& services, QObject* parent)
    : QObject(parent), m_layout(layout), m_services(services) {
  connect(&MediaFileWatch::shared(), &MediaFileWatch::fileChanged, this, &TrackPreviewLoader::fileChanged);
}

TrackPreviewLoader::~TrackPreviewLoader() = default;

// Cheap to call repeatedly on the main thread: a run restarts only when its task ID differs from
// the last one, or on the first call.
void TrackPreviewLoader::update(const Track& track, double contentWidth) {
  assertMainThread();
  const QString audioID = TrackRowModel::audioPreviewTaskID(track, m_layout, contentWidth);
  const QString videoID = TrackRowModel::videoPreviewTaskID(track, m_layout, contentWidth);
  const bool first = !m_started;
  m_started = true;
  m_track = track;
  m_contentWidth = contentWidth;
  if (first || audioID != m_audioTaskID) {
    // Stored before the run starts, because the run can emit previewsChanged at once and a slot
    // that calls update again must find the new ID.
    m_audioTaskID = audioID;
    startAudioRun(track, contentWidth);
  }
  if (first || videoID != m_videoTaskID) {
    m_videoTaskID = videoID;
    startVideoRun(track, contentWidth);
  }
}

// The task ID plays no part here, so the filmstrips reload even when track and layout are
// unchanged. Only the video run restarts.
void TrackPreviewLoader::fileChanged(const QString& path) {
  if (!m_started || m_track.type != Track::TrackType::video) return;
  const bool shown = std::any_of(m_track.clips.cbegin(), m_track.clips.cend(), [&](const Clip& clip) {
    const std::optional<QUrl> url = m_services.assetURL(clip.assetID);
    return url && MediaFileWatch::pathOf(*url) == path;
  });
  if (shown) startVideoRun(m_track, m_contentWidth);
}

void TrackPreviewLoader::stop() {
  // An empty run with a new generation: nothing is left to request, and an answer still on its way
  // no longer matches.
  m_audioRun = Run{m_nextGeneration++, {}, 0};
  m_videoRun = Run{m_nextGeneration++, {}, 0};
}

TrackRowModel::PreviewProgress TrackPreviewLoader::progress() const {
  TrackRowModel::PreviewProgress progress;
  for (auto it = m_audioEnvelopes.keyBegin(); it != m_audioEnvelopes.keyEnd(); ++it) progress.envelopes.insert(*it);
  for (auto it = m_videoFrames.keyBegin(); it != m_videoFrames.keyEnd(); ++it) progress.frames.insert(*it);
  // Finished means settled, not successful: clips with no file or a failed preview are in these
  // sets but not among the envelopes or frames.
  progress.audioFinished = m_audioFinished;
  progress.videoFinished = m_videoFinished;
  return progress;
}

void TrackPreviewLoader::startAudioRun(const Track& track, double contentWidth) {
  m_audioRun = Run{m_nextGeneration++, TrackRowModel::waveformCandidates(track, m_layout, contentWidth), 0};
  continueAudioRun();
}

void TrackPreviewLoader::startVideoRun(const Track& track, double contentWidth) {
  // Replaced before the early return, so during scrolling or zooming the old run's pending answer
  // is discarded too.
  m_videoRun = Run{m_nextGeneration++, {}, 0};
  if (track.type != Track::TrackType::video || m_layout.isTimelineScrolling() || m_layout.isTimelineZooming()) return;
  const TrackPreviewWindow window = TrackRowModel::previewWindow(m_layout, contentWidth);
  for (const Clip& clip : track.clips) {
    // Both comparisons are strict, so a clip that only touches the window is left out. With a
    // window of 10 to 20, a clip starting at 5 and lasting 5 is skipped, and one starting at 19 is
    // taken.
    if (window.preloadStart < clip.startTime + clip.duration && clip.startTime < window.preloadEnd) {
      m_videoRun.clips.push_back(clip);
    }
  }
  continueVideoRun();
}

void TrackPreviewLoader::continueAudioRun() {
  // Clips without a file settle at once; the loop stops at the first clip that has to wait for the cache.
  while (m_audioRun.next < m_audioRun.clips.size()) {
    // A copy, since a restart replaces the list this clip came from. The index moves on first, so
    // the next call continues with the following clip.
    const Clip clip = m_audioRun.clips[m_audioRun.next++];
    const std::optional<QUrl> url = m_services.assetURL(clip.assetID);
    if (!url) {
      if (!m_audioMissingLogged.contains(clip.id)) {
        m_audioMissingLogged.insert(clip.id);
        qCDebug(logMedia, "Timeline waveform preview skipped missing asset clip=%s",
                qPrintable(TrackRowModel::idText(clip.id)));
      }
      m_audioFinished.insert(clip.id);
      Q_EMIT previewsChanged();
      continue;
    }
    const std::uint64_t generation = m_audioRun.generation;
    QPointer<TrackPreviewLoader> self(this);
    const QUrl file = *url;
    m_services.requestEnvelope(file, TrackRowModel::kWaveformTargetCount, this,
                               [self, generation, clip, file](std::optional<WaveformEnvelope> envelope) {
                                 // Runs when the answer arrives, by which time the loader may be
                                 // gone or the run replaced.
                                 if (!self || self->m_audioRun.generation != generation) return;
                                 if (envelope) {
                                   self->m_audioEnvelopes.insert(clip.id, std::move(*envelope));
                                   // Raised only when a preview is stored; a failure leaves
                                   // nothing new to paint.
                                   ++self->m_revision;
                                 } else if (!self->m_audioUnavailableLogged.contains(clip.id)) {
                                   self->m_audioUnavailableLogged.insert(clip.id);
                                   qCCritical(logMedia, "Timeline waveform preview unavailable clip=%s url=%s",
                                              qPrintable(TrackRowModel::idText(clip.id)), qPrintable(file.fileName()));
                                 }
                                 self->m_audioFinished.insert(clip.id);
                                 Q_EMIT self->previewsChanged();
                                 // Checked again because a slot of previewsChanged may have
                                 // deleted the loader or started another run.
                                 if (self && self->m_audioRun.generation == generation) self->continueAudioRun();
                               });
    // One request at a time per run; the callback resumes the loop.
    return;
  }
}

void TrackPreviewLoader::continueVideoRun() {
  while (m_videoRun.next < m_videoRun.clips.size()) {
    const Clip clip = m_videoRun.clips[m_videoRun.next++];
    const std::optional<QUrl> url = m_services.assetURL(clip.assetID);
    if (!url) {
      if (!m_videoMissingLogged.contains(clip.id)) {
        m_videoMissingLogged.insert(clip.id);
        qCDebug(logMedia, "Timeline filmstrip preview skipped missing asset clip=%s",
                qPrintable(TrackRowModel::idText(clip.id)));
      }
      // Counts as finished, so a clip without a file doesn't hold up whoever waits for the
      // previews.
      m_videoFinished.insert(clip.id);
      Q_EMIT previewsChanged();
      continue;
    }
    const std::uint64_t generation = m_videoRun.generation;
    QPointer<TrackPreviewLoader> self(this);
    const QUrl file = *url;
    // Where the left edge of the view falls inside the clip, never below zero. At a scroll offset
    // of 10, a clip starting at 4 gives 6, and one starting at 12 gives 0.
    const double localTime = std::max(m_layout.scrollOffset() - clip.startTime, 0.0);
    m_services.requestFrames(file, clip.duration, m_layout.pixelsPerSecond(), localTime, this,
                             [self, generation, clip, file](std::optional<ClipFrames> frames) {
                               if (!self || self->m_videoRun.generation != generation) return;
                               if (frames) {
                                 self->m_videoFrames.insert(clip.id, std::move(*frames));
                                 ++self->m_revision;
                               } else if (!self->m_videoUnavailableLogged.contains(clip.id)) {
                                 self->m_videoUnavailableLogged.insert(clip.id);
                                 qCCritical(logMedia, "Timeline filmstrip preview unavailable clip=%s url=%s",
                                            qPrintable(TrackRowModel::idText(clip.id)), qPrintable(file.fileName()));
                               }
                               // Marked after success and failure alike, so a file that can't be
                               // read doesn't stall the clips behind it.
                               self->m_videoFinished.insert(clip.id);
                               Q_EMIT self->previewsChanged();
                               if (self && self->m_videoRun.generation == generation) self->continueVideoRun();
                             });
    return;
  }
}

}  // namespace vorn
