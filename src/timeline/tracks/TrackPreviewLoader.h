#pragma once

#include "editor/ClipFrames.h"
#include "media/WaveformEnvelope.h"
#include "model/Track.h"
#include "timeline/tracks/TrackRowModel.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <vector>

namespace vorn {

class TimelineLayoutState;
class TrackRowServices;

// The two loaders of one lane: waveform envelopes and filmstrip chunks for the clips in and around the
// view, one request at a time. A run belongs to one value of its key; a new key supersedes the run, and
// every answer that reaches a superseded run is dropped, so an old scroll position never overwrites the
// frames of a newer one. A file of the lane's clips changed on disk (MediaFileWatch) starts the filmstrip's run
// again, its frames shown until the new ones come.
class TrackPreviewLoader final : public QObject {
  Q_OBJECT

 public:
  TrackPreviewLoader(const TimelineLayoutState& layout, TrackRowServices& services, QObject* parent = nullptr);
  ~TrackPreviewLoader() override;

  // Recomputes both keys from the track and the viewport width, and starts a new run for each key that
  // changed (and for both on the first call).
  void update(const Track& track, double contentWidth);
  // Supersedes both runs; answers still on their way are dropped.
  void stop();

  const QString& audioTaskID() const { return m_audioTaskID; }
  const QString& videoTaskID() const { return m_videoTaskID; }

  const QHash<QUuid, WaveformEnvelope>& audioEnvelopes() const { return m_audioEnvelopes; }
  const QHash<QUuid, ClipFrames>& videoFrames() const { return m_videoFrames; }
  const QSet<QUuid>& audioLoadFinishedIDs() const { return m_audioFinished; }
  const QSet<QUuid>& videoFrameLoadFinishedIDs() const { return m_videoFinished; }
  const QSet<QUuid>& audioMissingURLLoggedIDs() const { return m_audioMissingLogged; }
  const QSet<QUuid>& videoMissingURLLoggedIDs() const { return m_videoMissingLogged; }
  const QSet<QUuid>& audioUnavailableLoggedIDs() const { return m_audioUnavailableLogged; }
  const QSet<QUuid>& videoUnavailableLoggedIDs() const { return m_videoUnavailableLogged; }

  TrackRowModel::PreviewProgress progress() const;
  // Grows with every stored envelope or filmstrip chunk.
  quint64 revision() const { return m_revision; }

 Q_SIGNALS:
  // A waveform or filmstrip arrived, or a clip's load ended.
  void previewsChanged();

 private:
  struct Run {
    std::uint64_t generation = 0;
    std::vector<Clip> clips;
    std::size_t next = 0;
  };

  void startAudioRun(const Track& track, double contentWidth);
  void startVideoRun(const Track& track, double contentWidth);
  void continueAudioRun();
  void continueVideoRun();
  void fileChanged(const QString& path);

  const TimelineLayoutState& m_layout;
  TrackRowServices& m_services;
  bool m_started = false;
  // What the last update was for.
  Track m_track;
  double m_contentWidth = 0;
  QString m_audioTaskID;
  QString m_videoTaskID;
  Run m_audioRun;
  Run m_videoRun;
  std::uint64_t m_nextGeneration = 1;
  quint64 m_revision = 0;

  QHash<QUuid, WaveformEnvelope> m_audioEnvelopes;
  QHash<QUuid, ClipFrames> m_videoFrames;
  QSet<QUuid> m_audioFinished;
  QSet<QUuid> m_videoFinished;
  QSet<QUuid> m_audioMissingLogged;
  QSet<QUuid> m_videoMissingLogged;
  QSet<QUuid> m_audioUnavailableLogged;
  QSet<QUuid> m_videoUnavailableLogged;
};

}  // namespace vorn
