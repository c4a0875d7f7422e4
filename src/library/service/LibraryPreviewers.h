#pragma once

#include "library/service/LibraryPreviewPlayback.h"
#include "model/LibraryItem.h"
#include "storage/SaveScheduler.h"

#include <QMetaObject>
#include <QObject>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

// The listening preview of one audio or music item of the library at a time, straight from its file:
// which item plays and how far it has got, refreshed 30 times a second while it plays. The library
// service owns the one instance all rows share; starting it stops the video preview.
class LibraryAudioPreviewer : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kProgressInterval{33};

  LibraryAudioPreviewer(std::shared_ptr<SaveScheduler> scheduler,
                        std::function<std::unique_ptr<LibraryAudioPlayback>(const QString&)> makePlayer,
                        QObject* parent = nullptr);
  ~LibraryAudioPreviewer() override;

  const std::optional<QUuid>& playingItemID() const { return m_playingItemID; }
  double progress() const { return m_progress; }
  LibraryAudioPlayback* player() const { return m_player.get(); }
  bool hasProgressTimer() const { return m_progressTimer.has_value(); }

  // What must stop before this one plays (the video previewer of the same service).
  void setStopsBeforePlaying(std::function<void()> stopOther) { m_stopOther = std::move(stopOther); }

  // Starts the item's preview, or stops it when it is the one playing; no pause, so a second press
  // starts again from the beginning.
  void toggle(const LibraryItem& item);
  void stop();

 Q_SIGNALS:
  void playingItemIDChanged();
  void progressChanged();
  void playerChanged();

 private:
  void startProgressTimer();
  void stopProgressTimer();
  void updateProgress();
  void setProgress(double progress);

  std::shared_ptr<SaveScheduler> m_scheduler;
  std::function<std::unique_ptr<LibraryAudioPlayback>(const QString&)> m_makePlayer;
  std::function<void()> m_stopOther;
  std::optional<QUuid> m_playingItemID;
  double m_progress = 0;
  std::unique_ptr<LibraryAudioPlayback> m_player;
  std::optional<std::uint64_t> m_progressTimer;
};

// The in-place preview of one video item of the library, with sound, shown by the card or row whose
// item plays: the player (its frames), which item and how far. It ends at the end of the file, on a
// second press, or when another preview starts. The library service owns the one instance; starting
// it stops the audio preview.
class LibraryVideoPreviewer : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kProgressInterval{33};

  LibraryVideoPreviewer(std::shared_ptr<SaveScheduler> scheduler,
                        std::function<std::unique_ptr<LibraryVideoPlayback>(const QString&)> makePlayer,
                        QObject* parent = nullptr);
  ~LibraryVideoPreviewer() override;

  const std::optional<QUuid>& playingItemID() const { return m_playingItemID; }
  double progress() const { return m_progress; }
  LibraryVideoPlayback* player() const { return m_player.get(); }
  bool hasProgressTimer() const { return m_progressTimer.has_value(); }
  bool hasEndObserver() const { return static_cast<bool>(m_endObserver); }

  void setStopsBeforePlaying(std::function<void()> stopOther) { m_stopOther = std::move(stopOther); }

  void toggle(const LibraryItem& item);
  void stop();

 Q_SIGNALS:
  void playingItemIDChanged();
  void progressChanged();
  void playerChanged();

 private:
  void startProgressTimer();
  void stopProgressTimer();
  void updateProgress();
  void setProgress(double progress);

  std::shared_ptr<SaveScheduler> m_scheduler;
  std::function<std::unique_ptr<LibraryVideoPlayback>(const QString&)> m_makePlayer;
  std::function<void()> m_stopOther;
  std::optional<QUuid> m_playingItemID;
  double m_progress = 0;
  std::unique_ptr<LibraryVideoPlayback> m_player;
  std::optional<std::uint64_t> m_progressTimer;
  QMetaObject::Connection m_endObserver;
};

}  // namespace vorn
