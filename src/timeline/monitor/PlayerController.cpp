#include "timeline/monitor/PlayerController.h"

#include "platform/FrameTime.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/WorkPools.h"
#include "platform/WorkStop.h"
#include "platform/audio/NullAudioOutput.h"
#include "platform/audio/PlayerAudioRing.h"
#include "platform/audio/QtAudioOutput.h"
#include "timeline/monitor/CompositionPlayerItem.h"
#include "timeline/monitor/PlayerDecodeThread.h"

#include <QCoreApplication>
#include <QMediaDevices>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorn {

namespace {

// Half a second of sound between the decoder and the device.
constexpr int kAudioRingFrames = PlayerAudioOutput::kSampleRate / 2;

std::unique_ptr<PlayerAudioOutput> defaultAudioOutput(const std::optional<QString>& deviceUID,
                                                      const std::shared_ptr<PlayerClock>& clock) {
  QAudioDevice chosen = QMediaDevices::defaultAudioOutput();
  if (deviceUID) {
    for (const QAudioDevice& device : QMediaDevices::audioOutputs()) {
      if (QString::fromUtf8(device.id()) == *deviceUID) chosen = device;
    }
  }
  if (chosen.isNull()) return std::make_unique<NullAudioOutput>(clock);
  return std::make_unique<QtAudioOutput>(chosen);
}

}  // namespace

PlayerController::PlayerController() : PlayerController(Options{}) {}

PlayerController::PlayerController(Options options, QObject* parent) : QObject(parent), m_options(std::move(options)) {
  m_buildPool.setMaxThreadCount(1);
  m_buildPool.setObjectName(QStringLiteral("studio.vorn.player.build"));
  if (!m_options.clock) m_options.clock = std::make_shared<SteadyPlayerClock>();
  if (!m_options.itemBuilder) m_options.itemBuilder = &CompositionPlayerItem::build;
  if (!m_options.audioOutput) {
    m_options.audioOutput = [clock = m_options.clock](const std::optional<QString>& uid) {
      return defaultAudioOutput(uid, clock);
    };
  }
  m_timeTimer.setTimerType(Qt::PreciseTimer);
  m_timeTimer.setInterval(static_cast<int>(kTimeUpdateInterval * 1000));
  connect(&m_timeTimer, &QTimer::timeout, this, &PlayerController::tick);
  m_workEnd = std::make_unique<processkeeps::WorkEndRegistration>([this](processkeeps::Deadline) {
    // The flags are the main thread's, where the application ends its work; elsewhere nothing of this runs.
    if (!isMainThread()) return true;
    if (m_buildCancelled) m_buildCancelled->store(true);
    if (m_preparedBuild) m_preparedBuild->cancelled->store(true);
    if (m_openingLook) m_openingLook->cancelled->store(true);
    return true;
  });
}

PlayerController::~PlayerController() {
  m_workEnd.reset();
  cancelBuild();
  cancelPreparedBuild();
  if (m_openingLook) m_openingLook->cancelled->store(true);
  m_buildPool.clear();
  m_buildPool.waitForDone();
  m_timeTimer.stop();
  if (m_output) m_output->stop();
  dropItem();
}

double PlayerController::duration() const { return m_item ? std::max(0.0, m_item->duration()) : 0.0; }

QSet<QUuid> PlayerController::preparedTransitionIDs() const {
  return m_hasCompletedFirstBuild && m_item ? m_item->preparedTransitionIDs() : QSet<QUuid>{};
}

std::int64_t PlayerController::droppedFrames() const { return m_decoder ? m_decoder->droppedFrames() : 0; }

// --- Building ---

void PlayerController::rebuild(const Timeline& timeline, AssetURLResolver assetURL, std::function<void()> done) {
  assertMainThread();
  // A rebuild that replaces one still pending keeps the rate the first one remembered.
  if (m_isPlaying) {
    m_rateToResumeAfterBuild = m_clockRate;
    stopClock();
    setPlaying(false);
  } else if (m_rateToRestoreAfterSeek) {
    m_rateToResumeAfterBuild = m_rateToRestoreAfterSeek;
  }
  m_rateToRestoreAfterSeek.reset();
  setReady(false);
  const std::uint64_t generation = ++m_buildGeneration;

  // The build starts after this call returns, as the editor expects of a rebuild it awaits; of a
  // burst of rebuilds only the last one builds.
  QMetaObject::invokeMethod(
      this,
      [this, generation, timeline, assetURL = std::move(assetURL), done = std::move(done)]() mutable {
        if (generation != m_buildGeneration) {
          if (done) done();
          return;
        }
        startBuild(generation, timeline, assetURL, std::move(done));
      },
      Qt::QueuedConnection);
}

namespace {

// What the editor's resolver answers for the assets of the timeline's clips, asked on the main thread.
QHash<QUuid, std::optional<QUrl>> assetAnswers(const Timeline& timeline, const AssetURLResolver& assetURL) {
  QHash<QUuid, std::optional<QUrl>> answers;
  if (!assetURL) return answers;
  for (const Track& track : timeline.tracks) {
    for (const Clip& clip : track.clips) {
      if (!answers.contains(clip.assetID)) answers.insert(clip.assetID, assetURL(clip.assetID));
    }
  }
  return answers;
}

AssetURLResolver answering(QHash<QUuid, std::optional<QUrl>> answers) {
  return [answers = std::move(answers)](const QUuid& assetID) { return answers.value(assetID, std::nullopt); };
}

// The timeline holding only what the picture at `seconds` draws from: on each track the clips that cover some of the
// frame there (a frame either side, so that rounding to a frame never leaves one out), the transitions into and out
// of them, and the clips on those transitions' other side.
Timeline clipsAround(const Timeline& timeline, double seconds) {
  const double margin = 1 / framesPerSecond(timeline.settings.frameRate);
  Timeline cut = timeline;
  for (Track& track : cut.tracks) {
    // New lists of what is kept: a long track is not copied whole to be cut down.
    QSet<QUuid> covering;
    for (const Clip& clip : std::as_const(track.clips)) {
      if (clip.startTime <= seconds + margin && seconds - margin < clip.startTime + clip.duration) {
        covering.insert(clip.id);
      }
    }
    QSet<QUuid> kept = covering;
    QList<TimelineTransition> transitions;
    for (const TimelineTransition& transition : std::as_const(track.transitions)) {
      if (!covering.contains(transition.fromClipID) && !covering.contains(transition.toClipID)) continue;
      transitions.append(transition);
      kept.insert(transition.fromClipID);
      kept.insert(transition.toClipID);
    }
    QList<Clip> clips;
    for (const Clip& clip : std::as_const(track.clips)) {
      if (kept.contains(clip.id)) clips.append(clip);
    }
    track.transitions = std::move(transitions);
    track.clips = std::move(clips);
  }
  return cut;
}

// The assets with a file that the media clips of the timeline draw from.
qsizetype filesOf(const Timeline& timeline, const QHash<QUuid, std::optional<QUrl>>& answers) {
  QSet<QUuid> assets;
  for (const Track& track : timeline.tracks) {
    for (const Clip& clip : track.clips) {
      if (clip.kind == ClipKind::media && answers.value(clip.assetID)) assets.insert(clip.assetID);
    }
  }
  return assets.size();
}

}  // namespace

std::optional<PlayerController::FirstLook> PlayerController::firstLookOf(const Timeline& timeline,
                                                                         const AssetAnswers& answers) const {
  // An item in shows its pictures until the new one replaces it, as after every edit.
  if (m_item) return std::nullopt;
  const double seconds = m_currentTime;
  const qsizetype files = filesOf(timeline, answers);
  if (files < kFilesWorthAFirstLook || !(seconds < timeline.duration())) return std::nullopt;
  Timeline cut = clipsAround(timeline, seconds);
  const qsizetype looked = filesOf(cut, answers);
  if (looked == 0 || looked >= files) return std::nullopt;
  return FirstLook{std::move(cut), seconds};
}

std::optional<QImage> PlayerController::drawLook(const FirstLook& look, const AssetURLResolver& assetURL,
                                                 const std::atomic<bool>& cancelled, const PlayerItemBuilder& builder) {
  // The build's cancel, or the end of the process's work.
  const WorkStop stop = WorkStop::joining(&cancelled);
  if (stop.stopRequested()) return std::nullopt;
  const BuildResult built = builder(look.timeline, assetURL, cancelled);
  const auto* item = std::get_if<std::shared_ptr<const PlayerItem>>(&built);
  // A first look that fails shows nothing: the whole build tells its own failure.
  if (!item || !*item || stop.stopRequested()) return std::nullopt;
  // Drawn here rather than on a decode thread of its own: the main thread is still busy with the project just
  // opened, and the whole build waits only for this one picture.
  std::unique_ptr<PlayerFrameSource> source = (*item)->makeStillSource();
  const double rate = (*item)->frameRate();
  std::optional<QImage> image =
      source ? source->frame(frameStartTime(frameIndexAt(look.seconds, rate), rate)) : std::nullopt;
  if (!image || image->isNull() || stop.stopRequested()) return std::nullopt;
  return image;
}

void PlayerController::buildFirstLook(const FirstLook& look, const AssetURLResolver& assetURL,
                                      const std::shared_ptr<std::atomic<bool>>& cancelled,
                                      const PlayerItemBuilder& builder) {
  const std::optional<QImage> image = drawLook(look, assetURL, *cancelled, builder);
  if (!image) return;
  // The player waits for its build thread before it goes, so it is still here to receive this.
  QMetaObject::invokeMethod(
      this, [this, cancelled, seconds = look.seconds, image = *image] { showFirstLook(cancelled, seconds, image); },
      Qt::QueuedConnection);
}

void PlayerController::showFirstLook(const std::shared_ptr<std::atomic<bool>>& cancelled, double seconds,
                                     const QImage& image) {
  // Only for the build still wanted, while no item has come, and while the playhead is where the look is.
  const bool preparing = m_preparedBuild && m_preparedBuild->cancelled == cancelled;
  const bool wanted = cancelled == m_buildCancelled || preparing;
  if (!wanted || cancelled->load() || m_item || m_currentTime != seconds) return;
  if (preparing && m_preparedBuild->holdsFirstLook) {
    m_preparedBuild->heldLook = image;
    return;
  }
  present(image);
}

void PlayerController::showOpeningLook(const Timeline& timeline, AssetURLResolver assetURL, double seconds,
                                       PreparedPicture picture) {
  assertMainThread();
  // Only the first word of the opening, and only while nothing of its whole timeline has come.
  if (m_openingLook || m_item || m_hasCompletedFirstBuild || m_preparedBuild || m_buildCancelled) return;
  if (m_currentTime != seconds || !(seconds < timeline.duration())) return;
  auto opening = std::make_shared<OpeningLook>();
  opening->look = FirstLook{clipsAround(timeline, seconds), seconds};
  opening->answers = assetAnswers(opening->look.timeline, assetURL);
  opening->held = picture == PreparedPicture::held;
  m_openingLook = opening;
  m_buildPool.start([this, opening, builder = m_options.itemBuilder] {
    const std::optional<QImage> image =
        drawLook(opening->look, answering(opening->answers), *opening->cancelled, builder);
    // The player waits for its build thread before it goes, so it is still here to receive this.
    QMetaObject::invokeMethod(
        this, [this, opening, image] { openingLookDidDraw(opening, image); }, Qt::QueuedConnection);
  });
}

void PlayerController::openingLookDidDraw(const std::shared_ptr<OpeningLook>& opening,
                                          const std::optional<QImage>& image) {
  opening->drawn = true;
  const std::vector<std::function<void()>> waiting = std::exchange(opening->afterDrawn, {});
  if (image && opening == m_openingLook && !opening->cancelled->load() && !m_item &&
      m_currentTime == opening->look.seconds) {
    if (opening->held) {
      opening->heldPicture = *image;
    } else {
      opening->shown = true;
      present(*image);
    }
  }
  for (const std::function<void()>& then : waiting) then();
}

bool PlayerController::afterOpeningLook(std::function<void()> then) {
  assertMainThread();
  if (!then || !m_openingLook || m_openingLook->held || m_openingLook->drawn || m_openingLook->cancelled->load()) {
    return false;
  }
  m_openingLook->afterDrawn.push_back(std::move(then));
  return true;
}

bool PlayerController::meetOpeningLook(const Timeline& timeline, const AssetAnswers& answers, bool show) {
  if (!m_openingLook) return false;
  const std::shared_ptr<OpeningLook> opening = m_openingLook;
  const Timeline cut = clipsAround(timeline, opening->look.seconds);
  const bool same = m_currentTime == opening->look.seconds && cut == opening->look.timeline &&
                    assetAnswers(cut, answering(answers)) == opening->answers;
  if (!same) {
    withdrawOpeningLook();
    return false;
  }
  if (show && opening->held) {
    opening->held = false;
    if (std::optional<QImage> held = std::exchange(opening->heldPicture, std::nullopt); held && !m_item) {
      opening->shown = true;
      present(*held);
    }
  }
  return true;
}

void PlayerController::withdrawOpeningLook() {
  const std::shared_ptr<OpeningLook> opening = takeOpeningLook();
  if (!opening || !opening->shown || m_item) return;
  m_currentFrame = QImage();
  Q_EMIT frameReady(m_currentFrame);
}

std::shared_ptr<PlayerController::OpeningLook> PlayerController::takeOpeningLook() {
  const std::shared_ptr<OpeningLook> opening = std::exchange(m_openingLook, nullptr);
  if (!opening) return nullptr;
  opening->cancelled->store(true);
  // Its waiters hear in a later turn: the look is taken away in the middle of a build or a load.
  if (!opening->afterDrawn.empty()) {
    QMetaObject::invokeMethod(
        this,
        [waiting = std::exchange(opening->afterDrawn, {})] {
          for (const std::function<void()>& then : waiting) then();
        },
        Qt::QueuedConnection);
  }
  return opening;
}

void PlayerController::dropOpeningLook() {
  assertMainThread();
  withdrawOpeningLook();
}

void PlayerController::releaseHeldLook(PreparedBuild& prepared) {
  prepared.holdsFirstLook = false;
  std::optional<QImage> held = std::exchange(prepared.heldLook, std::nullopt);
  if (!held || !prepared.firstLook || prepared.cancelled->load() || m_item) return;
  if (m_currentTime == prepared.firstLook->seconds) present(*held);
}

void PlayerController::prepareRebuild(const Timeline& timeline, AssetURLResolver assetURL,
                                      PreparedPicture picture) {
  assertMainThread();
  AssetAnswers answers = assetAnswers(timeline, assetURL);
  // The same preparation again (the opened project read ahead, then loaded) goes on with the build under way.
  if (m_preparedBuild && !m_preparedBuild->cancelled->load() && m_preparedBuild->answers == answers &&
      m_preparedBuild->timeline == timeline) {
    meetOpeningLook(timeline, answers, picture == PreparedPicture::shown);
    if (picture == PreparedPicture::shown && m_preparedBuild->holdsFirstLook) releaseHeldLook(*m_preparedBuild);
    return;
  }
  cancelPreparedBuild();
  auto prepared = std::make_shared<PreparedBuild>();
  prepared->timeline = timeline;
  prepared->answers = std::move(answers);
  // The opening's look, when it is of these clips and files, is this build's first look.
  const bool looked = meetOpeningLook(timeline, prepared->answers, picture == PreparedPicture::shown);
  if (!looked) prepared->firstLook = firstLookOf(timeline, prepared->answers);
  prepared->holdsFirstLook = picture == PreparedPicture::held;
  m_preparedBuild = prepared;
  m_buildPool.start([this, prepared, builder = m_options.itemBuilder] {
    if (prepared->cancelled->load()) return;
    const AssetURLResolver resolved = answering(prepared->answers);
    if (prepared->firstLook) buildFirstLook(*prepared->firstLook, resolved, prepared->cancelled, builder);
    prepared->result = builder(prepared->timeline, resolved, *prepared->cancelled);
  });
}

void PlayerController::startBuild(std::uint64_t generation, const Timeline& timeline,
                                  const AssetURLResolver& assetURL, std::function<void()> done) {
  // The editor's resolver reads main-thread state: the build gets the answers for its assets instead.
  AssetAnswers answers = assetAnswers(timeline, assetURL);
  cancelBuild();
  // A prepared build of this very timeline and these files is this build, begun earlier; it runs ahead of this
  // one on the build thread, so its result is there when this one looks. Anything else makes its own.
  std::shared_ptr<PreparedBuild> prepared = std::exchange(m_preparedBuild, nullptr);
  if (prepared && (prepared->answers != answers || prepared->timeline != timeline)) {
    prepared->cancelled->store(true);
    prepared.reset();
  }
  // A rebuild asks for the picture a held first look drew.
  if (prepared && prepared->holdsFirstLook) releaseHeldLook(*prepared);
  // The opening's look, when it is of these clips and files, is this build's first look (shown now if held).
  const bool looked = meetOpeningLook(timeline, answers, true);
  auto cancelled = prepared ? prepared->cancelled : std::make_shared<std::atomic<bool>>(false);
  m_buildCancelled = cancelled;
  // A prepared build made its own first look.
  std::optional<FirstLook> look = prepared || looked ? std::nullopt : firstLookOf(timeline, answers);
  m_buildPool.start([this, generation, timeline, resolved = answering(std::move(answers)), cancelled, prepared,
                     look = std::move(look), builder = m_options.itemBuilder, done = std::move(done)]() mutable {
    if (look) buildFirstLook(*look, resolved, cancelled, builder);
    BuildResult built = WorkStop::joining(cancelled.get()).stopRequested()
                            ? BuildResult(QStringLiteral("the build was cancelled"))
                        : prepared && prepared->result ? std::move(*prepared->result)
                                                       : builder(timeline, resolved, *cancelled);
    // The player waits for its build thread before it goes, so it is still here to receive this.
    QMetaObject::invokeMethod(
        this,
        [this, generation, built = std::move(built), done = std::move(done)]() mutable {
          finishBuild(generation, std::move(built), std::move(done));
        },
        Qt::QueuedConnection);
  });
}

void PlayerController::finishBuild(std::uint64_t generation, BuildResult built, std::function<void()> done) {
  if (generation != m_buildGeneration) {
    if (done) done();
    return;
  }
  m_buildCancelled.reset();
  // The build's own pictures follow; a failed build leaves the picture the opening showed, as it leaves a first
  // look's.
  takeOpeningLook();
  // Seeks asked for while the build ran still count.
  const double resumeAt = m_pendingSeek ? m_pendingSeek->seconds : m_currentTime;
  const std::optional<float> rateToResume = std::exchange(m_rateToResumeAfterBuild, std::nullopt);
  m_seekInFlight.reset();
  m_pendingSeek.reset();
  m_rateToRestoreAfterSeek.reset();
  dropItem();
  m_liveTimeline.reset();
  if (auto* error = std::get_if<QString>(&built)) {
    logNonFatal(logRendering(), QStringLiteral("Timeline preview composition build failed"), *error);
    Q_EMIT buildFailed(*error);
    if (done) done();
    return;
  }
  installItem(std::get<std::shared_ptr<const PlayerItem>>(built));
  m_hasCompletedFirstBuild = true;
  m_currentTime = std::clamp(std::isfinite(resumeAt) ? resumeAt : 0.0, 0.0, duration());
  setReady(true);
  // Show the picture at the remembered time, then carry on playing if it was.
  m_rateToRestoreAfterSeek = rateToResume;
  beginStillSeek(SeekTarget{m_currentTime, PreviewSeekPrecision::exact});
  if (done) done();
}

void PlayerController::cancelBuild() {
  if (m_buildCancelled) m_buildCancelled->store(true);
  m_buildCancelled.reset();
}

void PlayerController::cancelPreparedBuild() {
  if (m_preparedBuild) m_preparedBuild->cancelled->store(true);
  m_preparedBuild.reset();
}

void PlayerController::installItem(std::shared_ptr<const PlayerItem> item) {
  m_item = std::move(item);
  m_ring = std::make_shared<PlayerAudioRing>(kAudioRingFrames);
  m_decoder = new PlayerDecodeThread(m_item, m_ring);
  connect(m_decoder, &PlayerDecodeThread::stillReady, this, &PlayerController::stillDidArrive, Qt::QueuedConnection);
  m_decoder->start();
  m_presentedFrames = 0;
}

void PlayerController::setItem(std::shared_ptr<const PlayerItem> item) {
  assertMainThread();
  if (m_isPlaying) {
    stopClock();
    setPlaying(false);
  }
  m_rateToRestoreAfterSeek.reset();
  m_rateToResumeAfterBuild.reset();
  m_seekInFlight.reset();
  m_pendingSeek.reset();
  // A timeline build still waiting must not replace this item when it runs.
  ++m_buildGeneration;
  cancelBuild();
  cancelPreparedBuild();
  takeOpeningLook();
  dropItem();
  m_liveTimeline.reset();
  if (!item) {
    setReady(false);
    return;
  }
  installItem(std::move(item));
  m_currentTime = std::clamp(std::isfinite(m_currentTime) ? m_currentTime : 0.0, 0.0, duration());
  setReady(true);
  beginStillSeek(SeekTarget{m_currentTime, PreviewSeekPrecision::exact});
}

void PlayerController::applyLiveTimeline(const Timeline& timeline) {
  assertMainThread();
  m_liveTimeline = std::make_shared<const Timeline>(timeline);
  if (m_decoder) m_decoder->setLiveTimeline(m_liveTimeline);
}

void PlayerController::dropItem() {
  if (m_decoder) {
    m_decoder->disconnect(this);
    m_decoder->shutDown();
    delete m_decoder;
    m_decoder = nullptr;
  }
  m_item.reset();
  m_ring.reset();
}

void PlayerController::tearDown() {
  assertMainThread();
  m_timeTimer.stop();
  if (m_output) m_output->stop();
  m_output.reset();
  m_prerolling = false;
  setPlaying(false);
  m_rateToRestoreAfterSeek.reset();
  m_rateToResumeAfterBuild.reset();
  m_seekInFlight.reset();
  m_pendingSeek.reset();
  m_stillOwed = false;
  ++m_buildGeneration;
  cancelBuild();
  cancelPreparedBuild();
  takeOpeningLook();
  dropItem();
  setReady(false);
}

// --- Playing ---

bool PlayerController::play(float rate) {
  assertMainThread();
  if (!m_isReady || !m_item) {
    qCInfo(logEditor, "Timeline preview play rejected because no player item is ready");
    return false;
  }
  if (!std::isfinite(rate) || rate <= 0 || (rate > kMaximumSlowForwardRate && !m_item->canPlayFastForward())) {
    return false;
  }
  if (m_playbackRate != rate) {
    m_playbackRate = rate;
    Q_EMIT playbackRateChanged(rate);
  }
  if (m_seekInFlight) {
    // The seek under way resumes at this rate once its picture is in.
    m_rateToRestoreAfterSeek = rate;
    return true;
  }
  if (m_isPlaying) stopClock();
  startClock(m_currentTime, rate);
  setPlaying(true);
  return true;
}

void PlayerController::pause() {
  assertMainThread();
  m_rateToRestoreAfterSeek.reset();
  m_rateToResumeAfterBuild.reset();
  if (!m_isPlaying) return;
  stopClock();
  setPlaying(false);
}

void PlayerController::setSpeed(float rate) {
  assertMainThread();
  if (!std::isfinite(rate) || rate <= 0 || !m_item ||
      (rate > kMaximumSlowForwardRate && !m_item->canPlayFastForward())) {
    qCInfo(logEditor, "Timeline preview speed rejected unsupported rate=%f", static_cast<double>(rate));
    return;
  }
  if (m_playbackRate != rate) {
    m_playbackRate = rate;
    Q_EMIT playbackRateChanged(rate);
  }
  if (m_rateToRestoreAfterSeek) {
    m_rateToRestoreAfterSeek = rate;
  } else if (m_isPlaying) {
    stopClock();
    startClock(m_currentTime, rate);
  }
}

void PlayerController::setMuted(bool muted) {
  assertMainThread();
  if (m_isMuted == muted) return;
  m_isMuted = muted;
  if (m_output) m_output->setMuted(muted);
  Q_EMIT isMutedChanged(muted);
}

void PlayerController::setAudioOutputDevice(const std::optional<QString>& uid) {
  assertMainThread();
  if (uid == m_audioDeviceUID) return;
  m_audioDeviceUID = uid;
  if (m_isPlaying) {
    stopClock();
    startClock(m_currentTime, m_clockRate);
  }
}

std::unique_ptr<PlayerAudioOutput> PlayerController::makeAudioOutput(float rate) {
  // The mix plays at its own speed only; other rates run silent on the clock.
  if (rate != 1.0f) return std::make_unique<NullAudioOutput>(m_options.clock);
  auto output = m_options.audioOutput(m_audioDeviceUID);
  return output ? std::move(output) : std::make_unique<NullAudioOutput>(m_options.clock);
}

void PlayerController::startClock(double fromSeconds, float rate) {
  // Playback draws the pictures from here on.
  m_stillOwed = false;
  m_clockStart = fromSeconds;
  m_clockRate = rate;
  m_decoder->startPlayback(fromSeconds);
  m_output = makeAudioOutput(rate);
  m_output->setMuted(m_isMuted);
  // The sound and so the clock start once the first pictures are ready (see tick).
  m_prerolling = true;
  m_prerollTimer.start();
  m_timeTimer.start();
}

void PlayerController::stopClock() {
  if (!m_output) return;
  m_currentTime = clockTime();
  m_timeTimer.stop();
  m_output->stop();
  m_output.reset();
  m_prerolling = false;
  if (m_decoder) m_decoder->stopPlayback();
}

double PlayerController::clockTime() const {
  if (!m_output) return m_currentTime;
  if (m_prerolling) return m_clockStart;
  return std::min(duration(), m_clockStart + m_output->playedSeconds() * m_clockRate);
}

void PlayerController::tick() {
  if (!m_output || !m_decoder) return;
  if (m_prerolling) {
    if (!m_decoder->isPrerolled(kPrerollFrames) && m_prerollTimer.elapsed() < kPrerollLimitMs) return;
    m_prerolling = false;
    m_output->start(m_ring);
  }
  const double now = clockTime();
  if (auto frame = m_decoder->takeFrameDue(now); frame && !frame->image.isNull()) present(frame->image);
  if (now >= duration()) {
    stopClock();
    m_currentTime = duration();
    setPlaying(false);
    if (onTimeUpdate) onTimeUpdate(m_currentTime);
    if (onPlaybackEnd) onPlaybackEnd();
    return;
  }
  m_currentTime = now;
  if (onTimeUpdate) onTimeUpdate(now);
}

void PlayerController::present(const QImage& image) {
  m_currentFrame = image;
  ++m_presentedFrames;
  Q_EMIT frameReady(image);
}

// --- Seeking ---

void PlayerController::seek(double seconds, PreviewSeekPrecision precision) {
  assertMainThread();
  if (!std::isfinite(seconds)) return;
  if (!m_item) {
    m_currentTime = std::max(0.0, seconds);
    return;
  }
  const SeekTarget target{std::clamp(seconds, 0.0, duration()), precision};
  if (m_seekInFlight) {
    m_pendingSeek = target;
    return;
  }
  if (m_isPlaying) {
    if (precision == PreviewSeekPrecision::coarse) {
      // Playback picks up at the target with the frames decoded from there.
      const float rate = m_clockRate;
      stopClock();
      m_currentTime = target.seconds;
      startClock(target.seconds, rate);
      return;
    }
    m_rateToRestoreAfterSeek = m_clockRate;
    stopClock();
    setPlaying(false);
  }
  if (!m_rateToRestoreAfterSeek && picturesCovered()) {
    m_currentTime = target.seconds;
    m_stillOwed = true;
    return;
  }
  beginStillSeek(target);
}

bool PlayerController::picturesCovered() const {
  if (m_viewers.isEmpty()) return false;
  return std::all_of(m_viewers.cbegin(), m_viewers.cend(), [](bool covered) { return covered; });
}

void PlayerController::setViewerCovered(const QObject* viewer, bool covered) {
  assertMainThread();
  m_viewers.insert(viewer, covered);
  if (!covered) drawOwedStill();
}

void PlayerController::removeViewer(const QObject* viewer) {
  assertMainThread();
  if (m_viewers.remove(viewer) > 0 && !picturesCovered()) drawOwedStill();
}

void PlayerController::drawOwedStill() {
  if (!m_stillOwed) return;
  m_stillOwed = false;
  if (!m_item || m_isPlaying) return;
  if (m_seekInFlight) {
    // The still under way lands on an older time; the newest waits behind it.
    if (!m_pendingSeek) m_pendingSeek = SeekTarget{m_currentTime, PreviewSeekPrecision::exact};
    return;
  }
  beginStillSeek(SeekTarget{m_currentTime, PreviewSeekPrecision::exact});
}

void PlayerController::beginStillSeek(const SeekTarget& target) {
  m_stillOwed = false;
  const std::uint64_t ticket = ++m_nextTicket;
  m_seekInFlight = ticket;
  m_currentTime = target.seconds;
  m_decoder->requestStill(ticket, target.seconds);
}

void PlayerController::stillDidArrive(quint64 ticket, double seconds, const QImage& image) {
  (void)seconds;
  if (!m_seekInFlight || *m_seekInFlight != ticket) return;
  m_seekInFlight.reset();
  if (!image.isNull()) present(image);
  if (m_pendingSeek) {
    const SeekTarget next = *m_pendingSeek;
    m_pendingSeek.reset();
    if (m_rateToRestoreAfterSeek || !picturesCovered()) {
      beginStillSeek(next);
      return;
    }
    m_currentTime = next.seconds;
    m_stillOwed = true;
    return;
  }
  if (onTimeUpdate) onTimeUpdate(m_currentTime);
  if (m_rateToRestoreAfterSeek) {
    const float rate = *m_rateToRestoreAfterSeek;
    m_rateToRestoreAfterSeek.reset();
    startClock(m_currentTime, rate);
    setPlaying(true);
  }
  // Last, as a listener may seek again from here.
  Q_EMIT seekFinished(m_currentTime);
}

// --- Stills ---

void PlayerController::renderLiveFrame(const Timeline& timeline, std::function<void(std::optional<QImage>)> done) {
  assertMainThread();
  if (!m_item) {
    done(std::nullopt);
    return;
  }
  renderOffThread(std::make_shared<const Timeline>(timeline), m_currentTime, std::move(done));
}

void PlayerController::captureFrame(double seconds, std::function<void(std::optional<QImage>)> done) {
  assertMainThread();
  if (!m_item || !std::isfinite(seconds)) {
    done(std::nullopt);
    return;
  }
  renderOffThread(m_liveTimeline, std::max(0.0, seconds), std::move(done));
}

void PlayerController::renderOffThread(std::shared_ptr<const Timeline> live, double seconds,
                                       std::function<void(std::optional<QImage>)> done) {
  // The answer is posted to the application object, which outlives the player; a player gone by then
  // drops it.
  auto reply = [self = QPointer<PlayerController>(this), done = std::move(done)](std::optional<QImage> image) {
    if (self) done(std::move(image));
  };
  workpools::quickJobs().start([item = m_item, live = std::move(live), seconds, reply = std::move(reply)] {
    std::optional<QImage> image;
    if (auto source = item->makeFrameSource()) {
      if (live) source->setLiveTimeline(*live);
      image = source->frame(seconds);
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [reply, image = std::move(image)] { reply(image); }, Qt::QueuedConnection);
  });
}

// --- Observed state ---

void PlayerController::setReady(bool ready) {
  if (m_isReady == ready) return;
  m_isReady = ready;
  Q_EMIT isReadyChanged(ready);
}

void PlayerController::setPlaying(bool playing) {
  if (m_isPlaying == playing) return;
  m_isPlaying = playing;
  Q_EMIT isPlayingChanged(playing);
}

}  // namespace vorn
