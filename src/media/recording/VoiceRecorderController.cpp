/*
 * Carries one voice take through permission, count-in, engine start, metering and finish or
 * cancel. start() makes a PendingStart that proceedWithAccess(), countInTick() and beginTake()
 * hand on, and endStart() answers it once, guarded by its ended flag. Engine start, finish and
 * cancel run in the scheduler's background; their answers check a QPointer, that flag or
 * m_generation before touching members, because a cancel or destruction may have come in between.
 * State, level, time and countdown go through setters that store the value before they signal it,
 * so a slot reads the new one.
 */
#include "media/recording/VoiceRecorderController.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "storage/SaveScheduler.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>

#include <cmath>
#include <utility>

namespace vorn {

// Held by shared pointer in the permission, timer and background callbacks, so they can still read
// `ended` after the controller has dropped its own reference or is gone.
struct VoiceRecorderController::PendingStart {
  StartDone done;
  int countIn = 0;
  QString directory;
  std::shared_ptr<RecordingAudioSource> source;
  int remaining = 0;
  std::uint64_t timer = 0;
  bool ended = false;
};

namespace {

// A take file's name is taken when its engine starts; a name that another take holds is passed over.
constexpr int kMaximumTakeOrdinal = 10000;

}  // namespace

VoiceRecorderController::Environment VoiceRecorderController::Environment::standard() {
  return Environment{std::make_shared<QtSaveScheduler>(),
                     [] { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }};
}

VoiceRecorderController::VoiceRecorderController(SourceFactory sourceFactory, MicrophoneAuthorization authorization,
                                                 Environment environment, QObject* parent)
    : QObject(parent),
      m_sourceFactory(std::move(sourceFactory)),
      m_authorization(std::move(authorization)),
      m_env(std::move(environment)) {
  assertMainThread();
}

// Answers a pending start by hand instead of through endStart(). `ended` is set before `done`
// runs, so an engine that opens later has its take discarded in beginTake()'s answer.
VoiceRecorderController::~VoiceRecorderController() {
  ++m_generation;
  stopMetering();
  if (auto pending = std::exchange(m_pendingStart, nullptr)) {
    if (pending->timer) m_env.scheduler->cancelTimer(pending->timer);
    pending->ended = true;
    if (pending->done) pending->done(std::nullopt);
  }
}

// The C locale keeps digits and separators the same whatever the user's language. An ordinal of 1
// or less gives the plain name; 2 gives "Voice Recording 2026-03-14 09.05.07 2.m4a".
QString VoiceRecorderController::takeFileName(const QDateTime& date, int ordinal) {
  QString name =
      QStringLiteral("Voice Recording ") + QLocale::c().toString(date, QStringLiteral("yyyy-MM-dd HH.mm.ss"));
  if (ordinal > 1) name += QLatin1Char(' ') + QString::number(ordinal);
  return name + QStringLiteral(".m4a");
}

void VoiceRecorderController::start(int countIn, const QString& directory, StartDone done) {
  assertMainThread();
  // Both tests are needed: with no count-in the state stays idle while the engine opens, and
  // m_pendingStart alone shows that a start is under way. A denied recorder may be started again,
  // which asks for the status afresh.
  if (m_pendingStart || (m_state != State::idle && m_state != State::permissionDenied)) {
    if (done) done(std::nullopt);
    return;
  }
  m_lastStartError.reset();
  auto pending = std::make_shared<PendingStart>();
  pending->done = std::move(done);
  pending->countIn = countIn;
  pending->directory = directory;
  pending->source = m_sourceFactory();
  // Stored before the first step that can signal or answer, so a start() called from a slot is
  // refused as busy.
  m_pendingStart = pending;

  if (!pending->source->requiresMicrophoneAccess()) {
    proceedWithAccess(pending);
    return;
  }
  switch (m_authorization.status()) {
    case MicrophoneAuthorization::Status::authorized:
      proceedWithAccess(pending);
      return;
    case MicrophoneAuthorization::Status::notDetermined: {
      setState(State::requestingPermission);
      QPointer<VoiceRecorderController> self(this);
      // The answer may come after a cancel or after the controller is gone. The callback keeps
      // `pending` alive but not the controller, and does nothing in either case.
      m_authorization.request([self, pending](bool granted) {
        if (!self || pending->ended) return;
        if (!granted) {
          // The state moves before the start is answered, so the caller's `done` already sees
          // permissionDenied.
          self->setState(State::permissionDenied);
          self->endStart(pending, std::nullopt);
          return;
        }
        self->proceedWithAccess(pending);
      });
      return;
    }
    default:
      // Restricted, denied, or a status this code does not know.
      setState(State::permissionDenied);
      endStart(pending, std::nullopt);
      return;
  }
}

void VoiceRecorderController::proceedWithAccess(const std::shared_ptr<PendingStart>& pending) {
  if (pending->countIn > 0) {
    setState(State::countingIn);
    pending->remaining = pending->countIn;
    countInTick(pending);
    return;
  }
  beginTake(pending);
}

// Shows the digit, then waits one tick. With a count-in of 3 the digits 3, 2 and 1 stand for a
// second each, and the third tick brings `remaining` to 0 and opens the take.
void VoiceRecorderController::countInTick(const std::shared_ptr<PendingStart>& pending) {
  setCountdown(pending->remaining);
  QPointer<VoiceRecorderController> self(this);
  pending->timer = m_env.scheduler->startTimer(kCountInTick, [self, pending] {
    if (!self || pending->ended) return;
    // This timer has fired, so its id is forgotten before anything else; a later cancel() then has
    // no stale id to cancel.
    pending->timer = 0;
    if (--pending->remaining > 0) {
      self->countInTick(pending);
      return;
    }
    self->setCountdown(std::nullopt);
    // A slot of countdownChanged runs just before this and may have moved the recorder on; the
    // take opens only if the count-in still stands.
    if (self->m_state != State::countingIn) {
      self->endStart(pending, std::nullopt);
      return;
    }
    self->beginTake(pending);
  });
}

// Looks for a free name and starts the engine in the background, then publishes the result in the
// answer. The date is read once, so the ordinals tried all belong to the same second.
void VoiceRecorderController::beginTake(const std::shared_ptr<PendingStart>& pending) {
  auto engine = std::make_shared<AudioRecordingEngine>(pending->source);
  const QDateTime date = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(m_env.wallClock() * 1000.0)));
  struct Outcome {
    std::optional<QString> path;
    std::optional<RecordingError> error;
  };
  // Written by the background work and read by the answer after it, so both closures share one
  // object.
  auto outcome = std::make_shared<Outcome>();
  const QDir directory(pending->directory);
  QPointer<VoiceRecorderController> self(this);
  auto scheduler = m_env.scheduler;
  scheduler->runInBackground(
      [engine, outcome, directory, date] {
        for (int ordinal = 1; ordinal <= kMaximumTakeOrdinal; ++ordinal) {
          const QString path = directory.filePath(takeFileName(date, ordinal));
          // With the plain name on disk the loop goes on to " 2", then " 3". A failure other than
          // a lost name ends the search at once, and running out of ordinals is reported as a file
          // creation error.
          if (QFileInfo::exists(path)) continue;
          auto error = engine->start(path);
          if (!error) {
            outcome->path = path;
            return;
          }
          // Another take took the name between the look and the creation.
          if (error->kind == RecordingError::Kind::fileCreationFailed && QFileInfo::exists(path)) continue;
          outcome->error = std::move(error);
          return;
        }
        outcome->error = RecordingError{
            RecordingError::Kind::fileCreationFailed,
            AudioError{QString::fromLatin1(RecordingError::kDomain), 0, QStringLiteral("every take name is in use")}};
      },
      [self, pending, engine, outcome, scheduler] {
        if (!self || pending->ended) {
          // Cancelled while the engine started: that take is discarded.
          if (outcome->path) scheduler->runInBackground([engine] { engine->cancel(); }, [] {});
          return;
        }
        if (!outcome->path) {
          logNonFatal(logMedia(), QStringLiteral("Voice recording failed to start"),
                      outcome->error ? outcome->error->description() : QString());
          // The error is kept before the state change and the answer, so a stateChanged slot or
          // `done` can read lastStartError().
          self->m_lastStartError = outcome->error;
          self->setState(State::idle);
          self->endStart(pending, std::nullopt);
          return;
        }
        // Engine, time and level are in place before the state says recording, so slots of
        // stateChanged find them. meterPass() has to follow setState(), as it returns in any other
        // state.
        self->setEngine(engine);
        self->setElapsed(0);
        self->setLevel(AudioInputLevels::zero());
        self->setState(State::recording);
        self->meterPass();
        self->endStart(pending, outcome->path);
      });
}

void VoiceRecorderController::endStart(const std::shared_ptr<PendingStart>& pending, std::optional<QString> takePath) {
  if (pending->ended) return;
  pending->ended = true;
  // cancel() takes the pending start out first, and a slot may have begun another since; comparing
  // pointers keeps that newer start. Clearing it before `done` lets the caller start again from
  // inside its callback.
  if (m_pendingStart == pending) m_pendingStart.reset();
  if (pending->done) pending->done(std::move(takePath));
}

// Publishes one reading and arms the next, about 30 a second at 33 ms. The chain ends by itself
// once the state leaves recording or the engine is dropped.
void VoiceRecorderController::meterPass() {
  m_meterTimer = 0;
  if (!m_engine || m_state != State::recording) return;
  setLevel(m_engine->currentLevels());
  setElapsed(m_engine->elapsedSeconds());
  QPointer<VoiceRecorderController> self(this);
  m_meterTimer = m_env.scheduler->startTimer(kMeterInterval, [self] {
    if (self) self->meterPass();
  });
}

void VoiceRecorderController::stopMetering() {
  if (m_meterTimer) m_env.scheduler->cancelTimer(m_meterTimer);
  m_meterTimer = 0;
}

void VoiceRecorderController::finish(FinishDone done) {
  assertMainThread();
  if (m_state != State::recording || !m_engine) {
    if (done) done(std::nullopt);
    return;
  }
  // Entering finishing first makes a second finish() answer none, and tells cancel() to leave the
  // engine to this one.
  setState(State::finishing);
  stopMetering();
  auto engine = m_engine;
  auto result = std::make_shared<std::optional<RecordingResult<RecordedAudio>>>();
  QPointer<VoiceRecorderController> self(this);
  const std::uint64_t generation = m_generation;
  m_env.scheduler->runInBackground([engine, result] { result->emplace(engine->finish()); },
                                   [self, result, generation, done = std::move(done)] {
                                     // False after a cancel() in between, when a new take may
                                     // already be running. The caller still gets its answer, but
                                     // the recorder's fields are left alone.
                                     const bool current = self && self->m_generation == generation;
                                     std::optional<RecordedAudio> take;
                                     if (result->has_value() && (*result)->ok()) {
                                       take = (*result)->value();
                                     } else if (result->has_value()) {
                                       logNonFatal(logMedia(), QStringLiteral("Voice recording failed to finalize"),
                                                   (*result)->error().description());
                                     }
                                     // Back to idle before `done` runs, so the caller may start
                                     // the next take from its callback.
                                     if (current) self->resetAfterTake();
                                     if (done) done(std::move(take));
                                   });
}

// Time and level are zeroed after the state change, so a slot of stateChanged still reads the last
// values of the ended take.
void VoiceRecorderController::resetAfterTake() {
  setEngine(nullptr);
  setState(State::idle);
  setElapsed(0);
  setLevel(AudioInputLevels::zero());
}

// Without an engine each call asks the factory for a source just to read its name; no factory or
// no source gives an empty string.
QString VoiceRecorderController::inputDisplayName() const {
  if (m_engine) return m_engine->sourceDisplayName();
  const std::shared_ptr<RecordingAudioSource> source = m_sourceFactory ? m_sourceFactory() : nullptr;
  return source ? source->displayName() : QString();
}

// The pending start is taken out first and answered last, so its `done` finds a recorder already
// reset. A permission prompt still open is not withdrawn; its answer later meets `ended` and is
// ignored.
void VoiceRecorderController::cancel() {
  assertMainThread();
  ++m_generation;
  std::shared_ptr<PendingStart> pending = std::exchange(m_pendingStart, nullptr);
  if (pending) {
    if (pending->timer) m_env.scheduler->cancelTimer(pending->timer);
    pending->timer = 0;
  }
  setCountdown(std::nullopt);
  stopMetering();
  if (m_engine) {
    auto engine = m_engine;
    setEngine(nullptr);
    // A finish under way closes its take itself; anything else is discarded.
    if (m_state != State::finishing) m_env.scheduler->runInBackground([engine] { engine->cancel(); }, [] {});
  }
  if (m_state != State::idle && m_state != State::permissionDenied) setState(State::idle);
  setElapsed(0);
  setLevel(AudioInputLevels::zero());
  if (pending) endStart(pending, std::nullopt);
}

void VoiceRecorderController::setState(State state) {
  if (state == m_state) return;
  m_state = state;
  Q_EMIT stateChanged();
}

void VoiceRecorderController::setElapsed(double elapsed) {
  if (elapsed == m_elapsed) return;
  m_elapsed = elapsed;
  Q_EMIT elapsedChanged();
}

void VoiceRecorderController::setLevel(const AudioInputLevels& level) {
  if (level == m_level) return;
  m_level = level;
  Q_EMIT levelChanged();
}

void VoiceRecorderController::setCountdown(std::optional<int> countdown) {
  if (countdown == m_countdown) return;
  m_countdown = countdown;
  Q_EMIT countdownChanged();
}

// Unlike the other setters this one signals without comparing, so setting the same engine again
// still notifies.
void VoiceRecorderController::setEngine(std::shared_ptr<AudioRecordingEngine> engine) {
  m_engine = std::move(engine);
  Q_EMIT engineChanged();
}

}  // namespace vorn
