#pragma once

#include "editor/EditorPlayer.h"
#include "editor/EditorPreviewFrameService.h"
#include "editor/PausedPreviewFramePipeline.h"
#include "editor/ScheduledWork.h"
#include "model/Asset.h"
#include "model/Timeline.h"
#include "storage/SaveScheduler.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class EditorState;

// The program monitor of one open project: what it plays (the live timeline, one soloed clip or soloed canvas or
// Library media), the player fed from the timeline's edits, the paused picture and the live stills, and the
// hand-off from the still to the playing picture. The editor owns it, installs its hooks once its states exist and
// ends it when it closes. Main thread only; every wait goes through the editor's scheduler.
class EditorPlayback : public QObject {
  Q_OBJECT

 public:
  // The ease, in seconds (it does not scale with the effects), of a live still coming onto the monitors and
  // leaving them.
  static constexpr double kLivePreviewFrameFadeSeconds = 0.18;

  // What playback works with besides the editor's live states. Player and preview service may be absent:
  // nothing plays and no paused picture is produced.
  struct Environment {
    std::shared_ptr<SaveScheduler> scheduler;
    std::shared_ptr<EditorPlayer> player;
    std::shared_ptr<EditorPreviewFrameService> previewFrameService;
    // The idle sweep hears of the user's activity and of plans that may have changed.
    std::function<void()> noteIdleActivity;
    std::function<void()> notePlanMayHaveChanged;
  };

  struct ProgramMonitorMedia {
    enum class Kind { canvasCard, libraryItem };
    Kind kind = Kind::canvasCard;
    QUuid id;
    friend bool operator==(const ProgramMonitorMedia&, const ProgramMonitorMedia&) = default;
  };

  // The soloed canvas card's own playback while the program monitor solos canvas media. The card preview
  // installs it with its session as owner and calls noteProgramCardPlaybackChanged() when the card starts or
  // stops; an owner that has gone counts as no card playback.
  struct ProgramCardPlayback {
    QPointer<QObject> session;
    std::function<bool()> isPlaying;
    std::function<void()> toggle;
  };

  static constexpr std::chrono::milliseconds kRebuildDelay{250};
  static constexpr std::chrono::milliseconds kLiveStillPause{16};
  static constexpr std::chrono::milliseconds kPlayHandoffTimeout{600};
  // While the playhead is dragged the monitor shows stills near each step (a movie's keyframe); once the pointer has
  // rested this long the still of the very frame follows.
  static constexpr std::chrono::milliseconds kScrubRestDelay{200};

  // `editor` owns the playback and outlives it.
  EditorPlayback(EditorState& editor, Environment environment, QObject* parent = nullptr);
  ~EditorPlayback() override;

  // Hooks the player, the preview service and the timeline's transport requests up; once, with the live states.
  void installHooks();
  // Stops every loop and wait, drops the paused picture pipeline and the live still; the editor's close calls it.
  void close();

  void rebuildPlayback();
  // A file changed on disk (MediaFileWatch): where the program timeline shows it, the player and the paused picture
  // are made again from the files as they are now.
  void programFileChanged(const QString& path);
  // Lets the player start building the composition of the program timeline as it stands, for the rebuild that
  // is to come (an opened project's first); the picture at the playhead shows once it is drawn.
  void prepareRebuild();
  // The same for a project read ahead of its load, with the files its assets name, and the plan of its paused
  // pictures: the picture the player draws first waits for the load's own preparation of that timeline.
  void prepareOpening(const Timeline& timeline, QHash<QUuid, std::optional<QUrl>> assetURLs);
  // The picture at the playhead of the project being opened, drawn by the player from the clips there alone, read
  // from its document before the rest of it: shown at once, or held (`held`) until the load asks for that timeline.
  void showOpeningLook(const Timeline& timeline, const QList<Asset>& assets, double seconds, bool held);
  // The opening's picture leaves the program monitor (the load failed).
  void dropOpeningLook();
  // See EditorPlayer::afterOpeningLook.
  bool afterOpeningLook(std::function<void()> then);
  Timeline programTimeline() const;
  bool computePlayheadInVideoGap() const;
  bool isPlayheadInVideoGap() const { return m_isPlayheadInVideoGap; }
  void setIsPlayheadInVideoGap(bool value);
  // Whether every picture the program shows at the playhead is of a file gone from disk (the editor's missing
  // assets), so that the monitor says so rather than show black.
  bool computePlayheadOnMissingMedia() const;
  bool isPlayheadOnMissingMedia() const { return m_isPlayheadOnMissingMedia; }
  void updatePlayheadOnMissingMedia();
  const std::optional<QUuid>& programSoloClipID() const { return m_programSoloClipID; }
  const std::optional<ProgramMonitorMedia>& programSoloMedia() const { return m_programSoloMedia; }
  void soloProgramClip(const std::optional<QUuid>& clipID);
  void soloProgramMedia(const std::optional<ProgramMonitorMedia>& media);
  void setProgramCardPlayback(std::optional<ProgramCardPlayback> playback);
  void noteProgramCardPlaybackChanged();
  // What the transport's play/pause shows and does: the soloed card's playback while it exists, else the
  // timeline's.
  bool isTransportPlaying() const;
  void toggleTransportPlayback();
  std::optional<ProgramMonitorMedia> programMonitorMediaCandidate() const;
  void retargetProgramSoloToSelection();
  void retargetProgramSoloMedia();
  PausedPreviewFramePipeline* pausedFramePipeline() { return m_pausedFramePipeline.get(); }
  const std::optional<QImage>& livePreviewFrame() const { return m_livePreviewFrame; }
  void requestLivePreviewFrame(const Timeline& timeline);
  // A live still asked for in this turn of the event loop, and not yet begun, begins now rather than after the
  // turn's other work.
  void beginAskedLivePreviewFrame();
  void clearLivePreviewFrame();
  // The transform gizmo's uncommitted drag: the player follows it, and its stills reach the monitor.
  void requestTransientPreview(const Timeline& timeline);
  qint64 livePreviewFrameServerMissCount() const { return m_livePreviewFrameServerMissCount; }
  qint64 livePreviewFallbackRenderCount() const { return m_livePreviewFallbackRenderCount; }
  bool isPlayHandoffPending() const { return m_playHandoffExpectedSeconds.has_value(); }
  // The editor view installs this while it is shown; it pauses the floating card preview.
  std::function<void()> onPauseCanvasPreviewForEditing;

 Q_SIGNALS:
  void isPlayheadInVideoGapChanged();
  void isPlayheadOnMissingMediaChanged();
  void programSoloClipIDChanged();
  void programSoloMediaChanged();
  void transportPlayingChanged();
  void livePreviewFrameChanged();
  void livePreviewFrameServerMissCountChanged();
  void livePreviewFallbackRenderCountChanged();

 private:
  using Wait = ScheduledWait;

  // Runs `work` after `delay` unless the playback is gone by then.
  void later(std::chrono::milliseconds delay, std::function<void(EditorPlayback&)> work);
  // The same, kept in `wait` (replacing what it held) so that it can be cancelled.
  void startWait(Wait EditorPlayback::*wait, std::chrono::milliseconds delay,
                 std::function<void(EditorPlayback&)> work);
  void cancelWait(Wait& wait);
  void noteIdleActivity();
  void notePlanMayHaveChanged();

  void installPausedPreviewPipeline();
  // Rebuilds the player and the paused picture's plan from the program timeline after the rebuild delay.
  void scheduleRebuild(const Timeline& program);
  // Follows the files of the program timeline's clips on disk.
  void watchProgramFiles(const Timeline& program);
  void setLivePreviewFrame(const std::optional<QImage>& frame);
  void runLiveStillLoop(std::uint64_t loopID);
  void runTransientPreviewLoop(std::uint64_t loopID);
  void deliverStill(std::uint64_t sequence, const std::optional<QImage>& image);
  void presentPausedFrame(const QImage& image);
  void requestPausedFrame(double seconds);
  void playheadGestureEnded();
  void previewTierChanged();
  void playStateChanged(bool isPlaying);
  void beginPlayHandoff();
  void resumePausedPreview();
  void observePlayHandoff(double playerSeconds);
  void schedulePlayHandoffTimeout();
  void finishPlayHandoff();
  void playerTimeDidUpdate(double seconds);
  void playerDidReachEnd();
  bool handleRequestPlay();
  void handleRequestPause();
  void handleRequestSeek(double seconds, PreviewSeekPrecision precision);
  bool handleRequestShuttle(double rate);
  void playheadMoved(double seconds);
  bool soloesCardPlayback() const;
  bool isClosed() const;

  EditorState& m_editor;
  Environment m_env;

  bool m_isPlayheadInVideoGap = false;
  bool m_isPlayheadOnMissingMedia = false;
  std::optional<QUuid> m_programSoloClipID;
  std::optional<ProgramMonitorMedia> m_programSoloMedia;
  std::optional<ProgramCardPlayback> m_programCardPlayback;
  std::unique_ptr<PausedPreviewFramePipeline> m_pausedFramePipeline;
  Wait m_rebuildWait;
  std::uint64_t m_rebuildGeneration = 0;
  // The program timeline as it was when the waiting rebuild was last asked for.
  std::optional<Timeline> m_rebuildAskedFor;
  std::optional<QImage> m_livePreviewFrame;
  std::optional<Timeline> m_pendingLivePreviewTimeline;
  bool m_isRenderingLivePreviewFrame = false;
  // The loop was asked to begin in a later turn and has not yet.
  bool m_liveStillLoopAsked = false;
  std::uint64_t m_liveFrameLoopID = 0;
  Wait m_liveStillPause;
  std::optional<Timeline> m_pendingTransientPreviewTimeline;
  bool m_isRenderingTransientPreview = false;
  std::uint64_t m_transientPreviewLoopID = 0;
  qint64 m_livePreviewFrameServerMissCount = 0;
  qint64 m_livePreviewFallbackRenderCount = 0;
  std::optional<double> m_playHandoffExpectedSeconds;
  std::optional<double> m_playHandoffLastObservedSeconds;
  Wait m_playHandoffTimeout;
  Wait m_scrubRest;
};

}  // namespace vorn
