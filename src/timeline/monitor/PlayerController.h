#pragma once

#include "editor/EditorPlayer.h"
#include "model/Timeline.h"
#include "platform/WorkPools.h"
#include "platform/audio/PlayerAudioOutput.h"
#include "platform/audio/PlayerClock.h"
#include "timeline/monitor/PlayerItem.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class PlayerAudioRing;
class PlayerDecodeThread;

// The program monitor's player: plays the timeline's composition with its sound as the master clock,
// hands the pictures to the monitor's view, and answers the editor's seeks, stills and live edits.
// The composition comes from the item builder, run on a build thread of the player's own so the
// editor stays usable while a large timeline builds (a newer rebuild or the player's end cancels a
// build under way); its pictures and sound are made on a decode-ahead thread per item. Main thread
// only. While the first build of a long timeline runs, the picture at the playhead comes from a build
// of the clips there alone; it is only a picture: the player has no item until the whole is built.
class PlayerController : public QObject, public EditorPlayer {
  Q_OBJECT

 public:
  using AudioOutputFactory = std::function<std::unique_ptr<PlayerAudioOutput>(const std::optional<QString>& deviceUID)>;

  struct Options {
    // Default: the preview engine's composition of the timeline.
    PlayerItemBuilder itemBuilder;
    // Drives the null audio output; default: the machine's monotonic clock.
    std::shared_ptr<PlayerClock> clock;
    // Default: the chosen (or system default) audio device, or the null output when there is none.
    AudioOutputFactory audioOutput;
  };

  static constexpr double kTimeUpdateInterval = 1.0 / 120.0;
  static constexpr double kCoarseSeekTolerance = 0.25;
  static constexpr float kMaximumSlowForwardRate = 2.0f;
  // Playback waits for this many pictures ahead before the clock starts, at most kPrerollLimitMs.
  static constexpr int kPrerollFrames = 4;
  static constexpr int kPrerollLimitMs = 250;
  // A build while no item is in, of a timeline that names at least this many files, first builds only the clips at
  // the playhead and shows their picture while the whole builds on: reading thousands of files before the first
  // picture is most of what a long timeline's build costs. Below it the whole is about as quick.
  static constexpr int kFilesWorthAFirstLook = 16;

  PlayerController();
  explicit PlayerController(Options options, QObject* parent = nullptr);
  ~PlayerController() override;

  // --- What the editor asks ---
  void applyLiveTimeline(const Timeline& timeline) override;
  void rebuild(const Timeline& timeline, AssetURLResolver assetURL, std::function<void()> done) override;
  // The build runs on the build thread ahead of the rebuild that takes it; a rebuild of anything else, setItem,
  // tearDown, a preparation of anything else or the player's end cancels it.
  void prepareRebuild(const Timeline& timeline, AssetURLResolver assetURL, PreparedPicture picture) override;
  void showOpeningLook(const Timeline& timeline, AssetURLResolver assetURL, double seconds,
                       PreparedPicture picture) override;
  void dropOpeningLook() override;
  bool afterOpeningLook(std::function<void()> then) override;
  void renderLiveFrame(const Timeline& timeline, std::function<void(std::optional<QImage>)> done) override;
  void captureFrame(double seconds, std::function<void(std::optional<QImage>)> done) override;
  QSet<QUuid> preparedTransitionIDs() const override;
  bool isReady() const override { return m_isReady; }
  float playbackRate() const override { return m_playbackRate; }
  bool isSeekInFlight() const override { return m_seekInFlight.has_value(); }
  std::optional<double> pendingSeekTime() const override {
    return m_pendingSeek ? std::optional(m_pendingSeek->seconds) : std::nullopt;
  }
  bool play(float rate) override;
  void pause() override;
  double currentTime() const override { return m_currentTime; }
  void seek(double seconds, PreviewSeekPrecision precision) override;
  void tearDown() override;

  // --- What the monitor's views and transport ask ---
  // A view that shows this player's pictures says whether something is drawn over them (the editor's paused
  // still). While every such view is covered, a paused seek only moves the time: nobody would see its picture,
  // which is drawn once a view is uncovered again. A player no view has declared itself to draws every seek.
  void setViewerCovered(const QObject* viewer, bool covered);
  void removeViewer(const QObject* viewer);
  // A still of the current item at `seconds` (negative counts as 0); none without an item.
  void stillFrame(double seconds, std::function<void(std::optional<QImage>)> done) { captureFrame(seconds, done); }
  // Refuses (logging) a rate that is not finite and positive, any rate without an item, and a rate
  // above 2 the item cannot play; otherwise the rate of this and later playback.
  void setSpeed(float rate);
  bool isMuted() const { return m_isMuted; }
  void setMuted(bool muted);
  // Nothing for the device already in use; none is the system default.
  void setAudioOutputDevice(const std::optional<QString>& uid);
  // Plays an item made elsewhere instead of a timeline build (a card's own media): pauses, drops the
  // current item and any build under way, keeps the time (clamped to the new item) and shows the
  // picture there. None leaves the player without an item.
  void setItem(std::shared_ptr<const PlayerItem> item);
  std::optional<QString> audioOutputDevice() const { return m_audioDeviceUID; }
  bool isPlaying() const { return m_isPlaying; }
  std::optional<float> rateToRestoreAfterSeek() const { return m_rateToRestoreAfterSeek; }
  void clearRateToRestoreAfterSeek() { m_rateToRestoreAfterSeek.reset(); }
  bool hasCompletedFirstBuild() const { return m_hasCompletedFirstBuild; }
  double duration() const;
  // The picture on screen; null before the first one.
  QImage currentFrame() const { return m_currentFrame; }
  // Playback frames that were never shown because the next one was already due.
  std::int64_t droppedFrames() const;
  // Pictures shown since the item was built.
  std::int64_t presentedFrames() const { return m_presentedFrames; }

 Q_SIGNALS:
  void isReadyChanged(bool ready);
  void isPlayingChanged(bool playing);
  void playbackRateChanged(float rate);
  void isMutedChanged(bool muted);
  void frameReady(const QImage& image);
  // A build ended with an error; the player has no item.
  void buildFailed(const QString& message);
  // An exact seek's picture is in and no later seek waits: the player stands at `seconds`.
  void seekFinished(double seconds);

 private:
  struct SeekTarget {
    double seconds = 0;
    PreviewSeekPrecision precision = PreviewSeekPrecision::exact;
  };

  using BuildResult = std::variant<std::shared_ptr<const PlayerItem>, QString>;
  using AssetAnswers = QHash<QUuid, std::optional<QUrl>>;

  // The timeline cut to the clips at the playhead, whose picture the player shows while the whole builds.
  struct FirstLook {
    Timeline timeline;
    double seconds = 0;
  };

  // A build begun by prepareRebuild: what it builds, and its result once the build thread has made it (read and
  // written on the build thread only, whose builds run one after another).
  struct PreparedBuild {
    Timeline timeline;
    AssetAnswers answers;
    std::optional<FirstLook> firstLook;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    std::optional<BuildResult> result;
    // On the main thread: whether the first look waits to be asked for, and the picture that came meanwhile.
    bool holdsFirstLook = false;
    std::optional<QImage> heldLook;
  };

  // The picture of a project being opened, from the clips at the playhead read before the rest of its document
  // (showOpeningLook). Its build and drawing run on the build thread; the rest is the main thread's.
  struct OpeningLook {
    FirstLook look;
    // What the editor's resolver answered for the look's assets.
    AssetAnswers answers;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    bool held = false;
    std::optional<QImage> heldPicture;
    // Its picture is the one on screen.
    bool shown = false;
    // Its drawing has ended, with a picture or without.
    bool drawn = false;
    // Called once it is drawn (afterOpeningLook).
    std::vector<std::function<void()>> afterDrawn;
  };

  // What a build of this timeline shows first: none while an item is in, or when the whole is about as quick.
  std::optional<FirstLook> firstLookOf(const Timeline& timeline, const AssetAnswers& answers) const;
  // On the build thread: the picture at the look's time of a build of the look's clips alone; none when the build
  // fails or is cancelled.
  static std::optional<QImage> drawLook(const FirstLook& look, const AssetURLResolver& assetURL,
                                        const std::atomic<bool>& cancelled, const PlayerItemBuilder& builder);
  void openingLookDidDraw(const std::shared_ptr<OpeningLook>& opening, const std::optional<QImage>& image);
  // Takes the opening's look away (cancelled, its waiters told in a later turn); the look taken, if there was one.
  std::shared_ptr<OpeningLook> takeOpeningLook();
  // A preparation or build of `timeline` meets the opening's look: true when its picture at the look's time comes
  // from the same clips and files, so that the look stands for its first look (shown now when `show`, if it was
  // held); otherwise the look is taken off the screen, and false.
  bool meetOpeningLook(const Timeline& timeline, const AssetAnswers& answers, bool show);
  // Stops the opening's look and takes its picture off the screen while no item has replaced it.
  void withdrawOpeningLook();
  // On the build thread: builds the first look of the build that `cancelled` stops, draws its picture and hands it
  // to showFirstLook.
  void buildFirstLook(const FirstLook& look, const AssetURLResolver& assetURL,
                      const std::shared_ptr<std::atomic<bool>>& cancelled, const PlayerItemBuilder& builder);
  void showFirstLook(const std::shared_ptr<std::atomic<bool>>& cancelled, double seconds, const QImage& image);
  // Shows the first look a prepared build held, if one came, now that it is asked for.
  void releaseHeldLook(PreparedBuild& prepared);
  // Runs the item builder for `generation` on the build thread; the result comes back to finishBuild.
  void startBuild(std::uint64_t generation, const Timeline& timeline, const AssetURLResolver& assetURL,
                  std::function<void()> done);
  void finishBuild(std::uint64_t generation, BuildResult built, std::function<void()> done);
  // Tells the build under way, if any, that it is no longer wanted.
  void cancelBuild();
  // The same for a prepared build no rebuild has taken.
  void cancelPreparedBuild();
  void setReady(bool ready);
  void setPlaying(bool playing);
  void startClock(double fromSeconds, float rate);
  void stopClock();
  void tick();
  double clockTime() const;
  void present(const QImage& image);
  void beginStillSeek(const SeekTarget& target);
  // Whether a paused seek may leave its picture undrawn (see setViewerCovered).
  bool picturesCovered() const;
  void drawOwedStill();
  void stillDidArrive(quint64 ticket, double seconds, const QImage& image);
  void dropItem();
  void installItem(std::shared_ptr<const PlayerItem> item);
  std::unique_ptr<PlayerAudioOutput> makeAudioOutput(float rate);
  void renderOffThread(std::shared_ptr<const Timeline> live, double seconds,
                       std::function<void(std::optional<QImage>)> done);

  Options m_options;
  std::shared_ptr<const PlayerItem> m_item;
  std::shared_ptr<PlayerAudioRing> m_ring;
  PlayerDecodeThread* m_decoder = nullptr;
  std::unique_ptr<PlayerAudioOutput> m_output;
  QTimer m_timeTimer;
  std::shared_ptr<const Timeline> m_liveTimeline;

  bool m_isReady = false;
  bool m_isPlaying = false;
  bool m_isMuted = false;
  bool m_hasCompletedFirstBuild = false;
  float m_playbackRate = 1;
  std::optional<float> m_rateToRestoreAfterSeek;
  // The rate playback had when a rebuild began; it plays on at it once the new item shows its picture.
  std::optional<float> m_rateToResumeAfterBuild;
  std::optional<QString> m_audioDeviceUID;
  double m_currentTime = 0;
  double m_clockStart = 0;
  float m_clockRate = 1;
  bool m_prerolling = false;
  QElapsedTimer m_prerollTimer;
  std::optional<std::uint64_t> m_seekInFlight;
  std::optional<SeekTarget> m_pendingSeek;
  // The views that declared themselves, and whether each is covered.
  QHash<const QObject*, bool> m_viewers;
  // A covered seek moved the time without drawing the picture there.
  bool m_stillOwed = false;
  std::uint64_t m_nextTicket = 0;
  std::uint64_t m_buildGeneration = 0;
  QImage m_currentFrame;
  std::int64_t m_presentedFrames = 0;
  // The build under way is told to stop through this flag.
  std::shared_ptr<std::atomic<bool>> m_buildCancelled;
  std::shared_ptr<PreparedBuild> m_preparedBuild;
  std::shared_ptr<OpeningLook> m_openingLook;
  // One build at a time; declared last so it is gone (its build waited for) before the rest.
  workpools::OwnPool m_buildPool;
  // The end of the process's work joins the pool: its builds are told to stop first, as the editor's close would
  // tell them (a display that goes away ends the work without the close), since a long caption clip's words take
  // seconds to draw. Made after the pool, so that it runs before the pool's join; it leaves before the pool goes.
  std::unique_ptr<processkeeps::WorkEndRegistration> m_workEnd;
};

}  // namespace vorn
