#include "media/ManualAudioSource.h"
#include "media/recording/SyntheticAudioSource.h"
#include "media/recording/VoiceRecorderController.h"
#include "support/ManualScheduler.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using namespace std::chrono_literals;
using State = VoiceRecorderController::State;
using Status = MicrophoneAuthorization::Status;

// Permission the test decides: a status, and request answers the test gives when it likes.
struct FakeMicrophonePermission {
  Status status = Status::authorized;
  // Counts how often the status was looked up, so a test can prove that a source without a
  // microphone never consults it.
  int statusReads = 0;
  // Requests wait here until `answer` is called, which keeps the recorder in its asking state for
  // as long as a test needs.
  std::vector<std::function<void(bool)>> pendingRequests;

  // Both functions capture `this`, so the struct must stay in place while a recorder uses them.
  // The status is read at the time of the call, which lets a test change it after the recorder is
  // built.
  MicrophoneAuthorization authorization() {
    return MicrophoneAuthorization{
        [this] {
          ++statusReads;
          return status;
        },
        [this](std::function<void(bool)> answer) { pendingRequests.push_back(std::move(answer)); }};
  }
  void answer(bool granted) {
    // The list is taken out before any callback runs: a callback that asks again then adds to the
    // emptied member, not to the vector being walked. The clear is needed because a moved-from
    // vector has no guaranteed contents.
    auto pending = std::move(pendingRequests);
    pendingRequests.clear();
    for (auto& request : pending) request(granted);
  }
};

// What a start or finish answered, if it answered yet.
template <typename T>
struct Answer {
  // Kept apart from `value` because an empty value is an answer too: it means that the start or
  // finish was refused, cancelled or failed.
  bool answered = false;
  std::optional<T> value;
  // The callback writes into this object, so the Answer must neither move nor go out of scope
  // before it has been called or dropped. A second call fails the test.
  std::function<void(std::optional<T>)> callback() {
    return [this](std::optional<T> got) {
      EXPECT_FALSE(answered) << "answered twice";
      answered = true;
      value = std::move(got);
    };
  }
};

class VoiceRecorderControllerTest : public ::testing::Test {
 protected:
  // The source is marked as a microphone before any take starts, so that the permission path is
  // taken. The members used here are already built, since their initializers run before this body.
  VoiceRecorderControllerTest() {
    source->needsMicrophone = true;
    recorder = makeRecorder();
  }

  // Recorders built here share the fixture's source, permission and scheduler. A test that builds
  // several must end one take before it starts the next, or both would use the same source.
  std::unique_ptr<VoiceRecorderController> makeRecorder() {
    return std::make_unique<VoiceRecorderController>(
        [this] {
          ++sourcesMade;
          return source;
        },
        permission.authorization(),
        VoiceRecorderController::Environment{scheduler, [this] { return scheduler->seconds(); }});
  }
  // Works out the name from the scheduler's present time, turned from seconds into milliseconds.
  // Names resolve to whole seconds, so call it while the clock still stands in the second in which
  // the take began.
  QString expectedTake(int ordinal = 1) const {
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(scheduler->seconds() * 1000));
    return QDir(dir.path()).filePath(VoiceRecorderController::takeFileName(date, ordinal));
  }
  QStringList takeFiles() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
  // Starts without count-in and expects the take to record.
  QString startRecording() {
    // Works only where start can answer before it returns: permission settled, no count-in,
    // background work not held. The checks are EXPECT since ASSERT needs a function returning
    // void; a failed start gives an empty path.
    Answer<QString> started;
    recorder->start(0, dir.path(), started.callback());
    EXPECT_TRUE(started.answered && started.value);
    return started.value.value_or(QString());
  }

  test::TempDir dir;
  std::shared_ptr<test::ManualScheduler> scheduler = std::make_shared<test::ManualScheduler>();
  std::shared_ptr<test::ManualAudioSource> source = std::make_shared<test::ManualAudioSource>();
  FakeMicrophonePermission permission;
  int sourcesMade = 0;
  // Declared last and therefore destroyed first, while the scheduler, source, permission and
  // counter that its callbacks reach through the fixture still exist.
  std::unique_ptr<VoiceRecorderController> recorder;
};

// Single digits are padded and the time is written with dots, so 9:05:07 becomes 09.05.07. The
// ordinal 3 goes between the time and the extension.
TEST(VoiceRecorderTakeNameTest, NamesCarryTheDateAndAnOrdinalFromTheSecondOn) {
  const QDateTime date(QDate(2026, 3, 14), QTime(9, 5, 7));
  EXPECT_EQ(VoiceRecorderController::takeFileName(date), QStringLiteral("Voice Recording 2026-03-14 09.05.07.m4a"));
  EXPECT_EQ(VoiceRecorderController::takeFileName(QDateTime(QDate(2026, 12, 1), QTime(23, 59, 59)), 3),
            QStringLiteral("Voice Recording 2026-12-01 23.59.59 3.m4a"));
}

TEST_F(VoiceRecorderControllerTest, ATakeRecordsMetersAndFinishes) {
  EXPECT_EQ(recorder->state(), State::idle);
  QSignalSpy stateChanged(recorder.get(), &VoiceRecorderController::stateChanged);
  const QString path = startRecording();
  EXPECT_EQ(path, expectedTake());
  EXPECT_EQ(recorder->state(), State::recording);
  ASSERT_TRUE(recorder->engine());
  EXPECT_EQ(stateChanged.count(), 1);

  source->pushTone(PcmAudioFormat{48000, 1}, 0.5);
  EXPECT_EQ(recorder->elapsed(), 0.0);  // published on the next meter pass only
  // Only 33 ms pass on the scheduler, yet elapsed becomes 0.5: it follows the audio received, not
  // the clock.
  scheduler->advance(33ms);
  EXPECT_DOUBLE_EQ(recorder->elapsed(), 0.5);
  EXPECT_NEAR(recorder->level().peak, 0.5f, 1e-3);
  // The spy is attached after the first change, so it sees only the next 66 ms, in which no audio
  // arrives. An unchanged elapsed time must not be signalled again.
  QSignalSpy elapsedChanged(recorder.get(), &VoiceRecorderController::elapsedChanged);
  scheduler->advance(66ms);
  EXPECT_EQ(elapsedChanged.count(), 0);

  Answer<RecordedAudio> finished;
  recorder->finish(finished.callback());
  ASSERT_TRUE(finished.answered && finished.value);
  EXPECT_EQ(finished.value->path, path);
  EXPECT_DOUBLE_EQ(finished.value->duration, 0.5);
  EXPECT_EQ(recorder->state(), State::idle);
  EXPECT_EQ(recorder->elapsed(), 0.0);
  EXPECT_EQ(recorder->level(), AudioInputLevels::zero());
  EXPECT_FALSE(recorder->engine());
  // A metering timer left behind would go on firing for a take that is over.
  EXPECT_EQ(scheduler->pendingTimers(), 0u);
  EXPECT_TRUE(QFile::exists(path));
}

TEST_F(VoiceRecorderControllerTest, PermissionDecidesWhetherATakeBegins) {
  struct Case {
    const char* name;
    Status status;
    // Empty where the status alone settles the matter and no request is made; otherwise the reply
    // given to the request.
    std::optional<bool> answer;
    State state;
    bool records;
  };
  // A status outside the known values, here 7, must count as a denial, so that an unfamiliar
  // answer never opens the microphone.
  const Case cases[] = {
      {"authorized", Status::authorized, std::nullopt, State::recording, true},
      {"denied", Status::denied, std::nullopt, State::permissionDenied, false},
      {"restricted", Status::restricted, std::nullopt, State::permissionDenied, false},
      {"unknown status", static_cast<Status>(7), std::nullopt, State::permissionDenied, false},
      {"asked and granted", Status::notDetermined, true, State::recording, true},
      {"asked and refused", Status::notDetermined, false, State::permissionDenied, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a new recorder because a denial outlasts cancel and would otherwise show up as
    // the next row's starting state.
    recorder = makeRecorder();
    permission.status = c.status;
    Answer<QString> started;
    recorder->start(0, dir.path(), started.callback());
    if (c.answer) {
      EXPECT_EQ(recorder->state(), State::requestingPermission);
      EXPECT_FALSE(started.answered);
      permission.answer(*c.answer);
    }
    EXPECT_TRUE(started.answered);
    EXPECT_EQ(started.value.has_value(), c.records);
    EXPECT_EQ(recorder->state(), c.state);
    // Ends the take in the rows that record, which frees the shared source for the next row. In
    // the denied rows it changes nothing.
    recorder->cancel();
  }
}

TEST_F(VoiceRecorderControllerTest, ADenialCanBeRetriedAndSurvivesACancel) {
  permission.status = Status::denied;
  Answer<QString> refused;
  recorder->start(0, dir.path(), refused.callback());
  EXPECT_EQ(recorder->state(), State::permissionDenied);
  // Cancel has no take to end here and must leave the denial standing, so that it remains visible
  // until the next start.
  recorder->cancel();
  EXPECT_EQ(recorder->state(), State::permissionDenied);
  EXPECT_EQ(recorder->elapsed(), 0.0);
  EXPECT_EQ(recorder->level(), AudioInputLevels::zero());

  // Granted meanwhile in the system settings.
  permission.status = Status::authorized;
  startRecording();
  EXPECT_EQ(recorder->state(), State::recording);
}

TEST_F(VoiceRecorderControllerTest, ASyntheticSourceNeverAsksForPermission) {
  auto synthetic = std::make_shared<SyntheticAudioSource>(48000, 1);
  // Denied on purpose: if this source went through the permission check, the start would be
  // refused. The read count of zero then proves that the status was not even looked at.
  permission.status = Status::denied;
  VoiceRecorderController syntheticRecorder([synthetic] { return synthetic; }, permission.authorization(),
                                            {scheduler, [this] { return scheduler->seconds(); }});
  Answer<QString> started;
  syntheticRecorder.start(0, dir.path(), started.callback());
  EXPECT_TRUE(started.value);
  EXPECT_EQ(permission.statusReads, 0);
  EXPECT_TRUE(permission.pendingRequests.empty());
  synthetic->emitTone(440, 0.5f, 0.25);
  Answer<RecordedAudio> finished;
  syntheticRecorder.finish(finished.callback());
  ASSERT_TRUE(finished.value);
  // A quarter second at 48000 Hz is 12000 frames, and 12000 / 48000 is exact in binary, so plain
  // equality holds.
  EXPECT_EQ(finished.value->duration, 0.25);
}

TEST_F(VoiceRecorderControllerTest, CountInShowsEachDigitForASecond) {
  QSignalSpy countdownChanged(recorder.get(), &VoiceRecorderController::countdownChanged);
  Answer<QString> started;
  recorder->start(2, dir.path(), started.callback());
  EXPECT_EQ(recorder->state(), State::countingIn);
  EXPECT_EQ(recorder->countdown(), 2);
  // One millisecond short of the full second, so the digit must still be 2; the next millisecond
  // turns it to 1.
  scheduler->advance(999ms);
  EXPECT_EQ(recorder->countdown(), 2);
  scheduler->advance(1ms);
  EXPECT_EQ(recorder->countdown(), 1);
  EXPECT_FALSE(started.answered);

  // finish during the count-in answers nothing and the count-in goes on.
  Answer<RecordedAudio> early;
  recorder->finish(early.callback());
  EXPECT_TRUE(early.answered && !early.value);
  EXPECT_EQ(recorder->state(), State::countingIn);

  scheduler->advance(1000ms);
  EXPECT_EQ(recorder->countdown(), std::nullopt);
  EXPECT_EQ(recorder->state(), State::recording);
  ASSERT_TRUE(started.answered && started.value);
  // Named when the take begins, after the count-in.
  EXPECT_EQ(*started.value, expectedTake());
  // The three changes are none to 2, 2 to 1, and 1 to none when recording begins.
  EXPECT_EQ(countdownChanged.count(), 3);
}

TEST_F(VoiceRecorderControllerTest, NoCountInForZeroOrLess) {
  for (const int countIn : {0, -2}) {
    recorder = makeRecorder();
    Answer<QString> started;
    recorder->start(countIn, dir.path(), started.callback());
    EXPECT_TRUE(started.value) << countIn;
    EXPECT_EQ(recorder->countdown(), std::nullopt);
    recorder->cancel();
  }
}

TEST_F(VoiceRecorderControllerTest, CancelDuringTheCountInEndsTheStart) {
  Answer<QString> started;
  recorder->start(3, dir.path(), started.callback());
  scheduler->advance(1000ms);
  recorder->cancel();
  EXPECT_TRUE(started.answered);
  EXPECT_FALSE(started.value);
  EXPECT_EQ(recorder->countdown(), std::nullopt);
  EXPECT_EQ(recorder->state(), State::idle);
  // The cancel came with two digits left to show. Five seconds run well past the moment at which
  // the take would have begun, so a surviving timer would be noticed.
  scheduler->advance(5000ms);
  EXPECT_EQ(recorder->state(), State::idle);
  EXPECT_EQ(source->starts, 0);
  EXPECT_TRUE(takeFiles().isEmpty());
}

TEST_F(VoiceRecorderControllerTest, BusyStartsChangeNothing) {
  // Tries a second start in the current state and checks that it is answered at once with nothing,
  // while state, countdown, engine and number of sources made stay as they were. The checks run
  // inside the lambda so that the trace names the state.
  const auto refusedIn = [&](const char* name) {
    SCOPED_TRACE(name);
    const State state = recorder->state();
    const auto countdown = recorder->countdown();
    const auto engine = recorder->engine();
    const int made = sourcesMade;
    Answer<QString> busy;
    recorder->start(0, dir.path(), busy.callback());
    EXPECT_TRUE(busy.answered && !busy.value);
    EXPECT_EQ(recorder->state(), state);
    EXPECT_EQ(recorder->countdown(), countdown);
    EXPECT_EQ(recorder->engine(), engine);
    EXPECT_EQ(sourcesMade, made);
  };

  permission.status = Status::notDetermined;
  recorder->start(0, dir.path(), {});
  refusedIn("requestingPermission");
  permission.answer(true);
  recorder->cancel();

  permission.status = Status::authorized;
  recorder->start(1, dir.path(), {});
  refusedIn("countingIn");
  recorder->cancel();

  startRecording();
  refusedIn("recording");

  // From here on background work waits for `runBackground`, which holds the recorder in its
  // finishing state. The flag stays set, so the later start stops halfway as well.
  scheduler->holdBackground = true;
  recorder->finish({});
  EXPECT_EQ(recorder->state(), State::finishing);
  refusedIn("finishing");
  scheduler->runBackground();
  EXPECT_EQ(recorder->state(), State::idle);

  // Still idle while the engine starts, yet a second take does not begin.
  recorder->start(0, dir.path(), {});
  EXPECT_EQ(recorder->state(), State::idle);
  refusedIn("engine starting");
  // Exactly one job was waiting, that of the first start; the refused one queued nothing.
  EXPECT_EQ(scheduler->runBackground(), 1);
  EXPECT_EQ(recorder->state(), State::recording);
}

TEST_F(VoiceRecorderControllerTest, CancelWhileTheEngineStartsDiscardsThatTake) {
  scheduler->holdBackground = true;
  Answer<QString> started;
  recorder->start(0, dir.path(), started.callback());
  // The start is answered straight away, before the held job has run. The job still starts the
  // engine afterwards, so its take has to be ended then, leaving no file and no running source.
  recorder->cancel();
  EXPECT_TRUE(started.answered && !started.value);
  scheduler->runBackground();  // the engine starts, then its take is cancelled
  EXPECT_EQ(recorder->state(), State::idle);
  EXPECT_FALSE(recorder->engine());
  EXPECT_FALSE(source->running());
  EXPECT_TRUE(takeFiles().isEmpty());
}

TEST_F(VoiceRecorderControllerTest, CancelWhileAskingForPermissionEndsTheStart) {
  permission.status = Status::notDetermined;
  Answer<QString> started;
  recorder->start(0, dir.path(), started.callback());
  recorder->cancel();
  EXPECT_EQ(recorder->state(), State::idle);
  EXPECT_TRUE(started.answered && !started.value);
  // Cancel does not withdraw the request, so the grant arrives after the start has ended. It must
  // not bring that start back to life.
  permission.answer(true);
  EXPECT_EQ(recorder->state(), State::idle);
  EXPECT_EQ(source->starts, 0);
  EXPECT_TRUE(takeFiles().isEmpty());
}

TEST_F(VoiceRecorderControllerTest, CancelDiscardsARunningTake) {
  const QString path = startRecording();
  source->pushTone(PcmAudioFormat{48000, 1}, 0.2);
  scheduler->advance(33ms);
  // Attached once the take is running, so the single change counted is the engine going away.
  QSignalSpy engineChanged(recorder.get(), &VoiceRecorderController::engineChanged);
  recorder->cancel();
  EXPECT_EQ(engineChanged.count(), 1);
  EXPECT_EQ(recorder->state(), State::idle);
  EXPECT_EQ(recorder->elapsed(), 0.0);
  EXPECT_EQ(recorder->level(), AudioInputLevels::zero());
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_FALSE(source->running());
  EXPECT_EQ(scheduler->pendingTimers(), 0u);
}

// The scheduler never advances, so all three takes begin in the same second and only the ordinal
// tells their names apart. The third is cancelled and its file removed, which leaves two.
TEST_F(VoiceRecorderControllerTest, TakesBegunInOneSecondNeverOverwriteEachOther) {
  const QString first = startRecording();
  Answer<RecordedAudio> finished;
  recorder->finish(finished.callback());
  ASSERT_TRUE(finished.value);
  const QString second = startRecording();
  recorder->finish({});
  const QString third = startRecording();
  recorder->cancel();
  EXPECT_EQ(first, expectedTake(1));
  EXPECT_EQ(second, expectedTake(2));
  EXPECT_EQ(third, expectedTake(3));
  EXPECT_EQ(takeFiles().size(), 2);
  EXPECT_TRUE(QFile::exists(first));
  EXPECT_TRUE(QFile::exists(second));
}

TEST_F(VoiceRecorderControllerTest, FailuresLeaveTheRecorderIdle) {
  source->startFailure = RecordingError{RecordingError::Kind::engineStartFailed,
                                        AudioError{QStringLiteral("QAudio"), 1, QStringLiteral("no device")}};
  Answer<QString> started;
  recorder->start(0, dir.path(), started.callback());
  EXPECT_TRUE(started.answered && !started.value);
  EXPECT_EQ(recorder->state(), State::idle);
  EXPECT_FALSE(recorder->engine());
  EXPECT_TRUE(takeFiles().isEmpty());

  // The same recorder is used again, which shows that a failed start does not block a later one.
  // This take starts normally and is then given a buffer with a fractional rate of 44100.5 Hz;
  // finish answers with nothing and no file stays behind.
  source->startFailure.reset();
  startRecording();
  source->push(PcmAudioBuffer(PcmAudioFormat{44100.5, 1}, 64));
  Answer<RecordedAudio> finished;
  recorder->finish(finished.callback());
  EXPECT_TRUE(finished.answered && !finished.value);
  EXPECT_EQ(recorder->state(), State::idle);
  EXPECT_TRUE(takeFiles().isEmpty());
}

// Unlike a cancel during recording, one that comes after finish does not discard the take. The
// recorder is idle at once, while the held job still completes the file and delivers it to the
// finish callback.
TEST_F(VoiceRecorderControllerTest, CancelWhileFinishingKeepsTheFinishedTake) {
  startRecording();
  source->pushTone(PcmAudioFormat{48000, 1}, 0.1);
  scheduler->holdBackground = true;
  Answer<RecordedAudio> finished;
  recorder->finish(finished.callback());
  recorder->cancel();
  EXPECT_EQ(recorder->state(), State::idle);
  EXPECT_FALSE(recorder->engine());
  scheduler->runBackground();
  ASSERT_TRUE(finished.answered && finished.value);
  EXPECT_TRUE(QFile::exists(finished.value->path));
  EXPECT_EQ(recorder->state(), State::idle);
}

TEST_F(VoiceRecorderControllerTest, ReleasingTheRecorderEndsItsPendingStart) {
  Answer<QString> started;
  recorder->start(2, dir.path(), started.callback());
  // Destroying the recorder must answer the waiting start and drop its count-in timer; otherwise
  // the caller would wait forever, or the timer would fire into a recorder that is gone.
  recorder.reset();
  EXPECT_TRUE(started.answered && !started.value);
  EXPECT_EQ(scheduler->pendingTimers(), 0u);
  scheduler->advance(3000ms);
  EXPECT_EQ(source->starts, 0);
}

}  // namespace
}  // namespace vorn
